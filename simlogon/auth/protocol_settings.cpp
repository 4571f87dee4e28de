/*
 * Reads the protocol's timings and solicitation address from a settings database into one
 * ProtocolTimings record. Tables pair each integer key with the field it fills and its default,
 * and Load walks the common table and then one of two lifetime tables. The object owns the
 * database and keeps it registered with pTDBMan for its whole life.
 */
#include "simlogon/auth/protocol_settings.h"

#include <arpa/inet.h>

#include <cstring>
#include <span>

#include "outside/corekit/tdbase.h"

namespace {

constexpr char kDatabaseName[] = "Protocol Settings";
constexpr int kGlobalSettingsArea = 1;
// The dotted address text is read at most this far.
constexpr size_t kAddressTextChars = 15;

// The field is a pointer to member, so a new setting needs only a field and a table row, with no
// change to the loop in Load.
struct IntegerKey {
    const char* key;
    uint16_t ProtocolTimings::*field;
    uint16_t fallback;
};

// In the order they are read.
constexpr IntegerKey kCommonKeys[] = {
    {"AUTHPROTOCOL/SOLICIT_INTERVAL", &ProtocolTimings::solicitInterval, 5},
    {"AUTHPROTOCOL/MAX_SOLICIT_INTERVAL", &ProtocolTimings::maxSolicitInterval, 600},
    {"AUTHPROTOCOL/SIM_TIMEOUT", &ProtocolTimings::simTimeout, 300},
    {"AUTHPROTOCOL/ID_RETR_TIMEOUT", &ProtocolTimings::idRetrTimeout, 5},
    {"AUTHPROTOCOL/MAX_ID_RETR", &ProtocolTimings::maxIdRetr, 5},
    {"AUTHPROTOCOL/START_RETR_TIMEOUT", &ProtocolTimings::startRetrTimeout, 8},
    {"AUTHPROTOCOL/MAX_START_RETR", &ProtocolTimings::maxStartRetr, 5},
    {"AUTHPROTOCOL/CHAL_RETR_TIMEOUT", &ProtocolTimings::chalRetrTimeout, 5},
    {"AUTHPROTOCOL/MAX_CHAL_RETR", &ProtocolTimings::maxChalRetr, 5},
    {"AUTHPROTOCOL/LOC_REG_RETR_TIMEOUT", &ProtocolTimings::locRegRetrTimeout, 4},
    {"AUTHPROTOCOL/MAX_LOC_REG_RETR", &ProtocolTimings::maxLocRegRetr, 7},
    {"AUTHPROTOCOL/DEF_SIM_KEY_LIFETIME", &ProtocolTimings::defSimKeyLifetime, 14400},
    {"AUTHPROTOCOL/REAUTH_TIME", &ProtocolTimings::reauthTime, 120},
};
constexpr IntegerKey kFirstSetKeys[] = {
    {"AUTHPROTOCOL/DEF_REG_LIFETIME_1", &ProtocolTimings::defRegLifetime, 60},
    {"AUTHPROTOCOL/REG_REFR_TIME_1", &ProtocolTimings::regRefrTime, 30},
};
constexpr IntegerKey kSecondSetKeys[] = {
    {"AUTHPROTOCOL/DEF_REG_LIFETIME_2", &ProtocolTimings::defRegLifetime, 14400},
    {"AUTHPROTOCOL/REG_REFR_TIME_2", &ProtocolTimings::regRefrTime, 0},
};

// 0 means "not set"; the value kept is the low 16 bits of what was read.
uint16_t ReadInteger(const TDBASE& database, const IntegerKey& key) {
    // Zero is tested before the value is narrowed: a stored 65541 is not zero and is kept as 5.
    const int value = database.GetInt(key.key);
    return value == 0 ? key.fallback : static_cast<uint16_t>(value);
}

uint32_t ReadSolicitAddress(const TDBASE& database) {
    const char* text = database.GetStr("AUTHPROTOCOL/SOLICIT_ADDRESS");
    char dotted[kAddressTextChars + 1] = {};
    if (text)
        std::strncpy(dotted, text, kAddressTextChars);
    // inet_addr refuses what is not an address with the value of 255.255.255.255 itself.
    return dotted[0] ? inet_addr(dotted) : INADDR_NONE;
}

}  // namespace

CProtocolSettings::CProtocolSettings() : database_(new TDBASE(kDatabaseName)) {
    database_->Load(1, 0, kGlobalSettingsArea, "");
    pTDBMan->RegisterTDBase(database_);
}

CProtocolSettings::~CProtocolSettings() {
    // Unregistering comes before the delete, so the manager is not left with a pointer to a
    // destroyed database.
    pTDBMan->UnregisterTDBase(database_);
    delete database_;
}

void CProtocolSettings::Load(bool firstSet) {
    // The values are gathered in a local record and assigned at the end, so values_ changes only
    // once every key has been read.
    ProtocolTimings values;
    for (const IntegerKey& key : kCommonKeys)
        values.*key.field = ReadInteger(*database_, key);
    // Both lifetime tables must have the same number of rows: each std::span carries its array's
    // length in its type, and the conditional needs one common type.
    const std::span<const IntegerKey> lifetimeKeys =
        firstSet ? std::span(kFirstSetKeys) : std::span(kSecondSetKeys);
    for (const IntegerKey& key : lifetimeKeys)
        values.*key.field = ReadInteger(*database_, key);
    values.solicitAddress = ReadSolicitAddress(*database_);
    values_ = values;
}
