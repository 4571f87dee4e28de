// The kernel that runs kernel driver services. The service control manager hands it the
// image of a driver service being started and the name of one being stopped, on the
// manager's own thread, one operation at a time per service.
//
// The built-in kernel loads the image as a shared library and keeps it loaded while the
// service runs; a kernel given by the program (the lab's, a test's) runs the drivers in it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win32/win32_types.h"

namespace w32 {

struct DriverImage {
    std::string service;         // the service's name as created
    std::string serviceKey;      // its key below HKEY_LOCAL_MACHINE
    std::filesystem::path file;  // the image file, which exists
};

class KernelDriverHost {
  public:
    virtual ~KernelDriverHost() = default;
    // Loads and starts the driver: ERROR_SUCCESS, or the error its start failed with.
    virtual DWORD load(const DriverImage& image) = 0;
    // Stops and unloads a driver that load started.
    virtual void unload(const std::string& service) = 0;
};

// The kernel for the driver services started from now on; null: the built-in one. The drivers
// the kernel in use runs go with it, as at a restart: their services count as stopped, and the
// kernel is not asked to unload them.
W32API void SetKernelDriverHost(KernelDriverHost* host);

// The kernel for a start now, and the services a kernel runs being forgotten (inside the layer).
KernelDriverHost& CurrentKernel();
void ForgetDriversOf(KernelDriverHost& kernel);

// Blocks until no start or stop of any service is under way (for programs that end or
// switch kernels).
W32API void WaitForServiceOperations();

}  // namespace w32
