/*
 * Brings one adapter from nothing to a running card. MiniportInitialize picks the medium,
 * allocates the zeroed context, reads registry and bus resources, claims ports and interrupt, then
 * loads optional firmware, starts the card and binds the management driver. Each stage relies on
 * the ones before it: the card cannot be reached without its ports, nor the ports claimed without
 * their address. Once the context is prepared, every failure leaves through Fail, which uses
 * Claims to undo the registrations made so far. The adapter joins AdapterList last, so a failed
 * one is never on it.
 */
#include <algorithm>

#include "driver/adapter/configuration.h"
#include "driver/adapter/miniport.h"
#include "driver/engine/queues.h"
#include "driver/firmware/firmware.h"
#include "driver/hostif/hostif.h"
#include "driver/management/kranman_channel.h"
#include "driver/oids/media_state.h"
#include "driver/stations/station_table.h"

namespace {

constexpr UINT kResourceBufferBytes = 2000;
constexpr uint16_t ATTR_MAX_MULTICAST = 0x10A;
constexpr uint32_t kDefaultMaxMulticast = 16;

// What initialisation has claimed, so that a failure undoes exactly that.
struct Claims {
    // Each flag is set only after its registration succeeded, since deregistering something never
    // registered is not allowed.
    bool ports = false;
    bool interrupt = false;
};

// Must run before the first call of Fail, which frees the spin lock allocated here.
void PrepareContext(Adapter* a) {
    BuildStationFreeList(a);
    NdisAllocateSpinLock(&a->Lock);
    BuildRequestFreeList(a);
    InitializeQueue(&a->SendQueue);
    InitializeQueue(&a->CommandQueue);
    for (auto& q : a->ResponseQueues)
        InitializeQueue(&q);
    a->DropMask = 7;
}

// Later descriptors of a type overwrite earlier ones.
bool QueryResources(Adapter* a, NDIS_HANDLE wrapperContext) {
    // Aligned to 8 because the bytes are read as a resource list with 64-bit port addresses.
    alignas(8) uint8_t buffer[kResourceBufferBytes];
    UINT size = sizeof(buffer);
    NDIS_STATUS status;
    auto* list = reinterpret_cast<PNDIS_RESOURCE_LIST>(buffer);
    NdisMQueryAdapterResources(&status, wrapperContext, list, &size);
    if (status != NDIS_STATUS_SUCCESS)
        return false;
    // Limits the loop to descriptors that lie inside the buffer, whatever Count says. With an
    // 8-byte list header and 16-byte descriptors, for instance, 1992 / 16 leaves room for 124.
    const size_t room = (sizeof(buffer) - offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors)) /
                        sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
    const size_t count = std::min<size_t>(list->Count, room);
    for (size_t i = 0; i < count; ++i) {
        const auto& d = list->PartialDescriptors[i];
        if (d.Type == CmResourceTypePort)
            a->IoBaseAddress = static_cast<uint32_t>(d.u.Port.Start);
        else if (d.Type == CmResourceTypeInterrupt)
            a->InterruptNumber = static_cast<uint8_t>(d.u.Interrupt.Level);
    }
    // True means that the query worked, not that both types were found; a type without a
    // descriptor leaves its field at zero.
    return true;
}

// Releases what has been claimed, frees the adapter and logs the code; the caller must not touch
// the adapter afterwards. It also runs before any image was loaded, so FreeFirmwareImage has to
// cope with the zeroed fields.
NDIS_STATUS Fail(Adapter* a, const Claims& claims, NDIS_ERROR_CODE code) {
    FreeFirmwareImage(a);
    // The interrupt goes before the ports, the reverse of claiming them, so that no interrupt
    // handler runs with its ports already released.
    if (claims.interrupt)
        NdisMDeregisterInterrupt(&a->Interrupt);
    if (claims.ports)
        NdisMDeregisterIoPortRange(a->MiniportHandle, a->IoBaseAddress, kCardPortCount,
                                   reinterpret_cast<PVOID>(uintptr_t{a->PortBase}));
    NdisFreeSpinLock(&a->Lock);
    // Saved because the log entry is written after the block that holds the handle is gone.
    const NDIS_HANDLE handle = a->MiniportHandle;
    NdisFreeMemory(a, sizeof(Adapter), 0);
    NdisWriteErrorLogEntry(handle, code, 1, 0);
    return NDIS_STATUS_FAILURE;
}

}  // namespace

NDIS_STATUS MiniportInitialize(PNDIS_STATUS, PUINT SelectedMediumIndex, PNDIS_MEDIUM MediumArray,
                               UINT MediumArraySize, NDIS_HANDLE MiniportAdapterHandle,
                               NDIS_HANDLE WrapperConfigurationContext) {
    // The 802.3 medium.
    const PNDIS_MEDIUM end = MediumArray + MediumArraySize;
    // The index reported to NDIS is the position in its own array: with 802.3 as third entry it is
    // 2.
    const PNDIS_MEDIUM medium = std::find(MediumArray, end, NdisMedium802_3);
    if (medium == end)
        return NDIS_STATUS_UNSUPPORTED_MEDIA;
    *SelectedMediumIndex = static_cast<UINT>(medium - MediumArray);

    // The context; the adapter starts disconnected and says so.
    PVOID block;
    // Nothing is claimed yet, so this failure and the one above return directly instead of through
    // Fail.
    if (NdisAllocateMemory(&block, sizeof(Adapter), 0, HighestAcceptableMax) != NDIS_STATUS_SUCCESS)
        return NDIS_STATUS_RESOURCES;
    auto* a = static_cast<Adapter*>(block);
    NdisZeroMemory(a, sizeof(Adapter));
    a->MiniportHandle = MiniportAdapterHandle;
    // Gives the next call a change from connected to disconnected. That call runs before
    // PrepareContext, so it must not rely on the lock or the queues.
    a->MediaState = MEDIA_CONNECTED;
    SetMediaState(a, MEDIA_DISCONNECTED);

    // Pools, lock and queues.
    PrepareContext(a);
    Claims claims;

    // Configuration and resources.
    NDIS_STATUS status;
    NDIS_HANDLE configuration;
    NdisOpenConfiguration(&status, &configuration, WrapperConfigurationContext);
    if (status != NDIS_STATUS_SUCCESS)
        return Fail(a, claims, NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION);
    a->TxHeader[0] = 8;
    const uint8_t snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
    // Copies 6 of the 8 header bytes; the last two keep the zero from clearing the block.
    NdisMoveMemory(a->TxSnapHeader, snap, sizeof(snap));
    FirmwareName firmwareName{};
    ReadRegistryParameters(a, configuration, &firmwareName);
    // The registry supplies address and interrupt only when the resource query itself fails. Both
    // reads need the configuration still open.
    if (!QueryResources(a, WrapperConfigurationContext)) {
        a->IoBaseAddress = ReadHexParameter(configuration, u"IoBaseAddress", 0);
        a->InterruptNumber =
            static_cast<uint8_t>(ReadHexParameter(configuration, u"InterruptNumber", 0));
    }
    NdisCloseConfiguration(configuration);

    // Attributes, ports and interrupt.
    NdisMSetAttributes(MiniportAdapterHandle, a, FALSE,
                       static_cast<NDIS_INTERFACE_TYPE>(a->BusType));
    PVOID portBase;
    status = NdisMRegisterIoPortRange(&portBase, MiniportAdapterHandle, a->IoBaseAddress,
                                      kCardPortCount);
    if (status != NDIS_STATUS_SUCCESS)
        return Fail(a, claims,
                    status == NDIS_STATUS_RESOURCE_CONFLICT ? NDIS_ERROR_CODE_RESOURCE_CONFLICT
                                                            : NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS);
    // Stored before the interrupt is registered, because the handler may be called as soon as
    // registration succeeds and would need the ports.
    a->PortBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(portBase));
    claims.ports = true;
    // The same number serves as vector and level; the interrupt is latched and not shared.
    if (NdisMRegisterInterrupt(&a->Interrupt, MiniportAdapterHandle, a->InterruptNumber,
                               a->InterruptNumber, FALSE, FALSE,
                               NdisInterruptLatched) != NDIS_STATUS_SUCCESS)
        return Fail(a, claims, NDIS_ERROR_CODE_INTERRUPT_CONNECT);
    claims.interrupt = true;

    // The card must be present and alive.
    if (!CardPresent(a))
        return Fail(a, claims, NDIS_ERROR_CODE_BAD_VERSION);

    // The firmware image, when asked for. A name too long for the loader's buffer
    // cannot name the configured file: the image cannot be opened.
    if (a->ModeFlags & FLAG_DOWNLOAD) {
        // Fits is tested first, so the loader is never given the empty string that stands for an
        // overlong name.
        if (!firmwareName.Fits || LoadFirmwareImage(a, &firmwareName.String) != NDIS_STATUS_SUCCESS)
            return Fail(a, claims, NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER);
        if (DownloadFirmware(a) != NDIS_STATUS_SUCCESS)
            return Fail(a, claims, NDIS_ERROR_CODE_HARDWARE_FAILURE);
    }

    // Start the card and read its identity.
    if (StartCard(a) != NDIS_STATUS_SUCCESS)
        return Fail(a, claims, NDIS_ERROR_CODE_HARDWARE_FAILURE);

    // The largest multicast list; its default when the card cannot say.
    uint16_t maxMulticast;
    // Asks the card, so it has to follow StartCard. maxMulticast is not initialised and is read
    // only after SYNC_OK.
    a->MaxMulticast = GetShortAttributeSync(a, ATTR_MAX_MULTICAST, &maxMulticast) == SYNC_OK
                          ? maxMulticast
                          : kDefaultMaxMulticast;

    // The management driver.
    if (BindKranman(a) != 0)
        return Fail(a, claims, NDIS_ERROR_CODE_DRIVER_FAILURE);

    // The adapter joins the driver's list.
    a->Next = AdapterList;
    // Nothing after this point can fail, so Fail needs no code to unlink an adapter.
    AdapterList = a;
    return NDIS_STATUS_SUCCESS;
}
