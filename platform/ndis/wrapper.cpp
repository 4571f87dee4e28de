// Wrapper and miniport registration.
#include "platform/ndis/host_access.h"

namespace ndis {

NDIS_STATUS HostAccess::registerMiniport(const NDIS_MINIPORT_CHARACTERISTICS& c, UINT length) {
    Host& h = host();
    if (!h.wrapperInitialised_ || h.wrapperTerminated_)
        return NDIS_STATUS_FAILURE;
    if (c.MajorNdisVersion != 3 || c.MinorNdisVersion != 0)
        return NDIS_STATUS_BAD_VERSION;
    // The length must match exactly, so a table of another size is refused before its handlers are
    // looked at.
    if (length != sizeof(NDIS_MINIPORT_CHARACTERISTICS) || !c.InitializeHandler)
        return NDIS_STATUS_BAD_CHARACTERISTICS;
    // The switched-on failure comes last: a driver with a bad table still gets the status for its
    // own mistake.
    if (h.faults_.registerMiniportFails)
        return NDIS_STATUS_FAILURE;
    h.characteristics_ = c;
    h.registered_ = true;
    return NDIS_STATUS_SUCCESS;
}

// Registration ends with the wrapper, and registerMiniport refuses while wrapperTerminated_ is
// set.
void HostAccess::terminateWrapper() {
    Host& h = host();
    h.wrapperTerminated_ = true;
    h.registered_ = false;
}

}  // namespace ndis

using ndis::HostAccess;

extern "C" {

// The handle is the host's own address, but the termination and registration calls below ignore it
// and go to the one current host.
void NdisInitializeWrapper(PNDIS_HANDLE NdisWrapperHandle, PVOID, PVOID, PVOID) {
    HostAccess::initializeWrapper();
    *NdisWrapperHandle = &HostAccess::host();
}

void NdisTerminateWrapper(NDIS_HANDLE, PVOID) {
    HostAccess::terminateWrapper();
}

NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE,
                                  PNDIS_MINIPORT_CHARACTERISTICS MiniportCharacteristics,
                                  UINT CharacteristicsLength) {
    if (!MiniportCharacteristics)
        return NDIS_STATUS_BAD_CHARACTERISTICS;
    return HostAccess::registerMiniport(*MiniportCharacteristics, CharacteristicsLength);
}

void NdisMSetAttributes(NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE MiniportAdapterContext,
                        BOOLEAN, NDIS_INTERFACE_TYPE AdapterType) {
    HostAccess::setAttributes(HostAccess::adapter(MiniportAdapterHandle), MiniportAdapterContext,
                              AdapterType);
}

}  // extern "C"
