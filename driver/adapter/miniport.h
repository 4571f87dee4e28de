// The miniport's entry point and its start-up and tear-down handlers.
#pragma once

#include "driver/adapter/adapter.h"

extern "C" NDISAPI NDIS_STATUS DriverEntry(PVOID DriverObject, PVOID RegistryPath);

NDIS_STATUS MiniportInitialize(PNDIS_STATUS OpenErrorStatus, PUINT SelectedMediumIndex,
                               PNDIS_MEDIUM MediumArray, UINT MediumArraySize,
                               NDIS_HANDLE MiniportAdapterHandle,
                               NDIS_HANDLE WrapperConfigurationContext);
void MiniportHalt(NDIS_HANDLE MiniportAdapterContext);
