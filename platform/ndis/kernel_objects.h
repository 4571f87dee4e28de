// The platform's kernel objects: devices, file objects and requests, under one lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ndis/device_namespace.h"

struct DEVICE_OBJECT {
    std::u16string name;
    ndis::DeviceControlHandler handler;
    bool deleted = false;
    size_t references = 1;  // the namespace's until deleted, and one per file object
    int dispatching = 0;    // dispatch routines running
};

struct FILE_OBJECT {
    DEVICE_OBJECT* device;
};

namespace ndis {

// An IRP and what the platform keeps beside it; the caller's buffer and status block are
// taken from here, never from fields the device may change.
struct RequestBlock {
    IRP irp{};
    std::vector<uint8_t> systemBuffer;
    PVOID userBuffer = nullptr;
    ULONG userLength = 0;
    PIO_STATUS_BLOCK userStatus = nullptr;
    PKEVENT userEvent = nullptr;
    bool sent = false;         // handed to IofCallDriver
    bool dispatching = false;  // inside its device's dispatch routine
    bool completed = false;
};

struct KernelObjects {
    static KernelObjects& instance();

    // Every member below is used with lock held.
    bool live(const DEVICE_OBJECT* device) const;
    RequestBlock* request(const IRP* irp) const;  // null when irp is no live request
    void release(DEVICE_OBJECT* device);          // drops a reference; frees the last
    void complete(RequestBlock& block);
    void free(RequestBlock& block);
    void signal(KEVENT& event);

    std::mutex lock;
    std::condition_variable changed;  // a dispatch routine returned or an event was signalled
    std::vector<std::unique_ptr<DEVICE_OBJECT>> devices;
    std::vector<std::unique_ptr<FILE_OBJECT>> files;
    std::vector<std::unique_ptr<RequestBlock>> requests;
};

// Misuse of a kernel object stops the program with a message.
[[noreturn]] void kernelFault(const char* what);

}  // namespace ndis
