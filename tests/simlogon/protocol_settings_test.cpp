/*
 * Writes protocol settings into an in-memory registry database, loads them through
 * CProtocolSettings and compares the values that come out. The flag given to Load chooses between
 * two sets, which differ in the registration lifetime and refresh time: true reads the keys ending
 * in _1, false those ending in _2. Stored values show up only after a Load, so each test stores
 * first and loads afterwards.
 */
#include <gtest/gtest.h>

#include "outside/corekit/registry_areas.h"
#include "outside/corekit/tdbase.h"
#include "simlogon/auth/protocol_settings.h"

namespace {

constexpr int kGlobalSettings = 1;

class ProtocolSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS); }

    // ASSERT_TRUE needs a function returning void and leaves only this helper: a failed store
    // marks the test as failed, but its body goes on.
    static void Store(const char* key, int value) {
        ASSERT_TRUE(SetRegistrySubInt(kGlobalSettings, "", key, value));
    }
    static void Store(const char* key, const char* text) {
        ASSERT_TRUE(SetRegistrySubStr(kGlobalSettings, "", key, text));
    }
};

// The expected lists in the tests rely on this order; the last two places are the registration
// lifetime and its refresh time.
std::vector<int> Timings(const ProtocolTimings& v) {
    return {v.solicitInterval, v.maxSolicitInterval, v.simTimeout,    v.idRetrTimeout,
            v.maxIdRetr,       v.startRetrTimeout,   v.maxStartRetr,  v.chalRetrTimeout,
            v.maxChalRetr,     v.locRegRetrTimeout,  v.maxLocRegRetr, v.defSimKeyLifetime,
            v.reauthTime,      v.defRegLifetime,     v.regRefrTime};
}

TEST_F(ProtocolSettingsTest, AnEmptyDatabaseGivesTheDefaultsOfEitherSet) {
    CProtocolSettings settings;
    settings.Load(true);
    EXPECT_EQ(Timings(settings.Values()),
              (std::vector<int>{5, 600, 300, 5, 5, 8, 5, 5, 5, 4, 7, 14400, 120, 60, 30}));
    EXPECT_EQ(settings.Values().solicitAddress, 0xFFFFFFFFu);
    settings.Load(false);
    EXPECT_EQ(Timings(settings.Values()),
              (std::vector<int>{5, 600, 300, 5, 5, 8, 5, 5, 5, 4, 7, 14400, 120, 14400, 0}));
}

TEST_F(ProtocolSettingsTest, StoredValuesKeepTheirLow16BitsAnd65536IsNotUnset) {
    // 65536 is 0x10000, whose low 16 bits are 0; the result is 0 and not the default 5. In the
    // same way 65536 + 900 gives 900 and -1 gives 0xFFFF. The lower-case key shows that case does
    // not matter, and the text "45" is read as a number.
    Store("AUTHPROTOCOL/SOLICIT_INTERVAL", 65536);
    Store("authprotocol/max_solicit_interval", 65536 + 900);
    Store("AUTHPROTOCOL/SIM_TIMEOUT", -1);
    Store("AUTHPROTOCOL/DEF_REG_LIFETIME_1", 90);
    Store("AUTHPROTOCOL/DEF_REG_LIFETIME_2", 7200);
    Store("AUTHPROTOCOL/REG_REFR_TIME_2", 600);
    Store("AUTHPROTOCOL/REAUTH_TIME", "45");
    CProtocolSettings settings;
    settings.Load(true);
    EXPECT_EQ(settings.Values().solicitInterval, 0);
    EXPECT_EQ(settings.Values().maxSolicitInterval, 900);
    EXPECT_EQ(settings.Values().simTimeout, 0xFFFF);
    EXPECT_EQ(settings.Values().reauthTime, 45);
    EXPECT_EQ(settings.Values().defRegLifetime, 90);
    // No REG_REFR_TIME_1 was stored, so the default stays, although the other set has a value of
    // its own.
    EXPECT_EQ(settings.Values().regRefrTime, 30);
    settings.Load(false);
    EXPECT_EQ(settings.Values().defRegLifetime, 7200);
    EXPECT_EQ(settings.Values().regRefrTime, 600);
}

TEST_F(ProtocolSettingsTest, TheSolicitationAddressIsUsedOnlyWhenItReads) {
    struct Case {
        const char* text;
        uint32_t address;  // as the bytes of the address in network order
    };
    const Case cases[] = {
        {"10.0.0.255", 0xFF00000Au},
        {"192.168.7.1", 0x0107A8C0u},
        {"", 0xFFFFFFFFu},
        {"agent.example", 0xFFFFFFFFu},
        {"10.0.0.1.5", 0xFFFFFFFFu},
        // Only the first 15 characters are read: "192.168.100.200" then "9".
        {"192.168.100.2009", 0xC864A8C0u},
    };
    for (const Case& c : cases) {
        Store("AUTHPROTOCOL/SOLICIT_ADDRESS", c.text);
        CProtocolSettings settings;
        settings.Load(true);
        EXPECT_EQ(settings.Values().solicitAddress, c.address) << c.text;
    }
}

TEST_F(ProtocolSettingsTest, TheDatabaseIsRegisteredWhileTheSettingsLiveAndReadAtEveryLoad) {
    {
        CProtocolSettings settings;
        EXPECT_EQ(pTDBMan->GetTDBase("Protocol Settings"), &settings.Database());
        settings.Load(true);
        EXPECT_EQ(settings.Values().maxIdRetr, 5);
        settings.Database().SetInt("AUTHPROTOCOL/MAX_ID_RETR", 9);
        settings.Load(true);
        EXPECT_EQ(settings.Values().maxIdRetr, 9);
    }
    // The end of the inner block destroyed the settings, and with them went their entry in the
    // database manager.
    EXPECT_EQ(pTDBMan->GetTDBase("Protocol Settings"), nullptr);
}

}  // namespace
