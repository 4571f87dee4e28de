/*
 * Sets up and drives the settings module inside a host, with clicks and keys as input and the
 * controls' state as output. SetUp provides an empty registry and a manual clock but no host: a
 * test first writes its countries and profiles and then calls startHost, which reads them and
 * shows the module. The page helpers go through container and page, so they need a started host.
 * Tab indexes run from 0 to 2: country, keys, profiles.
 */
#include "tests/modules/settings_fixture.h"

#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/personal_keys.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/tdbase.h"
#include "outside/wlanbook/profile_list.h"

namespace settings_test {

using namespace tuneview;

void WriteCountries(const CountryValues& countries) {
    for (const auto& [country, values] : countries) {
        const std::string path = "Countries\\" + country;
        for (const auto& [name, value] : values) {
            // A leading '#' marks a number and anything else is stored as text. Base 0 lets the
            // prefix decide: "#0x30" stores 48 and "#11" stores 11, while "11" remains text.
            if (!value.empty() && value[0] == '#')
                ASSERT_TRUE(SetRegistrySubInt(5, path.c_str(), name.c_str(),
                                              std::stoi(value.substr(1), nullptr, 0)));
            else
                ASSERT_TRUE(SetRegistrySubStr(5, path.c_str(), name.c_str(), value.c_str()));
        }
    }
}

void SettingsModuleTest::SetUp() {
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    // These lists are global and may still hold an earlier test's entries; loading them after the
    // database is opened brings them in line with it.
    PersonalWepG.Load();
    ProfilesG.Load();
    w32::UseManualClock(1'700'000'000'000'000);
    w32::SetResponder(&responder);
}

void SettingsModuleTest::TearDown() {
    if (host)
        host->stop();
    host.reset();
    w32::ClearInput();
    w32::SetResponder(nullptr);
    w32::UseRealClock();
}

void SettingsModuleTest::startHost() {
    // Loaded again because the test may have written keys and profiles since SetUp, and before the
    // host starts so that the module finds them.
    PersonalWepG.Load();
    ProfilesG.Load();
    wlconsole::HostOptions options;
    options.modules = {TUNEVIEW_LIBRARY};
    options.channel = &adapter;
    options.profile = "Office";
    host = std::make_unique<wlconsole::Host>(options);
    std::string error;
    ASSERT_TRUE(host->start(error)) << error;
    w32::RunMessagesUntilIdle();
}

HWND SettingsModuleTest::container() const {
    return host->modules().front()->face().Window;
}

// A page is found by a heading control that stands on it: the heading's parent is the page. The
// result is null when the heading is not in the tree.
HWND SettingsModuleTest::page(int tabIndex) const {
    constexpr int kHeadings[] = {IDC_COUNTRY_HEADING, IDC_KEYS_HEADING, IDC_PROFILES_HEADING};
    const w32::WindowNode all = w32::ReadWindowTree(container());
    const w32::WindowNode* heading = all.FindId(kHeadings[tabIndex]);
    return heading ? GetParent(heading->handle) : nullptr;
}

void SettingsModuleTest::showTab(int index) {
    HWND tabs = GetDlgItem(container(), IDC_TABS);
    RECT r{};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
    // A tab's rectangle need not start at 0, so the middle takes both edges: 60 and 120 give 90.
    w32::ClickAt(tabs, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    w32::RunMessagesUntilIdle();
    ASSERT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), index);
}

void SettingsModuleTest::hideAndShow() {
    const MODULEINTERFACE& face = host->modules().front()->face();
    // The parent is read before Hide, while the container is sure to exist. Afterwards handles
    // should be fetched anew through container and page.
    HWND parent = GetParent(container());
    face.Hide();
    w32::RunMessagesUntilIdle();
    face.Create(parent);
    w32::RunMessagesUntilIdle();
}

void SettingsModuleTest::click(int tabIndex, int control) {
    HWND window = GetDlgItem(page(tabIndex), control);
    ASSERT_NE(window, nullptr) << control;
    w32::Click(window);
    w32::RunMessagesUntilIdle();
}

bool SettingsModuleTest::enabled(int tabIndex, int control) const {
    return IsWindowEnabled(GetDlgItem(page(tabIndex), control));
}

bool SettingsModuleTest::checked(int tabIndex, int control) const {
    return IsDlgButtonChecked(page(tabIndex), control) == BST_CHECKED;
}

std::vector<std::string> SettingsModuleTest::countryItems() const {
    HWND box = GetDlgItem(page(0), IDC_COUNTRY);
    std::vector<std::string> items;
    const auto count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::string SettingsModuleTest::selectedCountry() const {
    HWND box = GetDlgItem(page(0), IDC_COUNTRY);
    const auto at = SendMessageA(box, CB_GETCURSEL, 0, 0);
    // With nothing selected there is no index to ask the text for, so the answer is empty.
    if (at == CB_ERR)
        return "";
    char text[256] = {};
    SendMessageA(box, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    return text;
}

// Home selects the first entry and each Down moves one further, so index 2 is the third. Keys make
// the box notify its page as a user would; CB_SETCURSEL sends no such notification.
void SettingsModuleTest::chooseCountry(int index) {
    HWND box = GetDlgItem(page(0), IDC_COUNTRY);
    SetFocus(box);
    w32::PressKey(VK_HOME);
    for (int i = 0; i < index; ++i)
        w32::PressKey(VK_DOWN);
    w32::RunMessagesUntilIdle();
}

TDBASE* SettingsModuleTest::global() const {
    return pTDBMan->GetTDBase("Global Settings");
}

void SettingsModuleTest::savePicture(const std::string& name) {
    const std::string path = status_test::PictureFolder() + "/" + name;
    ASSERT_TRUE(w32::SaveWindowPicture(host->window(), path)) << path;
}

}  // namespace settings_test
