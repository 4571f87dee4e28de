// The answers to the driver's binding request and to the installer's running check.
#include <cstring>

#include "outside/kranman/adapter_context.h"

namespace kranman {

// Works on a copy of the bind behaviour, because bind() takes the non-recursive mutex itself and
// must be called without it. The status and answer are filled in before the choice between
// completing here and completing from another thread, so both ways deliver the same result.
NTSTATUS Kranman::answerDeviceControl(PIRP irp) {
    BindBehaviour behaviour;
    {
        std::lock_guard lock(mutex_);
        behaviour = bind_;
    }
    irp->IoStatus.Status = bind(irp, behaviour);
    if (behaviour.pending) {
        std::lock_guard lock(mutex_);
        // The thread is kept in completers_ so that the destructor can join it.
        completers_.emplace_back([irp] { IoCompleteRequest(irp, IO_NO_INCREMENT); });
        return STATUS_PENDING;
    }
    // The status is read first because the IRP must not be touched once it has been completed.
    const NTSTATUS status = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Fills the answer in the request's buffer and returns its status.
NTSTATUS Kranman::bind(PIRP irp, const BindBehaviour& behaviour) {
    // Refusals leave this at 0, so they report no output bytes.
    irp->IoStatus.Information = 0;
    const auto& control = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
    if (control.IoControlCode == IOCTL_KRANMAN_RUNNING) {
        if (control.OutputBufferLength < sizeof(KranmanRunningOutput))
            return STATUS_INVALID_PARAMETER;
        const KranmanRunningOutput running{behaviour.interfaceVersion, 1, {}};
        std::memcpy(irp->AssociatedIrp.SystemBuffer, &running, sizeof(running));
        irp->IoStatus.Information = sizeof(running);
        return STATUS_SUCCESS;
    }
    if (control.IoControlCode != IOCTL_KRANMAN_BIND)
        return STATUS_INVALID_DEVICE_REQUEST;
    if (control.InputBufferLength < sizeof(KranmanBindInput) ||
        control.OutputBufferLength < sizeof(KranmanBindOutput))
        return STATUS_INVALID_PARAMETER;
    KranmanBindInput input;
    // The input is copied out because the answer is later written over the same system buffer.
    std::memcpy(&input, irp->AssociatedIrp.SystemBuffer, sizeof(input));
    if (!input.SubmitRequest || !input.CancelRequest)
        return STATUS_INVALID_PARAMETER;
    // The configured refusal comes after the checks, so a malformed request gets
    // STATUS_INVALID_PARAMETER whatever the behaviour says.
    if (!NT_SUCCESS(behaviour.answer))
        return behaviour.answer;

    KranmanBindOutput output{};
    output.Status = behaviour.outputStatus;
    output.InterfaceVersion = behaviour.interfaceVersion;
    // With a nonzero status word the request itself still succeeds, but no context is created and
    // the call-back fields stay null.
    if (output.Status == 0) {
        std::lock_guard lock(mutex_);
        // The position in contexts_ becomes the AdapterId. Each context is allocated on its own,
        // so the pointer given to the driver stays valid when the vector grows.
        auto& context = *contexts_.emplace_back(
            new AdapterContext{*this, input.SubmitRequest, input.CancelRequest, {}, {}});
        context.report.handle = input.AdapterHandle;
        output.Context = &context;
        output.Complete = requestCompleted;
        output.Gone = adapterGone;
        output.Event = eventReported;
        output.Reset = adapterReset;
    }
    std::memcpy(irp->AssociatedIrp.SystemBuffer, &output, sizeof(output));
    irp->IoStatus.Information = sizeof(output);
    return STATUS_SUCCESS;
}

}  // namespace kranman
