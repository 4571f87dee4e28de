// Driver services run by the kernel over the miniport host: the driver library loaded from
// where its service's image path names it, on an emulated card, with its registry values;
// and devices reached from user mode by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "emulator/card/card.h"
#include "outside/kranman/kranman.h"
#include "platform/ndis/device_namespace.h"
#include "platform/win32/devices/kernel_devices.h"
#include "platform/win32/devices/ndis_kernel.h"
#include "platform/win32/files/device_files.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/services.h"

namespace {

namespace fs = std::filesystem;

// The same key serves both sides: installDriver writes the values here, and the adapter setup in
// SetUp hands it to the driver as its parametersKey. If the two differed, the driver would not see
// the written values.
constexpr char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";

// A failed ASSERT_EQ returns from this helper alone, so the calling test carries on without the
// value.
void setDword(const char* key, const char* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void setText(const char* key, const char* name, const char* text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &k), ERROR_SUCCESS);
    // The stored size counts the terminating null, so "kran.bin" is written as 9 bytes.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD(strlen(text) + 1));
    RegCloseKey(k);
}

// Gives each test a registry, a directory that stands for drive C:, a kernel with one emulated
// card on its bus, and an open service manager. Tests then put files into drivers_, create
// services and start them through started().
class KernelServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        // The process id and the test name keep the directory apart from those of other runs and
        // tests. It has to begin empty, because fs::copy_file with its default options fails when
        // the target exists.
        drive_ = fs::temp_directory_path() /
                 ("kernel_services_test." + std::to_string(getpid()) + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The letter case differs from C:\WINNT below and from System32 in the image paths, so on
        // a case-sensitive file system the drivers are found only if the lookup ignores case.
        drivers_ = drive_ / "WinNT" / "system32" / "drivers";
        fs::create_directories(drivers_);
        w32::SetFolderMappings({{"C:\\", drive_.string()}});
        w32::SetWindowsDirectory("C:\\WINNT");
        // The first callable puts the card on the bus at ports 0x300 to 0x30F with interrupt 10,
        // the same numbers that installDriver writes to the registry. The second describes one
        // adapter for a driver image, whichever image that is.
        kernel_ = std::make_unique<w32::NdisKernel>(w32::NdisKernel::Board{
            [this](ndis::Host& host) { host.bus().attach(0x300, 16, 10, card_); },
            [](const w32::DriverImage&) {
                ndis::AdapterSetup setup;
                setup.parametersKey = kParameters;
                return std::vector{setup};
            },
            {}});
        // The component is an object inside the test rather than code from the library file, which
        // lets the tests inspect kranman_. The returned function ends it by destroying that
        // object.
        kernel_->addComponent("kranman", [this](const w32::DriverImage&, DWORD&) {
            kranman_ = std::make_unique<kranman::Kranman>();
            return std::function<void()>([this] { kranman_.reset(); });
        });
        // The kernel is registered by raw pointer, so kernel_ must outlive the registration;
        // TearDown withdraws it before destroying the kernel.
        w32::SetKernelDriverHost(kernel_.get());
        w32::OpenDevicesInKernel();
        scm_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    }
    void TearDown() override {
        CloseServiceHandle(scm_);
        // Service operations can still be running after the manager handle is closed. They have to
        // end before the device opener and the kernel they work with are taken away.
        w32::WaitForServiceOperations();
        w32::SetDeviceOpener(nullptr);
        w32::SetKernelDriverHost(nullptr);
        kernel_.reset();
        w32::ResetFolders();
        fs::remove_all(drive_);
    }

    // The name doubles as the display name. The caller owns the returned handle and closes it.
    SC_HANDLE create(const char* name, const char* image, DWORD start) {
        return CreateServiceA(scm_, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, start,
                              SERVICE_ERROR_NORMAL, image, nullptr, nullptr, "", nullptr, nullptr);
    }
    // A start is only accepted by StartServiceA; the outcome shows in the status once the pending
    // operations have ended. That is why the call is expected to succeed even for drivers that
    // then fail to run.
    static SERVICE_STATUS started(SC_HANDLE service) {
        EXPECT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
        w32::WaitForServiceOperations();
        SERVICE_STATUS status{};
        QueryServiceStatus(service, &status);
        return status;
    }
    // Sets up a driver that can run: its library, the firmware file, and values that agree with
    // the card attached in SetUp. Tests that need a wrong value overwrite it afterwards.
    void installDriver() {
        fs::copy_file(W36X_DRIVER_PATH, drivers_ / "KRAN.SYS");
        fs::copy_file(W36X_FIRMWARE_FILE, drivers_ / "kran.bin");
        setDword(kParameters, "IoBaseAddress", 0x300);
        setDword(kParameters, "InterruptNumber", 10);
        setDword(kParameters, "DownloadFirmware", 1);
        setText(kParameters, "FirmwareImage", "kran.bin");
    }

    // Members are destroyed in reverse order, so the kernel goes before card_ and kranman_, which
    // its callbacks use.
    fs::path drive_, drivers_;
    emulator::Card card_;
    std::unique_ptr<kranman::Kranman> kranman_;
    std::unique_ptr<w32::NdisKernel> kernel_;
    SC_HANDLE scm_ = nullptr;
};

TEST_F(KernelServicesTest, TheDriverServiceRunsTheLibraryItsImagePathNamesOnTheCard) {
    installDriver();
    fs::copy_file(W36X_KRANMAN_PATH, drivers_ / "kranman.sys");
    // The manager is started before the driver so that kranman_ exists when the driver's adapter
    // comes up; the test later finds that adapter in it.
    SC_HANDLE manager = create("kranman", "System32\\drivers\\KRANMAN.sys", SERVICE_BOOT_START);
    SC_HANDLE driver = create("KRAN", "System32\\drivers\\kran.sys", SERVICE_DEMAND_START);
    ASSERT_EQ(started(manager).dwCurrentState, SERVICE_RUNNING);
    ASSERT_EQ(started(driver).dwCurrentState, SERVICE_RUNNING);

    ASSERT_EQ(kernel_->adapters().size(), 1u);
    EXPECT_TRUE(kernel_->adapters()[0]->running());
    EXPECT_EQ(kernel_->adapters()[0]->portBase(), 0x300u);
    EXPECT_EQ(kernel_->adapters()[0]->interruptVector(), 10u);
    EXPECT_EQ(card_.firmware(), emulator::Firmware::Ram) << "the image named in the registry";
    ASSERT_EQ(kranman_->adapters().size(), 1u);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    w32::WaitForServiceOperations();
    QueryServiceStatus(driver, &status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_TRUE(kernel_->adapters().empty());
    // The manager service is still running here, so kranman_ is valid and keeps the report of an
    // adapter that is already gone.
    EXPECT_EQ(kranman_->report(0)->goneCalls, 1u) << "the adapter was halted";

    // Starting once more shows that the stop left nothing behind that would keep the driver from
    // loading.
    EXPECT_EQ(started(driver).dwCurrentState, SERVICE_RUNNING) << "and it starts again";
    ControlService(driver, SERVICE_CONTROL_STOP, &status);
    w32::WaitForServiceOperations();
    CloseServiceHandle(driver);
    CloseServiceHandle(manager);
}

TEST_F(KernelServicesTest, ADriverThatFindsNoCardWhereTheRegistrySaysDoesNotRun) {
    installDriver();
    // Replaces the 0x300 written by installDriver. The card answers 0x300 to 0x30F, so nothing is
    // attached at 0x340.
    setDword(kParameters, "IoBaseAddress", 0x340);
    // No kranman service is started in this test, so the object is made directly.
    kranman_ = std::make_unique<kranman::Kranman>();
    SC_HANDLE driver = create("KRAN", "System32\\drivers\\kran.sys", SERVICE_DEMAND_START);
    const SERVICE_STATUS status = started(driver);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // The failure is visible at two levels: the service gets a general Win32 exit code, while the
    // adapter's error log carries the driver's specific one.
    EXPECT_EQ(status.dwWin32ExitCode, DWORD(ERROR_GEN_FAILURE));
    const auto log = kernel_->lastErrorLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, 0xC000138Eu) << "no card signature at 0x340";
    CloseServiceHandle(driver);
}

TEST_F(KernelServicesTest, AnImageThatIsNoDriverDoesNotStart) {
    // The file exists under the driver's name but holds the other library, so the start fails over
    // what the file contains and not because it is absent.
    fs::copy_file(W36X_KRANMAN_PATH, drivers_ / "kran.sys");
    SC_HANDLE driver = create("KRAN", "System32\\drivers\\kran.sys", SERVICE_DEMAND_START);
    const SERVICE_STATUS status = started(driver);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, DWORD(ERROR_BAD_EXE_FORMAT));
    CloseServiceHandle(driver);
}

// A device of the test's own, answering one control code as a driver would.
struct EchoDevice {
    EchoDevice() {
        device = ndis::createDevice(u"\\Device\\Echo", [](PIRP irp) {
            auto& control = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
            NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
            // Cleared before the code is examined, so that a refused request reports no bytes
            // returned.
            irp->IoStatus.Information = 0;
            // The answer is two 32-bit words, 8 bytes; a shorter output buffer is refused before
            // the copy could run past it.
            if (control.IoControlCode == 0x95002580 && control.OutputBufferLength >= 8) {
                const uint32_t words[2] = {0, 0x1234};
                std::memcpy(irp->AssociatedIrp.SystemBuffer, words, sizeof words);
                irp->IoStatus.Information = sizeof words;
                status = STATUS_SUCCESS;
            }
            // The status goes into the request before completion, and the return value comes from
            // the local variable, because the request may be freed once it is completed.
            irp->IoStatus.Status = status;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return status;
        });
    }
    ~EchoDevice() { ndis::deleteDevice(device); }
    PDEVICE_OBJECT device;
};

TEST_F(KernelServicesTest, DevicesAreOpenedByNameAndAnswerTheirControlRequests) {
    // No device has been created yet, so the name must fail like a missing file.
    HANDLE missing = CreateFileA("\\\\.\\echo", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(missing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    // Held by pointer so that the device can be deleted further down while a handle to it is still
    // open.
    auto echo = std::make_unique<EchoDevice>();
    HANDLE device = CreateFileA("\\\\.\\ECHO", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    uint32_t answer[10] = {};
    DWORD returned = 0;
    ASSERT_TRUE(
        DeviceIoControl(device, 0x95002580, nullptr, 0, answer, sizeof answer, &returned, nullptr));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(answer[1], 0x1234u);
    // A code the device does not answer: STATUS_INVALID_DEVICE_REQUEST arrives as
    // ERROR_INVALID_FUNCTION, and returned, still 8 from the call before, must be set back to 0.
    EXPECT_FALSE(
        DeviceIoControl(device, 0x95002584, nullptr, 0, answer, sizeof answer, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(returned, 0u);

    // The name matches the same device without its .vxd ending, and CREATE_NEW does not fail
    // although the device exists.
    HANDLE vxd = CreateFileA("\\\\.\\echo.vxd", 0, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(vxd, INVALID_HANDLE_VALUE) << "a dynamic driver is its running device";
    EXPECT_TRUE(CloseHandle(vxd));

    // Deleting the device does not invalidate the handle: requests fail, but the handle can still
    // be closed, exactly once.
    echo.reset();
    EXPECT_FALSE(
        DeviceIoControl(device, 0x95002580, nullptr, 0, answer, sizeof answer, &returned, nullptr))
        << "a device gone while open";
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_FALSE(CloseHandle(device));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Both successful opens, the plain one and the .vxd one, have given back their file objects.
    EXPECT_EQ(ndis::kernelObjectCounts().files, 0u);
}

}  // namespace
