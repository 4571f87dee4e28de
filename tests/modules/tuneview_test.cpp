// The settings module under the control application host: its records, the country box and
// the country merge, Apply, Restore and edit detection on the General and Advanced pages,
// the device connection closed on a change of country, and the pages' pictures.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "modules/plugin.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/tdbase.h"
#include "outside/wlconsole/loaded_module.h"
#include "tests/modules/settings_fixture.h"

namespace {

using namespace tuneview;
using settings_test::SettingsModuleTest;
using settings_test::WriteCountries;

// Countries the shipped table lacks: one without a regulatory domain, two whose names begin
// alike, and a Default with a value of its own.
const settings_test::CountryValues kCountries = {
    {"Default",
     {{"RegDomain", "#0x10"}, {"MINCHANNEL", "#1"}, {"MAXCHANNEL", "#11"}, {"Beacon", "default"}}},
    {"ALPHA", {{"CountryDisplayName", "Alpha Land"}, {"MAXCHANNEL", "#13"}}},
    {"ALPHAZ",
     {{"CountryDisplayName", "Alpha Zed"}, {"RegDomain", "#0x30"}, {"MAXCHANNEL", "#10"}}},
    {"BETA", {{"CountryDisplayName", "Beta"}, {"RegDomain", "#0x31"}}},
};

// The registry is filled before startHost(), so the pages load these values when they first
// appear. Tests that need other countries or none use the base fixture and start the host
// themselves.
class SettingsPages : public SettingsModuleTest {
  protected:
    void SetUp() override {
        SettingsModuleTest::SetUp();
        WriteCountries(kCountries);
        // Written in lower case although the table's key is "ALPHAZ".
        SetRegistrySubStr(1, "", "Country/Actual", "alphaz");
        // "Alpha" is a prefix of both "Alpha Land" and "Alpha Zed", so the selection depends on
        // where the search begins.
        SetRegistrySubStr(1, "", "CountryDisplayName", "Alpha");
        SetRegistrySubInt(1, "", "Monitor/OnTop", 1);
        // Neither 0 nor 1, so a test can see that the box shows it as on and that Apply turns it
        // into 1.
        SetRegistrySubInt(1, "", "Power/Mode", 2);
        SetRegistrySubInt(1, "", "Profiles/ControlLogon", 1);
        startHost();
    }
};

TEST(SettingsModuleRecords, GetInfoAndTheRecordsValues) {
    std::string error;
    auto m = wlconsole::LoadedModule::Open(TUNEVIEW_LIBRARY, error);
    ASSERT_TRUE(m) << error;
    // RTLD_NOLOAD gives a handle only if the library is already loaded. The pointers GetInfo
    // returns therefore belong to the same copy that the module opened and can be compared by
    // address. The extra reference is given back by dlclose.
    void* library = dlopen(TUNEVIEW_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library);
    auto getInfo = reinterpret_cast<GetInfoFunction>(dlsym(library, "GetInfo"));
    EXPECT_EQ(getInfo("Version"), &m->version());
    // Record names are matched without case but in full: "BASE" is found, while "interfaces", one
    // letter too long, gives null.
    EXPECT_EQ(getInfo("BASE"), &m->base());
    EXPECT_EQ(getInfo("interface"), &m->face());
    EXPECT_EQ(getInfo("interfaces"), nullptr);
    dlclose(library);
    EXPECT_EQ(m->version().Major, 5);
    EXPECT_EQ(m->version().Minor, 8);
    EXPECT_STREQ(m->version().Company, "Orvek");
    EXPECT_STREQ(m->version().FileDescription, "W362/W363 settings module");
    EXPECT_STREQ(m->version().Hint, "Change general settings");
    EXPECT_EQ(m->base().Revision, 1);
    EXPECT_EQ(m->face().Order, 6000);
    EXPECT_STREQ(m->face().Name, "General settings");
    EXPECT_NE(m->face().Icon, nullptr);
    // The module is opened here without a host, so the host's fields and the window are still
    // zero.
    EXPECT_EQ(m->face().HostState, 0);
    EXPECT_EQ(m->face().HostFlags, 0);
    EXPECT_EQ(m->face().Window, nullptr);
}

TEST_F(SettingsPages, TheCountryBoxIsSortedWithoutDefaultAndSelectsByPrefixFromTheSecondItem) {
    EXPECT_EQ(countryItems(), (std::vector<std::string>{"Alpha Land", "Alpha Zed", "Beta"}));
    // The first item, "Alpha Land", would match the stored "Alpha" too, but the search reaches
    // "Alpha Zed" first.
    EXPECT_EQ(selectedCountry(), "Alpha Zed") << "the search starts at the second item";
    EXPECT_TRUE(checked(0, IDC_MONITOR_ON_TOP));
    EXPECT_FALSE(checked(0, IDC_MONITOR_START));
    EXPECT_TRUE(checked(0, IDC_POWER_SAVING)) << "Power/Mode 2 shows as power saving on";
    EXPECT_FALSE(enabled(0, IDC_APPLY));
    EXPECT_FALSE(enabled(0, IDC_RESTORE));
}

TEST_F(SettingsPages, ApplyMergesDefaultThenTheCountryAndClosesTheConnectionOnce) {
    adapter.join(-1);
    adapter.setInRange({{"LabNet", {2, 0, 0, 0, 0, 6}, 6, {2, 4}, 40}});
    adapter.join(0);
    host->refreshNow();
    w32::RunMessagesUntilIdle();
    // The change of country can only close a connection the host knows of, so the refresh and its
    // messages come first. A handle of 0 or more means connected, a negative one not connected.
    ASSERT_GE(CommG.ConnectionHandle, 0);

    // Index 0 in the sorted box is "Alpha Land", whose key name is ALPHA.
    chooseCountry(0);
    ASSERT_EQ(selectedCountry(), "Alpha Land");
    EXPECT_TRUE(enabled(0, IDC_APPLY));
    responder.QueueMessageBoxAnswer(IDNO);
    click(0, IDC_APPLY);
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    const w32::MessageBoxRequest ask = responder.message_boxes().back();
    EXPECT_EQ(ask.text, "Are you sure you want to change the settings?");
    EXPECT_EQ(ask.caption, "General Settings");
    EXPECT_EQ(ask.buttons(), static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(ask.icon(), static_cast<UINT>(MB_ICONWARNING));
    EXPECT_STREQ(global()->GetStr("Country/Actual"), "alphaz") << "declined: nothing changes";
    EXPECT_TRUE(enabled(0, IDC_APPLY));
    EXPECT_EQ(adapter.leaves, 0);

    responder.QueueMessageBoxAnswer(IDYES);
    click(0, IDC_APPLY);
    EXPECT_STREQ(global()->GetStr("Country/Actual"), "ALPHA") << "the key name, not the shown";
    // Default is merged first and the country over it. RegDomain stays at Default's "#0x10", read
    // as the number 16, while MAXCHANNEL goes from 11 to ALPHA's 13.
    EXPECT_EQ(global()->GetInt("RegDomain"), 0x10) << "from Default: ALPHA has none";
    EXPECT_EQ(global()->GetInt("MAXCHANNEL"), 13) << "the country's value wins over Default's";
    EXPECT_STREQ(global()->GetStr("CountryDisplayName"), "Alpha Land");
    EXPECT_STREQ(global()->GetStr("Beacon"), "default");
    EXPECT_EQ(adapter.leaves, 1);
    EXPECT_FALSE(enabled(0, IDC_APPLY));
    EXPECT_FALSE(enabled(0, IDC_RESTORE));
    // Read from the registry and not from the values in memory, to show that Apply also saved
    // them.
    int stored = 0;
    EXPECT_TRUE(GetRegistrySubInt(1, "", "MAXCHANNEL", &stored)) << "saved";
    EXPECT_EQ(stored, 13);
    // The setup wrote none of these three, so the zeros come from Apply storing the boxes that are
    // not ticked.
    for (const char* key : {"Monitor/Start", "Monitor/SavePos", "TrayIcon/Always"}) {
        EXPECT_TRUE(GetRegistrySubInt(1, "", key, &stored)) << key << ": every box is stored";
        EXPECT_EQ(stored, 0) << key;
    }
    EXPECT_TRUE(GetRegistrySubInt(1, "", "Power/Mode", &stored));
    EXPECT_EQ(stored, 1) << "the box writes 0 or 1";

    // The same country again, while connected: the connection stays.
    adapter.join(0);
    host->refreshNow();
    w32::RunMessagesUntilIdle();
    ASSERT_GE(CommG.ConnectionHandle, 0);
    // After the first Apply the value is "ALPHA"; changing it to "alpha" makes it differ from the
    // selected country's key name by case alone.
    global()->SetStr("Country/Actual", "alpha");
    // Some edit is needed to enable Apply, and this one leaves the country alone.
    click(0, IDC_POWER_SAVING);
    responder.QueueMessageBoxAnswer(IDYES);
    click(0, IDC_APPLY);
    EXPECT_EQ(adapter.leaves, 1) << "the same key name in another case is no change";
}

TEST_F(SettingsPages, ACountryChangeWithoutAConnectionLeavesNothing) {
    ASSERT_LT(CommG.ConnectionHandle, 0);
    // Index 2 is "Beta". Its RegDomain, 0x31, wins over Default's 0x10.
    chooseCountry(2);
    responder.QueueMessageBoxAnswer(IDYES);
    click(0, IDC_APPLY);
    EXPECT_STREQ(global()->GetStr("Country/Actual"), "BETA");
    EXPECT_EQ(global()->GetInt("RegDomain"), 0x31);
    // The settings change as they do while connected, but there is no connection to leave.
    EXPECT_EQ(adapter.leaves, 0);
}

TEST_F(SettingsPages, EditsAreDiscardedWhenTheHostHidesThePageAndRestoreReloads) {
    click(0, IDC_MONITOR_START);
    EXPECT_TRUE(checked(0, IDC_MONITOR_START));
    EXPECT_TRUE(enabled(0, IDC_APPLY));
    EXPECT_TRUE(enabled(0, IDC_RESTORE));
    // Showing the page again loads it from the settings, so the unsaved tick is lost and the
    // buttons go back to disabled.
    hideAndShow();
    EXPECT_FALSE(checked(0, IDC_MONITOR_START));
    EXPECT_FALSE(enabled(0, IDC_APPLY));

    showTab(2);
    click(2, IDC_CONTROL_TCPIP);
    EXPECT_TRUE(enabled(2, IDC_RESTORE));
    click(2, IDC_RESTORE);
    EXPECT_FALSE(checked(2, IDC_CONTROL_TCPIP));
    EXPECT_FALSE(enabled(2, IDC_APPLY));
    EXPECT_FALSE(enabled(2, IDC_RESTORE));
    // A null string means the key was never created, which is stricter than finding a 0 there.
    EXPECT_EQ(global()->GetStr("Profiles/ControlTcpIp"), nullptr) << "nothing was written";
}

TEST_F(SettingsPages, AdvancedApplyStoresEveryBoxAndRenewLeavesTheButtons) {
    showTab(2);
    EXPECT_TRUE(checked(2, IDC_CONTROL_LOGON));
    // Renew acts at once and changes no setting, so there is nothing to apply or restore.
    click(2, IDC_RENEW_DHCP);
    EXPECT_TRUE(responder.message_boxes().empty()) << "no confirmation";
    EXPECT_FALSE(enabled(2, IDC_APPLY));
    EXPECT_FALSE(enabled(2, IDC_RESTORE));

    click(2, IDC_AUTO_DHCP);
    responder.QueueMessageBoxAnswer(IDYES);
    click(2, IDC_APPLY);
    // One box in all: the question Apply asks, with none from Renew before it.
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    int stored = -1;
    // Only Misc/AutoDHCP was clicked. Profiles/ControlLogon is 1 from the setup, and the two boxes
    // left unticked are stored as 0.
    const std::pair<const char*, int> expected[] = {{"Profiles/ControlTcpIp", 0},
                                                    {"Profiles/ControlLogon", 1},
                                                    {"Misc/CaseSensNetName", 0},
                                                    {"Misc/AutoDHCP", 1}};
    for (const auto& [key, value] : expected) {
        EXPECT_TRUE(GetRegistrySubInt(1, "", key, &stored)) << key;
        EXPECT_EQ(stored, value) << key;
    }
    EXPECT_FALSE(enabled(2, IDC_APPLY));
    savePicture("tuneview_advanced.png");
}

TEST_F(SettingsModuleTest, ApplyWithoutASelectedCountryIsRefusedAndWritesNothing) {
    WriteCountries(
        {{"GAMMA", {{"CountryDisplayName", "Gamma"}}}, {"DELTA", {{"RegDomain", "#0x20"}}}});
    // No country shown begins with "Nowhere", so the box starts without a selection.
    SetRegistrySubStr(1, "", "CountryDisplayName", "Nowhere");
    startHost();
    EXPECT_EQ(countryItems(), (std::vector<std::string>{"DELTA", "Gamma"}))
        << "a country without a display name shows its key name";
    EXPECT_EQ(selectedCountry(), "");
    click(0, IDC_MONITOR_ON_TOP);
    click(0, IDC_APPLY);
    // The country is checked before the confirmation is asked and before anything is written, so
    // the refusal is the only box.
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    EXPECT_EQ(responder.message_boxes()[0].text,
              "Select the country where you are currently using the card.");
    EXPECT_EQ(global()->GetStr("Monitor/OnTop"), nullptr);
    EXPECT_EQ(global()->GetStr("Country/Actual"), nullptr);
    // Apply stays enabled because the edit is still pending.
    EXPECT_TRUE(enabled(0, IDC_APPLY));
}

TEST_F(SettingsModuleTest, WithoutCountriesTheBoxIsEmpty) {
    startHost();
    EXPECT_TRUE(countryItems().empty());
}

// The lab's installer puts the country table the product ships into the registry store; the
// General page offers its countries, "Default" not among them.
TEST_F(SettingsModuleTest, TheCountriesTheLabInstallsAreOffered) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tuneview." + std::to_string(getpid()));
    fs::remove_all(folder);
    // The folder must exist before the command runs, because the shell opens setup.log in it for
    // the output.
    fs::create_directories(folder);
    const std::string db = (folder / "registry.db").string();
    const std::string command = std::string(W36XSETUP) + " --family 2000 --drive " +
                                (folder / "c").string() + " --registry " + db + " install >" +
                                (folder / "setup.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // From here the registry is the database the installer wrote. This has to come before the host
    // starts, as the page reads its countries from there.
    ASSERT_EQ(RegistryUseDatabase(db), ERROR_SUCCESS);
    SetRegistrySubStr(1, "", "CountryDisplayName", "Germany");
    startHost();
    EXPECT_EQ(countryItems(),
              (std::vector<std::string>{"Canada", "France", "Germany", "Netherlands", "Spain",
                                        "United Kingdom", "United States"}));
    EXPECT_EQ(selectedCountry(), "Germany");
    savePicture("tuneview_general.png");
    // Index 6 is "United States"; what Apply stores is its key name, "USA".
    chooseCountry(6);
    responder.QueueMessageBoxAnswer(IDYES);
    click(0, IDC_APPLY);
    int stored = 0;
    EXPECT_STREQ(global()->GetStr("Country/Actual"), "USA");
    EXPECT_TRUE(GetRegistrySubInt(1, "", "RegDomain", &stored));
    EXPECT_EQ(stored, 0x10);
    EXPECT_TRUE(GetRegistrySubInt(1, "", "MAXCHANNEL", &stored));
    EXPECT_EQ(stored, 11);
    // The host is stopped and destroyed before the registry goes back to memory and the folder is
    // deleted, so it does not outlive the database it was started on.
    host->stop();
    host.reset();
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    fs::remove_all(folder);
}

}  // namespace
