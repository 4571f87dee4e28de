// Firmware image loading, download through the card's loader, and the card start.
#pragma once

#include "driver/adapter/adapter.h"

NDIS_STATUS LoadFirmwareImage(Adapter* a, PNDIS_STRING fileName);
NDIS_STATUS DownloadFirmware(Adapter* a);
NDIS_STATUS StartCard(Adapter* a);
// Frees the image copy, when one was made.
void FreeFirmwareImage(Adapter* a);
