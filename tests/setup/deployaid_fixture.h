// deployaid loaded by its Windows name, as the installer loads it, on a drive and a registry of
// the test's own, with a kernel whose management driver the test plays.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ndis/device_namespace.h"
#include "platform/ndis/host.h"
#include "platform/win32/devices/kernel_devices.h"
#include "platform/win32/files/device_files.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/version.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/kernel_drivers.h"
#include "platform/win32/services/services.h"

namespace test {

// The management driver as deployaid meets it: a device answering the running check with
// the word it is given.
class ManagementDevice {
  public:
    // The handler keeps a pointer to this object, so the object must stay at its address until the
    // destructor has deleted the device.
    explicit ManagementDevice(uint32_t answer) : answer_(answer) {
        device_ = ndis::createDevice(u"\\Device\\KRANMAN", [this](PIRP irp) {
            auto& control = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
            NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
            irp->IoStatus.Information = 0;
            // The control code and the size of the output must both match: 40 bytes, which is ten
            // 32-bit words. Anything else is refused with no data.
            if (control.IoControlCode == 0x95002580 && control.OutputBufferLength == 40) {
                // The answer goes in the second word; the eight words not listed are zero.
                const uint32_t words[10] = {0x0100, answer_};
                std::memcpy(irp->AssociatedIrp.SystemBuffer, words, sizeof words);
                irp->IoStatus.Information = sizeof words;
                status = STATUS_SUCCESS;
            }
            // Counts refused requests too.
            ++queries;
            irp->IoStatus.Status = status;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            // Returned from the local variable because the request must not be touched once
            // IoCompleteRequest has been called.
            return status;
        });
    }
    ~ManagementDevice() { ndis::deleteDevice(device_); }
    unsigned queries = 0;

  private:
    uint32_t answer_;
    PDEVICE_OBJECT device_;
};

// Runs "kranman" as the management device and every other driver as loaded and idle.
class TestKernel : public w32::KernelDriverHost {
  public:
    // managementAnswer is read at this moment, so a test that wants another answer must set it
    // before the driver is started.
    DWORD load(const w32::DriverImage& image) override {
        std::lock_guard lock(mutex_);
        if (strcasecmp(image.service.c_str(), "kranman") == 0)
            management = std::make_unique<ManagementDevice>(managementAnswer);
        running[image.service] = image.file;
        return ERROR_SUCCESS;
    }
    // Dropping the ManagementDevice deletes its device, so later attempts to open it find none.
    void unload(const std::string& service) override {
        std::lock_guard lock(mutex_);
        if (strcasecmp(service.c_str(), "kranman") == 0)
            management.reset();
        running.erase(service);
    }

    uint32_t managementAnswer = 1;
    std::unique_ptr<ManagementDevice> management;
    std::map<std::string, std::filesystem::path> running;

  private:
    // Held by load and unload alone. The public members are read without it, so a test should look
    // at them when no start or stop is under way.
    std::mutex mutex_;
};

// Gives each test its own drive, registry and kernel and loads deployaid into them. Derived
// fixtures must call this SetUp before their own steps and this TearDown after them.
class DeployaidFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        drive_ = std::filesystem::temp_directory_path() /
                 ("deployaid_test." + std::to_string(getpid()) + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        drivers_ = drive_ / "WINNT" / "system32" / "drivers";
        std::filesystem::create_directories(drivers_);
        w32::SetFolderMappings({{"C:\\", drive_.string()}});
        w32::SetWindowsVersion(w32::Windows2000());
        w32::SetKernelDriverHost(&kernel_);
        w32::OpenDevicesInKernel();
        // Loaded last, so that anything the library looks up while loading already comes from the
        // test's surroundings.
        library_ = LoadLibraryA("deployaid.dll");
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(library_);
        // An operation still running may call into kernel_, so it has to finish before the host is
        // taken away. The folder goes last, when nothing should need its files.
        w32::WaitForServiceOperations();
        w32::SetDeviceOpener(nullptr);
        w32::SetKernelDriverHost(nullptr);
        w32::ResetFolders();
        std::filesystem::remove_all(drive_);
    }

    // The cast is not checked: F must be the export's real signature.
    template <typename F>
    F exported(const char* name) {
        auto entry = reinterpret_cast<F>(GetProcAddress(library_, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }
    int call(const char* name) { return exported<int (*)()>(name)(); }
    int call(const char* name, const char* argument) {
        return exported<int (*)(const char*)>(name)(argument);
    }

    // TestKernel records the path of an image without reading it, so any content will do.
    void putImages() {
        std::ofstream(drivers_ / "kranman.sys") << "image";
        std::ofstream(drivers_ / "kran.sys") << "image";
    }
    static DWORD stateOf(const char* service) {
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE s = OpenServiceA(scm, service, SERVICE_QUERY_STATUS);
        // Starts as zero, which is not a service state, so a result of 0 means that the service
        // could not be opened.
        SERVICE_STATUS status{};
        if (s)
            QueryServiceStatus(s, &status);
        CloseServiceHandle(s);
        CloseServiceHandle(scm);
        return status.dwCurrentState;
    }

    // Declared before kernel_ and so destroyed after it: a management device still loaded is
    // deleted while the host exists.
    ndis::Host host_;  // the kernel's requests need a host
    TestKernel kernel_;
    std::filesystem::path drive_, drivers_;
    HMODULE library_ = nullptr;
};

}  // namespace test
