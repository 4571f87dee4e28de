// The Personal Keys page under the host: the list and its buttons, Remove naming the profiles
// that use the key, Export and Import of ".nwk" files through the file dialogs, the files from
// outside that are refused, the shared key, the replace question, the host's smart-card
// notifications.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/personal_keys.h"
#include "outside/corekit/registry_areas.h"
#include "outside/wlconsole/wlconsole_api.h"
#include "tests/modules/settings_fixture.h"

namespace {

using namespace tuneview;
using settings_test::SettingsModuleTest;
using Bytes = std::vector<unsigned char>;

// The tab index these tests pass to showTab, page, click and enabled to reach the key page.
constexpr int kKeysTab = 1;

// The key is written into a buffer of the largest size, which is then cut to the length Write
// returns, so comparing two results compares length as well as content. The return must not be
// negative: cast to size_t it would ask resize for a huge buffer.
Bytes FileForm(const WEPKEY& key) {
    Bytes bytes(WepKeyFileMaxBytes);
    bytes.resize(static_cast<size_t>(key.Write(bytes.data(), static_cast<int>(bytes.size()))));
    return bytes;
}

// The id is a std::string passed on with its length because ids here can hold zero bytes. The key
// bytes are fixed, so two keys made here differ only by the arguments.
std::unique_ptr<PERSONALWEPKEY> MakeKey(const char* name, const char* comment, int subType,
                                        std::string id) {
    auto key = std::make_unique<PERSONALWEPKEY>();
    key->SetKeyName(name);
    key->SetComment(comment);
    key->SetSubType(subType);
    key->SetId(reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
    const unsigned char data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    key->SetKey(data, 13);
    return key;
}

// The checksum over every byte before it, as the file form ends.
void Seal(Bytes& file) {
    // The file needs at least 4 bytes, since size() - 4 is unsigned and would wrap below that.
    const uLong crc = crc32(0, file.data(), static_cast<uInt>(file.size() - 4));
    // Lowest byte first: a checksum of 0x11223344 ends the file as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        file[file.size() - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

// Builds a 28-byte file by hand: bytes 8 to 12 become A0 to A4, 13 to 23 stay zero, and 24 to 27
// take the checksum.
Bytes SharedKeyFile() {
    Bytes file(28, 0);
    // Byte 5 is the low byte of the recorded size and agrees with the 28 bytes allocated; byte 6,
    // the high one, stays zero.
    file[0] = 'N', file[1] = 'W', file[2] = 'K', file[3] = 71, file[4] = 1, file[5] = 28;
    file[7] = 5;
    for (int i = 0; i < 5; ++i)
        file[8 + i] = static_cast<unsigned char>(0xA0 + i);
    // Sealed last, because a byte changed afterwards would no longer match the checksum.
    Seal(file);
    return file;
}

// A file that cannot be opened reads as empty, so a missing export shows up as a failed
// comparison.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A test fills the store and the registry first and calls start() afterwards. A key created
// directly in the store behind a page already shown is listed only after hideAndShow() or a
// notification that fills the list.
class KeysPage : public SettingsModuleTest {
  protected:
    void SetUp() override {
        SettingsModuleTest::SetUp();
        // The process id and the test's name keep tests that run side by side out of each other's
        // files.
        folder = std::filesystem::temp_directory_path() /
                 ("tuneview_keys_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // The Save As dialog has to open in this directory, which the export test checks.
        SetRegistrySubStr(0, "Installation", "BaseDirectory", folder.c_str());
    }
    void TearDown() override {
        SettingsModuleTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void start() {
        startHost();
        showTab(kKeysTab);
    }
    HWND list() const { return GetDlgItem(page(kKeysTab), IDC_KEY_LIST); }
    int count() const { return static_cast<int>(SendMessageA(list(), LB_GETCOUNT, 0, 0)); }
    // Selects by a mouse click, because LB_SETCURSEL sends the parent no LBN_SELCHANGE and the
    // buttons have to follow the selection. An item whose rectangle starts at (0, 16) is clicked
    // at (5, 21), so it must be scrolled into view.
    void select(int index) {
        RECT r{};
        SendMessageA(list(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        w32::ClickAt(list(), {r.left + 5, r.top + 5});
        w32::RunMessagesUntilIdle();
    }
    // Walks the store and not the list box, so a test can tell what is stored from what is shown.
    int storeCount() const {
        int n = 0;
        for (PERSONALKEYITEM* i = PersonalWepG.GetFirst(); i; i = i->GetNext())
            ++n;
        return n;
    }
    // The temporary stream is destroyed at the end of its statement, so the file is closed and
    // complete before the path is returned. Writing the same name again replaces the content.
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The answer is queued first because the dialog needs it while the click is being handled.
    void importFile(const std::string& path) {
        responder.QueueFileDialogAnswer(path);
        click(kKeysTab, IDC_KEY_IMPORT);
    }
    std::filesystem::path folder;
};

TEST_F(KeysPage, AKeyExportedAndImportedAgainIsByteIdentical) {
    // The id starts with a zero byte, so it survives the round trip only if it is handled by
    // length and not as a C string.
    PersonalWepG.Create(MakeKey("Home", "The flat's key", WepSubTypeStation,
                                std::string("\x00\x30\x36\xAA\xBB\xCC", 6))
                            .get());
    start();
    ASSERT_EQ(count(), 1);
    select(0);
    EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_EXPORT));
    const std::string path = (folder / "home.nwk").string();
    responder.QueueFileDialogAnswer(path);
    click(kKeysTab, IDC_KEY_EXPORT);
    ASSERT_EQ(responder.file_dialogs().size(), 1u);
    const w32::FileDialogRequest ask = responder.file_dialogs()[0];
    EXPECT_TRUE(ask.save);
    EXPECT_EQ(ask.title, "Save As");
    // The proposed name is the key's name plus ".nwk". The queued answer is "home.nwk", and it is
    // from the answered path that the file is read below.
    EXPECT_EQ(ask.initial_file, "Home.nwk");
    EXPECT_EQ(ask.initial_directory, folder.string());
    EXPECT_EQ(ask.filter, "WEP Keys (*.nwk)|*.nwk|");
    EXPECT_TRUE(ask.flags & OFN_OVERWRITEPROMPT);
    const Bytes exported = ReadFile(path);
    EXPECT_EQ(exported, FileForm(*PersonalWepG.GetFirst()->GetKey()));

    // The key has to go before the import, or its name would still be in the store and raise the
    // replace question.
    responder.QueueMessageBoxAnswer(IDYES);
    click(kKeysTab, IDC_KEY_REMOVE);
    EXPECT_EQ(responder.message_boxes().back().text, "Are you sure you want to remove this key?");
    EXPECT_EQ(count(), 0);
    importFile(path);
    EXPECT_EQ(responder.file_dialogs().back().title, "Open");
    EXPECT_TRUE(responder.file_dialogs().back().flags & OFN_FILEMUSTEXIST);
    ASSERT_EQ(count(), 1);
    // Closes the circle from store to file to store: the new item must write the same bytes as the
    // one removed.
    EXPECT_EQ(FileForm(*PersonalWepG.GetFirst()->GetKey()), exported);
    savePicture("tuneview_personal_keys.png");
}

TEST_F(KeysPage, FilesFromOutsideAreRefusedAndChangeNothing) {
    PersonalWepG.Create(MakeKey("Home", "", WepSubTypeStation, std::string(6, '\1')).get());
    start();
    // A valid file under a name the store lacks: each refusal then comes from the damage done to
    // it, and the last import raises no replace question.
    const Bytes good = FileForm(*MakeKey("Other", "", WepSubTypeUser, "someone"));
    Bytes wrongChecksum = good;
    // Flips one bit of the stored checksum and leaves the content intact.
    wrongChecksum.back() ^= 0x01;
    Bytes oversized = good;
    oversized.resize(600);
    // 600 is 0x258, so byte 5 becomes 0x58 and byte 6 becomes 0x02. Sealing again makes the
    // checksum right, which leaves the size as the reason to refuse.
    oversized[5] = 600 & 0xFF, oversized[6] = 600 >> 8;
    Seal(oversized);
    const std::pair<const char*, Bytes> refused[] = {
        {"truncated", Bytes(good.begin(), good.begin() + 20)},
        {"wrong checksum", wrongChecksum},
        {"recorded size over 512", oversized},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : refused) {
        importFile(write("refused.nwk", bytes));
        ASSERT_FALSE(responder.message_boxes().empty()) << what;
        const w32::MessageBoxRequest box = responder.message_boxes().back();
        EXPECT_EQ(box.text, "Invalid key file.") << what;
        EXPECT_EQ(box.caption, "Orvek W362/W363") << what;
        EXPECT_EQ(box.icon(), static_cast<UINT>(MB_ICONERROR)) << what;
        EXPECT_EQ(storeCount(), 1) << what;
    }
    // Remembered so that the shared key can be seen to add exactly one box and the longer file
    // none.
    const size_t boxes = responder.message_boxes().size();
    // This file is well formed, so it gets a message of its own and not "Invalid key file."
    importFile(write("shared.nwk", SharedKeyFile()));
    ASSERT_EQ(responder.message_boxes().size(), boxes + 1);
    EXPECT_EQ(responder.message_boxes().back().text,
              "This file contains a shared WEP key and\nit cannot be used as a personal WEP key.");
    EXPECT_EQ(storeCount(), 1);

    Bytes longer = good;
    // Only the file grows: the size recorded inside is still that of the key, so the 0x5A filler
    // lies beyond it. The 512 limit applies to the recorded size and not to the file's length.
    longer.resize(2000, 0x5A);
    importFile(write("longer.nwk", longer));
    EXPECT_EQ(responder.message_boxes().size(), boxes + 1) << "a valid key at the start is read";
    ASSERT_EQ(storeCount(), 2);
    EXPECT_EQ(count(), 2);
    // The key was stored as "Other"; the lookup ignores case.
    EXPECT_NE(PersonalWepG.GetByName("other"), nullptr);
}

TEST_F(KeysPage, AnImportedNameThatExistsAsksBeforeReplacing) {
    PersonalWepG.Create(MakeKey("Home", "old", WepSubTypeStation, std::string(6, '\1')).get());
    start();
    // "HOME" collides with the stored "Home" because names are compared without case. The question
    // quotes the spelling from the file.
    const std::string path =
        write("home.nwk", FileForm(*MakeKey("HOME", "new", WepSubTypeUser, "u")));
    responder.QueueMessageBoxAnswer(IDNO);
    importFile(path);
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    EXPECT_EQ(
        responder.message_boxes()[0].text,
        "You already have a personal WEP key with the name 'HOME'.\nDo you want to replace it?");
    EXPECT_EQ(responder.message_boxes()[0].buttons(), static_cast<UINT>(MB_YESNO));
    EXPECT_STREQ(PersonalWepG.GetFirst()->GetKey()->GetComment(), "old");
    responder.QueueMessageBoxAnswer(IDYES);
    importFile(path);
    // A replacement keeps the count at one; a second item beside the old one would make it two.
    EXPECT_EQ(storeCount(), 1);
    EXPECT_STREQ(PersonalWepG.GetFirst()->GetKey()->GetComment(), "new");
}

TEST_F(KeysPage, RemoveNamesTheProfilesUsingTheKey) {
    PersonalWepG.Create(MakeKey("Home", "", WepSubTypeStation, std::string(6, '\1')).get());
    // Subkey, shown name and key name. P1 and P2 match "Home" in any case and are reported by
    // their shown names; P3 uses another key.
    const char* profiles[][3] = {
        {"P1", "Flat", "home"}, {"P2", "Office", "HOME"}, {"P3", "Cafe", "Other"}};
    for (const auto& p : profiles) {
        SetRegistrySubStr(2, p[0], "Name", p[1]);
        SetRegistrySubInt(2, p[0], "WepUsePersonal", 1);
        SetRegistrySubStr(2, p[0], "WepPersonalKeyName", p[2]);
    }
    // P4 names the key but has no WepUsePersonal, so it does not count as using it.
    SetRegistrySubStr(2, "P4", "Name", "Unused");
    SetRegistrySubStr(2, "P4", "WepPersonalKeyName", "Home");
    start();
    select(0);
    responder.QueueMessageBoxAnswer(IDNO);
    click(kKeysTab, IDC_KEY_REMOVE);
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    const w32::MessageBoxRequest box = responder.message_boxes()[0];
    EXPECT_EQ(box.text,
              "Are you sure you want to remove this key?\nThe following profiles are using this "
              "key: Flat, Office");
    EXPECT_EQ(box.icon(), static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(storeCount(), 1) << "No keeps the key";
    EXPECT_EQ(GetFocus(), list());
}

TEST_F(KeysPage, ARemovalQuestionTooLongForItsBufferEndsWithAnEllipsis) {
    PersonalWepG.Create(MakeKey("Home", "", WepSubTypeStation, std::string(6, '\1')).get());
    // Each name has 44 characters, 46 with its separator, so forty of them need about 1840 and
    // cannot fit.
    for (int i = 0; i < 40; ++i) {
        const std::string sub = "P" + std::to_string(100 + i);
        SetRegistrySubStr(2, sub.c_str(), "Name", (sub + std::string(40, 'x')).c_str());
        SetRegistrySubInt(2, sub.c_str(), "WepUsePersonal", 1);
        SetRegistrySubStr(2, sub.c_str(), "WepPersonalKeyName", "Home");
    }
    start();
    select(0);
    responder.QueueMessageBoxAnswer(IDNO);
    click(kKeysTab, IDC_KEY_REMOVE);
    ASSERT_EQ(responder.message_boxes().size(), 1u);
    const std::string text = responder.message_boxes()[0].text;
    // Below 1024, so that the text and its terminating zero fit in 1024 bytes.
    EXPECT_LT(text.size(), 1024u);
    EXPECT_EQ(text.substr(text.size() - 5), ", ...");
    EXPECT_NE(text.find("P100" + std::string(40, 'x') + ", P101"), std::string::npos);
    // find returns the first match; its position at the very end shows that the ellipsis follows
    // the closing letters of a name and occurs nowhere earlier.
    EXPECT_EQ(text.find("xx, ..."), text.size() - 7) << "the last name shown is whole";
}

TEST_F(KeysPage, AReadOnlyItemCannotBeEditedRemovedOrExported) {
    const Bytes form =
        FileForm(*MakeKey("Admin", "Placed by the administrator", WepSubTypeUser, "admin"));
    HKEY key = nullptr;
    // The item is written straight into the registry, before start(), because its Kind value has
    // to be set along with the key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\W36x\\Personal Keys\\00000001", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Key", 0, REG_BINARY, form.data(), static_cast<DWORD>(form.size()));
    const DWORD kind = PersonalKeyReadOnly;
    RegSetValueExA(key, "Kind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind);
    RegCloseKey(key);
    start();
    ASSERT_EQ(count(), 1);
    select(0);
    for (int control : {IDC_KEY_EDIT, IDC_KEY_REMOVE, IDC_KEY_EXPORT})
        EXPECT_FALSE(enabled(kKeysTab, control)) << control;
    // New and Import do not act on the selected item, so its kind leaves them enabled.
    EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_NEW));
    EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_IMPORT));
    // An ordinary key beside the read-only one shows that the buttons follow the selected item and
    // not the page as a whole.
    PersonalWepG.Create(MakeKey("Mine", "A key of my own", WepSubTypeStation,
                                std::string("\x00\x5B\xD2\x01\x02\x03", 6))
                            .get());
    // The page is already up, so it has to be shown again to list the new key.
    hideAndShow();
    ASSERT_EQ(count(), 2);
    select(1);
    EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_REMOVE));
    savePicture("tuneview_personal_keys_read_only.png");
}

// The host's notifications reach the page on the message bus: 0x4405 and 0x4406 fill the
// list from the store and give it the focus, 0x4407 empties it; the buttons follow.
TEST_F(KeysPage, TheSmartCardNotificationsFillAndEmptyTheList) {
    PersonalWepG.Create(MakeKey("Home", "", WepSubTypeStation, std::string(6, '\1')).get());
    PersonalWepG.Create(MakeKey("Office", "", WepSubTypeUser, "me").get());
    start();
    ASSERT_EQ(count(), 2);
    // The three listed keys are Home, Office and the Card added on the way. 0x141E stands for a
    // code the page ignores: the list stays filled and the focus stays where it was.
    const struct {
        uint32_t code;
        int listed;
        bool focused;
    } steps[] = {
        {0x4407, 0, false}, {0x4405, 3, true}, {0x141E, 3, false},
        {0x4407, 0, false}, {0x4406, 3, true},
    };
    bool added = false;
    for (const auto& step : steps) {
        // The focus is put elsewhere before each step, so finding it on the list shows that this
        // notification moved it.
        SetFocus(GetDlgItem(page(kKeysTab), IDC_KEY_NEW));
        if (step.code == 0x4405 && !added) {
            // A key arrives in the store while the list is empty, as with a card's keys.
            PersonalWepG.Create(MakeKey("Card", "", WepSubTypeStation, std::string(6, '\2')).get());
            added = true;
        }
        host->notify(step.code, 1, 1);
        w32::RunMessagesUntilIdle();
        EXPECT_EQ(count(), step.listed) << std::hex << step.code;
        EXPECT_EQ(GetFocus() == list(), step.focused) << std::hex << step.code;
        // A filled list comes with a selected item, so the three buttons that need one are enabled
        // exactly when keys are listed.
        const bool selected = step.listed > 0;
        EXPECT_EQ(enabled(kKeysTab, IDC_KEY_EDIT), selected) << std::hex << step.code;
        EXPECT_EQ(enabled(kKeysTab, IDC_KEY_REMOVE), selected) << std::hex << step.code;
        EXPECT_EQ(enabled(kKeysTab, IDC_KEY_EXPORT), selected) << std::hex << step.code;
        EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_NEW));
        EXPECT_TRUE(enabled(kKeysTab, IDC_KEY_IMPORT));
    }
}

// The host puts the card's data away (as the Smart Card page's lock button has it do): what
// it sends leaves the list empty, and it stays so until the page is shown again.
TEST_F(KeysPage, DroppingTheSmartCardsDataEmptiesTheList) {
    PersonalWepG.Create(MakeKey("Home", "", WepSubTypeStation, std::string(6, '\1')).get());
    start();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(DropScData(), 1);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(enabled(kKeysTab, IDC_KEY_EDIT));
    EXPECT_FALSE(enabled(kKeysTab, IDC_KEY_REMOVE));
    // The list is filled from the store again, which shows that only the list was emptied and the
    // key is still stored.
    hideAndShow();
    EXPECT_EQ(count(), 1);
}

}  // namespace
