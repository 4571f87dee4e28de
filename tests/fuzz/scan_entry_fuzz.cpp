// One scan entry's bytes, parsed whole and with fewer bytes available than it holds.
#include "driver/management/scan_entry.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/scan_entry_bytes.h"

namespace {

// The bounds are checked for each call, so a cut-off or empty entry must leave a well-formed
// description too.
void Parse(const uint8_t* data, uint32_t available) {
    BssDescription d;
    ParseScanEntry(data, available, &d);
    FuzzCheck(d.SsidLength <= 32 && d.Ssid[d.SsidLength] == 0, "SSID within its field");
    FuzzCheck(d.RateCount <= 16, "rates within their field");
    FuzzCheck(d.ExtraLength <= 64 && d.ExtraLength <= available, "extra elements within both");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return fuzz::ScanEntrySeeds();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t n = static_cast<uint32_t>(size);
    Parse(data, n);
    // The last byte picks a shorter length from 0 to n - 1: with n = 40 and a last byte of 100, 20
    // bytes are available.
    if (n > 0)
        Parse(data, data[n - 1] % n);
    // ScanEntrySize gets no length, so the ten bytes that end with L must be there. L = 0xFFFF
    // gives 65545, rounded up to 65546, the upper bound.
    if (n >= 10) {
        const uint32_t entrySize = ScanEntrySize(data);
        FuzzCheck(entrySize >= 10 && entrySize % 2 == 0 && entrySize <= 10 + 0x10000,
                  "entry size is 10 + L, rounded up to even");
    }
    return 0;
}
