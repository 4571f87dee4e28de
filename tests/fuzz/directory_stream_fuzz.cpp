// The record directory's stream as it comes from the card: parsed alone, where a complete
// stream serialises back to its own bytes; and read by Load from the emulated ISO card's
// blocks or the SIM's records cut from the input, where any content ends in a result (never
// a read past the blocks, never a loop without end) and what Load keeps came from the input.
#include <algorithm>

#include "chipcard/directory.h"
#include "chipcard/directory_stream.h"
#include "chipcard/pin_state.h"
#include "emulator/sim/smart_card.h"
#include "tests/chipcard/counted_card.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

void parseAlone(const Bytes& stream) {
    std::vector<SCI_FILE*> entries;
    const auto verdict =
        chipcard::ParseDirectoryStream(stream, [&](int id, std::span<const uint8_t> data) {
            FuzzCheck(data.data() >= stream.data() &&
                          data.data() + data.size() <= stream.data() + stream.size(),
                      "an entry's data lies within the stream");
            entries.push_back(
                new SCI_FILE(id, int(data.size()),
                             reinterpret_cast<char*>(const_cast<uint8_t*>(data.data())), nullptr));
        });
    SCI_FILE* head = nullptr;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        (*e)->Next = head;
        head = *e;
    }
    if (verdict == chipcard::StreamVerdict::Complete) {
        const Bytes again = chipcard::SerialiseDirectory(head);
        FuzzCheck(
            again.size() <= stream.size() && std::equal(again.begin(), again.end(), stream.begin()),
            "a complete stream serialises back to its own bytes");
    }
    while (head) {
        SCI_FILE* next = head->Next;
        delete head;
        head = next;
    }
}

// The input cut into blocks of the card's size (the rest of the last one as the card keeps
// it), on the ISO card or the SIM as its first byte says.
std::unique_ptr<emulator::sim::SmartCard> cardOf(const Bytes& input) {
    emulator::sim::CardDescription d;
    const bool sim = !input.empty() && input[0] & 1;
    d.kind = sim ? emulator::sim::CardKind::Gsm : emulator::sim::CardKind::Iso;
    d.pinEnabled = false;
    const size_t unit = sim ? emulator::sim::kSmsRecordBytes : emulator::sim::kIsoBlockLeast;
    auto& blocks = sim ? d.sms : d.blocks;
    for (size_t at = 1; at < input.size() || blocks.empty(); at += unit) {
        Bytes b(unit, sim ? 0xFF : 0x00);
        if (at < input.size())
            std::copy_n(input.begin() + at, std::min(unit, input.size() - at), b.begin());
        blocks.push_back(b);
    }
    return emulator::sim::makeCard(std::move(d));
}

void loadFromCard(const Bytes& input) {
    auto card = cardOf(input);
    size_t commands;
    test::PutInStandinReader(*card, commands);
    SCI_DIR d;
    if (d.Open() != SCI_DIR_OK)
        return;
    const unsigned long loaded = d.Load();
    FuzzCheck(loaded == SCI_DIR_OK || loaded == SCI_DIR_FAILED, "Load ends in a result");
    size_t bytes = 0;
    for (const SCI_FILE* f = d.Head; f; f = f->Next) {
        FuzzCheck(f->Size >= 0, "no record of a size below zero");
        bytes += 5 + size_t(f->Size);
    }
    const auto& held = card->description();
    const size_t cardBytes = held.kind == emulator::sim::CardKind::Gsm
                                 ? held.sms.size() * emulator::sim::kSmsRecordBytes
                                 : held.blocks.size() * emulator::sim::kIsoBlockLeast;
    FuzzCheck(bytes <= cardBytes, "the records came from the card's bytes");
    FuzzCheck(commands < 2000, "Load ends after a bounded number of commands");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    Bytes iso = {0x00, 'N', 2, 4, 0, 'F', 1, 0, 3, 0, 'a', 'b', 'c', 'F', 2, 0, 0xF0, 0};
    iso.resize(1 + 255, 0x00);
    iso.insert(iso.end(), {'N', 2, 4, 1, 'x', 'T'});
    Bytes sim = {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xF0, 0xFF, 0xF5,
                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 13,   'N',  1,
                 10,   1,    'F',  0x34, 0x12, 2,    0,    'h',  'i',  'T'};
    return {iso, sim, {0x00, 'N', 1, 4, 1, 'T'}, {'F', 1, 0, 0xFB, 0xFF, 'T'}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes input(data, data + size);
    parseAlone(input);
    loadFromCard(input);
    return 0;
}
