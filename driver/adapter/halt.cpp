#include "driver/adapter/miniport.h"
#include "driver/engine/engine.h"
#include "driver/firmware/firmware.h"
#include "driver/hostif/hostif.h"
#include "driver/management/kranman_channel.h"

void MiniportHalt(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);

    // The card stops interrupting and is held.
    a->State = STATE_DEAD;
    SetInterruptMask(a, MASK_OFF);
    UpdateControl(a, HaltCard);

    // Every outstanding operation fails, each once; queued packets go back too.
    AbortAllRequests(a, REQ_STATUS_FAILED);

    // The management driver hears that the adapter is gone.
    UnbindKranman(a);

    // Resources.
    NdisMDeregisterInterrupt(&a->Interrupt);
    NdisMDeregisterIoPortRange(a->MiniportHandle, a->IoBaseAddress, kCardPortCount,
                               reinterpret_cast<PVOID>(uintptr_t{a->PortBase}));

    // The adapter list; the wrapper goes with the last adapter.
    for (Adapter** link = &AdapterList; *link; link = &(*link)->Next) {
        if (*link == a) {
            *link = a->Next;
            break;
        }
    }
    if (!AdapterList)
        NdisTerminateWrapper(WrapperHandle, nullptr);

    // Memory.
    NdisFreeSpinLock(&a->Lock);
    FreeFirmwareImage(a);
    NdisFreeMemory(a, sizeof(Adapter), 0);
}
