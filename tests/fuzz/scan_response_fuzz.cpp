// The card's answers to a scan, then the scan list and the SSID search over what they left.
// The input is a run of answers, each a flags byte (bit 0: more results follow; bit 1: the
// final answer says the BSS was left), a 16-bit length and that many reply bytes; a final
// answer with no reply ends the scan when the input does not.
#include <cstring>

#include "interface/kranman/request_codes.h"
#include "interface/wire_bytes.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/scan_entry_bytes.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using emulator::ResponseKind;
using fuzz::Bytes;

constexpr uint16_t kMoreResults = 0x23;
constexpr uint16_t kLeftBss = 0x25;
constexpr uint32_t kListedMost = 32;

// A reply's length word (in words), then the entries.
Bytes Answer(uint8_t flags, const std::vector<Bytes>& entries) {
    Bytes reply = {0, 0};
    for (const Bytes& e : entries)
        reply.insert(reply.end(), e.begin(), e.end());
    reply[0] = uint8_t((reply.size() - 2) / 2);
    Bytes b = {flags, uint8_t(reply.size()), uint8_t(reply.size() >> 8)};
    b.insert(b.end(), reply.begin(), reply.end());
    return b;
}

Bytes ScanInput() {
    Bytes in(0x5C, 0);
    in[0x3C] = 1;
    in[0x3D] = 6;
    in[0x4C] = 2;
    in[0x54] = 100;
    return in;
}

// At most kListedMost entries, from 8 in the output.
Bytes ListInput() {
    return {0, 0, 0, 0, uint8_t(kListedMost), 0, 0, 0};
}

Bytes FindInput(const std::string& ssid) {
    Bytes in(46, 0);
    std::memcpy(in.data() + 9, ssid.data(), ssid.size());
    in[45] = uint8_t(ssid.size());
    return in;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<Bytes> entries = fuzz::ScanEntrySeeds();
    Bytes twoAnswers = Answer(1, {entries[0], entries[1]});
    const Bytes last = Answer(0, {entries[2], entries[0]});
    twoAnswers.insert(twoAnswers.end(), last.begin(), last.end());
    return {Answer(0, entries), Answer(2, {entries[3]}), twoAnswers};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    const uint32_t tag = s.a->NextSequence;
    s.card.plan({.delivery = emulator::Delivery::Never});
    auto scan = s.submit(REQ_SCAN, ScanInput(), 8);
    size_t at = 0;
    bool more = true;
    while (more && at + 3 <= size) {
        const uint8_t flags = data[at];
        const size_t length =
            std::min<size_t>(wire::ReadLe<uint16_t>(data + at + 1), size - at - 3);
        more = flags & 1;
        const uint16_t result = more ? kMoreResults : (flags & 2 ? kLeftBss : 0);
        s.card.injectResponse(ResponseKind::Management, tag, result, {data + at + 3, length});
        s.host->pumpInterrupts();
        at += 3 + length;
    }
    if (more) {
        s.card.injectResponse(ResponseKind::Management, tag, 0);
        s.host->pumpInterrupts();
    }
    FuzzCheck(scan->completed(), "the scan completes with its final answer");

    auto list = s.submit(REQ_READ_SCAN_LIST, ListInput(), 8 + kListedMost * sizeof(BssDescription));
    FuzzCheck(list->completed() && list->status() == 0, "the scan list is read");
    FuzzCheck(s.submit(REQ_FIND_SSID, FindInput("LabNet"), 4 + 71)->completed(),
              "the SSID search completes");
    s.checkAlive();
    return 0;
}
