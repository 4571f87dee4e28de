// What makes one emulated card: its kind, answer to reset, secrets and files. A card keeps its
// description as its lasting state (tries, codes, records written), so saving the description
// saves the card.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/sim/command_unit.h"
#include "emulator/sim/secret_code.h"

namespace emulator::sim {

enum class CardKind { Gsm, Iso };
enum class GsmAlgorithm { Comp128v1, Comp128v2, Comp128v3, Xor };

constexpr size_t kSmsRecordBytes = 176;
constexpr size_t kIsoBlockLeast = 255;

struct CardDescription {
    CardKind kind = CardKind::Gsm;
    Bytes atr;  // empty: the kind's own

    // The GSM SIM.
    std::string imsi = "001010123456789";
    std::array<uint8_t, 16> ki{};
    GsmAlgorithm algorithm = GsmAlgorithm::Comp128v1;
    std::optional<SecretCode> pin;  // CHV1 (GSM) or the ISO card's PIN; none: no PIN set
    std::optional<SecretCode> puk;  // UNBLOCK CHV1, or the ISO card's unblocking code
    bool pinEnabled = true;         // GSM: CHV1 is asked for
    std::optional<SecretCode> pin2;
    std::optional<SecretCode> puk2;
    std::vector<Bytes> sms;       // EF_SMS, records of kSmsRecordBytes
    size_t contactLength = 28;    // EF_ADN's record length
    std::vector<Bytes> contacts;  // EF_ADN

    // The ISO card.
    bool refuseClass00 = false;  // answers class 00 with 6E 00, so that callers retry in C0
    std::vector<Bytes> blocks;   // the transparent files 0701, 0702, ... under 0700
};

// The padding after a code's characters: FF on a GSM SIM, 00 on the ISO card.
inline uint8_t codePadding(CardKind kind) {
    return kind == CardKind::Gsm ? 0xFF : 0x00;
}

// The answer to reset when the description names none: T=0 only (no TD1), the clock rate
// and divider of the default (TA1 11), then the historical bytes.
inline Bytes defaultAtr(CardKind kind) {
    if (kind == CardKind::Gsm)
        return {0x3B, 0x16, 0x11, 'W', '3', '6', 'S', 'I', 'M'};
    return {0x3B, 0x16, 0x11, 'W', '3', '6', 'I', 'S', 'O'};
}

// A free EF_SMS record: status 0, the rest FF.
inline Bytes freeSmsRecord() {
    Bytes record(kSmsRecordBytes, 0xFF);
    record[0] = 0x00;
    return record;
}

}  // namespace emulator::sim
