// An information event as the card hands it over: the input's first two bytes are the
// length word, the rest the words that follow it.
#include "interface/wire_bytes.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length word, the u32 at 0, the type, then the fields.
Bytes Event(uint16_t type, Bytes fields) {
    const uint16_t length = uint16_t(6 + fields.size());
    Bytes b = {uint8_t(length), uint8_t(length >> 8), 0x01, 0x00, 0x00, 0x00,
               uint8_t(type),   uint8_t(type >> 8)};
    b.insert(b.end(), fields.begin(), fields.end());
    return b;
}

Bytes StationFields(uint16_t word14) {
    return {0, 0, 0x02, 0, 0, 0, 0x0B, 0x02, uint8_t(word14), uint8_t(word14 >> 8), 0, 0};
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    Bytes bss = {0, 0, 0x02, 0, 0, 0, 0x0A, 0x01, 0x40, 0, 16, 0};
    bss.insert(bss.end(), 8, 0);
    bss.insert(bss.end(), {100, 0, 1, 0, 0, 3, 'L', 'a', 'b', 1, 1, 0x82, 3, 1, 6});
    Bytes log = {0x34, 0x12};
    for (char c : std::string("boot ok"))
        log.insert(log.end(), {uint8_t(c), 0});
    return {Event(0, StationFields(7)),
            Event(1, StationFields(1)),
            Event(2, StationFields(3)),
            Event(4, StationFields(0)),
            Event(5, StationFields(2)),
            Event(8, log),
            Event(10, bss)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    const uint16_t length = size >= 2 ? wire::ReadLe<uint16_t>(data) : 0;
    s.card.injectRawInfoEvent(
        length, size >= 2 ? fuzz::Words(data + 2, size - 2) : std::vector<uint16_t>{});
    s.host->pumpInterrupts();
    s.checkAlive();
    return 0;
}
