// A management request as the management driver submits it: the input's first byte chooses
// the request code (any code of the management range), the next two the output's capacity,
// the rest is the request's input. Whatever it holds, the request completes at most once,
// nothing is written outside its output (the buffers are exactly as large as given) and the
// adapter goes on taking requests and events.
#include "interface/kranman/request_codes.h"
#include "interface/wire_bytes.h"
#include "tests/driver/request_bytes.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using test::Bytes;
using test::operator+;

constexpr uint32_t kCodes = (REQ_RAW_COMMAND_2 - REQ_SET_ATTRIBUTE) / 4 + 1;

Bytes Request(uint32_t code, uint16_t capacity, Bytes input) {
    Bytes b = {uint8_t((code - REQ_SET_ATTRIBUTE) / 4), uint8_t(capacity), uint8_t(capacity >> 8)};
    b.insert(b.end(), input.begin(), input.end());
    return b;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    Bytes scan(0x5C, 0);
    scan[0x3C] = 1;
    scan[0x4C] = 1;
    Bytes start(0x4C, 0);
    start[4] = 'F';
    start[0x28] = 1;
    start[0x30] = 3;
    start[0x36] = 2;
    start[0x38] = 0x82;
    start[0x48] = 1;
    Bytes frame = {0, 0, 0, 0, 24, 0, 0, 0};
    frame.resize(8 + 24, 0x08);
    Bytes station = {0, 0, 0, 0, 0x02, 0, 0, 0, 0x0A, 0x01, 0, 0, 1, 0, 0, 0, 0, 0};
    return {
        Request(REQ_GET_ATTRIBUTE, 16, Bytes(4, 0) + test::u32(0x10A)),
        Request(REQ_GET_ATTRIBUTE, 16, Bytes(4, 0) + test::u32(0x8005)),
        Request(REQ_GET_ATTRIBUTE, 64, Bytes(4, 0) + test::u32(0x404)),
        Request(REQ_SET_ATTRIBUTE, 8, Bytes(4, 0) + test::u32(0x200) + Bytes{4, 0, 1, 2, 3, 4}),
        Request(REQ_SET_ATTRIBUTE, 8,
                Bytes(4, 0) + test::u32(0x403) + Bytes{6, 0, 1, 0, 0x5E, 0, 0, 1}),
        Request(REQ_SCAN, 8, scan),
        Request(REQ_READ_SCAN_LIST, 8 + 153, Bytes{0, 0, 0, 0, 1, 0, 0, 0}),
        Request(REQ_START_BSS, 8, start),
        Request(REQ_SEND_FRAME, 8, frame),
        Request(REQ_AUTHENTICATE, 8, station),
        Request(REQ_SET_STATION_WORD, 8, Bytes{0, 0, 0, 0, 0x02, 0, 0, 0, 0, 9, 3, 0}),
        Request(REQ_READ_LOG, 300, {}),
        Request(REQ_READ_STATISTICS, 128, {}),
        Request(REQ_FIND_SSID, 80, Bytes(46, 0)),
        Request(REQ_SUBCOMMAND_13, 300, Bytes{0, 0, 0, 0, 2, 0, 5, 0, 0xFF, 0, 0, 0, 0xA0, 0xF2}),
        Request(REQ_RAW_COMMAND_1, 8, Bytes(8, 0x11))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    const uint32_t code = REQ_SET_ATTRIBUTE + 4 * (data[0] % kCodes);
    const uint32_t capacity = wire::ReadLe<uint16_t>(data + 1) % 2048u;
    auto r = s.submit(code, Bytes(data + 3, data + size), capacity);
    FuzzCheck(r != nullptr, "the adapter is bound");
    const auto report = s.kranman.report(s.kranman.adapters().back());
    FuzzCheck(report->strayCompletions == 0, "no request completed twice");
    FuzzCheck(s.a->State != STATE_DEAD, "a request does not kill the adapter");
    s.checkAlive();
    return 0;
}
