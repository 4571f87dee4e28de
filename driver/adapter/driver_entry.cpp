/*
 * Registers the driver with NDIS: DriverEntry creates the wrapper, empties the adapter list and
 * hands over the table of miniport handlers. From then on NDIS drives the code through that table,
 * starting with MiniportInitialize for each adapter. The wrapper handle stays in use until
 * MiniportHalt removes the last adapter.
 */
#include "driver/adapter/miniport.h"
#include "driver/engine/engine.h"
#include "driver/hostif/hostif.h"
#include "driver/oids/oids.h"
#include "driver/receive/receive.h"
#include "driver/recovery/recovery.h"
#include "driver/transmit/transmit.h"

NDIS_HANDLE WrapperHandle;
Adapter* AdapterList;

NDIS_STATUS DriverEntry(PVOID DriverObject, PVOID RegistryPath) {
    NdisInitializeWrapper(&WrapperHandle, DriverObject, RegistryPath, nullptr);
    AdapterList = nullptr;

    NDIS_MINIPORT_CHARACTERISTICS c{};
    // The declared version tells NDIS which table layout to expect, so it must agree with the
    // structure's size.
    c.MajorNdisVersion = 3;
    c.MinorNdisVersion = 0;
    c.CheckForHangHandler = MiniportCheckForHang;
    c.DisableInterruptHandler = MiniportDisableInterrupt;
    c.EnableInterruptHandler = MiniportEnableInterrupt;
    c.HaltHandler = MiniportHalt;
    c.HandleInterruptHandler = MiniportHandleInterrupt;
    c.InitializeHandler = MiniportInitialize;
    c.ISRHandler = MiniportISR;
    c.QueryInformationHandler = MiniportQueryInformation;
    c.SetInformationHandler = MiniportSetInformation;
    c.ReconfigureHandler = nullptr;
    c.ResetHandler = MiniportReset;
    c.SendHandler = MiniportSend;
    c.TransferDataHandler = MiniportTransferData;
    if (NdisMRegisterMiniport(WrapperHandle, &c, sizeof(c)) != NDIS_STATUS_SUCCESS) {
        // No adapter exists yet, so no MiniportHalt will come to terminate the wrapper.
        NdisTerminateWrapper(WrapperHandle, nullptr);
        return NDIS_STATUS_FAILURE;
    }
    return NDIS_STATUS_SUCCESS;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// The layout holds pointers, so its size is compared only where they are 32 bits wide.
static_assert(sizeof(NDIS_MINIPORT_CHARACTERISTICS) == NDIS30_MINIPORT_CHARACTERISTICS_SIZE);
#endif
