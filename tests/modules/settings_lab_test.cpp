// Settings applied in the settings module reach the radio: under the control application
// host, over the lab's world, a country applied on the General page changes the channels the
// management driver scans, which the status module's Access Points page shows after the next
// scan.
#include <gtest/gtest.h>

#include <algorithm>

#include "lab/country_table.h"
#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "modules/linkview/resource_ids.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/tdbase.h"
#include "tests/modules/status_fixture.h"

namespace {

// No country of the shipped table ends at channel 10; the test adds one.
constexpr const char* kTenChannels = "Ten Channels";

class SettingsReachTheRadio : public status_test::StatusModuleTest {
  protected:
    void SetUp() override {
        StatusModuleTest::SetUp();
        std::string error;
        ASSERT_TRUE(InstallCountryTable(ShippedCountryTable(), error)) << error;
        ASSERT_TRUE(SetRegistrySubStr(5, "Countries\\TEN", "CountryDisplayName", kTenChannels));
        ASSERT_TRUE(SetRegistrySubInt(5, "Countries\\TEN", "MINCHANNEL", 1));
        ASSERT_TRUE(SetRegistrySubInt(5, "Countries\\TEN", "MAXCHANNEL", 10));
        LabParameters parameters;
        ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
        lab::WorldOptions options = lab::builtInWorldOptions();
        options.adapters = 2;
        ASSERT_TRUE(world.start(options, error)) << error;
        ASSERT_TRUE(world.connect(error)) << error;

        wlconsole::HostOptions hostOptions;
        hostOptions.modules = {LINKVIEW_LIBRARY, TUNEVIEW_LIBRARY};
        hostOptions.channel = world.adapters().front().channel.get();
        host = std::make_unique<wlconsole::Host>(hostOptions);
        ASSERT_TRUE(host->start(error)) << error;
        w32::RunMessagesUntilIdle();
        settle();
    }
    void TearDown() override {
        StatusModuleTest::TearDown();
        std::string report;
        if (world.host()) {
            EXPECT_TRUE(world.halt(report)) << report;
        }
    }

    // A click on the host's tab of a module: 0 status, 1 settings.
    void showModule(int index) {
        HWND tabs = GetDlgItem(host->window(), wlconsole::Host::kTabControlId);
        RECT r{};
        ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        w32::ClickAt(tabs, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        w32::RunMessagesUntilIdle();
        ASSERT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), index);
    }
    HWND generalSettings() const {
        const w32::WindowNode all = w32::ReadWindowTree(host->modules().at(1)->face().Window);
        const w32::WindowNode* heading = all.FindId(tuneview::IDC_COUNTRY_HEADING);
        return heading ? GetParent(heading->handle) : nullptr;
    }
    // Picks the country as a person does, with the keys, and applies it.
    void applyCountry(const std::string& name) {
        showModule(1);
        HWND page = generalSettings();
        ASSERT_NE(page, nullptr);
        HWND box = GetDlgItem(page, tuneview::IDC_COUNTRY);
        std::vector<std::string> items;
        for (int i = 0; i < SendMessageA(box, CB_GETCOUNT, 0, 0); ++i) {
            char text[256] = {};
            SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        const auto at = std::find(items.begin(), items.end(), name);
        ASSERT_NE(at, items.end()) << name;
        SetFocus(box);
        w32::PressKey(VK_HOME);
        for (auto i = items.begin(); i != at; ++i)
            w32::PressKey(VK_DOWN);
        w32::RunMessagesUntilIdle();
        responder.QueueMessageBoxAnswer(IDYES);
        w32::Click(GetDlgItem(page, tuneview::IDC_APPLY));
        w32::RunMessagesUntilIdle();
        ASSERT_FALSE(IsWindowEnabled(GetDlgItem(page, tuneview::IDC_APPLY))) << "applied";
    }
    // The management driver finds the link gone at the next hang check and joins again: it
    // scans first. The Access Points page shows the scan at its next refresh.
    std::vector<std::string> accessPointsAfterTheNextScan() {
        world.hangCheck();
        settle();
        showModule(0);
        showTab(2);
        seconds(6);
        return tree().FindId(linkview::IDC_AP_LIST)->items;
    }
    lab::World world;
};

TEST_F(SettingsReachTheRadio,
       ACountryEndingAtChannel10HidesElsewhereAndOneWithChannel11BringsItBack) {
    const std::vector<std::string> all = {"Network name: Corner", "Network name: Elsewhere",
                                          "Network name: LabNet", "Network name: Upstairs"};
    ASSERT_EQ(text(0, linkview::IDC_NETWORK), "LabNet");
    showTab(2);
    ASSERT_EQ(tree().FindId(linkview::IDC_AP_LIST)->items, all);

    applyCountry(kTenChannels);
    EXPECT_EQ(host->globalSettings().GetInt("MAXCHANNEL"), 10);
    EXPECT_EQ(host->globalSettings().GetInt("MINCHANNEL"), 1);
    EXPECT_EQ(accessPointsAfterTheNextScan(),
              (std::vector<std::string>{"Network name: Corner", "Network name: LabNet",
                                        "Network name: Upstairs"}));
    EXPECT_EQ(text(0, linkview::IDC_CONNECTION), "Connected") << "LabNet is on channel 6";
    ASSERT_TRUE(w32::SaveWindowPicture(
        host->window(), status_test::PictureFolder() + "/settings_ten_channels.png"));

    applyCountry("Germany");
    EXPECT_EQ(host->globalSettings().GetInt("MAXCHANNEL"), 13);
    EXPECT_EQ(host->globalSettings().GetInt("RegDomain"), 0x30);
    EXPECT_EQ(accessPointsAfterTheNextScan(), all);
    EXPECT_EQ(text(0, linkview::IDC_NETWORK), "LabNet");
}

}  // namespace
