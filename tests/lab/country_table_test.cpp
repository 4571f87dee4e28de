// The country table the product ships: what the file says, what its reader refuses, and the
// table as the lab installs it into the registry store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lab/country_table.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/registry_search.h"
#include "platform/win32/registry/registry.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
    const char* key;
    const char* name;
    int regDomain, lowest, highest;
};

// The IEEE 802.11b regulatory table's domains and channels of the 2.4 GHz band.
constexpr Expected kShipped[] = {
    {"USA", "United States", 0x10, 1, 11},
    {"CANADA", "Canada", 0x20, 1, 11},
    {"GERMANY", "Germany", 0x30, 1, 13},
    {"UK", "United Kingdom", 0x30, 1, 13},
    {"NETHERLANDS", "Netherlands", 0x30, 1, 13},
    {"FRANCE", "France", 0x32, 10, 13},
    {"SPAIN", "Spain", 0x31, 10, 11},
};

class CountryTableStore : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS); }

    static int number(const std::string& key, const char* name) {
        int value = -1;
        EXPECT_TRUE(GetRegistrySubInt(5, ("Countries\\" + key).c_str(), name, &value))
            << key << " " << name;
        return value;
    }
    static std::string text(const std::string& key, const char* name) {
        char buffer[128] = {};
        EXPECT_TRUE(
            GetRegistrySubStr(5, ("Countries\\" + key).c_str(), name, buffer, sizeof buffer))
            << key << " " << name;
        return buffer;
    }
    static std::vector<std::string> keys() {
        std::vector<std::string> names;
        REGFS* search = RegFindFirstDir(5, "Countries");
        for (; search && search->Valid; RegFindNext(search))
            names.push_back(search->Name);
        RegFindClose(search);
        return names;
    }
    fs::path file(const std::string& text) {
        const fs::path path =
            fs::temp_directory_path() / ("countries." + std::to_string(::getpid()) + ".ini");
        std::ofstream(path) << text;
        made.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const fs::path& p : made)
            fs::remove(p);
    }
    std::vector<fs::path> made;
};

TEST_F(CountryTableStore, TheShippedTableIsInstalledWithItsDomainsAndChannels) {
    std::string error;
    ASSERT_TRUE(InstallCountryTable(ShippedCountryTable(), error)) << error;
    std::vector<std::string> expectedKeys = {"Default"};
    for (const Expected& e : kShipped) {
        expectedKeys.push_back(e.key);
        EXPECT_EQ(text(e.key, "CountryDisplayName"), e.name);
        EXPECT_EQ(number(e.key, "RegDomain"), e.regDomain) << e.key;
        EXPECT_EQ(number(e.key, "MINCHANNEL"), e.lowest) << e.key;
        EXPECT_EQ(number(e.key, "MAXCHANNEL"), e.highest) << e.key;
    }
    std::vector<std::string> found = keys();
    std::sort(found.begin(), found.end());
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(found, expectedKeys);
    EXPECT_EQ(number("Default", "RegDomain"), 0x10);
    EXPECT_EQ(number("Default", "MINCHANNEL"), 1);
    EXPECT_EQ(number("Default", "MAXCHANNEL"), 11);
}

TEST_F(CountryTableStore, InstallingReplacesTheCountriesAndEnsuringKeepsThem) {
    std::string error;
    ASSERT_TRUE(SetRegistrySubStr(5, "Countries\\OLDLAND", "CountryDisplayName", "Old Land"));
    ASSERT_TRUE(EnsureCountryTable(ShippedCountryTable(), error)) << error;
    EXPECT_EQ(keys(), std::vector<std::string>{"OLDLAND"}) << "a table is there: it stays";

    ASSERT_TRUE(InstallCountryTable(ShippedCountryTable(), error)) << error;
    const std::vector<std::string> replaced = keys();
    EXPECT_EQ(replaced.size(), std::size(kShipped) + 1);
    EXPECT_EQ(std::count(replaced.begin(), replaced.end(), "OLDLAND"), 0);

    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    ASSERT_TRUE(EnsureCountryTable(ShippedCountryTable(), error)) << error;
    EXPECT_EQ(keys().size(), std::size(kShipped) + 1) << "an empty store gets the table";
}

TEST_F(CountryTableStore, AFileThatCannotBeReadOrParsedChangesNothing) {
    ASSERT_TRUE(SetRegistrySubStr(5, "Countries\\OLDLAND", "CountryDisplayName", "Old Land"));
    std::string error;
    EXPECT_FALSE(InstallCountryTable("/nonexistent/countries.ini", error));
    EXPECT_EQ(error, "cannot read the country table /nonexistent/countries.ini");
    const fs::path bad = file("[A]\nRegDomain = 0x10\n[B]\nMAXCHANNEL = eleven\n");
    EXPECT_FALSE(InstallCountryTable(bad.string(), error));
    EXPECT_EQ(error,
              bad.string() + ": line 4: a value is a \"text\" or a number of at most 32 bits");
    EXPECT_EQ(keys(), std::vector<std::string>{"OLDLAND"});
}

TEST(CountryTableFile, WhatTheReaderTakes) {
    std::string error;
    const auto table = ParseCountryTable(
        "# a comment\n; another\n\n[ Default ]\nRegDomain=0x10\r\n  MAXCHANNEL = 11 \n"
        "[X]\nCountryDisplayName = \"Land of X\"\nEmpty = \"\"\n",
        error);
    ASSERT_TRUE(table) << error;
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[0].key, "Default");
    ASSERT_EQ((*table)[0].values.size(), 2u);
    EXPECT_EQ((*table)[0].values[0].name, "RegDomain");
    EXPECT_FALSE((*table)[0].values[0].isText);
    EXPECT_EQ((*table)[0].values[0].number, 0x10u);
    EXPECT_EQ((*table)[0].values[1].number, 11u);
    EXPECT_EQ((*table)[1].values[0].text, "Land of X");
    EXPECT_TRUE((*table)[1].values[1].isText);
    EXPECT_EQ((*table)[1].values[1].text, "");
    EXPECT_TRUE(ParseCountryTable("", error)->empty());
}

TEST(CountryTableFile, WhatTheReaderRefusesWithTheLineAndTheReason) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"RegDomain = 1\n", "line 1: a value before the first [KEY]"},
        {"[A]\n[a]\n", "line 2: the country a comes twice"},
        {"[A\\B]\n", "line 1: a country is [KEY], its key printable, without \\ = \" [ ]"},
        {"[]\n", "line 1: a country is [KEY], its key printable, without \\ = \" [ ]"},
        {"[A\n", "line 1: a country is [KEY], its key printable, without \\ = \" [ ]"},
        {"[A]\nRegDomain\n", "line 2: expected NAME = VALUE"},
        {"[A]\n = 1\n", "line 2: a value name must be printable, without \\ = \" [ ]"},
        {"[A]\nX = 1\nx = 2\n", "line 3: the value x comes twice"},
        {"[A]\nX = Land\n", "line 2: a value is a \"text\" or a number of at most 32 bits"},
        {"[A]\nX = 4294967296\n", "line 2: a value is a \"text\" or a number of at most 32 bits"},
        {"[A]\nX = -1\n", "line 2: a value is a \"text\" or a number of at most 32 bits"},
        {"[A]\nX = 0x\n", "line 2: a value is a \"text\" or a number of at most 32 bits"},
        {"[A]\nX = \"a\"b\"\n", "line 2: a text may hold no quote or control character"},
        {"[A]\nX = \"a\tb\"\n", "line 2: a text may hold no quote or control character"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseCountryTable(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
