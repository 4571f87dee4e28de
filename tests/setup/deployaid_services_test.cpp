/*
 * Drives the service exports of the setup library against an emulated registry, service manager
 * and kernel. The tests call an export by name, then look at its return value and at what it left
 * behind: registry values, the state of a service, the loaded management driver or the number of
 * open handles. Order matters in them, since a service has to be installed, and its image put in
 * place, before a start can succeed. The return values differ in sense: installing, uninstalling
 * and checking answer 1 for success, while starting answers 0.
 */
#include <string>

#include "tests/setup/deployaid_fixture.h"

namespace {

using test::DeployaidFixture;

// The buffer is zeroed and one byte is held back from the query, so the result is terminated even
// if the stored text is not. An absent value reads as an empty text.
std::string text(HKEY key, const char* name) {
    char data[300] = {};
    DWORD size = sizeof data - 1;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    return data;
}

// An absent value leaves 0xDEAD, which equals none of the expected numbers. Starting from 0 would
// let a missing Start pass for kranman.
DWORD number(HKEY key, const char* name) {
    DWORD value = 0xDEAD, size = sizeof value;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return value;
}

TEST_F(DeployaidFixture, TheInstallExportsCreateTheCrossedServicesOnce) {
    EXPECT_EQ(call("InstallMyServiceKRAN"), 1);
    EXPECT_EQ(call("InstallMyServiceKRAN"), 0) << "the service exists";
    EXPECT_EQ(call("InstallMyServicekranman"), 1);
    EXPECT_EQ(call("InstallMyServicekranman"), 0);

    struct Expected {
        const char* key;
        const char* display;
        DWORD start;
        const char* image;
        const char* group;
    };
    // Start 0 is a boot start and 3 a start on demand. Registry keys are found without regard to
    // case, but the values are compared exactly.
    const Expected services[] = {
        {"kranman", "Orvek W362 Management", 0, "System32\\drivers\\KRANMAN.sys", "Extended base"},
        {"KRAN", "Orvek W362/W363 Wireless LAN Card", 3, "System32\\drivers\\KRAN.sys", "NDIS"},
    };
    for (const Expected& e : services) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          (std::string("SYSTEM\\CurrentControlSet\\Services\\") + e.key).c_str(), 0,
                          KEY_READ, &key),
            ERROR_SUCCESS)
            << e.key;
        EXPECT_EQ(number(key, "Type"), 1u) << e.key;
        EXPECT_EQ(number(key, "Start"), e.start) << e.key;
        EXPECT_EQ(number(key, "ErrorControl"), 1u) << e.key;
        EXPECT_EQ(text(key, "ImagePath"), e.image) << e.key;
        EXPECT_EQ(text(key, "Group"), e.group) << e.key;
        EXPECT_EQ(text(key, "DisplayName"), e.display) << e.key;
        RegCloseKey(key);
    }
}

TEST_F(DeployaidFixture, StartMyServiceAnswersZeroForAnAcceptedStart) {
    putImages();
    // The names are crossed: this export creates the service KRAN, which the next line starts, and
    // InstallMyServiceKRAN creates kranman.
    ASSERT_EQ(call("InstallMyServicekranman"), 1);
    EXPECT_EQ(call("StartMyService", "KRAN"), 0);
    EXPECT_EQ(stateOf("KRAN"), SERVICE_RUNNING) << "it waited out the pending start";
    EXPECT_EQ(call("StartMyService", "KRAN"), 1) << "a running service refuses the start";
    // An unknown service also answers 0, so 0 alone does not prove that anything runs. That is why
    // the state is asked separately above.
    EXPECT_EQ(call("StartMyService", "NoSuchService"), 0);

    // The image goes before the service is installed, so the installation succeeds and only the
    // start is refused.
    std::filesystem::remove(drivers_ / "kranman.sys");
    ASSERT_EQ(call("InstallMyServiceKRAN"), 1);
    EXPECT_EQ(call("StartMyService", "kranman"), 1) << "no image: refused";
}

TEST_F(DeployaidFixture, UninstallServiceStopsWhatRunsAndDeletesTheService) {
    putImages();
    ASSERT_EQ(call("InstallMyServiceKRAN"), 1);
    ASSERT_EQ(call("InstallMyServicekranman"), 1);
    // KRAN was never started here. The result follows the deletion, not the stop that precedes it.
    EXPECT_EQ(call("UninstallService", "KRAN"), 1) << "stopped: the stop fails, the deletion not";
    ASSERT_EQ(call("StartMyService", "kranman"), 0);
    ASSERT_TRUE(kernel_.management);
    EXPECT_EQ(call("UninstallService", "kranman"), 1);
    EXPECT_FALSE(kernel_.management) << "stopped before it went";
    for (const char* gone : {"SYSTEM\\CurrentControlSet\\Services\\kranman",
                             "SYSTEM\\CurrentControlSet\\Services\\KRAN",
                             "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KRANMAN"}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, gone, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
            << gone;
    }
    EXPECT_EQ(call("UninstallService", "kranman"), 0) << "nothing left to delete";
}

TEST_F(DeployaidFixture, CheckDriverAsksTheManagementDriverAndKeepsNothingOpen) {
    // The count taken before the first call is the baseline: both a failed and a successful check
    // must come back to it.
    const size_t handles = w32::LiveHandleCount();
    EXPECT_EQ(call("CheckDriver"), 0) << "not installed";
    EXPECT_EQ(w32::LiveHandleCount(), handles);

    putImages();
    ASSERT_EQ(call("InstallMyServiceKRAN"), 1);
    ASSERT_EQ(call("StartMyService", "kranman"), 0);
    EXPECT_EQ(call("CheckDriver"), 1);
    EXPECT_EQ(kernel_.management->queries, 1u);
    EXPECT_EQ(w32::LiveHandleCount(), handles);
    EXPECT_EQ(ndis::kernelObjectCounts().files, 0u);

    // Only the reported version changes. The driver started above stays loaded, so the check can
    // reach it by its other name.
    w32::SetWindowsVersion(w32::Windows98());
    EXPECT_EQ(call("CheckDriver"), 1) << "through the dynamic driver's name";
    EXPECT_EQ(ndis::kernelObjectCounts().files, 0u);
    EXPECT_EQ(call("UninstallService", "kranman"), 0) << "Windows 9x has no service manager";
    // The version has to go back first, because the next uninstall needs a service manager.
    w32::SetWindowsVersion(w32::Windows2000());

    ASSERT_EQ(call("UninstallService", "kranman"), 1);
    // The driver is loaded and can be asked, but its answer of 0 makes the check give the same
    // result as a driver that is not installed.
    kernel_.managementAnswer = 0;
    ASSERT_EQ(call("InstallMyServiceKRAN"), 1);
    ASSERT_EQ(call("StartMyService", "kranman"), 0);
    EXPECT_EQ(call("CheckDriver"), 0) << "present but not ready";
}

}  // namespace
