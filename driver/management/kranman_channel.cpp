/*
 * Opens and closes the two-way link with the management driver. BindKranman sends one device
 * control request that carries this adapter and the submit and cancel entry points, and the answer
 * brings back a context and four callbacks, kept in the Adapter. NotifyKranman uses that context
 * and the event callback until UnbindKranman clears them. Since a null callback means not bound,
 * notifications outside a binding are dropped.
 */
#include "driver/management/kranman_channel.h"

#include "driver/engine/engine.h"
#include "platform/ndis/kernel.h"

namespace {

uint32_t SubmitEntry(void* adapter, CardRequest* r) {
    return SubmitRequest(static_cast<Adapter*>(adapter), r);
}

uint32_t CancelEntry(void* adapter, CardRequest* r) {
    return CancelRequest(static_cast<Adapter*>(adapter), r);
}

}  // namespace

// A binding answered pending counts only when it then completes successfully: an error
// status leaves the output buffer unwritten.
uint32_t BindKranman(Adapter* a) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, KRANMAN_DEVICE_NAME);
    PFILE_OBJECT file;
    PDEVICE_OBJECT device;
    if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, 0, &file, &device)))
        return 2;
    ObfDereferenceObject(file);

    KranmanBindInput input{a, SubmitEntry, CancelEntry};
    KranmanBindOutput output{};
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    IO_STATUS_BLOCK io{};
    // FALSE selects an ordinary device control request instead of an internal one. The I/O manager
    // fills io and signals event on completion, so both must stay on this stack frame until then.
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_KRANMAN_BIND, device, &input, sizeof(input),
                                             &output, sizeof(output), FALSE, &event, &io);
    if (!irp)
        return 2;
    NTSTATUS status = IofCallDriver(device, irp);
    if (status == STATUS_PENDING) {
        // Not alertable: the wait must not end before the binding's output is written.
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
        status = io.Status;
    }
    // The comparison is with STATUS_SUCCESS itself, so informational and warning statuses also
    // count as a failed binding.
    if (status != STATUS_SUCCESS || output.Status != 0)
        return 2;

    a->KranmanContext = output.Context;
    // Only the low 16 bits of the answer are used: 0x00020003 gives 0x11570003.
    a->InterfaceVersion = kInterfaceVersionHigh + (output.InterfaceVersion & 0xFFFF);
    a->KranmanComplete = output.Complete;
    a->KranmanGone = output.Gone;
    a->KranmanEvent = output.Event;
    a->KranmanReset = output.Reset;
    return 0;
}

void UnbindKranman(Adapter* a) {
    // The callback needs the context, so it runs before the fields are cleared.
    if (a->KranmanGone)
        a->KranmanGone(a->KranmanContext);
    a->KranmanContext = nullptr;
    a->KranmanComplete = nullptr;
    a->KranmanGone = nullptr;
    a->KranmanEvent = nullptr;
    a->KranmanReset = nullptr;
}

uint32_t CancelRequest(Adapter*, CardRequest*) {
    return 2;
}

void NotifyKranman(Adapter* a, const KranmanEventRecord& event) {
    if (a->KranmanEvent)
        a->KranmanEvent(a->KranmanContext, &event);
}

void NotifyKranman(Adapter* a, uint32_t code) {
    KranmanEventRecord event{};
    event.Code = code;
    NotifyKranman(a, event);
}
