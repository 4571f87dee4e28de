// The settings module under the control application host, on a manual clock, with every
// message box and file dialog answered by a recording responder, over a scripted adapter that
// counts the times it is told to leave its network, and with a country table of the test's.
#pragma once

#include <map>
#include <string>

#include "tests/modules/status_fixture.h"

namespace settings_test {

// Counts the leaves the device channel asks for.
class CountingAdapter : public status_test::FakeAdapter {
  public:
    bool leave() override {
        ++leaves;
        return FakeAdapter::leave();
    }
    int leaves = 0;
};

using CountryValues = std::map<std::string, std::map<std::string, std::string>>;
// Integer values are written as numbers when their text begins with '#'.
void WriteCountries(const CountryValues& countries);

class SettingsModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void startHost();
    HWND container() const;
    // The pages by their headings: 0 General, 1 Personal Keys, 2 Advanced.
    HWND page(int tabIndex) const;
    void showTab(int index);
    // The host hides the module page and shows it again.
    void hideAndShow();
    void click(int tabIndex, int control);
    bool enabled(int tabIndex, int control) const;
    bool checked(int tabIndex, int control) const;
    // The country box's items, in its order, and the selected one's text ("" for none).
    std::vector<std::string> countryItems() const;
    std::string selectedCountry() const;
    // Picks the country at index as a person does, with the keys.
    void chooseCountry(int index);
    TDBASE* global() const;
    void savePicture(const std::string& name);

    w32::RecordingResponder responder;
    CountingAdapter adapter;
    std::unique_ptr<wlconsole::Host> host;
};

}  // namespace settings_test
