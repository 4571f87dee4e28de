// The station table's storage.
#pragma once

#include "driver/adapter/adapter.h"

// Links every entry of StationPool into StationFreeList.
void BuildStationFreeList(Adapter* a);
