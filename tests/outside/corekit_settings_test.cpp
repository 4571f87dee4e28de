/*
 * Exercises the settings kept in the registry at three levels: single values addressed by area
 * number and key, searches that list keys or values, and TDBASE sets that are loaded, changed in
 * memory and saved as a whole. A set remembers the place given to Load, and Save writes back
 * there. SetUp selects an in-memory registry before each test, and several tests count on finding
 * it empty. The manager behind pTDBMan is shared by the whole program, so sets registered there
 * must be taken out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/corekit/registry_areas.h"
#include "outside/corekit/registry_search.h"
#include "outside/corekit/tdbase.h"

namespace {

class CorekitSettings : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS); }
};

// Takes over the search and closes it, so callers must not use it afterwards. A search starts on
// its first entry, hence Name is read before RegFindNext. The names are copied into strings and
// outlive the close; a null search gives an empty list.
std::vector<std::string> names(REGFS* search) {
    std::vector<std::string> found;
    for (; search && search->Valid; RegFindNext(search))
        found.emplace_back(search->Name);
    RegFindClose(search);
    return found;
}

TEST_F(CorekitSettings, KeysIgnoreCase) {
    TDBASE base("Global Settings");
    base.SetInt("Monitor/Start", 3);
    base.SetStr("Profile/Name", "home");
    EXPECT_EQ(base.GetInt("MONITOR/START"), 3);
    EXPECT_STREQ(base.GetStr("profile/name"), "home");
    // A different spelling of the key overwrites the stored 3 instead of adding a second value.
    base.SetInt("monitor/start", 4);
    EXPECT_EQ(base.GetInt("Monitor/Start"), 4);
}

TEST_F(CorekitSettings, AbsentValues) {
    TDBASE base("Status");
    base.SetStr("Card/Text", "12abc");
    base.SetInt("Card/Number", 7);
    // An absent number reads as 0, so GetInt alone cannot tell it from a stored 0; an absent text
    // is null and can be told apart.
    EXPECT_EQ(base.GetInt("Card/Missing"), 0);
    EXPECT_EQ(base.GetStr("Card/Missing"), nullptr);
    // Sets convert between the forms: the leading digits of "12abc" give 12, and the number 7
    // reads as "7".
    EXPECT_EQ(base.GetInt("Card/Text"), 12);
    EXPECT_STREQ(base.GetStr("Card/Number"), "7");
}

TEST_F(CorekitSettings, TextStaysValidWhileOtherValuesChange) {
    TDBASE base("Countries\\USA");
    base.SetStr("CountryDisplayName", "United States");
    // The pointer is taken before a hundred values are added. Storage that moved its texts while
    // growing would leave it dangling.
    const char* name = base.GetStr("CountryDisplayName");
    for (int i = 0; i < 100; ++i)
        base.SetInt(("Key/" + std::to_string(i)).c_str(), i);
    EXPECT_STREQ(name, "United States");
}

TEST_F(CorekitSettings, AddOverwritesAndKeepsOthers) {
    TDBASE target("target");
    target.SetInt("A/One", 1);
    target.SetStr("A/Two", "old");
    TDBASE source("source");
    // Differs from the target's "A/Two" only in case, so it must replace "old" rather than stand
    // beside it.
    source.SetStr("a/two", "new");
    source.SetInt("A/Three", 3);
    ASSERT_TRUE(target.Add(&source));
    EXPECT_EQ(target.GetInt("A/One"), 1);
    EXPECT_STREQ(target.GetStr("A/Two"), "new");
    EXPECT_EQ(target.GetInt("A/Three"), 3);
    EXPECT_FALSE(target.Add(nullptr));
}

TEST_F(CorekitSettings, SaveAndLoadRoundTripThroughAnArea) {
    ASSERT_TRUE(SetRegistrySubStr(5, "Countries\\USA", "CountryDisplayName", "United States"));
    TDBASE base("Countries\\USA");
    ASSERT_TRUE(base.Load(1, 0, 5, "Countries\\USA"));
    EXPECT_STREQ(base.GetStr("countrydisplayname"), "United States");
    base.SetInt("Radio/Channel", 11);
    base.SetStr("Radio/Name", "west");
    ASSERT_TRUE(base.Save());

    TDBASE again("again");
    // The area and key decide what is loaded: neither the set's own name nor the spelling of the
    // key has to match those used for saving.
    ASSERT_TRUE(again.Load(1, 0, 5, "COUNTRIES\\usa"));
    EXPECT_EQ(again.GetInt("Radio/Channel"), 11);
    EXPECT_STREQ(again.GetStr("Radio/Name"), "west");
    EXPECT_STREQ(again.GetStr("CountryDisplayName"), "United States");
    int channel = 0;
    // The set's key, slash included, is the name of one value under the registry key, so single
    // reads can reach it too.
    EXPECT_TRUE(GetRegistrySubInt(5, "Countries\\USA", "Radio/Channel", &channel));
    EXPECT_EQ(channel, 11);
}

// A set whose key does not exist yet is saved into a key made for it, all values at once.
TEST_F(CorekitSettings, ASetOfAFreshRegistryIsSavedIntoANewKey) {
    TDBASE base("Global Settings");
    base.SetInt("Before/Load", 5);
    // Load reports the missing key, yet it still empties the set and fixes the place, which is why
    // the Save below can succeed.
    EXPECT_FALSE(base.Load(1, 0, 1, "Fresh\\Set"));
    EXPECT_EQ(base.GetInt("Before/Load"), 0) << "the set reads as the empty key";
    base.SetInt("Monitor/Start", 3);
    base.SetStr("Profile/Name", "home");
    ASSERT_TRUE(base.Save());
    TDBASE again("Global Settings");
    ASSERT_TRUE(again.Load(1, 0, 1, "fresh\\set"));
    EXPECT_EQ(again.GetInt("MONITOR/START"), 3);
    EXPECT_STREQ(again.GetStr("profile/name"), "home");
}

TEST_F(CorekitSettings, LoadAndSaveFailures) {
    TDBASE base("Protocol Settings");
    // Area 3 is not a known area, so the set gets no place to save to and Save fails although it
    // holds a value.
    EXPECT_FALSE(base.Load(1, 0, 3, ""));
    base.SetInt("A/B", 1);
    EXPECT_FALSE(base.Save()) << "no store";
    ASSERT_TRUE(SetRegistrySubInt(1, "", "AUTHPROTOCOL/SOLICIT_INTERVAL", 9));
    ASSERT_TRUE(base.Load(1, 0, 1, ""));
    // A successful Load replaces the contents instead of merging into them, so the earlier "A/B"
    // is gone.
    EXPECT_EQ(base.GetInt("A/B"), 0);
    EXPECT_EQ(base.GetInt("AuthProtocol/Solicit_Interval"), 9);
}

TEST_F(CorekitSettings, AreasAreDistinctKeys) {
    const struct {
        int area;
        bool known;
    } cases[] = {{0, true},  {1, true}, {2, true},   {3, false},
                 {4, false}, {5, true}, {-1, false}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        EXPECT_EQ(SetRegistrySubInt(c.area, "Probe", "Area", c.area), c.known);
    }
    // Every known area stored its own number under the same key and value name. If two areas
    // shared a key, the later write would show: area 2 would read 5, for example.
    for (int area : {0, 1, 2, 5}) {
        int value = -1;
        EXPECT_TRUE(GetRegistrySubInt(area, "Probe", "Area", &value));
        EXPECT_EQ(value, area);
    }
}

TEST_F(CorekitSettings, TextReads) {
    ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "BaseDirectory", "/opt/w36x"));
    ASSERT_TRUE(SetRegistrySubInt(0, "Installation", "Count", 2));
    char buffer[32];
    EXPECT_TRUE(GetRegistrySubStr(0, "installation", "basedirectory", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/opt/w36x");
    // Single reads do not convert, unlike the sets: a number is refused as text, and below a text
    // is refused as a number.
    EXPECT_FALSE(GetRegistrySubStr(0, "Installation", "Count", buffer, sizeof buffer));
    EXPECT_FALSE(GetRegistrySubStr(0, "Files", "BaseDirectory", buffer, sizeof buffer));
    int number = 0;
    EXPECT_FALSE(GetRegistrySubInt(0, "Installation", "BaseDirectory", &number));
}

// Limited reads get the leading size - 1 characters, whatever the stored form.
TEST_F(CorekitSettings, TextReadsGiveTheLeadingPartOfLongerValues) {
    // The key is opened directly so that values can be stored byte for byte, also without a
    // terminator. The caller has to close it.
    HKEY key = OpenRegistryArea(2, "Office", KEY_ALL_ACCESS, true);
    ASSERT_NE(key, nullptr);
    struct Case {
        const char* what;
        std::string stored;  // as written, terminator included when wanted
        int size;
        const char* read;
    };
    // The explicit lengths keep the zeros inside the strings; built from the literal alone, each
    // would end at its first zero. With size 8, the unterminated "abcdefgh" gives seven characters
    // and a terminator, "abcdefg".
    const Case cases[] = {
        {"shorter", std::string("abc\0", 4), 8, "abc"},
        {"exact fit", std::string("abcdefg\0", 8), 8, "abcdefg"},
        {"one longer", std::string("abcdefgh\0", 9), 8, "abcdefg"},
        {"much longer", std::string(300, 'n') + '\0', 32, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"unterminated, fits", "abcdefg", 8, "abcdefg"},
        {"unterminated, fills the buffer", "abcdefgh", 8, "abcdefg"},
        {"unterminated, longer", "abcdefghijk", 8, "abcdefg"},
        {"empty", std::string("\0", 1), 8, ""},
        {"zero inside", std::string("ab\0cd\0", 6), 8, "ab"},
        {"size one", std::string("abc\0", 4), 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.stored.data()),
                           DWORD(c.stored.size())),
            ERROR_SUCCESS);
        // Four marked bytes follow the size passed to the read. For size 8 the vector holds 12,
        // and index 8 must still be '#'.
        std::vector<char> buffer(c.size + 4, '#');
        EXPECT_TRUE(GetRegistrySubStr(2, "Office", "Name", buffer.data(), c.size));
        EXPECT_STREQ(buffer.data(), c.read);
        EXPECT_EQ(buffer[c.size], '#') << "nothing beyond the buffer";
    }
    RegCloseKey(key);
    // Filled beforehand to show that a failed read leaves an empty text, not the old contents.
    char buffer[8] = "xyz";
    EXPECT_FALSE(GetRegistrySubStr(2, "Office", "Missing", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

// What the installer writes into "Installation" is what the NT 4 setup support reads there.
TEST_F(CorekitSettings, InstallationDataIsTheInstallersKey) {
    ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "BaseDirectory", "/opt/w36x"));
    HKEY key = nullptr;
    // Opened by its full path through the plain registry call, which pins area 0 to this
    // machine-wide key; moving the area would break readers that use the path.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvek\\W36x WLAN Card\\Installation", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Zero-filled because RegQueryValueExA adds no terminator to a value stored without one.
    char text[260] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "BaseDirectory", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "/opt/w36x");
    RegCloseKey(key);
}

TEST_F(CorekitSettings, EnumerationIsSortedAndStable) {
    for (const char* country : {"USA", "default", "Japan", "FRANCE"})
        ASSERT_TRUE(SetRegistrySubInt(5, (std::string("Countries\\") + country).c_str(), "Id", 1));
    for (const char* value : {"zeta", "Alpha", "beta"})
        ASSERT_TRUE(SetRegistrySubInt(5, "Countries", value, 1));
    // The order ignores case: by byte values, "FRANCE", "Japan" and "USA" would all come before
    // "default".
    const std::vector<std::string> countries = {"default", "FRANCE", "Japan", "USA"};
    EXPECT_EQ(names(RegFindFirstDir(5, "Countries")), countries);
    EXPECT_EQ(names(RegFindFirstDir(5, "countries")), countries);
    // RegFindFirst lists the values of a key, while RegFindFirstDir lists the keys below it.
    EXPECT_EQ(names(RegFindFirst(5, "Countries")),
              (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(names(RegFindFirst(5, "Countries\\Japan")), std::vector<std::string>{"Id"});

    // An existing key with nothing to list gives a search that is not Valid but must still be
    // closed. A missing key or an unknown area gives null instead.
    REGFS* empty = RegFindFirstDir(5, "Countries\\Japan");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Valid);
    EXPECT_FALSE(RegFindNext(empty));
    RegFindClose(empty);
    EXPECT_EQ(RegFindFirstDir(5, "Nowhere"), nullptr);
    EXPECT_EQ(RegFindFirst(4, ""), nullptr);
}

TEST_F(CorekitSettings, TcpipSettingsKey) {
    char buffer[TcpipSettingsKeyChars];
    EXPECT_FALSE(GetHeronTCPIPSettingRegDir95(buffer));
    ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "TcpipSettingsKey", ""));
    EXPECT_FALSE(GetHeronTCPIPSettingRegDir95(buffer));
    // As many characters as the buffer holds leave no room for the terminator. Such a key is
    // refused, not shortened as GetRegistrySubStr would do, since a cut path would name another
    // key.
    ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "TcpipSettingsKey",
                                  std::string(TcpipSettingsKeyChars, 'k').c_str()));
    EXPECT_FALSE(GetHeronTCPIPSettingRegDir95(buffer));
    const char* key = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0001";
    ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "TcpipSettingsKey", key));
    EXPECT_TRUE(GetHeronTCPIPSettingRegDir95(buffer));
    EXPECT_STREQ(buffer, key);
}

TEST_F(CorekitSettings, ManagerFindsRegisteredSetsByName) {
    TDBASE global("Global Settings");
    TDBASE status("Status");
    ASSERT_TRUE(pTDBMan->RegisterTDBase(&global));
    ASSERT_TRUE(pTDBMan->RegisterTDBase(&status));
    // A set can be registered only once, so a single UnregisterTDBase is enough to remove it.
    EXPECT_FALSE(pTDBMan->RegisterTDBase(&status));
    EXPECT_EQ(pTDBMan->GetTDBase("GLOBAL SETTINGS"), &global);
    EXPECT_EQ(pTDBMan->GetTDBase("Status"), &status);
    EXPECT_EQ(pTDBMan->GetTDBase("Protocol Settings"), nullptr);
    EXPECT_TRUE(pTDBMan->UnregisterTDBase(&status));
    EXPECT_FALSE(pTDBMan->UnregisterTDBase(&status));
    EXPECT_EQ(pTDBMan->GetTDBase("Status"), nullptr);
    // Both sets are locals, and the manager hands out their addresses, so they must be
    // unregistered before the test returns.
    EXPECT_TRUE(pTDBMan->UnregisterTDBase(&global));
}

}  // namespace
