// The EF_SMS record (GSM 11.11) and the SMS-DELIVER unit in it (GSM 03.40), as the SMS record
// holds them: decoded into texts, and encoded back.
//
// A record is outside input. Decoding reads only inside its 176 bytes: a field that would
// reach past them, and every field after it, stays empty. The counts keep what the record
// says, the texts hold what fits: an address text at most 8 octets (16 characters, then
// NUL-terminated only when shorter), Text at most 163 septets and always a NUL after them.
#pragma once

#include <cstdint>

#include "simlogon/sim/sim_records.h"

namespace simlogon::sim {

constexpr uint8_t kInternationalIsdn = 0x91;
constexpr const char* kInvalidAddressType = "Invalid addresstype";
constexpr int kTextSeptetsAtMost = kSmsText - 1;

// Clears sms and decodes record (176 bytes) into it.
void DecodeSmsRecord(const uint8_t* record, SMS& sms);
// Encodes sms into record (176 bytes). The counts are those of the texts' characters (an
// address text of at most 16, Text of at most 163); what does not fit the record is left out,
// and the user data length written is that of the septets packed.
void EncodeSmsRecord(const SMS& sms, uint8_t* record);
// Whether time stamp a ("DD/MM/YY hh:mm:ss") is later than b: year, month, day, hour, minute,
// second, each a two-digit decimal number; equal stamps are not later.
bool TimeStampLater(const char* a, const char* b);

}  // namespace simlogon::sim
