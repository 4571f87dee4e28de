// Well-formed scan entries as the card sends them, the seeds of the scan fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

inline void AddElement(Bytes& b, uint8_t id, const Bytes& body) {
    b.push_back(id);
    b.push_back(uint8_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// BSSID ending in last, the SSID, rates, channel; optional CF and IBSS sets and further
// elements; L counts from offset 10 and the entry is padded to even.
inline Bytes ScanEntry(uint8_t last, const std::string& ssid, uint8_t channel, bool cf, bool ibss,
                       const Bytes& more = {}) {
    Bytes e = {0x02, 0x00, 0x00, 0x00, 0x0A, last, 0x40, 0x00, 0x00, 0x00};
    e.insert(e.end(), 8, 0x11);
    e.insert(e.end(), {100, 0, uint8_t(ibss ? 2 : 1), 0});
    AddElement(e, 0, Bytes(ssid.begin(), ssid.end()));
    AddElement(e, 1, {0x82, 0x84, 0x0B, 0x16});
    AddElement(e, 3, {channel});
    if (cf)
        AddElement(e, 4, {1, 2, 0x34, 0x12, 0x78, 0x56});
    if (ibss)
        AddElement(e, 6, {0x0A, 0x00});
    e.insert(e.end(), more.begin(), more.end());
    const uint16_t l = uint16_t(e.size() - 10);
    e[8] = uint8_t(l);
    e[9] = uint8_t(l >> 8);
    if (e.size() % 2)
        e.push_back(0);
    return e;
}

inline std::vector<Bytes> ScanEntrySeeds() {
    Bytes vendor;
    AddElement(vendor, 0xDD, Bytes(70, 0x77));
    return {
        ScanEntry(1, "LabNet", 6, false, false),
        ScanEntry(2, "", 1, true, false),
        ScanEntry(3, std::string(32, 'S'), 11, true, true, vendor),
        ScanEntry(4, "Adhoc", 3, false, true),
    };
}

}  // namespace fuzz
