// HAL port routines and busy waits. The port address is the mapped base plus the
// register offset; the bus decodes it. A stall advances the host's clock only.
#include "platform/ndis/host_access.h"

using ndis::HostAccess;

namespace {
uint32_t port(PUSHORT p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
}  // namespace

extern "C" {

USHORT READ_PORT_USHORT(PUSHORT Port) {
    return HostAccess::bus().read(port(Port));
}

void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value) {
    HostAccess::bus().write(port(Port), Value);
}

void READ_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    HostAccess::bus().readBuffer(port(Port), Buffer, Count);
}

void WRITE_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count) {
    HostAccess::bus().writeBuffer(port(Port), Buffer, Count);
}

void KeStallExecutionProcessor(ULONG MicroSeconds) {
    HostAccess::stall(MicroSeconds);
}

}  // extern "C"
