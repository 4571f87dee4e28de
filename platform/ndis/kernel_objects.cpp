/*
 * Looks up, completes and frees kernel objects that the vectors of one process-wide instance own.
 * Callers take the instance's lock, find a request or check a device by address, and release or
 * complete it under that lock. Completion writes the result to the caller's memory, signals the
 * event and frees the request, unless its dispatch routine is still running.
 */
#include "platform/ndis/kernel_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ndis {

namespace {
bool isError(NTSTATUS status) {
    // The top two bits hold the severity: 0xC0000001 gives 3, an error, while 0x80000005 gives 2,
    // a warning whose output is still copied. The unsigned cast keeps the shift from dragging in
    // sign bits.
    return static_cast<ULONG>(status) >> 30 == 3;
}
}  // namespace

KernelObjects& KernelObjects::instance() {
    static KernelObjects objects;
    return objects;
}

// Compares addresses without dereferencing device, so a pointer to an object already freed can be
// tested.
bool KernelObjects::live(const DEVICE_OBJECT* device) const {
    return std::any_of(devices.begin(), devices.end(),
                       [device](auto& d) { return d.get() == device; });
}

RequestBlock* KernelObjects::request(const IRP* irp) const {
    auto it =
        std::find_if(requests.begin(), requests.end(), [irp](auto& r) { return &r->irp == irp; });
    return it == requests.end() ? nullptr : it->get();
}

void KernelObjects::release(DEVICE_OBJECT* device) {
    // Erasing the owning entry destroys the device, so the caller's pointer may dangle afterwards.
    if (--device->references == 0)
        std::erase_if(devices, [device](auto& d) { return d.get() == device; });
}

void KernelObjects::complete(RequestBlock& block) {
    if (block.completed)
        kernelFault("request completed twice");
    IO_STATUS_BLOCK& io = block.irp.IoStatus;
    // Limits what the device reports to the caller's buffer: 100 bytes claimed for a 64-byte
    // buffer become 64, in the copy and in the returned status block.
    io.Information = std::min<ULONG_PTR>(io.Information, block.userLength);
    if (!isError(io.Status) && io.Information != 0)
        std::memcpy(block.userBuffer, block.systemBuffer.data(), io.Information);
    *block.userStatus = io;
    // Signalled after output and status are written, so a woken waiter finds both in place.
    if (block.userEvent)
        signal(*block.userEvent);
    block.completed = true;
    // While dispatching is set the block must survive, because the code running the dispatch
    // routine still refers to it.
    if (!block.dispatching)
        free(block);
}

void KernelObjects::free(RequestBlock& block) {
    std::erase_if(requests, [&block](auto& r) { return r.get() == &block; });
}

void KernelObjects::signal(KEVENT& event) {
    event.SignalState = 1;
    changed.notify_all();
}

void kernelFault(const char* what) {
    std::fprintf(stderr, "ndis: %s\n", what);
    std::abort();
}

// Takes the lock itself; a thread already holding this non-recursive mutex must not call it.
KernelObjectCounts kernelObjectCounts() {
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    return {k.devices.size(), k.files.size(), k.requests.size()};
}

}  // namespace ndis
