// HAL port routines and busy waits. The port address is the mapped base plus the
// register offset; the bus decodes it. A stall advances the host's clock only.
#include <cstdlib>

#include "platform/ndis/host_access.h"

using ndis::Host;
using ndis::HostAccess;
using ndis::PortBus;
using ndis::runningHost;

namespace {
uint32_t port(PUSHORT p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// A platform routine called without a host ends the process; apart, so that the common case
// saves no registers.
[[noreturn, gnu::cold, gnu::noinline]] void noHost() {
    Host::current();
    std::abort();
}

PortBus& bus() {
    if (!runningHost) [[unlikely]]
        noHost();
    return runningHost->bus();
}
}  // namespace

extern "C" {

USHORT READ_PORT_USHORT(PUSHORT Port) {
    return bus().read(port(Port));
}

void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value) {
    bus().write(port(Port), Value);
}

void READ_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    bus().readBuffer(port(Port), Buffer, Count);
}

void WRITE_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    bus().writeBuffer(port(Port), Buffer, Count);
}

void KeStallExecutionProcessor(ULONG MicroSeconds) {
    HostAccess::stall(MicroSeconds);
}

}  // extern "C"
