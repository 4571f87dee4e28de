// The key dialog through the Personal Keys page, typed into as a person does (the input waits
// in the queue until the modal dialog reads it): OK and the name, the 40-bit switch, the
// data-field, MAC-field and user-identifier checks, the default MAC address, Generate with and
// without random bytes; and its picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/personal_keys.h"
#include "platform/win32/crypt/wincrypt.h"
#include "tests/modules/settings_fixture.h"

namespace {

using namespace tuneview;
using settings_test::SettingsModuleTest;

constexpr int kKeysTab = 1;
// From the name field: description, type, (user identifier when enabled), six MAC fields, key
// length.
constexpr int kTabsToLengthOfStationKey = 9;

// What the key dialog showed when F1 was pressed in it.
struct DialogView {
    std::vector<std::string> data;  // the 16 data fields' texts
    int enabledData = 0;
    int focus = 0;  // the focused control
};

// Answers every message box with OK, and keeps what the key dialog showed at each one and
// whenever F1 asks for help in it, as a person would see it.
class PeekingResponder : public w32::RecordingResponder {
  public:
    int MessageBox(const w32::MessageBoxRequest& request) override {
        RecordingResponder::MessageBox(request);
        if (HWND dialog = FindDialog())
            enabledDataFields.push_back(EnabledDataFields(dialog));
        return IDOK;
    }
    static HWND FindDialog() {
        for (HWND top : w32::TopLevelWindows()) {
            char caption[64] = {};
            GetWindowTextA(top, caption, sizeof caption);
            if (std::string(caption) == "Edit Personal Key" && IsWindowVisible(top))
                return top;
        }
        return nullptr;
    }
    static int EnabledDataFields(HWND dialog) {
        int n = 0;
        for (int i = 0; i < 16; ++i)
            n += IsWindowEnabled(GetDlgItem(dialog, IDC_DATA_FIRST + i)) ? 1 : 0;
        return n;
    }
    // F1 in the key dialog asks for help: the dialog is seen, and saved as a picture when
    // one is asked for.
    bool Help(const w32::HelpRequest& request) override {
        RecordingResponder::Help(request);
        HWND dialog = FindDialog();
        if (!dialog)
            return true;
        if (!picture.empty())
            pictureSaved = w32::SaveWindowPicture(dialog, picture);
        DialogView view;
        for (int i = 0; i < 16; ++i) {
            char text[8] = {};
            GetDlgItemTextA(dialog, IDC_DATA_FIRST + i, text, sizeof text);
            view.data.push_back(text);
        }
        view.enabledData = EnabledDataFields(dialog);
        view.focus = GetDlgCtrlID(GetFocus());
        views.push_back(view);
        return true;
    }
    std::vector<int> enabledDataFields;
    std::vector<DialogView> views;
    std::string picture;
    bool pictureSaved = false;
};

std::unique_ptr<PERSONALWEPKEY> Key104(const char* name, int subType, const std::string& id) {
    auto key = std::make_unique<PERSONALWEPKEY>();
    key->SetKeyName(name);
    key->SetSubType(subType);
    key->SetId(reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
    const unsigned char data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    key->SetKey(data, 13);
    return key;
}

class KeyDialog : public SettingsModuleTest {
  protected:
    void SetUp() override {
        SettingsModuleTest::SetUp();
        w32::SetResponder(&peek);
    }
    void TearDown() override {
        w32::SetCryptFault(w32::CryptFault::None);
        SettingsModuleTest::TearDown();
    }
    // Starts with only the given key in the store, or edits it anew on the running host.
    void editOnly(std::unique_ptr<PERSONALWEPKEY> key) {
        PersonalWepG.Load();
        while (PERSONALKEYITEM* item = PersonalWepG.GetFirst())
            PersonalWepG.Delete(item);
        PersonalWepG.Create(key.get());
        peek.views.clear();
        if (!host)
            start();
        hideAndShow();
        press(IDC_KEY_EDIT);
    }
    void start() {
        startHost();
        showTab(kKeysTab);
    }
    // Empties the focused edit field, whatever of it is selected.
    void clearField() {
        w32::PressKey(VK_END);
        for (int i = 0; i < 64; ++i)
            w32::PressKey(VK_BACK);
    }
    void tabs(int n) {
        for (int i = 0; i < n; ++i)
            w32::PressKey(VK_TAB);
    }
    // The button's click, queued before the typing that the dialog it opens reads.
    void press(int control) { w32::Click(GetDlgItem(page(kKeysTab), control)); }
    const PERSONALWEPKEY& first() const { return *PersonalWepG.GetFirst()->GetKey(); }
    PeekingResponder peek;
};

TEST_F(KeyDialog, ANewKeyNeedsANameAndTakesTheTemplateAndTheDefaultAddress) {
    start();
    press(IDC_KEY_NEW);
    w32::PressKey(VK_RETURN);  // OK is disabled while the name is empty
    w32::TypeText("Home");
    w32::PressKey(VK_RETURN);
    w32::RunMessagesUntilIdle();
    ASSERT_NE(PersonalWepG.GetFirst(), nullptr) << "Enter with a name confirms";
    EXPECT_EQ(PersonalWepG.GetFirst()->GetNext(), nullptr) << "one key";
    EXPECT_STREQ(first().GetKeyName(), "Home");
    EXPECT_EQ(first().GetKeyLength(), 5);
    EXPECT_EQ(first().GetSubType(), WepSubTypeStation);
    ASSERT_EQ(first().GetIdLength(), 6);
    const unsigned char mac[6] = {0x00, 0x5B, 0xD2, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(first().GetId(), mac, 6), 0) << "the default MAC address";
    EXPECT_TRUE(peek.message_boxes().empty());
}

TEST_F(KeyDialog, SwitchingA104BitKeyTo40BitsKeepsTheFirstFiveBytes) {
    PersonalWepG.Create(Key104("Wide", WepSubTypeStation, std::string(6, '\7')).get());
    start();
    press(IDC_KEY_EDIT);
    tabs(kTabsToLengthOfStationKey);
    w32::PressKey(VK_HOME);
    w32::PressKey(VK_RETURN);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(first().GetKeyLength(), 5);
    const unsigned char data[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(first().GetKey(), data, 5), 0);
}

TEST_F(KeyDialog, DataFieldsAreCheckedAndARefusedDialogKeepsTheKey) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {{"0", false}, {"0G", false}, {"ab", true}};
    for (const Case& c : cases) {
        PersonalWepG.Load();
        while (PERSONALKEYITEM* item = PersonalWepG.GetFirst())
            PersonalWepG.Delete(item);
        PersonalWepG.Create(Key104("Wide", WepSubTypeStation, std::string(6, '\7')).get());
        const size_t before = peek.message_boxes().size();
        peek.enabledDataFields.clear();
        if (!host)
            start();
        hideAndShow();
        press(IDC_KEY_EDIT);
        tabs(kTabsToLengthOfStationKey + 1);  // the first data field, its text selected
        w32::TypeText(c.typed);
        w32::PressKey(VK_RETURN);
        w32::PressKey(VK_ESCAPE);
        w32::RunMessagesUntilIdle();
        if (c.accepted) {
            EXPECT_EQ(peek.message_boxes().size(), before) << c.typed;
            EXPECT_EQ(first().GetKey()[0], 0xAB) << c.typed;
            continue;
        }
        ASSERT_EQ(peek.message_boxes().size(), before + 1) << c.typed;
        EXPECT_EQ(peek.message_boxes().back().text, "Invalid WEP key data.") << c.typed;
        EXPECT_EQ(peek.message_boxes().back().caption, "Orvek W362/W363");
        EXPECT_EQ(peek.message_boxes().back().icon(), static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(peek.enabledDataFields, std::vector<int>{13}) << "a 104-bit key has 13";
        EXPECT_EQ(first().GetKey()[0], 1) << c.typed << ": Escape keeps the key";
    }
}

TEST_F(KeyDialog, AUserIdentifierHasAtMost16Characters) {
    for (const std::string id : {"abcdefghijklmnopq", "abcdefghijklmnop"}) {
        PersonalWepG.Load();
        while (PERSONALKEYITEM* item = PersonalWepG.GetFirst())
            PersonalWepG.Delete(item);
        PersonalWepG.Create(Key104("Me", WepSubTypeUser, "me").get());
        const size_t before = peek.message_boxes().size();
        peek.enabledDataFields.clear();
        if (!host)
            start();
        hideAndShow();
        press(IDC_KEY_EDIT);
        tabs(3);  // description, type, user identifier
        w32::TypeText(id);
        w32::PressKey(VK_RETURN);
        w32::PressKey(VK_ESCAPE);
        w32::RunMessagesUntilIdle();
        const std::string stored(reinterpret_cast<const char*>(first().GetId()),
                                 first().GetIdLength());
        if (id.size() == 17) {
            ASSERT_EQ(peek.message_boxes().size(), before + 1);
            EXPECT_EQ(peek.message_boxes().back().text,
                      "Invalid user ID.\nThe user ID cannot be longer than 16 characters.");
            EXPECT_EQ(stored, "me");
        } else {
            EXPECT_EQ(peek.message_boxes().size(), before);
            EXPECT_EQ(stored, id);
        }
    }
}

// From the name field to "As Text" of a 104-bit station key: description, type, six MAC
// fields, key length, 13 data fields, Generate.
constexpr int kTabsToAsTextOf104BitKey = 24;
constexpr int kTabsToGenerateOf104BitKey = 23;
constexpr int kTabsToFirstMacField = 3;  // description, type (the user identifier is disabled)
const std::string kMacOfKey(6, '\7');

std::string IdOf(const PERSONALWEPKEY& key) {
    return std::string(reinterpret_cast<const char*>(key.GetId()), key.GetIdLength());
}

std::vector<unsigned char> DataOf(const PERSONALWEPKEY& key) {
    return std::vector<unsigned char>(key.GetKey(), key.GetKey() + key.GetKeyLength());
}

bool UpperHexPair(const std::string& text) {
    return text.size() == 2 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST_F(KeyDialog, GenerateFillsTheFieldsOfTheLengthWithRandomUpperCasePairs) {
    editOnly(Key104("Wide", WepSubTypeStation, kMacOfKey));
    tabs(kTabsToGenerateOf104BitKey);
    for (int i = 0; i < 2; ++i) {
        w32::PressKey(VK_SPACE);
        w32::PressKey(VK_F1);
    }
    tabs(2);  // As Text, OK
    w32::PressKey(VK_RETURN);
    w32::RunMessagesUntilIdle();
    ASSERT_EQ(peek.views.size(), 2u);
    for (const DialogView& view : peek.views) {
        EXPECT_EQ(view.enabledData, 13);
        EXPECT_EQ(view.focus, IDC_GENERATE) << "the fields' changes are not typing";
        for (int i = 0; i < 13; ++i)
            EXPECT_TRUE(UpperHexPair(view.data[i])) << i << ": " << view.data[i];
        for (int i = 13; i < 16; ++i)
            EXPECT_EQ(view.data[i], "") << i << ": the fields past the length are cleared";
    }
    EXPECT_NE(peek.views[0].data, peek.views[1].data) << "each Generate draws anew";
    std::vector<unsigned char> shown;
    for (int i = 0; i < 13; ++i)
        shown.push_back(static_cast<unsigned char>(std::stoi(peek.views[1].data[i], nullptr, 16)));
    EXPECT_EQ(DataOf(first()), shown) << "OK stores what Generate showed";
    EXPECT_EQ(IdOf(first()), kMacOfKey);
}

TEST_F(KeyDialog, GenerateWithoutRandomBytesLeavesTheFieldsAsTheyWere) {
    const std::vector<unsigned char> before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (const w32::CryptFault fault :
         {w32::CryptFault::AcquireFails, w32::CryptFault::GenerateFails}) {
        w32::SetCryptFault(w32::CryptFault::None);
        editOnly(Key104("Wide", WepSubTypeStation, kMacOfKey));
        w32::SetCryptFault(fault);
        tabs(kTabsToGenerateOf104BitKey);
        w32::PressKey(VK_SPACE);
        w32::PressKey(VK_F1);
        tabs(2);
        w32::PressKey(VK_RETURN);
        w32::RunMessagesUntilIdle();
        ASSERT_EQ(peek.views.size(), 1u);
        for (int i = 0; i < 13; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", before[i]);
            EXPECT_EQ(peek.views[0].data[i], pair) << i;
        }
        EXPECT_EQ(peek.views[0].data[13], "");
        EXPECT_EQ(DataOf(first()), before);
        EXPECT_TRUE(peek.message_boxes().empty()) << "nothing is said";
    }
}

TEST_F(KeyDialog, MacFieldsAreCheckedAfterTheDataAndARefusalFocusesItsGroup) {
    struct Typed {
        int tabs;  // from the name field
        const char* text;
    };
    const struct {
        const char* what;
        std::vector<Typed> typed;
        const char* refusal;  // null: accepted
        int focus;
    } cases[] = {
        {"one digit in the first",
         {{kTabsToFirstMacField, "0"}},
         "Invalid MAC address.",
         IDC_MAC_FIRST},
        {"G in the last",
         {{kTabsToFirstMacField + 5, "G1"}},
         "Invalid MAC address.",
         IDC_MAC_FIRST},
        {"bad data and a bad address",
         {{kTabsToFirstMacField, "0"}, {7, "0"}},
         "Invalid WEP key data.",
         IDC_DATA_FIRST},
        {"lower-case digits in the third", {{kTabsToFirstMacField + 2, "ab"}}, nullptr, 0},
    };
    for (const auto& c : cases) {
        editOnly(Key104("Wide", WepSubTypeStation, kMacOfKey));
        const size_t before = peek.message_boxes().size();
        for (const Typed& t : c.typed) {
            tabs(t.tabs);
            w32::TypeText(t.text);
        }
        w32::PressKey(VK_RETURN);
        w32::PressKey(VK_F1);  // where the focus went
        w32::PressKey(VK_ESCAPE);
        w32::RunMessagesUntilIdle();
        if (!c.refusal) {
            EXPECT_EQ(peek.message_boxes().size(), before) << c.what;
            std::string expected = kMacOfKey;
            expected[2] = '\xAB';
            EXPECT_EQ(IdOf(first()), expected) << c.what;
            continue;
        }
        ASSERT_EQ(peek.message_boxes().size(), before + 1) << c.what;
        EXPECT_EQ(peek.message_boxes().back().text, c.refusal) << c.what;
        EXPECT_EQ(peek.message_boxes().back().caption, "Orvek W362/W363");
        EXPECT_EQ(peek.message_boxes().back().icon(), static_cast<UINT>(MB_ICONERROR));
        ASSERT_EQ(peek.views.size(), 1u) << c.what;
        EXPECT_EQ(peek.views[0].focus, c.focus) << c.what;
        EXPECT_EQ(IdOf(first()), kMacOfKey) << c.what << ": Escape keeps the key";
    }
}

TEST_F(KeyDialog, TheKeyTextDialogRefusesSixBytesAndReplacesTheKeyWithFive) {
    PersonalWepG.Create(Key104("Wide", WepSubTypeStation, std::string(6, '\7')).get());
    peek.picture = status_test::PictureFolder() + "/tuneview_key_dialog.png";
    start();
    press(IDC_KEY_EDIT);
    w32::PressKey(VK_F1);
    tabs(kTabsToAsTextOf104BitKey);
    w32::PressKey(VK_SPACE);
    clearField();
    w32::TypeText("\"abcdef\"");
    w32::PressKey(VK_RETURN);  // six bytes: OK stays disabled
    w32::PressKey(VK_ESCAPE);
    w32::PressKey(VK_SPACE);  // "As Text" again
    clearField();
    w32::TypeText("\"abcde\"");
    w32::PressKey(VK_RETURN);
    w32::PressKey(VK_TAB);
    w32::PressKey(VK_RETURN);  // OK of the key dialog
    w32::RunMessagesUntilIdle();
    EXPECT_TRUE(peek.pictureSaved);
    ASSERT_EQ(peek.help_requests().size(), 1u);
    EXPECT_EQ(peek.help_requests()[0].file, "w362.hlp");
    EXPECT_EQ(first().GetKeyLength(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first().GetKey()), 5), "abcde");
    EXPECT_EQ(first().GetIdLength(), 6) << "the rest of the key as it was";
}

}  // namespace
