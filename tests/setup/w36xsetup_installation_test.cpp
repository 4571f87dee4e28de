// What the lab installer leaves, entry by entry as the driver installation check reads it
// for each family; and that the uninstall takes it all away again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// A text compared without regard to case (the first text of a multi-string), or a number.
using Expected = std::variant<const char*, DWORD>;
// One value expected below HKEY_LOCAL_MACHINE. The alternative held by expected also picks the
// check: a text is compared without case, while a number must in addition be stored as REG_DWORD.
struct Entry {
    const char* key;
    const char* value;
    Expected expected;
};

// The driver's own key, W36x, and the key of its first adapter, W36x1, are separate services, and
// the Linkage values tie them together. InterruptNumber 11 and IoBaseAddress 0x340 repeat what
// run() passes on the command line, where the base is written in decimal as 832. A change there
// has to be made here too.
const std::vector<Entry> kNt4 = {
    {"SYSTEM\\CurrentControlSet\\Services\\W36x", "Type", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x", "Start", DWORD(3)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x", "ErrorControl", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x", "Group", "NDIS"},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x\\Linkage", "Route", "\"W36x1\""},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x\\Linkage", "Bind", "\\Device\\W36x1"},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x\\Linkage", "Export", "\\Device\\W36x1"},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1", "Type", DWORD(4)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1", "ErrorControl", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Linkage", "Route", "\"W36x1\""},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Linkage", "Bind", "\\Device\\W36x1"},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Linkage", "Export", "\\Device\\W36x1"},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "InterruptNumber", DWORD(11)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "IoBaseAddress", DWORD(0x340)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "IoLength", DWORD(16)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "BusType", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "BusNumber", DWORD(0)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "PCMCIA", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "DownloadFirmware", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters", "FirmwareImage", "kran.bin"},
    {"SYSTEM\\CurrentControlSet\\Services\\Kranman", "ERRORCONTROL", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\Kranman", "TYPE", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\Kranman", "START", DWORD(0)},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1", "Description",
     "Orvek W362/W363 Wireless LAN Card"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1", "ServiceName", "W36x1"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1", "Manufacturer", "ORVEK"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1", "ProductName", "W36x"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\NetRules", "InfName",
     "oemnad0.inf"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\NetRules", "Type",
     "W36x W36xAdapter"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\NetRules", "class",
     "W36xAdapter basic"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\NetRules", "InfOption",
     "W36x"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "ServiceName", "W36x"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "SoftwareType", "driver"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "Title", "Orvek W362/W363 NDIS3 Driver"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "RefCount", DWORD(0)},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "MajorVersion", DWORD(1)},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion", "MinorVersion", DWORD(0)},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "type", "W36xSys ndisDriver W36xDriver"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "class", "W36xDriver basic"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "InfOption", "W36x"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "use", "driver"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "Bindable",
     "W36xDriver W36xAdapter non exclusive 100"},
    {"SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", "Bindform", "\"W36xSys\" yes no container"},
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "ObjectName", "LocalSystem"},
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "ErrorControl", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "Start", DWORD(2)},
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "Type", DWORD(0x110)},
    {"SOFTWARE\\W36x\\Installation Data\\Installation", "BaseDirectory",
     "C:\\Program Files\\Orvek\\W36x"},
};

// Here the driver service is KRAN, and the card is also described under Enum\PCMCIA. The
// description ends in "Driver", unlike the one for NT 4, so the two tables cannot share that row.
const std::vector<Entry> k2000 = {
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "ObjectName", "LocalSystem"},
    {"SYSTEM\\CurrentControlSet\\Services\\NW362", "Type", DWORD(0x110)},
    {"SYSTEM\\CurrentControlSet\\Services\\kranman", "ERRORCONTROL", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\kranman", "TYPE", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\KRAN", "Type", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\KRAN", "Start", DWORD(3)},
    {"SYSTEM\\CurrentControlSet\\Services\\KRAN", "ErrorControl", DWORD(1)},
    {"SYSTEM\\CurrentControlSet\\Services\\KRAN", "Group", "NDIS"},
    {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1", "Description",
     "Orvek W362/W363 Wireless LAN Card Driver"},
    {"SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E\\1", "Class",
     "Net"},
    {"SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E\\1", "Mfg",
     "Orvek"},
    {"SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E\\1",
     "DeviceDesc", "Orvek W362/W363 Wireless LAN Card Driver"},
    {"SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E\\1",
     "HardwareID", "PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E"},
};

// Windows 9x keeps Enum directly below HKEY_LOCAL_MACHINE. The Driver value "Net\0000" names the
// class key that the last four rows read, so the two have to agree. DownloadFirmware is the text
// "1" here, not the number it is on NT 4, and a DWORD in the registry would fail the comparison.
// The HardwareID is one text holding two identifiers joined by a comma.
const std::vector<Entry> k9x = {
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "Class", "Net"},
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "Mfg", "Orvek"},
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "CompatibleIDs",
     "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E"},
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "DeviceDesc",
     "Orvek W362/W363 Wireless LAN Card"},
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "HardwareID",
     "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E,PCMCIA\\ORVEK-W362/"
     "W363_WIRELESS_LAN_CARD-0319-2207"},
    {"Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E\\0", "Driver", "Net\\0000"},
    {"System\\CurrentControlSet\\Services\\Class\\Net\\0000", "DeviceVxDs", "kran.sys"},
    {"System\\CurrentControlSet\\Services\\Class\\Net\\0000", "DriverDesc",
     "Orvek W362/W363 Wireless LAN Card"},
    {"System\\CurrentControlSet\\Services\\Class\\Net\\0000", "FirmwareImage", "kran.bin"},
    {"System\\CurrentControlSet\\Services\\Class\\Net\\0000", "DownloadFirmware", "1"},
};

// The name does three jobs: it is the --family argument, part of the scratch directory's name and
// the end of the test's name. The entries are only pointed to and belong to the tables above,
// which live as long as the program.
struct Family {
    const char* name;
    const std::vector<Entry>* entries;
    std::vector<const char*> files;  // below the drive
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Family. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

// Gives each family a scratch directory with an empty drive and a registry database, which the
// installer process fills and the test then reads.
class InstallationTest : public ::testing::TestWithParam<Family> {
  protected:
    void SetUp() override {
        // The process id and the family keep runs that go on at the same time apart.
        base_ = fs::temp_directory_path() /
                ("w36xsetup_installation." + std::to_string(getpid()) + "." + GetParam().name);
        // A run that was cut short may have left a directory under the same process id, and its
        // leftovers would pass for installed files.
        fs::remove_all(base_);
        fs::create_directories(base_ / "drive");
    }
    void TearDown() override {
        // Lets go of the database file before its directory is deleted. This matters when an
        // assertion ended the test while the file was still in use.
        RegistryUseDatabase(":memory:");
        fs::remove_all(base_);
    }
    // The installer runs as a process of its own, so it shares nothing with the test but the
    // database file and the drive directory. Its output is thrown away and only the status is left
    // to judge by: 0 means that it ran and exited with 0.
    int run(const std::string& steps) {
        const std::string command = std::string(W36X_SETUP) + " --family " + GetParam().name +
                                    " --io-base 832 --irq 11 --registry " +
                                    (base_ / "registry.db").string() + " --drive " +
                                    (base_ / "drive").string() + " " + steps + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    fs::path base_;
};

// Building the string from the buffer stops at the first null, which is how a multi-string yields
// only its first text. The spare byte keeps unterminated data within the buffer. An absent value
// gives "(absent)", which matches no expected text and reads clearly in the failure message.
std::string textOf(HKEY key, const char* name, DWORD& type) {
    char data[600] = {};
    DWORD size = sizeof data - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return "(absent)";
    return data;
}

TEST_P(InstallationTest, TheInstallerLeavesWhatTheInstallationCheckReadsAndTakesItAway) {
    // Has to finish before the database is opened, since the test reads what the other process has
    // written.
    ASSERT_EQ(run("install"), 0);
    ASSERT_EQ(RegistryUseDatabase((base_ / "registry.db").string()), ERROR_SUCCESS);
    for (const Entry& e : *GetParam().entries) {
        HKEY key = nullptr;
        // Without the key there is nothing to read, so this ends the test, whereas a wrong value
        // below is only noted and the remaining entries are still checked.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, e.key, 0, KEY_READ, &key), ERROR_SUCCESS)
            << e.key;
        DWORD type = 0;
        // get_if gives null when the entry holds a number, which leads to the other branch.
        if (const auto* text = std::get_if<const char*>(&e.expected)) {
            EXPECT_EQ(strcasecmp(textOf(key, e.value, type).c_str(), *text), 0)
                << e.key << " " << e.value << " is " << textOf(key, e.value, type);
        } else {
            // Both variables start with values that no entry expects: type 0 is not REG_DWORD, and
            // 0xDEADBEEF is not in the tables. An absent value therefore fails although the result
            // of the query is not looked at.
            DWORD number = 0xDEADBEEF, size = sizeof number;
            RegQueryValueExA(key, e.value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
            EXPECT_EQ(type, REG_DWORD) << e.key << " " << e.value;
            EXPECT_EQ(number, std::get<DWORD>(e.expected)) << e.key << " " << e.value;
        }
        RegCloseKey(key);
    }
    for (const char* file : GetParam().files)
        EXPECT_TRUE(fs::exists(base_ / "drive" / file)) << file;
    // The test leaves the file before the uninstaller changes it in another process, and opens it
    // again afterwards to read the new state.
    RegistryUseDatabase(":memory:");

    ASSERT_EQ(run("uninstall"), 0);
    ASSERT_EQ(RegistryUseDatabase((base_ / "registry.db").string()), ERROR_SUCCESS);
    for (const Entry& e : *GetParam().entries) {
        HKEY key = nullptr;
        // The whole key has to be gone, not just the value named in the entry. Several entries
        // share a key, which merely repeats the same question.
        EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, e.key, 0, KEY_READ, &key), ERROR_SUCCESS)
            << e.key << " is left";
    }
    for (const char* file : GetParam().files)
        EXPECT_FALSE(fs::exists(base_ / "drive" / file)) << file << " is left";
}

// A further family needs a table, its files and a name that the installer accepts. The last
// argument turns "9x" into "Windows9x", and GoogleTest allows only letters, digits and underscores
// in such names.
INSTANTIATE_TEST_SUITE_P(
    Families, InstallationTest,
    ::testing::Values(
        Family{"nt4",
               &kNt4,
               {"WINNT/system32/drivers/kran.sys", "WINNT/system32/drivers/kranman.sys",
                "WINNT/system32/drivers/kran.bin", "Program Files/Orvek/W36x/nw362.exe"}},
        Family{"2000",
               &k2000,
               {"WINNT/system32/drivers/kran.sys", "WINNT/system32/drivers/kranman.sys",
                "Program Files/Orvek/W36x/deployaid.dll"}},
        Family{"9x", &k9x, {"WINDOWS/SYSTEM/kran.sys", "WINDOWS/SYSTEM/kran.bin"}}),
    [](const auto& info) { return std::string("Windows") + info.param.name; });

}  // namespace
