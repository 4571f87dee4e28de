// Kernel routines through which kernel components bind to each other: named devices,
// device-control requests (IRPs), events and counted 16-bit strings.
//
// Like ndis.h this is the host's own rendering: the names and values a driver expects,
// with representations chosen for this host. Device and file objects are host objects
// that callers only hand back; an IRP shows the fields a device reads and writes.
#pragma once

#include "platform/ndis/ndis.h"

using LONG = int32_t;
using CCHAR = char;
using ULONG_PTR = uintptr_t;
using ACCESS_MASK = ULONG;
using PCWSTR = const WCHAR*;

using NTSTATUS = LONG;

constexpr bool NT_SUCCESS(NTSTATUS status) {
    return status >= 0;
}

constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000E);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);

// The counted 16-bit string of the kernel is the one NDIS hands over.
using UNICODE_STRING = NDIS_STRING;
using PUNICODE_STRING = UNICODE_STRING*;

// Device-control codes: device type, access, function and buffer method in one word.
constexpr ULONG METHOD_BUFFERED = 0;
constexpr ULONG METHOD_IN_DIRECT = 1;
constexpr ULONG METHOD_OUT_DIRECT = 2;
constexpr ULONG METHOD_NEITHER = 3;
constexpr ULONG FILE_ANY_ACCESS = 0;

constexpr ULONG CTL_CODE(ULONG DeviceType, ULONG Function, ULONG Method, ULONG Access) {
    return (DeviceType << 16) | (Access << 14) | (Function << 2) | Method;
}

struct DEVICE_OBJECT;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
struct FILE_OBJECT;
using PFILE_OBJECT = FILE_OBJECT*;

struct IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;  // bytes returned in the output buffer
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;

struct IO_STACK_LOCATION {
    UCHAR MajorFunction;
    union {
        struct {
            ULONG OutputBufferLength;
            ULONG InputBufferLength;
            ULONG IoControlCode;
        } DeviceIoControl;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

// A device-control request. Buffered method: one system buffer, as large as the larger of
// the two buffers, holds the input on arrival; at completion IoStatus.Information bytes of
// it are copied to the caller's output buffer unless the status is an error.
struct IRP {
    IO_STATUS_BLOCK IoStatus;
    union {
        PVOID SystemBuffer;
    } AssociatedIrp;
    IO_STACK_LOCATION CurrentStackLocation;
};
using PIRP = IRP*;

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp) {
    return &Irp->CurrentStackLocation;
}

constexpr CCHAR IO_NO_INCREMENT = 0;

enum EVENT_TYPE : int32_t {
    NotificationEvent = 0,    // stays signalled until cleared
    SynchronizationEvent = 1  // a satisfied wait clears it
};

// An event lives in its owner's memory; the platform changes it under its own lock.
struct KEVENT {
    EVENT_TYPE Type;
    LONG SignalState;
};
using PKEVENT = KEVENT*;
using PRKEVENT = KEVENT*;

enum KWAIT_REASON : int32_t {
    Executive = 0,
    UserRequest = 6,
};

using KPROCESSOR_MODE = CCHAR;
enum MODE : CCHAR {
    KernelMode = 0,
    UserMode = 1,
};

union LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    };
    int64_t QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

extern "C" {
NDISAPI void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);

// A file object on the named device and the device itself; the file object holds the
// reference (released with ObfDereferenceObject) that keeps the device object alive.
NDISAPI NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK DesiredAccess,
                                          PFILE_OBJECT* FileObject, PDEVICE_OBJECT* DeviceObject);
NDISAPI void ObfDereferenceObject(PVOID Object);

// Null when the request cannot be built: no device, a method other than buffered, a length
// without its buffer, no status block, or HostFaults::buildRequestFails.
NDISAPI PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT DeviceObject,
                                           PVOID InputBuffer, ULONG InputBufferLength,
                                           PVOID OutputBuffer, ULONG OutputBufferLength,
                                           BOOLEAN InternalDeviceIoControl, PKEVENT Event,
                                           PIO_STATUS_BLOCK IoStatusBlock);
// Hands the request to the device's dispatch routine and returns its status; on
// STATUS_PENDING the request completes later and signals the request's event.
NDISAPI NTSTATUS IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp);
// Completes the request with IoStatus as the device set it: copies the output back, fills
// the caller's status block, signals its event. The platform frees the request.
NDISAPI void IoCompleteRequest(PIRP Irp, CCHAR PriorityBoost);

NDISAPI void KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State);
// Timeout: null waits without end; negative is relative, positive an absolute system time,
// both in 100 ns units. Answers STATUS_SUCCESS or STATUS_TIMEOUT.
NDISAPI NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason,
                                       KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                       PLARGE_INTEGER Timeout);
}
