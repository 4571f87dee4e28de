// Information events the card raises for the host: a u32 at offset 0, the type at 4, the type's
// fields from 6; the length word counts all of them.
#include "emulator/card/byte_words.h"
#include "emulator/card/card.h"

namespace emulator {
namespace {

constexpr size_t kEventHeadBytes = 6;

}  // namespace

void Card::raiseInfoEvent(uint16_t type, std::span<const uint8_t> fields, uint32_t dword) {
    if (WordRecord* record = infoEvents_.add()) {
        headAndBytesToWords(
            {static_cast<uint16_t>(kEventHeadBytes + fields.size()), static_cast<uint16_t>(dword),
             static_cast<uint16_t>(dword >> 16), type},
            fields, record->words);
    }
    updateLevels();
    notifyInterrupt();
}

void Card::raiseLogRecord(uint16_t code, std::string_view text) {
    std::vector<uint8_t> fields = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    for (const char c : text) {
        fields.push_back(static_cast<uint8_t>(c));
        fields.push_back(0);
    }
    raiseInfoEvent(kInfoLogRecord, fields);
}

void Card::injectRawInfoEvent(uint16_t length, std::vector<uint16_t> words) {
    if (WordRecord* record = infoEvents_.add())
        record->assign(length, words);
    updateLevels();
    notifyInterrupt();
}

}  // namespace emulator
