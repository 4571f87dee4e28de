// Bus resources: the resource list, port ranges and the interrupt.
#include <cstring>

#include "platform/ndis/host_access.h"

namespace ndis {

// Gives the adapter its one port range. The range is recorded only after every check has passed,
// so a refused claim leaves the adapter as it was.
NDIS_STATUS HostAccess::claimPorts(MiniportAdapter& a, uint32_t base, uint32_t count) {
    Host& h = host();
    if (h.faults_.portRangeConflict)
        return NDIS_STATUS_RESOURCE_CONFLICT;
    // A portCount_ of zero marks an adapter without ports, so an empty range could not be recorded
    // as held. An adapter that has a range must release it before it claims another.
    if (h.faults_.portRangeFails || count == 0 || a.portCount_ != 0)
        return NDIS_STATUS_FAILURE;
    // Ranges are half-open: against a held base 0x300 with count 0x20, a claim at 0x310 conflicts,
    // while one at 0x320 passes because 0x320 < 0x320 is false. The adapter's own entry is skipped
    // here, as its count is zero by now.
    for (auto& other : h.adapters_)
        if (other->portCount_ && base < other->portBase_ + other->portCount_ &&
            other->portBase_ < base + count)
            return NDIS_STATUS_RESOURCE_CONFLICT;
    a.portBase_ = base;
    a.portCount_ = count;
    return NDIS_STATUS_SUCCESS;
}

// Only the exact range claimed is given up; another base or count changes nothing. The old
// portBase_ stays behind, but it means nothing while portCount_ is zero.
void HostAccess::releasePorts(MiniportAdapter& a, uint32_t base, uint32_t count) {
    if (a.portBase_ == base && a.portCount_ == count)
        a.portCount_ = 0;
}

NDIS_STATUS HostAccess::connectInterrupt(MiniportAdapter& a, PNDIS_MINIPORT_INTERRUPT interrupt,
                                         uint32_t vector, bool requestIsr) {
    Host& h = host();
    if (h.faults_.interruptFails || a.interrupt_)
        return NDIS_STATUS_FAILURE;
    // A vector belongs to one registration across the whole host, whichever adapter asks.
    for (auto& other : h.interrupts_)
        if (other->vector == vector)
            return NDIS_STATUS_RESOURCE_CONFLICT;
    // The list holds pointers, so the registration keeps its address when the list grows or
    // shrinks; the miniport's interrupt object and the adapter both point to it.
    auto& reg = *h.interrupts_.emplace_back(new InterruptRegistration{&a, vector, requestIsr});
    interrupt->Registration = &reg;
    a.interrupt_ = &reg;
    a.interruptVector_ = vector;
    return NDIS_STATUS_SUCCESS;
}

void HostAccess::disconnectInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt) {
    auto* reg = static_cast<InterruptRegistration*>(interrupt->Registration);
    // Null after a failed registration or an earlier disconnect, so a repeated call does nothing.
    if (!reg)
        return;
    // Both pointers to the registration are cleared before the erase, which ends the list's hold
    // on it; reg must not be read afterwards.
    reg->adapter->interrupt_ = nullptr;
    interrupt->Registration = nullptr;
    std::erase_if(host().interrupts_, [reg](auto& r) { return r.get() == reg; });
}

}  // namespace ndis

using ndis::HostAccess;

namespace {

// A caller outside the miniport's handlers takes the dispatch lock; apart, so that the common
// case saves no registers.
[[gnu::noinline]] BOOLEAN SynchronizeOutsideHandlers(SYNCHRONIZE_FUNCTION routine, PVOID context) {
    std::lock_guard sync(HostAccess::dispatchLock());
    return routine(context);
}

}  // namespace

extern "C" {

void NdisMQueryAdapterResources(PNDIS_STATUS Status, NDIS_HANDLE WrapperConfigurationContext,
                                PNDIS_RESOURCE_LIST ResourceList, PUINT BufferSize) {
    const auto& resources =
        HostAccess::setup(HostAccess::adapter(WrapperConfigurationContext)).resources;
    if (!resources) {
        *Status = NDIS_STATUS_FAILURE;
        return;
    }
    // The size up to the first descriptor plus the descriptors themselves, so an empty list still
    // needs the header.
    const size_t needed = offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors) +
                          resources->size() * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
    // A short buffer gets no list, only the size it needs in BufferSize, so the caller can
    // allocate that much and ask again.
    if (*BufferSize < needed) {
        *BufferSize = static_cast<UINT>(needed);
        *Status = NDIS_STATUS_RESOURCES;
        return;
    }
    ResourceList->Version = 1;
    ResourceList->Revision = 1;
    ResourceList->Count = static_cast<ULONG>(resources->size());
    std::memcpy(ResourceList->PartialDescriptors, resources->data(),
                resources->size() * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR));
    *BufferSize = static_cast<UINT>(needed);
    *Status = NDIS_STATUS_SUCCESS;
}

NDIS_STATUS NdisMRegisterIoPortRange(PVOID* PortOffset, NDIS_HANDLE MiniportAdapterHandle,
                                     UINT InitialPort, UINT NumberOfPorts) {
    NDIS_STATUS status = HostAccess::claimPorts(HostAccess::adapter(MiniportAdapterHandle),
                                                InitialPort, NumberOfPorts);
    // Ports are mapped one to one: the mapped base is the port number.
    if (status == NDIS_STATUS_SUCCESS)
        *PortOffset = reinterpret_cast<PVOID>(uintptr_t{InitialPort});
    return status;
}

void NdisMDeregisterIoPortRange(NDIS_HANDLE MiniportAdapterHandle, UINT InitialPort,
                                UINT NumberOfPorts, PVOID) {
    HostAccess::releasePorts(HostAccess::adapter(MiniportAdapterHandle), InitialPort,
                             NumberOfPorts);
}

NDIS_STATUS NdisMRegisterInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt,
                                   NDIS_HANDLE MiniportAdapterHandle, UINT InterruptVector,
                                   UINT InterruptLevel, BOOLEAN RequestIsr, BOOLEAN,
                                   NDIS_INTERRUPT_MODE) {
    // Cleared before connecting, so that a refused registration leaves null, which deregistering
    // and synchronizing both check for.
    Interrupt->Registration = nullptr;
    Interrupt->Vector = InterruptVector;
    Interrupt->Level = InterruptLevel;
    // The two unnamed arguments have no effect: a vector in use is refused whatever they say.
    return HostAccess::connectInterrupt(HostAccess::adapter(MiniportAdapterHandle), Interrupt,
                                        InterruptVector, RequestIsr != FALSE);
}

void NdisMDeregisterInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt) {
    HostAccess::disconnectInterrupt(Interrupt);
}

BOOLEAN NdisMSynchronizeWithInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt, PVOID SynchronizeFunction,
                                      PVOID SynchronizeContext) {
    auto routine = reinterpret_cast<SYNCHRONIZE_FUNCTION>(SynchronizeFunction);
    // The interrupt runs only under the host's dispatch lock: a caller that holds it (every
    // handler of the miniport) already excludes the interrupt.
    if (!Interrupt->Registration || ndis::HostAccess::holdsDispatchLock())
        return routine(SynchronizeContext);
    // Here an interrupt is registered and the caller lacks the dispatch lock, so the lock is held
    // for the length of the routine, and the routine's answer is returned.
    return SynchronizeOutsideHandlers(routine, SynchronizeContext);
}

}  // extern "C"
