/*
 * Checks the calls that list devices, remove them and read their identifiers against a small
 * device tree written into an in-memory registry. The fixture puts two legacy devices under
 * Enum\Root and a network device under Enum\PCMCIA, and gives one legacy device a driver key under
 * Control\Class. The tests open a device set chosen by class and enumerator, walk it by index, and
 * look in the registry to see what a removal took and what it left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi.h"

namespace {

// The text serves in two places, as the ClassGUID value of a device and as the name of the class's
// key under Control\Class.
constexpr char kLegacy[] = "{8ECC055D-047F-11D1-A537-0000F8753ED1}";
constexpr char kNet[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kClass = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

// The size includes the terminator, as REG_SZ expects, so legacy is stored as 7 bytes. A failed
// assertion leaves only this helper; the caller runs on with the failure recorded.
void setText(const std::string& path, const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD(std::string(text).size() + 1));
    RegCloseKey(key);
}

bool exists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// With no type, data or size asked for, the query only tells whether the value exists. A missing
// key gives false too, so the tests pair this with exists where the difference matters.
bool hasValue(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool found =
        RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// The call is told of 199 of the 200 zeroed elements, so the text stays terminated even if it
// fills all of them. The cast to char is exact only for ASCII, which the identifiers here are.
std::string deviceId(DEVINST node) {
    WCHAR buffer[200] = {};
    EXPECT_EQ(CM_Get_Device_IDW(node, buffer, 199, 0), CR_SUCCESS);
    std::string id;
    for (const WCHAR* c = buffer; *c; ++c)
        id += char(*c);
    return id;
}

GUID guid(const char* text) {
    GUID g{};
    EXPECT_TRUE(w32::GuidFromText(text, g)) << text;
    return g;
}

class SetupApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        for (const char* device : {"LEGACY_KRANMAN", "LEGACY_KRAN"}) {
            setText(kEnum + "Root\\" + device + "\\0000", "ClassGUID", kLegacy);
        }
        // Driver holds the path of the driver key below Control\Class, and the next statement
        // creates that key. LEGACY_KRANMAN gets neither.
        setText(kEnum + "Root\\LEGACY_KRAN\\0000", "Driver",
                (std::string(kLegacy) + "\\0000").c_str());
        setText(kClass + kLegacy + "\\0000", "DriverDesc", "legacy");
        // Gives the device entry a subkey, so that removing the device has to take a whole tree.
        setText(kEnum + "Root\\LEGACY_KRAN\\0000\\Device Parameters", "x", "1");
        setText(kEnum + "PCMCIA\\Orvek-W362\\1", "ClassGUID", kNet);
    }

    // Walks the set until the call fails, then checks the reason, so that a bad handle or a wrong
    // cbSize is not mistaken for the end of the list.
    std::vector<std::string> ids(HDEVINFO set) {
        std::vector<std::string> found;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i)
            found.push_back(deviceId(data.DevInst));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
        return found;
    }
};

TEST_F(SetupApiTest, AClassSetListsTheEnumeratorsDevicesOfThatClass) {
    const GUID legacy = guid(kLegacy);
    HDEVINFO root = SetupDiGetClassDevsW(&legacy, u"Root", nullptr, 0);
    ASSERT_NE(root, INVALID_HANDLE_VALUE);
    EXPECT_THAT(ids(root), ::testing::UnorderedElementsAre("Root\\LEGACY_KRAN\\0000",
                                                           "Root\\LEGACY_KRANMAN\\0000"));
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(root, 0, &data));
    EXPECT_EQ(std::memcmp(&data.ClassGuid, &legacy, sizeof legacy), 0);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(root));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(root, 0, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    const GUID net = guid(kNet);
    // Asks for network devices under Root, while the only one sits under PCMCIA. No match gives a
    // valid, empty set, which still has to be destroyed.
    HDEVINFO pcmcia = SetupDiGetClassDevsW(&net, u"Root", nullptr, 0);
    EXPECT_TRUE(ids(pcmcia).empty());
    SetupDiDestroyDeviceInfoList(pcmcia);
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    EXPECT_EQ(ids(all).size(), 3u);
    SetupDiDestroyDeviceInfoList(all);

    EXPECT_EQ(SetupDiGetClassDevsW(&legacy, u"Root", nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
    HDEVINFO again = SetupDiGetClassDevsW(&legacy, u"Root", nullptr, 0);
    // cbSize tells the call which structure it was handed, and 27 is not the size of this one, so
    // nothing may be written to it.
    data.cbSize = 27;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(again, 0, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_USER_BUFFER));
    SetupDiDestroyDeviceInfoList(again);
}

// A device goes in two steps, first its driver key and then its own entry; each step is repeated
// to see the error once there is nothing left to remove.
TEST_F(SetupApiTest, RemovingADeviceTakesItsDriverKeyAndItsEntry) {
    const GUID legacy = guid(kLegacy);
    HDEVINFO set = SetupDiGetClassDevsW(&legacy, u"Root", nullptr, 0);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    DWORD index = 0;
    // The order within a set is not relied on, so the device is found by its identifier. If the
    // list ran out first, data would still hold another device and the assertion below would stop
    // the test.
    while (SetupDiEnumDeviceInfo(set, index, &data) &&
           deviceId(data.DevInst) != "Root\\LEGACY_KRAN\\0000")
        ++index;
    ASSERT_EQ(deviceId(data.DevInst), "Root\\LEGACY_KRAN\\0000");

    // DIREG_DRV takes the key under Control\Class together with the Driver value that points to
    // it. The device's own parameters stay, as they belong to the entry.
    ASSERT_TRUE(SetupDiDeleteDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV));
    EXPECT_FALSE(exists(kClass + kLegacy + "\\0000"));
    EXPECT_FALSE(hasValue(kEnum + "Root\\LEGACY_KRAN\\0000", "Driver"));
    EXPECT_TRUE(exists(kEnum + "Root\\LEGACY_KRAN\\0000\\Device Parameters"));
    EXPECT_FALSE(SetupDiDeleteDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_KEY_DOES_NOT_EXIST));

    ASSERT_TRUE(SetupDiRemoveDevice(set, &data));
    // The 0000 instance was the only one, so the LEGACY_KRAN key above it goes too. LEGACY_KRANMAN
    // begins with the same text and must survive.
    EXPECT_FALSE(exists(kEnum + "Root\\LEGACY_KRAN"));
    EXPECT_TRUE(exists(kEnum + "Root\\LEGACY_KRANMAN\\0000"));
    EXPECT_FALSE(SetupDiRemoveDevice(set, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_DEVINST));
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApiTest, DeviceIdentifiersFitTheBufferOrAreRefused) {
    const GUID net = guid(kNet);
    HDEVINFO set = SetupDiGetClassDevsW(&net, u"PCMCIA", nullptr, 0);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    const std::string id = "PCMCIA\\Orvek-W362\\1";
    WCHAR small[8];
    EXPECT_EQ(CM_Get_Device_IDW(data.DevInst, small, 8, 0), CR_BUFFER_SMALL);
    // The identifier has 19 characters and the call is told of 19 elements, so it fills 0 to 18.
    // Element 19 lies beyond that length and keeps its marker unless something is written past the
    // end.
    std::vector<WCHAR> exact(id.size() + 1, 0x7777);
    EXPECT_EQ(CM_Get_Device_IDW(data.DevInst, exact.data(), ULONG(id.size()), 0), CR_SUCCESS);
    EXPECT_EQ(exact[id.size()], 0x7777) << "no room for the terminator: none written";
    EXPECT_EQ(CM_Get_Device_IDW(0, small, 8, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Device_IDW(data.DevInst, nullptr, 8, 0), CR_INVALID_POINTER);
    SetupDiDestroyDeviceInfoList(set);
}

// The names are accepted with or without .dll and in either case. CM_Get_Device_IDW is found in
// both libraries, but the SetupDi function is not found in cfgmgr32.
TEST_F(SetupApiTest, BothLibrariesLoadByTheirWindowsNames) {
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    HMODULE cfgmgr32 = LoadLibraryA("CFGMGR32");
    ASSERT_NE(setupapi, nullptr);
    ASSERT_NE(cfgmgr32, nullptr);
    for (const char* name : {"SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo", "CM_Get_Device_IDW",
                             "SetupDiDeleteDevRegKey", "SetupDiRemoveDevice"})
        EXPECT_NE(GetProcAddress(setupapi, name), nullptr) << name;
    EXPECT_NE(GetProcAddress(cfgmgr32, "CM_Get_Device_IDW"), nullptr);
    EXPECT_EQ(GetProcAddress(cfgmgr32, "SetupDiRemoveDevice"), nullptr);
    FreeLibrary(cfgmgr32);
    FreeLibrary(setupapi);
}

}  // namespace
