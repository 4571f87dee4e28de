// Command units as the emulated cards receive them: each input is a run of units (a length
// byte, then the unit) sent to a GSM SIM and an ISO card; every answer ends in a status word
// and is never longer than 256 data bytes.
#include <memory>
#include <string>

#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using emulator::sim::Bytes;

// Puts a length byte before each unit, the form the loop below takes apart: {00 2C 00 01} becomes
// 04 00 2C 00 01. One byte holds the length, so a unit must stay within 255 bytes.
Bytes units(std::initializer_list<Bytes> list) {
    Bytes out;
    for (const Bytes& u : list) {
        out.push_back(static_cast<uint8_t>(u.size()));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// The texts are fixed, so a refusal means that the parser or the texts have changed. The check has
// to come before the description is dereferenced.
std::unique_ptr<emulator::sim::SmartCard> card(const char* text) {
    std::string error;
    auto description = emulator::sim::parseCardFile(text, error);
    FuzzCheck(description.has_value(), "the fuzzed cards' files read");
    return emulator::sim::makeCard(std::move(*description));
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
    const Bytes pin = {0x31, 0x32, 0x33, 0x34, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes verify = {0xA0, 0x20, 0x00, 0x01, 0x08};
    verify.insert(verify.end(), pin.begin(), pin.end());
    Bytes isoVerify = {0x00, 0x20, 0x00, 0x01, 0x08, 0x31, 0x32, 0x33, 0x34, 0, 0, 0, 0};
    Bytes run = {0xA0, 0x88, 0x00, 0x00, 0x10};
    // Five bytes of header and the 16 of data that its last byte, 0x10, announces.
    run.resize(21, 0x5A);
    return {
        units({{0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20},
               {0xA0, 0xC0, 0x00, 0x00, 0x16},
               verify,
               run,
               {0xA0, 0xC0, 0x00, 0x00, 0x0C}}),
        units({{0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x10},
               {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x6F, 0x3C},
               verify,
               {0xA0, 0xB2, 0x01, 0x04, 0xB0},
               {0xA0, 0xB2, 0x00, 0x03, 0xB0}}),
        units({{0x00, 0xA4, 0x01, 0x00, 0x02, 0x07, 0x00},
               {0x00, 0xA4, 0x02, 0x00, 0x02, 0x07, 0x01},
               isoVerify,
               {0x00, 0xB0, 0x00, 0x82, 0x7D},
               {0x00, 0xD6, 0x00, 0x00, 0x01, 0x4E},
               {0x00, 0x2C, 0x00, 0x01}}),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // New cards for each input keep a blocked PIN or a selected file from leaking into the next
    // one. Within an input their state carries over from unit to unit, so a verify can open the
    // way for a later read.
    auto sim = card("kind gsm\npin 1234\npuk 12345678\npin2 5678\nsms-records 2\n");
    auto iso = card("kind iso\npin 1234\npuk 12345678\nblock-count 2\n");
    for (size_t at = 0; at < size;) {
        // A unit is cut at the input's end, and a length byte standing last gives an empty unit.
        // At least the length byte is consumed each time, so the loop ends.
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::span<const uint8_t> unit(data + at + 1, length);
        at += 1 + length;
        for (auto* c : {sim.get(), iso.get()}) {
            const Bytes answer = c->transmit(unit);
            // The upper bound is 256 data bytes and the two of the status word.
            FuzzCheck(answer.size() >= 2 && answer.size() <= 258, "an answer and its status word");
        }
    }
    return 0;
}
