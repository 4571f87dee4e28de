/*
 * Runs the registry address finder against an in-memory registry and checks the address and result
 * code it gives. A test writes an address text under the settings key, DHCP records with hardware
 * and address bytes, or both, then has the finder look up the current card. The registry and the
 * card address live outside the fixture, so SetUp has to run before values are written. It also
 * records the settings key's path, through which the finder reaches the static address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "outside/corekit/registry_areas.h"
#include "tests/simlogon/card_address.h"

namespace {

constexpr char kSettingsKey[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0001";

class RegistryFinderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // NothingFoundIs1168AndLeavesTheAddress calls SetUp again for each case and counts on this
        // line giving it an empty registry.
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        SetCard(kCard);
        ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "TcpipSettingsKey", kSettingsKey));
    }
    // The card address outlives the fixture, so it goes back to six zero bytes, which the finder
    // takes as no card.
    void TearDown() override { SetCard(Bytes(6, 0)); }

    static void SetValue(const std::string& path, const char* name, DWORD type, const Bytes& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void StaticAddress(const char* text) {
        // The zero byte is part of the data, as a REG_SZ value is stored with its terminator.
        SetValue(kSettingsKey, "IPAddress", REG_SZ, TextBytes(text) + Bytes{0});
    }
    static void DhcpRecord(int number, const Bytes& hardware, const Bytes& address) {
        char path[64];
        // Two digits with a leading zero, so record 3 goes under DhcpInfo03.
        std::snprintf(path, sizeof(path),
                      "System\\CurrentControlSet\\Services\\VxD\\DHCP\\DhcpInfo%02d", number);
        SetValue(path, "HardwareAddress", REG_BINARY, hardware);
        SetValue(path, "DHCPIPAddress", REG_BINARY, address);
    }

    static std::string Found(DWORD* result) {
        CRegistryAddressFinder finder;
        const Lookup lookup = Find(finder);
        *result = lookup.result;
        return lookup.address;
    }
};

TEST_F(RegistryFinderTest, AStaticAddressIsTakenWithoutLookingAtDhcp) {
    StaticAddress("192.168.1.20");
    // This record matches the card too, so "0a000001" would come back if DHCP were preferred.
    DhcpRecord(0, kCard, Hex("0a000001"));
    DWORD result = 0;
    EXPECT_EQ(Found(&result), "c0a80114");
    EXPECT_EQ(result, 0u);
}

TEST_F(RegistryFinderTest, WithoutAStaticAddressTheDhcpRecordOfTheCardGivesIt) {
    DhcpRecord(3, Hex("02a0f8999999"), Hex("0a000003"));
    // Record 3 belongs to another card. Record 7 holds eight hardware bytes and matches on the
    // first six, and it wins over record 9, which matches as well, because it comes first.
    DhcpRecord(7, kCard + Hex("0000"), Hex("0a000007"));
    DhcpRecord(9, kCard, Hex("0a000009"));
    for (const char* unset : {"0.0.0.0", ""}) {
        StaticAddress(unset);
        DWORD result = 1;
        EXPECT_EQ(Found(&result), "0a000007") << '"' << unset << '"';
        EXPECT_EQ(result, 0u);
    }
}

TEST_F(RegistryFinderTest, NothingFoundIs1168AndLeavesTheAddress) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a lease not yet obtained",
         [] {
             StaticAddress("0.0.0.0");
             DhcpRecord(0, kCard, Hex("00000000"));
         }},
        {"no record of the card",
         [] {
             StaticAddress("0.0.0.0");
             DhcpRecord(0, Hex("02a0f8999999"), Hex("0a000001"));
         }},
        {"no address value", [] { DhcpRecord(0, kCard, Hex("0a000001")); }},
        {"no settings key recorded",
         [] { ASSERT_TRUE(SetRegistrySubStr(0, "Installation", "TcpipSettingsKey", "")); }},
        {"no card",
         [] {
             SetCard(Bytes(6, 0));
             StaticAddress("0.0.0.0");
             // The record's zero hardware address equals the unset card address byte for byte, yet
             // it must not count as a match.
             DhcpRecord(0, Hex("000000000000"), Hex("0a000001"));
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        DWORD result = 0;
        EXPECT_EQ(Found(&result), "dddddddd") << c.name;
        EXPECT_EQ(result, 1168u) << c.name;
    }
}

TEST_F(RegistryFinderTest, TheAddressTextIsReadPartByPart) {
    // There is no DHCP record here, so the address can come from the text alone. Missing parts
    // read as zero and a fifth part is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"10.36.0.1", "0a240001"},
        {"10.36.0.257", "0a240001"},  // each part kept in one byte
        {"10.36", "0a240000"},
        {"10.36.0.1.9", "0a240001"},
    };
    for (const auto& [text, bytes] : cases) {
        StaticAddress(text);
        DWORD result = 1;
        EXPECT_EQ(Found(&result), bytes) << text;
    }
}

}  // namespace
