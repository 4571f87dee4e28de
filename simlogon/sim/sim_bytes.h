// The GSM 11.11 bytes CSimSupport sends and reads: class, instructions, status words and
// file identifiers, and the room of a command unit.
#pragma once

#include <cstdint>

namespace simlogon::sim {

constexpr uint8_t kGsmClass = 0xA0;

constexpr uint8_t kVerifyChv = 0x20;
constexpr uint8_t kChangeChv = 0x24;
constexpr uint8_t kDisableChv = 0x26;
constexpr uint8_t kEnableChv = 0x28;
constexpr uint8_t kUnblockChv = 0x2C;
constexpr uint8_t kRunGsmAlgorithm = 0x88;
constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kReadBinary = 0xB0;
constexpr uint8_t kReadRecord = 0xB2;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kUpdateRecord = 0xDC;

constexpr uint8_t kAbsoluteRecord = 0x04;  // P2 of READ and UPDATE RECORD
constexpr uint8_t kChv1 = 0x01;            // P2 of the CHV commands

constexpr uint8_t kSw1Ok = 0x90;
constexpr uint8_t kSw1OkWithProactive = 0x91;
constexpr uint8_t kSw1Waiting = 0x9F;  // SW2 answer bytes wait for GET RESPONSE
constexpr uint8_t kSw1Refused = 0x98;  // security: SW2 04 access refused, 40 blocked
constexpr uint8_t kSw2AccessRefused = 0x04;
constexpr uint8_t kSw2Blocked = 0x40;

constexpr uint16_t kMasterFile = 0x3F00;
constexpr uint16_t kDfGsm = 0x7F20;
constexpr uint16_t kEfImsi = 0x6F07;
constexpr uint16_t kDfTelecom = 0x7F10;
constexpr uint16_t kEfSms = 0x6F3C;
constexpr uint16_t kEfAdn = 0x6F3A;

constexpr int kHeaderBytes = 5;
constexpr int kMaxUnitData = 255;
constexpr int kCommandRoom = kHeaderBytes + kMaxUnitData;
constexpr int kAnswerRoom = kMaxUnitData + 2;
constexpr int kCodeBytes = 8;  // a PIN or PUK as the card takes it

// SCARD_E_INVALID_PARAMETER: what a command that cannot be framed (a length beyond a byte, a
// PIN text beyond 8 characters) gives without an exchange.
constexpr unsigned long kInvalidParameter = 0x80100004;

}  // namespace simlogon::sim

namespace simlogon::sim {

// A BCD octet with its two digits in reading order: the earlier digit is in the low half.
constexpr uint8_t SwapHalves(uint8_t octet) {
    return static_cast<uint8_t>(octet << 4 | octet >> 4);
}

}  // namespace simlogon::sim
