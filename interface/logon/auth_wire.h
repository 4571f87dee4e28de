// The wire form of the SIM logon protocol over UDP: message types, the fixed parts, the
// extensions and the EAP packets of method type 18 inside them. Multi-byte fields are big-endian
// except the two words of the identification, which are little-endian. Offsets are from the
// start of the part they name.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kAgentPort = 1340;

enum AuthMessageType : uint8_t {
    MSG_SOLICITATION = 1,
    MSG_ADVERTISEMENT = 2,
    MSG_REQUEST = 3,
    MSG_REPLY = 4,
};

constexpr size_t kSolicitationBytes = 2;

// Advertisement: type, not examined, N, a recorded value, the lifetime limit, N 32-bit values.
constexpr size_t kAdvertisementFixedBytes = 8;
constexpr size_t kAdvertisementCountAt = 2;
constexpr size_t kAdvertisementValueAt = 4;
constexpr size_t kAdvertisementLifetimeLimitAt = 6;
constexpr size_t kAdvertisementListAt = 8;
constexpr size_t kAdvertisementListEntryBytes = 4;
// The value that an acceptable advertisement lists.
constexpr uint32_t kAdvertisedSimLogon = 1;

// Request and reply header.
constexpr size_t kHeaderBytes = 20;
constexpr size_t kHeaderCodeAt = 1;
constexpr size_t kHeaderLifetimeAt = 2;
constexpr size_t kHeaderClientAt = 4;
constexpr size_t kHeaderAgentAt = 8;
constexpr size_t kHeaderTimeWordAt = 12;      // little-endian
constexpr size_t kHeaderFractionWordAt = 16;  // little-endian

enum AuthReplyCode : uint8_t {
    REPLY_ACCEPTED = 1,
    REPLY_EAP_CONTINUE = 10,
    REPLY_RESYNC = 11,
    REPLY_REAUTH = 13,
    REPLY_REJECTED = 15,
};

// Extensions: type, length of the body, body.
constexpr size_t kExtensionHeaderBytes = 4;
constexpr size_t kExtensionLengthAt = 2;

enum AuthExtensionType : uint16_t {
    EXT_AUTH = 1,
    EXT_EAP = 2,
    EXT_NEW_SPI = 3,
    EXT_FAILURE_TEXT = 0x8000,
    EXT_AGENT_ADDRESS = 0x8001,
};
// Unknown types from here up are skipped; below, they make the datagram invalid.
constexpr uint16_t kFirstSkippableExtension = 0x8000;

constexpr size_t kSpiBytes = 4;
constexpr size_t kAuthBodyBytes = 20;   // SPI and authenticator
constexpr size_t kNewSpiBodyBytes = 8;  // SPI and the value 1
constexpr uint32_t kNewSpiValue = 1;
constexpr size_t kAgentAddressBytes = 4;
constexpr size_t kFailureTextMost = 256;

// EAP packets: code, identifier, length of the whole packet, then for requests and responses
// the type (and for the SIM method the subtype).
constexpr size_t kEapHeaderBytes = 4;
constexpr size_t kEapIdentifierAt = 1;
constexpr size_t kEapLengthAt = 2;
constexpr size_t kEapTypeAt = 4;
constexpr size_t kEapSubtypeAt = 5;

enum EapCode : uint8_t { EAP_REQUEST = 1, EAP_RESPONSE = 2, EAP_SUCCESS = 3, EAP_FAILURE = 4 };
enum EapType : uint8_t { EAP_IDENTITY = 1, EAP_NOTIFICATION = 2, EAP_NAK = 3, EAP_SIM = 18 };
enum EapSimSubtype : uint8_t {
    EAPSIM_START = 1,
    EAPSIM_CHALLENGE = 2,
    EAPSIM_BAD_SUBTYPE = 3,
    EAPSIM_BAD_VERSION = 4,
};

// SIM Start request: the count V of versions, then V versions of a byte each.
constexpr size_t kStartVersionCountAt = 6;
constexpr size_t kStartVersionsAt = 7;
// SIM Challenge request: version, not examined, key lifetime, MAC_RAND, the RANDs.
constexpr size_t kChallengeVersionAt = 6;
constexpr size_t kChallengeKeyLifetimeAt = 8;
constexpr size_t kChallengeMacRandAt = 12;
constexpr size_t kChallengeRandsAt = 28;

// The responses the client sends; the SIM ones carry the selected version at 6 and a 0 at 7.
constexpr size_t kIdentityResponseFixedBytes = 5;
constexpr size_t kNotificationResponseBytes = 5;
constexpr size_t kNakBytes = 6;  // then the type asked for instead at 5
constexpr size_t kNakDesiredTypeAt = 5;
constexpr size_t kStartResponseBytes = 28;  // then key lifetime at 8, NONCE_MT at 12
constexpr size_t kStartResponseKeyLifetimeAt = 8;
constexpr size_t kStartResponseNonceAt = 12;
constexpr size_t kChallengeResponseBytes = 24;  // then MAC_SRES at 8
constexpr size_t kChallengeResponseMacSresAt = 8;
constexpr size_t kSimResponseVersionAt = 6;
constexpr size_t kBadSubtypeBytes = 7;
constexpr size_t kBadSubtypeRequestSubtypeAt = 6;
constexpr size_t kBadVersionBytes = 8;  // a 0 at 6
constexpr size_t kBadVersionClientVersionAt = 7;

constexpr size_t kMostIdentityBytes = 255;

// Seconds from 1900-01-01 to 1970-01-01, the start of the identification's time word.
constexpr uint32_t kSecondsFrom1900To1970 = 2208988800u;
