// The inputs of the management requests as the management driver lays them out and the
// driver reads them, the management subcommands the driver issues for them, and the card
// attribute ids both sides name. Packed little-endian records with their offsets checked;
// every input's first double word is the caller's and unread. The driver reads each field
// only as far as the caller's input reaches.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "interface/kranman/bss_description.h"

static_assert(std::endian::native == std::endian::little, "request inputs are little-endian");

// Subcommands of the card's management command (the u16 after the header's tag).
enum ManagementSubcommand : uint16_t {
    SUBCOMMAND_LEAVE = 0,
    SUBCOMMAND_2 = 2,  // REQ_SUBCOMMAND_2
    SUBCOMMAND_SCAN = 4,
    SUBCOMMAND_JOIN = 5,
    SUBCOMMAND_AUTHENTICATE = 6,
    SUBCOMMAND_DEAUTHENTICATE = 7,
    SUBCOMMAND_ASSOCIATE = 8,
    SUBCOMMAND_REASSOCIATE = 9,
    SUBCOMMAND_DISASSOCIATE = 10,
    SUBCOMMAND_START_BSS = 11,
    SUBCOMMAND_DISASSOCIATE_SILENT = 12,  // a disassociation without a reason
    SUBCOMMAND_13 = 13,                   // REQ_SUBCOMMAND_13
};

// Card attributes both sides name (REQ_GET_ATTRIBUTE, REQ_SET_ATTRIBUTE and the driver's own
// information handlers). Ids 1 to 0x1FF are 16-bit, 0x200 to 0x3FF 32-bit, 0x8000 up local
// to the driver, others long.
constexpr uint32_t ATTR_ALL_MULTICAST = 9;
constexpr uint32_t ATTR_MULTICAST_LIST = 0x403;
constexpr uint32_t ATTR_STATION_ADDRESS = 0x404;

#pragma pack(push, 1)

// REQ_SET_ATTRIBUTE and REQ_GET_ATTRIBUTE (the get reads only the id).
struct AttributeInput {
    uint32_t Reserved00;
    uint32_t Id;
    uint16_t ValueLength;
    uint8_t Value[1];  // ValueLength bytes
};
static_assert(offsetof(AttributeInput, Id) == 4);
static_assert(offsetof(AttributeInput, ValueLength) == 8);
static_assert(offsetof(AttributeInput, Value) == 10);

// REQ_READ_SCAN_LIST, REQ_READ_STATIONS, REQ_READ_STATION_DETAILS.
struct ListInput {
    uint32_t Reserved00;
    uint32_t MaximumEntries;
};
static_assert(sizeof(ListInput) == 8);

// REQ_SCAN.
struct ScanInput {
    uint32_t Reserved00;
    uint16_t Word04;  // to the header at 6
    uint16_t Reserved06;
    uint8_t Bytes08[4];  // to the header at 8
    uint16_t Word0C;     // to the header at 12
    uint8_t Ssid[32];
    uint16_t Reserved2E;
    uint32_t SsidLength;
    uint16_t ScanType;
    uint16_t Reserved36;
    uint16_t Word38;  // to the header at 16
    uint16_t Reserved3A;
    uint8_t Channels[16];
    uint32_t ChannelCount;
    uint16_t Word50;  // to the header at 18
    uint16_t Reserved52;
    uint32_t TimePerChannel;  // milliseconds; its low half goes to the header at 20
    uint16_t Word58;          // to the header at 22
    uint16_t Reserved5A;
};
static_assert(offsetof(ScanInput, Word04) == 4);
static_assert(offsetof(ScanInput, Bytes08) == 8);
static_assert(offsetof(ScanInput, Word0C) == 12);
static_assert(offsetof(ScanInput, Ssid) == 0x0E);
static_assert(offsetof(ScanInput, SsidLength) == 0x30);
static_assert(offsetof(ScanInput, ScanType) == 0x34);
static_assert(offsetof(ScanInput, Word38) == 0x38);
static_assert(offsetof(ScanInput, Channels) == 0x3C);
static_assert(offsetof(ScanInput, ChannelCount) == 0x4C);
static_assert(offsetof(ScanInput, Word50) == 0x50);
static_assert(offsetof(ScanInput, TimePerChannel) == 0x54);
static_assert(offsetof(ScanInput, Word58) == 0x58);
static_assert(sizeof(ScanInput) == 0x5C);

// REQ_JOIN.
struct JoinInput {
    uint32_t Reserved00;
    uint16_t Word04;  // to the header at 6
    uint16_t Reserved06;
    BssDescription Criteria;
};
static_assert(offsetof(JoinInput, Word04) == 4);
static_assert(offsetof(JoinInput, Criteria) == 8);

// REQ_START_BSS.
struct StartBssInput {
    uint32_t Reserved00;
    uint8_t Ssid[32];
    uint32_t Reserved24;
    uint32_t SsidLength;
    uint16_t BeaconInterval;
    uint16_t JoinParameter;
    uint8_t Channel;
    uint8_t CfpPeriod;
    uint16_t CfpMaxDuration;
    uint16_t AtimWindow;
    uint16_t Capability;
    uint8_t Rates[16];
    uint32_t RateCount;
};
static_assert(offsetof(StartBssInput, Ssid) == 4);
static_assert(offsetof(StartBssInput, SsidLength) == 0x28);
static_assert(offsetof(StartBssInput, BeaconInterval) == 0x2C);
static_assert(offsetof(StartBssInput, JoinParameter) == 0x2E);
static_assert(offsetof(StartBssInput, Channel) == 0x30);
static_assert(offsetof(StartBssInput, CfpPeriod) == 0x31);
static_assert(offsetof(StartBssInput, CfpMaxDuration) == 0x32);
static_assert(offsetof(StartBssInput, AtimWindow) == 0x34);
static_assert(offsetof(StartBssInput, Capability) == 0x36);
static_assert(offsetof(StartBssInput, Rates) == 0x38);
static_assert(offsetof(StartBssInput, RateCount) == 0x48);
static_assert(sizeof(StartBssInput) == 0x4C);

// REQ_LEAVE.
struct LeaveInput {
    uint32_t Reserved00;
    uint16_t KeepOwnWords;  // non-zero: keep only stations with transmissions pending
    uint8_t Address[6];     // all ones: no station named
};
static_assert(offsetof(LeaveInput, Address) == 6);
static_assert(sizeof(LeaveInput) == 12);

// REQ_AUTHENTICATE.
struct AuthenticateInput {
    uint32_t Reserved00;
    uint8_t Address[6];
    uint16_t Algorithm;
    uint16_t Sequence;
    uint32_t PayloadLength;
    uint8_t Payload[1];  // PayloadLength bytes
};
static_assert(offsetof(AuthenticateInput, Address) == 4);
static_assert(offsetof(AuthenticateInput, Algorithm) == 10);
static_assert(offsetof(AuthenticateInput, Sequence) == 12);
static_assert(offsetof(AuthenticateInput, PayloadLength) == 14);
static_assert(offsetof(AuthenticateInput, Payload) == 18);

// REQ_ASSOCIATE and REQ_REASSOCIATE.
struct AssociateInput {
    uint32_t Reserved00;
    uint8_t Address[6];
    uint16_t Capability;
    uint16_t ListenInterval;
    uint16_t Word0E;
    uint32_t PayloadLength;
    uint8_t Payload[1];  // PayloadLength bytes
};
static_assert(offsetof(AssociateInput, Address) == 4);
static_assert(offsetof(AssociateInput, Capability) == 10);
static_assert(offsetof(AssociateInput, ListenInterval) == 12);
static_assert(offsetof(AssociateInput, PayloadLength) == 16);
static_assert(offsetof(AssociateInput, Payload) == 20);

// REQ_DEAUTHENTICATE, REQ_DISASSOCIATE, REQ_SET_STATION_WORD, REQ_READ_STATION_FLAGS.
struct StationWordInput {
    uint32_t Reserved00;
    uint8_t Address[6];
    uint16_t Word;  // the reason, or the station's word
};
static_assert(offsetof(StationWordInput, Address) == 4);
static_assert(offsetof(StationWordInput, Word) == 10);
static_assert(sizeof(StationWordInput) == 12);

// REQ_SUBCOMMAND_13: Count + 6 payload bytes from offset 6; the payload's word at 8 also
// limits the reply.
struct Subcommand13Input {
    uint32_t Reserved00;
    uint16_t Count;
    uint16_t Word06;
    uint16_t ReplyLimit;
};
static_assert(offsetof(Subcommand13Input, Count) == 4);
static_assert(offsetof(Subcommand13Input, Word06) == 6);
static_assert(offsetof(Subcommand13Input, ReplyLimit) == 8);

#pragma pack(pop)
