/*
 * Runs the service control manager calls against an in-memory registry, a temporary directory
 * mapped as drive C: and a kernel host that holds loads and unloads until it is released. The
 * fixture puts these in place before it opens the manager handle, and the tests create services
 * through that handle and judge them by return values, GetLastError and the registry values under
 * the service key. Starting or stopping a driver only begins the work, so its outcome can be read
 * once the host has been released and WaitForServiceOperations has returned. A test grants one
 * release for each load or unload it expects, ahead of the call or after looking at the pending
 * state. The last test puts the built-in host in place of the gated one and loads a real library.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/kernel_drivers.h"
#include "platform/win32/services/services.h"

namespace {

namespace fs = std::filesystem;

// A kernel whose loads and unloads wait until the test lets them finish.
class GatedKernel : public w32::KernelDriverHost {
  public:
    // Records the image, then blocks the calling thread until a permit is available and takes
    // exactly one. The record comes before the wait, so a test back from awaitCall can rely on it.
    // Permits are counted, so a release made in advance is not lost: released_ is already 1, the
    // predicate holds at once and the load goes on without sleeping.
    DWORD load(const w32::DriverImage& image) override {
        std::unique_lock lock(mutex_);
        loads.push_back(image);
        ++waiting_;
        // Wakes awaitCall. Both kinds of waiter sleep on this one condition variable, so
        // notify_one could wake the wrong one.
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ > 0; });
        --released_;
        --waiting_;
        return loadResult;
    }
    // Draws on the same permits as load, so one left over from a load would let the next unload
    // through without a pause.
    void unload(const std::string& service) override {
        std::unique_lock lock(mutex_);
        unloads.push_back(service);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ > 0; });
        --released_;
        --waiting_;
    }
    // Returns once a load or unload is held inside the host. Call it before release: with a permit
    // already granted, the call may pass through first, and waiting_ would be back at 0 with
    // nothing left to wake this thread.
    void awaitCall() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }
    // Lets one load or unload finish, whether it is waiting now or comes later.
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }

    // Read by load after its wait, so a test has to set it before granting the permit.
    DWORD loadResult = ERROR_SUCCESS;
    // Both lists grow under the mutex but tests read them without it, so read them only while no
    // call is in progress, for instance after WaitForServiceOperations.
    std::vector<w32::DriverImage> loads;
    std::vector<std::string> unloads;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Calls inside load or unload that have not yet taken a permit.
    int waiting_ = 0;
    // Permits granted and not yet used. The wait demands one before the decrement, so the count
    // cannot fall below zero.
    int released_ = 0;
};

// A registry value as raw bytes with its type, so that comparisons also cover terminators and the
// stored length.
struct Stored {
    DWORD type = REG_NONE;
    std::string data;
};

// Reads a value below HKEY_LOCAL_MACHINE, opening and closing the key on each call so that no key
// handle stays open while a service is deleted. A missing key and a missing value both give
// nullopt, which lets tests use this as an existence check; data longer than the 512-byte buffer
// would give nullopt too.
std::optional<Stored> value(const std::string& key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return std::nullopt;
    Stored s;
    char data[512];
    DWORD size = sizeof data;
    const LONG error =
        RegQueryValueExA(k, name, nullptr, &s.type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(k);
    if (error != ERROR_SUCCESS)
        return std::nullopt;
    // The query has replaced size with the number of bytes stored, so zeros inside and at the end
    // are kept: NDIS comes back as 5 bytes.
    s.data.assign(data, size);
    return s;
}

// A wrong or missing value is reported without ending the test. Data that is not 4 bytes long
// reads as 0, so the caller's own comparison then fails as well unless it expects 0.
DWORD dword(const std::string& key, const char* name) {
    const auto v = value(key, name);
    EXPECT_TRUE(v && v->type == REG_DWORD) << name;
    DWORD d = 0;
    if (v && v->data.size() == 4)
        std::memcpy(&d, v->data.data(), 4);
    return d;
}

const std::string kKey = "SYSTEM\\CurrentControlSet\\Services\\KRAN";

// GoogleTest builds a new fixture object for each test, so the host's permits and lists start
// empty every time.
class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        // The process id and the test name keep runs in parallel out of each other's directory.
        drive_ = fs::temp_directory_path() /
                 ("services_test." + std::to_string(getpid()) + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The case differs from the System32\drivers in the image paths the tests pass, so on a
        // case-sensitive file system an image is found here only by a lookup that ignores case.
        drivers_ = drive_ / "winnt" / "SYSTEM32" / "Drivers";
        fs::create_directories(drivers_);
        w32::SetFolderMappings({{"C:\\", drive_.string()}});
        w32::SetWindowsDirectory("C:\\WINNT");
        w32::SetKernelDriverHost(&kernel_);
        scm_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(scm_, nullptr);
    }
    void TearDown() override {
        CloseServiceHandle(scm_);
        // Work still in progress uses kernel_, which dies with the fixture, so it has to end
        // before the host is withdrawn. A load or unload without its permit would keep this call
        // from returning.
        w32::WaitForServiceOperations();
        w32::SetKernelDriverHost(nullptr);
        w32::ResetFolders();
        fs::remove_all(drive_);
    }

    // Gives a handle the caller must close, or null with the reason in GetLastError. The default
    // image path is relative and is taken from the Windows directory: with C:\WINNT below drive_,
    // it leads to winnt/SYSTEM32/Drivers on disk.
    SC_HANDLE createDriver(const char* name = "KRAN",
                           const char* image = "System32\\drivers\\KRAN.sys") {
        return CreateServiceA(scm_, name, "Orvek W362/W363 Wireless LAN Card", SERVICE_ALL_ACCESS,
                              SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              image, "NDIS", nullptr, "", nullptr, nullptr);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Its text is no loadable image, which does not matter to the gated host because that one does
    // not open the file.
    void putImage(const char* name = "kran.sys") { std::ofstream(drivers_ / name) << "image"; }
    // The structure starts zeroed and 0 is none of the service states, so a query that fails
    // without filling it cannot pass for a real state.
    static DWORD state(SC_HANDLE service) {
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }

    fs::path drive_, drivers_;
    GatedKernel kernel_;
    SC_HANDLE scm_ = nullptr;
};

// Checks the stored layout first for a driver and then for an interactive program with
// dependencies. Both pass a null account, but only the program gets a default one, LocalSystem.
TEST_F(ServicesTest, CreateKeepsTheServiceWhereWindowsDoesWithItsValueNames) {
    SC_HANDLE driver = createDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(dword(kKey, "Type"), SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(dword(kKey, "Start"), SERVICE_DEMAND_START);
    EXPECT_EQ(dword(kKey, "ErrorControl"), SERVICE_ERROR_NORMAL);
    const auto image = value(kKey, "ImagePath");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, REG_EXPAND_SZ);
    EXPECT_EQ(image->data, std::string("System32\\drivers\\KRAN.sys") + '\0');
    // The explicit length of 5 keeps the terminator in the expected string; built from the literal
    // alone, it would end at the zero.
    EXPECT_EQ(value(kKey, "Group")->data, std::string("NDIS\0", 5));
    EXPECT_EQ(value(kKey, "DisplayName")->data,
              std::string("Orvek W362/W363 Wireless LAN Card") + '\0');
    EXPECT_FALSE(value(kKey, "ObjectName")) << "a driver has no account";
    const auto depends = value(kKey, "DependOnService");
    ASSERT_TRUE(depends);
    EXPECT_EQ(depends->type, REG_MULTI_SZ);
    // The empty dependency string is stored as a lone zero byte: an empty list, not a missing
    // value.
    EXPECT_EQ(depends->data, std::string(1, '\0'));

    // The dependencies form a list of zero-terminated names closed by one more zero, which the
    // literal's own terminator supplies. A leading + marks a group, so this list holds the service
    // dep1 and the group grp.
    SC_HANDLE own =
        CreateServiceA(scm_, "NW362", "NW362", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                       SERVICE_ERROR_NORMAL, "C:\\Program Files\\W36x\\nw362.exe", nullptr, nullptr,
                       "dep1\0+grp\0", nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    const std::string ownKey = "SYSTEM\\CurrentControlSet\\Services\\NW362";
    // SERVICE_WIN32_OWN_PROCESS is 0x10 and SERVICE_INTERACTIVE_PROCESS is 0x100; both bits are
    // kept in the stored type.
    EXPECT_EQ(dword(ownKey, "Type"), 0x110u);
    EXPECT_EQ(value(ownKey, "ObjectName")->data, std::string("LocalSystem\0", 12));
    EXPECT_EQ(value(ownKey, "DependOnService")->data, std::string("dep1\0\0", 6));
    // The list is split over two values, each with its own closing zero, and the + is dropped:
    // three letters, the terminator and the closing zero make 5 bytes.
    EXPECT_EQ(value(ownKey, "DependOnGroup")->data, std::string("grp\0\0", 5));
    EXPECT_FALSE(value(ownKey, "Group"));
    CloseServiceHandle(own);
    CloseServiceHandle(driver);
}

// The driver made first stays open throughout, because the first row needs its name taken and the
// row with a service handle opens it again.
TEST_F(ServicesTest, CreateRefusesWhatWindowsRefuses) {
    SC_HANDLE first = createDriver();
    ASSERT_NE(first, nullptr);
    // A row creates a service in its own way and names the error it expects. create is a plain
    // function pointer, so the lambdas cannot capture anything and receive the manager handle as
    // an argument; the two rows about handles ignore it and open their own.
    struct Case {
        const char* what;
        SC_HANDLE (*create)(SC_HANDLE scm);
        DWORD error;
    };
    const Case cases[] = {
        {"the same name in another case",
         [](SC_HANDLE scm) {
             return CreateServiceA(scm, "kran", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                   SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "x.sys", nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_SERVICE_EXISTS},
        {"a name with a backslash",
         [](SC_HANDLE scm) {
             // Services are stored as keys named after them, and in a registry path a backslash
             // would split this name into two keys.
             return CreateServiceA(scm, "a\\b", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                   SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "x.sys", nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_NAME},
        {"boot start for a program",
         [](SC_HANDLE scm) {
             return CreateServiceA(scm, "p", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                   SERVICE_BOOT_START, SERVICE_ERROR_NORMAL, "p.exe", nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"an unknown type",
         [](SC_HANDLE scm) {
             return CreateServiceA(scm, "p", nullptr, SERVICE_ALL_ACCESS, 0x40,
                                   SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "p.exe", nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"no image",
         [](SC_HANDLE scm) {
             return CreateServiceA(scm, "p", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                   SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a service handle as the manager",
         [](SC_HANDLE) {
             // Managers and services share the type SC_HANDLE, so the compiler accepts the mix-up
             // and the kind has to be checked at run time.
             SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
             SC_HANDLE service = OpenServiceA(scm, "KRAN", SERVICE_ALL_ACCESS);
             SC_HANDLE created =
                 CreateServiceA(service, "p", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "p.sys", nullptr,
                                nullptr, nullptr, nullptr, nullptr);
             const DWORD error = GetLastError();
             CloseServiceHandle(service);
             CloseServiceHandle(scm);
             // Closing the handles may change the thread's last error, so the one from
             // CreateServiceA is saved before the cleanup and put back for the loop to read.
             SetLastError(error);
             return created;
         },
         ERROR_INVALID_HANDLE},
        {"a manager opened without the right to create",
         [](SC_HANDLE) {
             // SC_MANAGER_CONNECT does not include SC_MANAGER_CREATE_SERVICE, the right that
             // creating a service needs.
             SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
             SC_HANDLE created = CreateServiceA(
                 scm, "p", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                 SERVICE_ERROR_NORMAL, "p.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
             const DWORD error = GetLastError();
             CloseServiceHandle(scm);
             SetLastError(error);
             return created;
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by the row before cannot satisfy this row's check.
        SetLastError(0);
        EXPECT_EQ(c.create(scm_), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Several rows use the name p, and a refused call must leave no key behind.
    EXPECT_FALSE(value("SYSTEM\\CurrentControlSet\\Services\\p", "Type"));
    CloseServiceHandle(first);
}

// Takes one driver from stopped through start pending, running and stop pending back to stopped.
// The gate holds the load in place while the pending state is examined; without it the load could
// finish before the query.
TEST_F(ServicesTest, ADriverStartsThroughItsPendingStateWhenItsImageExistsInAnyCase) {
    SC_HANDLE driver = createDriver();
    ASSERT_NE(driver, nullptr);
    // With no image on disk the start fails within the call and the host is not asked, so no
    // permit is needed here.
    EXPECT_FALSE(StartServiceA(driver, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(state(driver), SERVICE_STOPPED);
    EXPECT_TRUE(kernel_.loads.empty());

    putImage("kran.sys");
    ASSERT_TRUE(StartServiceA(driver, 0, nullptr));
    // Once this returns the load is held inside the host, and the service cannot leave its pending
    // state until release.
    kernel_.awaitCall();
    EXPECT_EQ(state(driver), SERVICE_START_PENDING);
    EXPECT_FALSE(StartServiceA(driver, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    SERVICE_STATUS status{};
    // The control is refused, yet the status is still filled in with the current state, which is
    // checked below.
    EXPECT_FALSE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    kernel_.release();
    w32::WaitForServiceOperations();
    EXPECT_EQ(state(driver), SERVICE_RUNNING);
    ASSERT_EQ(kernel_.loads.size(), 1u);
    EXPECT_EQ(kernel_.loads[0].service, "KRAN");
    EXPECT_EQ(kernel_.loads[0].serviceKey, kKey);
    // The file is given as the real path in the case found on disk, although the service was
    // created with KRAN.sys.
    EXPECT_EQ(kernel_.loads[0].file, drivers_ / "kran.sys");

    EXPECT_FALSE(StartServiceA(driver, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));

    // Success means that the stop was accepted: the status shows the pending state, and the unload
    // needs a permit of its own before the service counts as stopped.
    ASSERT_TRUE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    kernel_.release();
    w32::WaitForServiceOperations();
    EXPECT_EQ(state(driver), SERVICE_STOPPED);
    EXPECT_EQ(kernel_.unloads, std::vector<std::string>{"KRAN"});
    EXPECT_FALSE(ControlService(driver, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    CloseServiceHandle(driver);
}

// StartServiceA has already returned success when the load fails, so the failure shows only in the
// state and exit code of the service.
TEST_F(ServicesTest, AFailedLoadLeavesTheServiceStoppedWithItsExitCode) {
    putImage();
    SC_HANDLE driver = createDriver();
    kernel_.loadResult = ERROR_BAD_EXE_FORMAT;
    // Granted in advance, so the load passes straight through and the wait below can end.
    kernel_.release();
    ASSERT_TRUE(StartServiceA(driver, 0, nullptr));
    w32::WaitForServiceOperations();
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(driver, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);
    CloseServiceHandle(driver);
}

// The key goes only when the service is marked, stopped and without open handles. The test meets
// these conditions step by step: marked while running with two handles, then running with none,
// then stopped with one, and at last stopped with none.
TEST_F(ServicesTest, DeleteMarksTheServiceAndItGoesWithItsLastHandleOnceStopped) {
    putImage();
    SC_HANDLE driver = createDriver();
    SC_HANDLE second = OpenServiceA(scm_, "kran", SERVICE_QUERY_STATUS);
    ASSERT_NE(second, nullptr);
    kernel_.release();
    ASSERT_TRUE(StartServiceA(driver, 0, nullptr));
    w32::WaitForServiceOperations();
    // Starting a driver also writes a device entry under Enum\Root, whose Service value leads back
    // to the service.
    const std::string legacyDevice = "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KRAN\\0000";
    EXPECT_EQ(value(legacyDevice, "Service")->data, std::string("KRAN") + '\0')
        << "a started driver has its legacy device";

    ASSERT_TRUE(DeleteService(driver));
    EXPECT_EQ(dword(kKey, "DeleteFlag"), 1u);
    EXPECT_FALSE(DeleteService(driver));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
    // A marked service still holds its name, but the error is not the ERROR_SERVICE_EXISTS that an
    // unmarked one gives.
    EXPECT_EQ(createDriver(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));

    // With both handles closed, the running driver is all that still keeps the key.
    CloseServiceHandle(driver);
    CloseServiceHandle(second);
    EXPECT_TRUE(value(kKey, "Type")) << "still running: it stays";
    // A marked service can still be opened, which the test needs in order to stop it; starting it
    // again is refused.
    SC_HANDLE again = OpenServiceA(scm_, "KRAN", SERVICE_ALL_ACCESS);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(StartServiceA(again, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
    kernel_.release();
    ASSERT_TRUE(ControlService(again, SERVICE_CONTROL_STOP, nullptr));
    w32::WaitForServiceOperations();
    EXPECT_TRUE(value(kKey, "Type")) << "a handle is still open";
    // Closing the last handle removes the key within the call, so no wait is needed before the
    // checks.
    CloseServiceHandle(again);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(value(legacyDevice, "Service")) << "and it goes with the service";
    EXPECT_EQ(OpenServiceA(scm_, "KRAN", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
    SC_HANDLE recreated = createDriver();
    EXPECT_NE(recreated, nullptr);
    CloseServiceHandle(recreated);
}

// On NT systems RegDeleteKey refuses a key that has subkeys, so the service key must be removed as
// a tree, here two levels deep. The driver was not started, so closing its one handle completes
// the deletion.
TEST_F(ServicesTest, AServiceKeyWithSubkeysGoesWhole) {
    SC_HANDLE driver = createDriver();
    HKEY parameters = nullptr;
    ASSERT_EQ(
        RegCreateKeyA(HKEY_LOCAL_MACHINE, (kKey + "\\Parameters\\Deeper").c_str(), &parameters),
        ERROR_SUCCESS);
    RegCloseKey(parameters);
    ASSERT_TRUE(DeleteService(driver));
    ASSERT_TRUE(CloseServiceHandle(driver));
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(ServicesTest, HandlesAreCheckedForKindRightsAndLife) {
    SC_HANDLE driver = createDriver();
    SC_HANDLE queryOnly = OpenServiceA(scm_, "KRAN", SERVICE_QUERY_STATUS);
    // Rights belong to the handle, not to the service: driver was opened with full access to the
    // same service, while queryOnly may only read its status.
    EXPECT_FALSE(StartServiceA(queryOnly, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteService(queryOnly));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    SERVICE_STATUS status{};
    EXPECT_FALSE(QueryServiceStatus(scm_, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ControlService(driver, 0x7F, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    ASSERT_TRUE(CloseServiceHandle(queryOnly));
    // From here on some handles are closed or were made up, so they can only be judged by looking
    // their value up, not by reading through the pointer.
    EXPECT_FALSE(CloseServiceHandle(queryOnly));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(QueryServiceStatus(queryOnly, &status));
    EXPECT_FALSE(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(0x1234), &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenSCManagerA("\\\\elsewhere", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_COMPUTERNAME));
    CloseServiceHandle(driver);
}

// A program can be registered as a service but not started. The error depends on whether its file
// exists, and in both cases the service stays stopped and the host is not called.
TEST_F(ServicesTest, NoWindowsProgramRunsAsAServiceHere) {
    SC_HANDLE own =
        CreateServiceA(scm_, "NW362", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, "\"C:\\W36x\\nw362.exe\" -service",
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(StartServiceA(own, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // Once the file exists the error changes from not found to bad format. This shows that the
    // quotes and the -service argument were split from the path and that case was ignored.
    fs::create_directories(drive_ / "w36x");
    std::ofstream(drive_ / "w36x" / "NW362.EXE") << "MZ";
    EXPECT_FALSE(StartServiceA(own, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(state(own), SERVICE_STOPPED);
    EXPECT_TRUE(kernel_.loads.empty());

    SC_HANDLE disabled = CreateServiceA(
        scm_, "Off", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DISABLED,
        SERVICE_ERROR_NORMAL, "x.sys", nullptr, nullptr, nullptr, nullptr, nullptr);
    // There is no x.sys on the drive either, so the error also shows that the start type is
    // checked before the image.
    EXPECT_FALSE(StartServiceA(disabled, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DISABLED));
    CloseServiceHandle(disabled);
    CloseServiceHandle(own);
}

// A null host brings back the built-in one, which loads the image as a library, so no permits are
// involved. The build must define W36X_SOME_LIBRARY as the path of a loadable library.
TEST_F(ServicesTest, TheBuiltInKernelRunsADriverWhoseImageLoadsAsALibrary) {
    w32::SetKernelDriverHost(nullptr);
    fs::copy_file(W36X_SOME_LIBRARY, drivers_ / "kran.sys");
    putImage("bad.sys");
    SC_HANDLE good = createDriver();
    // \SystemRoot stands for the Windows directory, so this form reaches the same folder as the
    // relative path of the other driver.
    SC_HANDLE bad = createDriver("Bad", "\\SystemRoot\\System32\\drivers\\bad.sys");
    ASSERT_TRUE(StartServiceA(good, 0, nullptr));
    // This start succeeds as well, because the file exists; that it is no library comes out during
    // the load and ends up in the exit code.
    ASSERT_TRUE(StartServiceA(bad, 0, nullptr));
    w32::WaitForServiceOperations();
    EXPECT_EQ(state(good), SERVICE_RUNNING);
    SERVICE_STATUS status{};
    QueryServiceStatus(bad, &status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, DWORD(ERROR_BAD_EXE_FORMAT));
    ASSERT_TRUE(ControlService(good, SERVICE_CONTROL_STOP, &status));
    w32::WaitForServiceOperations();
    EXPECT_EQ(state(good), SERVICE_STOPPED);
    CloseServiceHandle(good);
    CloseServiceHandle(bad);
}

}  // namespace
