// Device-control requests: building, sending to a device's dispatch routine, completion.
//
// A request is freed once it is complete and no dispatch routine runs for it, so a device
// may complete it from another thread before its dispatch routine has returned.
#include <algorithm>
#include <cstring>

#include "platform/ndis/host_access.h"
#include "platform/ndis/kernel_objects.h"

using ndis::KernelObjects;
using ndis::RequestBlock;

extern "C" {

PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject,
                                   PVOID InputBuffer, ULONG InputBufferLength, PVOID OutputBuffer,
                                   ULONG OutputBufferLength, BOOLEAN InternalDeviceIoControl,
                                   PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock) {
    // The low two bits of a control code select the transfer method, so a code ending in binary 11
    // is refused here. A null buffer is accepted only with a length of zero.
    if ((IoControlCode & 3) != METHOD_BUFFERED || (InputBufferLength && !InputBuffer) ||
        (OutputBufferLength && !OutputBuffer) || !IoStatusBlock ||
        ndis::HostAccess::faults().buildRequestFails)
        return nullptr;
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    if (!DeviceObject || !k.live(DeviceObject))
        return nullptr;
    auto& block = *k.requests.emplace_back(new RequestBlock{});
    // One buffer carries the input in and the output back, so it takes the larger length: 8 bytes
    // in and 32 out give 32 bytes, the first 8 holding the input and the rest zero.
    block.systemBuffer.assign(std::max(InputBufferLength, OutputBufferLength), 0);
    if (InputBufferLength)
        std::memcpy(block.systemBuffer.data(), InputBuffer, InputBufferLength);
    // Only the pointers are kept, so the caller's output buffer, status block and event must stay
    // valid until the request completes.
    block.userBuffer = OutputBuffer;
    block.userLength = OutputBufferLength;
    block.userStatus = IoStatusBlock;
    block.userEvent = Event;
    IRP& irp = block.irp;
    irp.AssociatedIrp.SystemBuffer =
        block.systemBuffer.empty() ? nullptr : block.systemBuffer.data();
    IO_STACK_LOCATION& stack = irp.CurrentStackLocation;
    stack.MajorFunction =
        InternalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    stack.Parameters.DeviceIoControl.OutputBufferLength = OutputBufferLength;
    stack.Parameters.DeviceIoControl.InputBufferLength = InputBufferLength;
    stack.Parameters.DeviceIoControl.IoControlCode = IoControlCode;
    stack.DeviceObject = DeviceObject;
    // The IRP lies inside its block, which the request list owns. The caller must not free it;
    // sending and completion find the block again by this address.
    return &irp;
}

NTSTATUS IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    auto& k = KernelObjects::instance();
    std::unique_lock lock(k.lock);
    RequestBlock* block = k.request(Irp);
    if (!block || !k.live(DeviceObject))
        ndis::kernelFault("request or device does not exist");
    // A pended request keeps its block, so a second send is still recognised here.
    if (block->sent)
        ndis::kernelFault("request sent twice");
    block->sent = true;
    Irp->CurrentStackLocation.DeviceObject = DeviceObject;
    // A deleted device that is still referenced has lost its handler, so the request is completed
    // here without a dispatch.
    if (DeviceObject->deleted) {
        Irp->IoStatus = {STATUS_NO_SUCH_DEVICE, 0};
        k.complete(*block);
        return STATUS_NO_SUCH_DEVICE;
    }
    // Both marks are set before the lock is dropped. The device's count holds back deleteDevice,
    // and the block's flag keeps the block alive if another thread completes the request
    // meanwhile.
    ++DeviceObject->dispatching;
    block->dispatching = true;
    lock.unlock();
    // Runs without the lock, so the handler can call IoCompleteRequest, which takes it, and other
    // threads can go on building and completing requests.
    const NTSTATUS status = DeviceObject->handler(Irp);
    lock.lock();
    --DeviceObject->dispatching;
    block->dispatching = false;
    // Wakes a deleteDevice that waits for the count to reach zero.
    k.changed.notify_all();
    // Covers completion inside the handler and by another thread before it returned; in the second
    // case the status is still STATUS_PENDING though the IRP is gone. A pending request not yet
    // completed keeps its block.
    if (block->completed)
        k.free(*block);
    else if (status != STATUS_PENDING)
        ndis::kernelFault("dispatch routine returned without completing its request");
    return status;
}

void IoCompleteRequest(PIRP Irp, CCHAR) {
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    RequestBlock* block = k.request(Irp);
    // Catches a completion that comes after the request was already freed.
    if (!block)
        ndis::kernelFault("completion of a request that does not exist");
    k.complete(*block);
}

}  // extern "C"
