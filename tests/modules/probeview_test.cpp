// The diagnostics module: its rules over a registry of the test's, and the page driven
// through the host after the lab's installer installed the product for each family.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "modules/probeview/general_settings.h"
#include "modules/probeview/installation_check.h"
#include "modules/probeview/ip_list_rule.h"
#include "modules/probeview/profile_check.h"
#include "modules/probeview/resource_ids.h"
#include "outside/corekit/message_manager.h"
#include "outside/corekit/registry_areas.h"
#include "outside/wlanbook/restart.h"
#include "outside/wlconsole/host.h"
#include "outside/wlconsole/loaded_module.h"
#include "platform/win32/kernel/clock.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/window_tree.h"
#include "platform/win32/windows.h"

namespace {

using namespace probeview;
namespace fs = std::filesystem;

// Writes the baseline for which CheckGeneralSettings answers 1; tests then break single values of
// it. The slashes belong to the value names and do not open subkeys. An ASSERT in a helper returns
// from the helper alone, so after a failed write the calling test is marked failed but runs on.
void WriteCleanGeneralSettings() {
    const std::pair<const char*, int> values[] = {
        {"MinChannel", 1},
        {"MaxChannel", 11},
        {"Power/Mode", 2},
        {"Profiles/ControlLogon", 1},
        {"Profiles/ControlTcpip", 1},
        {"Profile/HideWizardCountry", 0},
        {"Profile/HideWizardWelcome", 0},
        {"TrayIcon/Always", 0},
        {"Monitor/OnTop", 1},
        {"Monitor/SavePos", 1},
        {"Monitor/Start", 1},
        {"RegDomain", 0x30},
    };
    for (const auto& [name, value] : values)
        ASSERT_TRUE(SetRegistrySubInt(1, "", name, value));
    ASSERT_TRUE(SetRegistrySubStr(1, "", "Country/Actual", "Germany"));
}

int Setting(const char* name) {
    // Starting at -1 keeps a read that stores nothing from passing as a 0 or a 1. Callers may
    // write the name in capitals, because registry value names ignore case.
    int value = -1;
    GetRegistrySubInt(1, "", name, &value);
    return value;
}

// Runs the rule functions directly on a registry in memory, with no installer, host or window.
class Rules : public ::testing::Test {
  protected:
    void SetUp() override {
        // The database has to be chosen before the baseline is written, since the writes go to
        // whichever database is in use.
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        WriteCleanGeneralSettings();
    }
};

TEST(DiagnosticsRecords, GetInfoAndTheRecordsValues) {
    std::string error;
    auto m = wlconsole::LoadedModule::Open(PROBEVIEW_LIBRARY, error);
    ASSERT_TRUE(m) << error;
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so GetInfo is asked in
    // the very copy that LoadedModule opened and its pointers can be compared with the module's
    // records.
    void* library = dlopen(PROBEVIEW_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library);
    auto getInfo = reinterpret_cast<GetInfoFunction>(dlsym(library, "GetInfo"));
    // The record name is matched without regard to case but otherwise exactly: "BASE" is found,
    // while "interface " with its trailing space gives null.
    EXPECT_EQ(getInfo("Version"), &m->version());
    EXPECT_EQ(getInfo("BASE"), &m->base());
    EXPECT_EQ(getInfo("interface "), nullptr);
    // Gives back the one reference taken by dlopen above; the module object is still used below.
    dlclose(library);
    EXPECT_EQ(m->version().Major, 5);
    EXPECT_EQ(m->version().Minor, 8);
    EXPECT_STREQ(m->version().Company, "Orvek");
    EXPECT_STREQ(m->version().Hint, "Run fault diagnosis tests");
    EXPECT_EQ(m->base().Revision, 1);
    EXPECT_EQ(m->face().Order, 4000);
    EXPECT_STREQ(m->face().Name, "Diagnostics");
    EXPECT_NE(m->face().Icon, nullptr);
    // No host runs here, so Init is called by hand. Create is not called, and the published
    // message must neither be answered nor bring a window into being.
    EXPECT_EQ(m->base().Init(), 1);
    EXPECT_EQ(MsgManG.Publish("main", "diagnose", WM_USER, 1, 2), 0) << "ignored";
    EXPECT_EQ(m->face().Window, nullptr);
}

TEST(AddressListRule, TheExamples) {
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1 10.0.0.2", true}, {"1.2", true},        {"", true},
        {"255.255.255.255", true},   {"256.1.1.1", false}, {".1.1.1", false},
        {"1.2 3.4.5.6", false},      {"1.2.3.4.5", false}, {" 1.2.3.4", false},
        {"1.2.3.4  5.6.7.8", false}, {"1..2", false},      {"1.2.3.a", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsAddressList(text), valid) << '"' << text << '"';
}

// The low byte of a code for a single value equals that value's position, counted from 0, in the
// list of WriteCleanGeneralSettings: Power/Mode is at 2 and gives 0x202, Monitor/Start is at 10
// and gives 0x20A. RegDomain has a code of its own, 0x300.
TEST_F(Rules, GeneralSettingsFaultsAndTheirRepairs) {
    EXPECT_EQ(CheckGeneralSettings(), 1);
    struct Case {
        const char* name;
        int value;
        int code;
        const char* repaired;
        int repairedTo;
    };
    const Case cases[] = {
        {"MONITOR/START", 5, 0x20A, "Monitor/Start", 1},
        {"RegDomain", 0x40, 0x300, "RegDomain", 0x30},
        {"POWER/MODE", -1, 0x202, "Power/Mode", 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetRegistrySubInt(1, "", c.name, c.value));
        EXPECT_EQ(CheckGeneralSettings(), c.code) << c.name;
        // Starts at 0 in every round, so that the repair does not take the new fault for a
        // repeated one.
        int lastRepaired = 0;
        EXPECT_TRUE(RepairGeneralSettings(c.code, lastRepaired)) << c.name;
        EXPECT_EQ(Setting(c.repaired), c.repairedTo);
        // The closing check also shows that the next case starts from the clean baseline, so its
        // code comes from its own value alone.
        EXPECT_EQ(CheckGeneralSettings(), 1);
    }
    // 11 and 1 are both values the baseline uses, so only their order is wrong. The answer is
    // therefore 0x400 and not a code for one value, and the repair has to put back both ends.
    SetRegistrySubInt(1, "", "MinChannel", 11);
    SetRegistrySubInt(1, "", "MaxChannel", 1);
    EXPECT_EQ(CheckGeneralSettings(), 0x400);
    int lastRepaired = 0;
    EXPECT_TRUE(RepairGeneralSettings(0x400, lastRepaired));
    EXPECT_EQ(Setting("MINCHANNEL"), 1);
    EXPECT_EQ(Setting("MAXCHANNEL"), 11);
}

TEST_F(Rules, AMissingCountryIsRepairedAndARepeatedFaultEndsTheRepair) {
    HKEY key = OpenRegistryArea(1, "", KEY_ALL_ACCESS, false);
    ASSERT_TRUE(key);
    RegDeleteValueA(key, "Country/Actual");
    RegDeleteValueA(key, "TrayIcon/Always");
    RegCloseKey(key);
    // Two values are missing, but one code comes back: the one for TrayIcon/Always, at position 7
    // of the baseline list. The missing country does not show in it.
    EXPECT_EQ(CheckGeneralSettings(), 0x107);
    int lastRepaired = 0;
    // One call mends more than the code it is given: started with 0x107, it also fills in the
    // missing country.
    EXPECT_TRUE(RepairGeneralSettings(0x107, lastRepaired));
    char country[16] = {};
    GetRegistrySubStr(1, "", "COUNTRY/ACTUAL", country, sizeof country);
    EXPECT_STREQ(country, "USA");
    // lastRepaired carries the previous fault into the repair. Handing in 0x300 both as the fault
    // and as the last one repaired makes the call give up with false, which keeps a fault that
    // will not go away from being repaired forever.
    lastRepaired = 0x300;
    SetRegistrySubInt(1, "", "RegDomain", 0);
    EXPECT_FALSE(RepairGeneralSettings(0x300, lastRepaired)) << "the same fault came back";
}

// Here 0 means no fault, unlike CheckGeneralSettings and CheckInstallation, which answer 1.
// ADV_DTIM needs its partner SET_DTIM: with the partner absent the answer is 0x401, with the
// partner at 0 it is 0x301, and with 1 the profile passes.
TEST_F(Rules, ProfileTables) {
    const std::string p = "Home";
    SetRegistrySubStr(2, p.c_str(), "Name", "Home");
    SetRegistrySubInt(2, p.c_str(), "DHCP", 1);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0);
    SetRegistrySubInt(2, p.c_str(), "ADV_DTIM", 3);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0x401);
    SetRegistrySubInt(2, p.c_str(), "SET_DTIM", 0);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0x301);
    SetRegistrySubInt(2, p.c_str(), "SET_DTIM", 1);
    SetRegistrySubInt(2, p.c_str(), "ADV_RTSTHRESH", 100);
    SetRegistrySubInt(2, p.c_str(), "SET_RTSTRESH", 1);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0);
    SetRegistrySubInt(2, p.c_str(), "Channel", 14);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0x200);
}

// The profile is built up one value at a time, and each write cures the fault just seen and
// uncovers the next: 0x701 for IP, 0x702 for NetworkMask, 0x703 for Gateway. The steps depend on
// one another, so moving or dropping one changes the codes that follow.
TEST_F(Rules, ProfileNameAddressesAndNameServers) {
    const std::string p = "Office";
    SetRegistrySubInt(2, p.c_str(), "DHCP", 1);
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x601) << "no Name";
    // The value written is 0, yet the missing Name stops being a fault; 0 must not be read as "not
    // wired".
    SetRegistrySubInt(2, p.c_str(), "Wiredprofile", 0);
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0) << "wired";
    SetRegistrySubInt(2, p.c_str(), "DHCP", 0);
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x701) << "fixed address without IP";
    SetRegistrySubStr(2, p.c_str(), "IP", "10.0.0.5");
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x702) << "without NetworkMask";
    SetRegistrySubStr(2, p.c_str(), "NetworkMask", "255.255.255.0");
    // 256 is one above the largest number an address may hold, so the gateway is present but
    // malformed.
    SetRegistrySubStr(2, p.c_str(), "Gateway", "10.0.0.256");
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x703);
    SetRegistrySubStr(2, p.c_str(), "Gateway", "10.0.0.1");
    SetRegistrySubInt(2, p.c_str(), "DnsEnable", 1);
    // The same registry contents are judged by family: DnsEnable without a host name is a fault
    // for Windows9x and none for WindowsNT4.
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x801);
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0);
    // A host name of 804 characters is refused by both families asked, but under different codes,
    // 0x802 and 0x804.
    SetRegistrySubStr(2, p.c_str(), "DnsHostName", std::string(804, 'h').c_str());
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0x802);
    EXPECT_EQ(CheckProfile(p, Family::Windows2000), 0x804);
    SetRegistrySubStr(2, p.c_str(), "DnsHostName", "laptop");
    // A secondary server without a primary one is the fault here; the host name was put right
    // first so that it cannot answer instead.
    SetRegistrySubStr(2, p.c_str(), "SecondaryWins", "10.0.0.9");
    EXPECT_EQ(CheckProfile(p, Family::WindowsNT4), 0xA05);
    SetRegistrySubInt(2, p.c_str(), "WinsMode", 1);
    // An empty PrimaryWins does not satisfy WinsMode 1, although IsAddressList accepts empty text.
    SetRegistrySubStr(2, p.c_str(), "PrimaryWins", "");
    EXPECT_EQ(CheckProfile(p, Family::Windows9x), 0xA01);
    SetRegistrySubInt(2, p.c_str(), "NetBtMode", 3);
    EXPECT_EQ(CheckProfile(p, Family::Windows2000), 0xA06);
}

// The host with the diagnostics module on a manual clock, after the lab installer ran.
class DiagnosticsPage : public ::testing::Test {
  protected:
    // The process id in the folder's name keeps test processes that run side by side apart, and
    // leftovers under the same name are removed first. Nothing is installed yet, because each test
    // picks its family through install.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("probeview." + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        w32::UseManualClock(1'700'000'000'000'000);
        w32::SetResponder(&responder);
    }
    // The host goes first, while the clock, the responder and the registry file it works with are
    // still in place. The responder is a member of this fixture, so the platform has to let go of
    // its address before the fixture is destroyed. Tests that install without a host arrive here
    // with host null.
    void TearDown() override {
        if (host)
            host->stop();
        host.reset();
        w32::ClearInput();
        w32::SetResponder(nullptr);
        w32::UseRealClock();
        fs::remove_all(folder);
    }
    // Runs the lab's installer as a separate process, waits for it, and then opens the registry
    // file it wrote. Folder mapping, Windows version and clean settings are all in place before
    // the host starts, so the module meets them from its first moment. With withHost false it
    // stops short of the host, which leaves the registry and files for direct calls to
    // CheckInstallation.
    void install(const char* family, w32::WindowsVersion version, bool withHost = true) {
        const std::string db = (folder / "registry.db").string();
        const std::string command = std::string(W36XSETUP) + " --family " + family + " --drive " +
                                    (folder / "c").string() + " --registry " + db + " install >" +
                                    (folder / "setup.log").string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_EQ(RegistryUseDatabase(db), ERROR_SUCCESS);
        w32::SetFolderMappings({{"C:\\", (folder / "c").string()}});
        w32::SetWindowsVersion(version);
        // Comes after the installer so that these values replace whatever it stored under the same
        // names.
        WriteCleanGeneralSettings();
        if (!withHost)
            return;
        wlconsole::HostOptions options;
        options.modules = {PROBEVIEW_LIBRARY};
        host = std::make_unique<wlconsole::Host>(options);
        std::string error;
        ASSERT_TRUE(host->start(error)) << error;
        w32::RunMessagesUntilIdle();
    }
    // front() is the diagnostics module because the host is given that one library. A started host
    // is required.
    HWND pageWindow() const { return host->modules().front()->face().Window; }
    std::string text(int control) const {
        char buffer[1024] = {};
        GetDlgItemTextA(pageWindow(), control, buffer, sizeof buffer);
        return buffer;
    }
    void click(int control) {
        HWND button = GetDlgItem(pageWindow(), control);
        RECT r{};
        GetClientRect(button, &r);
        // A client rectangle starts at 0,0, so half of right and bottom is the button's middle.
        w32::ClickAt(button, {r.right / 2, r.bottom / 2});
        w32::RunMessagesUntilIdle();
    }
    // Messages are drained after every step of 200. A single jump of count * 200 would not do the
    // same, since Windows merges WM_TIMER messages that are still waiting.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) {
            w32::AdvanceClock(200);
            w32::RunMessagesUntilIdle();
        }
    }
    // Start, and every tick until the button reads "Start" again.
    void runAll() {
        click(IDC_START);
        ASSERT_EQ(text(IDC_START), "Stop");
        // The limit of 20 ticks turns a run that never ends into a failed assertion below instead
        // of a hanging test.
        for (int i = 0; i < 20 && text(IDC_START) == "Stop"; ++i)
            ticks(1);
        ASSERT_EQ(text(IDC_START), "Start");
    }
    // The registry helper works with signed int, while codes such as 0x90000000 have the top bit
    // set; the cast lets them compare with unsigned constants. A value that was never stored reads
    // as 0.
    uint32_t lastErrorCode() const {
        int code = 0;
        GetRegistrySubInt(0, "Diagnostics", "LastErrorCode", &code);
        return static_cast<uint32_t>(code);
    }
    // Lists the results in the order in which a run fills them, so everything after a "Failed"
    // reads "-".
    std::vector<std::string> results() const {
        return {text(IDC_RESULT_SOFTWARE), text(IDC_RESULT_GENERAL), text(IDC_RESULT_PROFILES),
                text(IDC_RESULT_DRIVERS)};
    }

    fs::path folder;
    w32::RecordingResponder responder;
    std::unique_ptr<wlconsole::Host> host;
};

const std::vector<std::string> kAllOk{"OK", "OK", "OK", "OK"};

// Opens the key without creating it, so a mistyped path, or one the installer did not write, fails
// the test instead of making a stray key.
void SetNumber(const std::string& key, const char* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void SetText(const std::string& key, const char* name, const std::string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

// With a value name, removes that value from the key. Without one, the path is split at its last
// backslash and the final part is deleted from its parent: a path ending in NetworkCards\1 opens
// NetworkCards and deletes 1. Only the key's removal is checked for success.
void Delete(const std::string& key, const char* value = nullptr) {
    const size_t cut = key.rfind('\\');
    HKEY k = nullptr;
    const std::string parent = value ? key : key.substr(0, cut);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    if (value)
        RegDeleteValueA(k, value);
    else
        EXPECT_EQ(RegDeleteKeyA(k, key.substr(cut + 1).c_str()), ERROR_SUCCESS);
    RegCloseKey(k);
}

using InstallationCheck = DiagnosticsPage;

TEST_F(InstallationCheck, NT4AdapterParametersAndInfNames) {
    install("nt4", w32::WindowsNT4(), false);
    ASSERT_EQ(CheckInstallation(Family::WindowsNT4), 1);
    const std::string parameters = "SYSTEM\\CurrentControlSet\\Services\\W36x1\\Parameters";
    // Both ends of the range belong to it: 0x240 and 0x600 pass, while their outer neighbours
    // 0x23F and 0x601 give 0x1D0.
    const std::pair<DWORD, int> bases[] = {{0x240, 1}, {0x600, 1}, {0x23F, 0x1D0}, {0x601, 0x1D0}};
    for (const auto& [base, result] : bases) {
        SetNumber(parameters, "IoBaseAddress", base);
        EXPECT_EQ(CheckInstallation(Family::WindowsNT4), result) << std::hex << base;
    }
    // The base address returns to the accepted range first; otherwise its own fault would still
    // stand. An interrupt that is present but refused gives 0x1B2, an absent one 0x1B1.
    SetNumber(parameters, "IoBaseAddress", 0x300);
    SetNumber(parameters, "InterruptNumber", 6);
    EXPECT_EQ(CheckInstallation(Family::WindowsNT4), 0x1B2);
    Delete(parameters, "InterruptNumber");
    EXPECT_EQ(CheckInstallation(Family::WindowsNT4), 0x1B1);
    SetNumber(parameters, "InterruptNumber", 10);

    const std::string rules =
        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\NetRules";
    // The whole name has to fit, with the case of the extension ignored. Extra text in front gives
    // 0x360 and extra text behind gives 0x361.
    const std::pair<const char*, int> names[] = {{"oemnad1.inf", 1},
                                                 {"oemnad1.INF", 1},
                                                 {"xoemnad1.inf", 0x360},
                                                 {"oemnad1.inf.bak", 0x361}};
    for (const auto& [name, result] : names) {
        SetText(rules, "InfName", name);
        EXPECT_EQ(CheckInstallation(Family::WindowsNT4), result) << name;
    }
    // An acceptable name is stored again so that the removed Parameters key is the only fault left
    // to report.
    SetText(rules, "InfName", "oemnad0.inf");
    Delete(parameters);
    EXPECT_EQ(CheckInstallation(Family::WindowsNT4), 0x1A8) << "no adapter parameters";
}

TEST_F(InstallationCheck, Windows2000WithoutTheCardEntryAnd9xWithoutFirmwareDownload) {
    install("2000", w32::Windows2000(), false);
    ASSERT_EQ(CheckInstallation(Family::Windows2000), 1);
    Delete("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1");
    EXPECT_EQ(CheckInstallation(Family::Windows2000), 0x1C0);

    // The folder is emptied so that the second family gets a registry file and a drive of its own,
    // with nothing left from the first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    install("9x", w32::Windows98(), false);
    ASSERT_EQ(CheckInstallation(Family::Windows9x), 1);
    // The switch is stored as the text "0", not as a number.
    SetText("System\\CurrentControlSet\\Services\\Class\\Net\\0000", "DownloadFirmware", "0");
    EXPECT_EQ(CheckInstallation(Family::Windows9x), 0xE2);
}

TEST_F(DiagnosticsPage, AProfileWithoutNameIsNamedByItsKeyHelpAndAnotherRepair) {
    install("2000", w32::Windows2000());
    SetRegistrySubInt(2, "Cafe", "DHCP", 1);
    runAll();
    EXPECT_EQ(results(), (std::vector<std::string>{"OK", "OK", "Failed", "-"}));
    // The code is a sum: 0x20000000 for this family, 0x3000 for the third check, and 0x601, which
    // is what CheckProfile answers for a missing Name.
    EXPECT_EQ(lastErrorCode(), 0x20003601u);
    EXPECT_EQ(
        text(IDC_RESULT_TEXT),
        "The 'Cafe' profile has invalid settings. Delete this profile and create a new one. ");
    // The run itself stored the name, since Repair has not been clicked and is disabled.
    char name[32] = {};
    GetRegistrySubStr(2, "Cafe", "Name", name, sizeof name);
    EXPECT_STREQ(name, "Cafe") << "the key's name became the profile's name";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(pageWindow(), IDC_REPAIR)));

    // The two requests are recorded in the order of the clicks, so help[0] belongs to Help and
    // help[1] to Support.
    click(IDC_HELP);
    click(IDC_SUPPORT);
    const auto help = responder.help_requests();
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].file, "w362.hlp");
    EXPECT_EQ(help[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help[0].data, 35u);
    EXPECT_EQ(help[1].data, 83u);

    // An empty country: repaired, and a restart declined is not asked for.
    Delete("SOFTWARE\\W36x\\Profiles\\Cafe");
    SetRegistrySubStr(1, "", "Country/Actual", "");
    runAll();
    // An empty country is a fault just as a missing one is: 0x20000000 + 0x2000 for the general
    // check + 0x500.
    ASSERT_EQ(lastErrorCode(), 0x20002500u);
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(pageWindow(), IDC_REPAIR)));
    // The count may already include earlier requests, so it is compared with its value before the
    // click.
    const int restarts = RestartsRequested().count;
    // The answer has to be queued before the click, because the message box opens and is answered
    // while click is still running.
    responder.QueueMessageBoxAnswer(IDNO);
    click(IDC_REPAIR);
    GetRegistrySubStr(1, "", "COUNTRY/ACTUAL", name, sizeof name);
    EXPECT_STREQ(name, "USA");
    EXPECT_EQ(RestartsRequested().count, restarts);
    runAll();
    EXPECT_EQ(results(), kAllOk);
}

TEST_F(DiagnosticsPage, ACleanNT4InstallationPassesAndABrokenSettingIsRepaired) {
    install("nt4", w32::WindowsNT4());
    ASSERT_NE(pageWindow(), nullptr);
    runAll();
    EXPECT_EQ(results(), kAllOk) << text(IDC_RESULT_TEXT) << " " << std::hex << lastErrorCode();
    // After a clean run only the family's mark is stored, with no check or fault added.
    EXPECT_EQ(lastErrorCode(), 0x40000000u);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // text and leaves the rest open.
    EXPECT_EQ(text(IDC_RESULT_TEXT).rfind("The tests were run successfully", 0), 0u);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(pageWindow(), IDC_HELP)));
    w32::SaveWindowPicture(pageWindow(), std::string(W36X_PICTURE_DIR) + "/diagnostics_nt4.png");

    SetRegistrySubInt(1, "", "Monitor/Start", 5);
    runAll();
    // The run ends at the first failed check; profiles and drivers are not reached and stay "-".
    EXPECT_EQ(results(), (std::vector<std::string>{"OK", "Failed", "-", "-"}));
    // 0x40000000 for NT4 + 0x2000 for the general check + 0x20A for Monitor/Start.
    EXPECT_EQ(lastErrorCode(), 0x4000220Au);
    EXPECT_EQ(text(IDC_RESULT_TEXT).rfind("Invalid values were found", 0), 0u);
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(pageWindow(), IDC_REPAIR)));
    w32::SaveWindowPicture(pageWindow(), std::string(W36X_PICTURE_DIR) + "/diagnostics_fault.png");
    const int restarts = RestartsRequested().count;
    responder.QueueMessageBoxAnswer(IDYES);
    click(IDC_REPAIR);
    EXPECT_EQ(Setting("MONITOR/START"), 1);
    // Exactly one box in the whole test: neither of the two runs opened one.
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    EXPECT_EQ(responder.message_boxes()[0].caption, "Repair Completed");
    EXPECT_EQ(RestartsRequested().count, restarts + 1);
    EXPECT_EQ(RestartsRequested().lastMode, 1);
    // A repair clears the results, since they describe the settings before it, and disables Repair
    // until a new run finds something.
    EXPECT_EQ(results(), (std::vector<std::string>{"-", "-", "-", "-"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(pageWindow(), IDC_REPAIR)));
}

TEST_F(DiagnosticsPage, EachFamilysCleanInstallationPasses) {
    const std::tuple<const char*, w32::WindowsVersion, uint32_t> families[] = {
        {"9x", w32::Windows98(), 0x90000000u},
        {"2000", w32::Windows2000(), 0x20000000u},
    };
    for (const auto& [name, version, marker] : families) {
        SCOPED_TRACE(name);
        // TearDown runs only after the whole loop, so the previous family's host is ended here,
        // before its registry file and folder are removed. In the first round there is no host
        // yet.
        if (host)
            host->stop();
        host.reset();
        fs::remove_all(folder);
        fs::create_directories(folder);
        install(name, version);
        runAll();
        EXPECT_EQ(results(), kAllOk) << std::hex << lastErrorCode();
        EXPECT_EQ(lastErrorCode(), marker);
    }
}

TEST_F(DiagnosticsPage, AChangedListedFileFailsTheSoftwareCheckAndStopStoresNothing) {
    install("2000", w32::Windows2000());
    ASSERT_TRUE(SetRegistrySubInt(0, "Files", "nowhere.dll", 1234));
    runAll();
    EXPECT_EQ(results()[0], "OK") << "a listed file that exists nowhere is skipped";

    // One byte of a file the installer listed, changed.
    const std::optional<std::string> listed =
        w32::RealPath("C:\\Program Files\\Orvek\\W36x\\nw362.exe");
    ASSERT_TRUE(listed && fs::exists(*listed));
    std::string contents;
    std::getline(std::ifstream(*listed), contents, '\0');
    // Flips the lowest bit of the first byte, enough for the software check to fail.
    contents[0] ^= 1;
    std::ofstream(*listed, std::ios::binary | std::ios::trunc) << contents;
    runAll();
    EXPECT_EQ(results(), (std::vector<std::string>{"Failed", "-", "-", "-"}));
    EXPECT_EQ(lastErrorCode(), 0x20001000u);
    EXPECT_EQ(text(IDC_RESULT_TEXT),
              "The software check failed. Your Orvek W362/W363 files may be "
              "damaged or corrupted. It is recommended that you uninstall "
              "the Orvek W362/W363 software and then reinstall it.");

    // The same exclusive-or a second time gives the first byte its old value back.
    contents[0] ^= 1;
    std::ofstream(*listed, std::ios::binary | std::ios::trunc) << contents;
    // 7 is a marker that differs from the codes stored above, so finding it again shows that the
    // stopped run wrote nothing.
    SetRegistrySubInt(0, "Diagnostics", "LastErrorCode", 7);
    click(IDC_START);
    // Four ticks are enough for the software result to appear but not the general one. The second
    // click on the same button then stops the run, and ten further ticks must change nothing.
    ticks(4);
    click(IDC_START);
    EXPECT_EQ(text(IDC_START), "Start");
    ticks(10);
    EXPECT_EQ(lastErrorCode(), 7u) << "a stopped run stores nothing";
    EXPECT_EQ(text(IDC_RESULT_SOFTWARE), "OK");
    EXPECT_EQ(text(IDC_RESULT_GENERAL), "-");
}

}  // namespace
