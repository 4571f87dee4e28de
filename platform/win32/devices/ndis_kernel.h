// A kernel over the miniport host: a driver service whose image exports DriverEntry is the
// host's miniport, started on the adapters its board names; a service of another kind is a
// component the program provides (a management driver that is no library of its own here).
//
// It keeps a host at all times, idle while no miniport runs, so that devices can be reached
// from user mode (kernel_devices.h). One miniport runs at a time, as the host allows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ndis/host.h"
#include "platform/win32/services/kernel_drivers.h"

namespace w32 {

class W32API NdisKernel : public KernelDriverHost {
  public:
    struct Board {
        // Puts the program's devices (the cards) on a new host's bus before its driver loads.
        std::function<void(ndis::Host&)> attach;
        // The adapters to initialise for a miniport service.
        std::function<std::vector<ndis::AdapterSetup>(const DriverImage&)> adapters;
        // How the host hands over configuration; its files are found beside the image.
        ndis::HostOptions options;
    };
    // Starts a component for its service: the routine that stops it, or none with the error.
    using Component = std::function<std::function<void()>(const DriverImage&, DWORD& error)>;

    explicit NdisKernel(Board board);
    ~NdisKernel() override;

    void addComponent(const std::string& service, Component component);

    // ERROR_BAD_EXE_FORMAT for an image that does not load and is no component's;
    // ERROR_NOT_SUPPORTED while another miniport runs; ERROR_GEN_FAILURE when the driver
    // does not register or none of its adapters starts (its error log tells why).
    DWORD load(const DriverImage& image) override;
    void unload(const std::string& service) override;

    // The host, and the adapters of the running miniport (none while idle).
    ndis::Host& host();
    std::vector<ndis::MiniportAdapter*> adapters();
    // The error log of the last miniport start, kept when it failed.
    std::vector<ndis::ErrorLogEntry> lastErrorLog();

  private:
    void restartIdle();  // with mutex_ held

    Board board_;
    std::mutex mutex_;
    std::unique_ptr<ndis::Host> host_;
    std::string miniportService_;
    std::vector<ndis::MiniportAdapter*> adapters_;
    std::vector<ndis::ErrorLogEntry> lastErrorLog_;
    std::map<std::string, Component> components_;
    std::map<std::string, std::function<void()>> running_;
};

}  // namespace w32
