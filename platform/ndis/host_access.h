// Internal view of the host for the platform routines.
#pragma once

#include <mutex>
#include <type_traits>

#include "platform/ndis/host.h"

namespace ndis {

// Ties an interrupt to its adapter through a plain pointer, which owns nothing, so the adapter has
// to outlive the registration.
struct InterruptRegistration {
    MiniportAdapter* adapter;
    uint32_t vector;
    bool requestIsr;
};

// The running host, and how deep this thread is inside the host's dispatch (it holds the
// dispatch lock while above 0); inside the library, read without a call.
extern Host* runningHost;
extern constinit thread_local int dispatchingHere __attribute__((tls_model("initial-exec")));

struct HostAccess {
    static Host& host() { return runningHost ? *runningHost : Host::current(); }
    static MiniportAdapter& adapter(NDIS_HANDLE miniportAdapterHandle) {
        return *static_cast<MiniportAdapter*>(
            static_cast<NDIS_MINIPORT_BLOCK*>(miniportAdapterHandle));
    }
    static HostFaults& faults() { return host().faults_; }
    static bool ansiStrings() { return host().options_.ansiConfigurationStrings; }
    static const std::string& fileDirectory() { return host().options_.fileDirectory; }

    static const AdapterSetup& setup(MiniportAdapter& a) { return a.setup_; }
    static void setAttributes(MiniportAdapter& a, NDIS_HANDLE context, NDIS_INTERFACE_TYPE type) {
        a.context_ = context;
        a.busType_ = type;
    }
    static void recordStatus(MiniportAdapter& a, StatusEvent e) { a.statusEvents_.push_back(e); }
    // Keeps one reason, so a later failure replaces an earlier one, whereas statuses and errors
    // are appended to lists.
    static void recordConfigurationFailure(MiniportAdapter& a, std::string why) {
        a.configurationFailure_ = std::move(why);
    }
    static void recordError(ErrorLogEntry e) { host().errorLog_.push_back(std::move(e)); }
    static void completeSend(MiniportAdapter& a, PNDIS_PACKET packet, NDIS_STATUS status);
    // After a reset: every packet the miniport still holds goes back to the protocol.
    static void returnHeldPackets(MiniportAdapter& a);

    // Runs a call into the miniport serialised with its handlers, without allocating.
    static NDIS_STATUS serialised(NDIS_STATUS (*call)(void*), void* context);
    template <typename F>
    static NDIS_STATUS serialised(F&& call) {
        // A lambda without captures converts to a plain function pointer, and the callable's
        // address travels as the context. This avoids the heap, but the callable stays in the
        // caller's frame, so it must not be used after the call returns.
        return serialised([](void* c) { return (*static_cast<std::remove_reference_t<F>*>(c))(); },
                          &call);
    }

    static NDIS_STATUS claimPorts(MiniportAdapter& a, uint32_t base, uint32_t count);
    static void releasePorts(MiniportAdapter& a, uint32_t base, uint32_t count);
    static NDIS_STATUS connectInterrupt(MiniportAdapter& a, PNDIS_MINIPORT_INTERRUPT interrupt,
                                        uint32_t vector, bool requestIsr);
    static void disconnectInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt);

    static void* allocate(UINT length);
    static void release(void* block, UINT length);

    static void initializeWrapper() { host().wrapperInitialised_ = true; }
    static void terminateWrapper();
    static NDIS_STATUS registerMiniport(const NDIS_MINIPORT_CHARACTERISTICS& c, UINT length);

    static void stall(ULONG us) { host().microseconds_ += us; }
    static PortBus& bus() { return host().bus_; }
    // Held while the miniport's handlers and its interrupt run.
    static DispatchLock& dispatchLock() { return host().dispatchLock_; }
    // Whether this thread holds the dispatch lock.
    static bool holdsDispatchLock() { return dispatchingHere > 0; }
};

}  // namespace ndis
