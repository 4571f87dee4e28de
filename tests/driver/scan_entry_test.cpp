// Parsing the card's scan entries into BSS descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/management/scan_entry.h"
#include "interface/wire_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These tests build scan entries byte by byte and check what ParseScanEntry makes of them.
// element() appends one tagged element, labNet() strings several together, and entry() puts the
// fixed part in front and fills in the length. The tests then parse the whole entry, or a
// shortened copy of it, and compare the fields.
void put16(Bytes& b, uint16_t v) {
    wire::WriteLeAt(b, b.size(), v);
}
// The length is a single byte, so a body may have 255 bytes at most.
void element(Bytes& b, uint8_t id, const Bytes& body) {
    b.push_back(id);
    b.push_back(uint8_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// An entry as the card sends it: fixed part, then the elements; L counts from offset 10.
Bytes entry(const Bytes& elements, uint16_t capability = 0x0001) {
    Bytes b = {0x00, 0x36, 0x11, 0x22, 0x33, 0x44};
    put16(b, 0x0042);
    // The 12 covers the eight filler bytes, the interval and the capability. With no elements, L
    // is 12 and the entry ends at 10 + 12 = 22.
    put16(b, uint16_t(12 + elements.size()));
    b.insert(b.end(), 8, 0xEE);
    put16(b, 100);
    put16(b, capability);
    b.insert(b.end(), elements.begin(), elements.end());
    return b;
}

Bytes labNet(bool cf, bool ibss, const Bytes& more = {}) {
    Bytes e;
    element(e, 0, Bytes{'L', 'a', 'b', 'N', 'e', 't'});
    element(e, 1, Bytes{0x82, 0x84, 0x0B, 0x16});
    element(e, 3, Bytes{6});
    // The two-byte values are little-endian: 0x34, 0x12 is read as 0x1234.
    if (cf)
        element(e, 4, Bytes{1, 2, 0x34, 0x12, 0x78, 0x56});
    if (ibss)
        element(e, 6, Bytes{0x0A, 0x00});
    e.insert(e.end(), more.begin(), more.end());
    return e;
}

TEST(ScanEntryTest, ParsesEveryField) {
    Bytes extra;
    element(extra, 0xDD, Bytes(5, 0x77));
    const Bytes b = entry(labNet(true, true, extra));
    BssDescription d;
    ParseScanEntry(b.data(), uint32_t(b.size()), &d);
    EXPECT_EQ(+d.Bssid[1], 0x36);
    EXPECT_EQ(+d.SignalWord, 0x42);
    EXPECT_EQ(+d.BeaconInterval, 100);
    EXPECT_EQ(+d.Capability, 1);
    // Reading the name as a C string also requires a zero after its six characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.Ssid)), "LabNet");
    EXPECT_EQ(+d.SsidLength, 6u);
    EXPECT_EQ(+d.RateCount, 4u);
    EXPECT_EQ(+d.Rates[3], 0x16);
    EXPECT_EQ(+d.Channel, 6);
    EXPECT_EQ(+d.PresentFlags, BSS_PRESENT_ALWAYS | BSS_PRESENT_CF | BSS_PRESENT_IBSS);
    EXPECT_EQ(+d.CfpCount, 1);
    EXPECT_EQ(+d.CfpPeriod, 2);
    EXPECT_EQ(+d.CfpMaxDuration, 0x1234);
    EXPECT_EQ(+d.CfpDurationRemaining, 0x5678);
    EXPECT_EQ(+d.AtimWindow, 10);
    // The unknown element is kept with its header: 2 + 5 = 7 bytes.
    EXPECT_EQ(+d.ExtraLength, 7u);
    EXPECT_EQ(+d.Extra[0], 0xDD);
    // The size is rounded up to even. Here it is 22 + 36 = 58 already, so nothing is added.
    EXPECT_EQ(ScanEntrySize(b.data()), (b.size() + 1) & ~size_t{1});
}

TEST(ScanEntryTest, OptionalSetsAreTakenOnlyWhenPresent) {
    const Bytes b = entry(labNet(false, true));
    BssDescription d;
    ParseScanEntry(b.data(), uint32_t(b.size()), &d);
    EXPECT_EQ(+d.PresentFlags, BSS_PRESENT_ALWAYS | BSS_PRESENT_IBSS);
    EXPECT_EQ(+d.ExtraLength, 0u);
}

TEST(ScanEntryTest, MalformedEntriesStayInsideTheirBytes) {
    Bytes longRates;
    element(longRates, 0, Bytes{'x'});
    element(longRates, 1, Bytes(20, 0x02));
    element(longRates, 3, Bytes{11});
    Bytes longSsid;
    element(longSsid, 0, Bytes(40, 'y'));
    // The element claims 30 bytes but only one follows.
    Bytes ssidPastEnd = {0, 30, 'z'};

    struct Case {
        const char* what;
        Bytes bytes;
        // Zero stands for the whole entry.
        uint32_t available;
        uint32_t ssidLength, rateCount;
        uint8_t channel;
    };
    const Bytes whole = entry(labNet(true, false));
    // Over-long values are cut, but the next element is still found by the stated length, so
    // channel 11 survives 20 rates. With 30 bytes available, the fixed 22 and the 8 of the SSID
    // element just fit, and the rates and channel are lost.
    const Case cases[] = {
        {"rates longer than 16", entry(longRates), 0, 1, 16, 11},
        {"SSID longer than 32", entry(longSsid), 0, 32, 0, 0},
        {"SSID past the entry", entry(ssidPastEnd), 0, 0, 0, 0},
        {"entry longer than what was read", whole, 30, 6, 0, 0},
        {"only the fixed part", whole, 22, 0, 0, 0},
        {"less than the fixed part", whole, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t available = c.available ? c.available : uint32_t(c.bytes.size());
        // The parse reads only from a copy of exactly the available bytes.
        const Bytes readable(c.bytes.begin(), c.bytes.begin() + available);
        BssDescription d;
        ParseScanEntry(readable.data(), available, &d);
        EXPECT_EQ(+d.SsidLength, c.ssidLength);
        EXPECT_EQ(+d.RateCount, c.rateCount);
        EXPECT_EQ(+d.Channel, c.channel);
        EXPECT_LE(+d.ExtraLength, 64u);
    }
}

}  // namespace
