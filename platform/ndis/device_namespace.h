// The device namespace in which kernel components create their named devices.
//
// It is the process's own and outlives any host: a component may create its device before
// the miniport host starts and keep it after the host has gone.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/ndis/kernel.h"

namespace ndis {

// A device's dispatch routine for device-control requests. It completes the IRP with
// IoCompleteRequest and returns the IRP's status, or returns STATUS_PENDING and completes
// the IRP later, from any thread.
using DeviceControlHandler = std::function<NTSTATUS(PIRP irp)>;

// Creates the device under its name ("\Device\NAME"; names compare without regard to ASCII
// case). Null when the name is empty or taken.
NDISAPI PDEVICE_OBJECT createDevice(std::u16string_view name, DeviceControlHandler handler);

// Takes the device's name out of the namespace and returns once no dispatch routine of the
// device runs; not to be called from the device's own dispatch routine. While file objects
// still reference the device, requests sent to it fail with STATUS_NO_SUCH_DEVICE.
NDISAPI void deleteDevice(PDEVICE_OBJECT device);

// Live objects, for users checking that a caller released what it took.
struct KernelObjectCounts {
    size_t devices;   // created and not yet freed (a deleted device lives on while referenced)
    size_t files;     // file objects not yet dereferenced
    size_t requests;  // IRPs built and not yet freed after completion
};
NDISAPI KernelObjectCounts kernelObjectCounts();

}  // namespace ndis
