/*
 * Converts a Bss to and from the body shared by beacons and probe responses, and wraps that body
 * in a scan entry headed by BSSID, signal and length. The writers append to the caller's vector,
 * while the parsers return nothing when the layout does not fit. Parsing depends on the element
 * order used in writing, so the two have to change together.
 */
#include "emulator/radio/bss_body.h"

#include <algorithm>

#include "emulator/radio/information_elements.h"

namespace emulator {
namespace {

constexpr size_t kFixedBodyBytes = 12;  // timestamp, beacon interval, capability
constexpr size_t kMaxSsidBytes = 32;

// The low byte comes first. Callers check the length, since at + 1 must be within bytes.
uint16_t readU16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

void appendBssBody(const Bss& bss, uint64_t timestamp, std::vector<uint8_t>& out) {
    // These 8 bytes and the two 16-bit fields after them make up the 12 of kFixedBodyBytes.
    for (size_t i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(timestamp >> (8 * i)));
    put16(out, bss.beaconInterval);
    put16(out, bss.capability);
    putElement(out, kElementSsid,
               std::span(reinterpret_cast<const uint8_t*>(bss.ssid.data()), bss.ssid.size()));
    putElement(out, kElementRates, bss.rates);
    putElement(out, kElementDsSet, std::span(&bss.channel, 1));
    if (bss.isIbss()) {
        const uint8_t atim[] = {static_cast<uint8_t>(bss.atimWindow),
                                static_cast<uint8_t>(bss.atimWindow >> 8)};
        putElement(out, kElementIbssSet, atim);
    } else {
        // No contention-free period: count, period, maximum and remaining duration all 0.
        putElement(out, kElementCfSet, std::vector<uint8_t>(6, 0));
    }
}

void appendScanEntry(const Bss& bss, uint64_t timestamp, std::vector<uint8_t>& out) {
    out.insert(out.end(), bss.bssid.begin(), bss.bssid.end());
    put16(out, bss.signal);
    // The body's length is not known yet, so two zero bytes hold its place and are filled in
    // afterwards.
    const size_t lengthAt = out.size();
    put16(out, 0);
    appendBssBody(bss, timestamp, out);
    const size_t length = out.size() - lengthAt - 2;
    out[lengthAt] = static_cast<uint8_t>(length);
    out[lengthAt + 1] = static_cast<uint8_t>(length >> 8);
    // The pad byte keeps the entry's size even and is not counted in length. An ESS with a 2-byte
    // SSID and 4 rates has a body of 12 + 4 + 6 + 3 + 8 = 33 bytes, so length says 33 and 34
    // follow.
    if (length % 2)
        out.push_back(0);
}

std::optional<Bss> parseBssBody(std::span<const uint8_t> body) {
    if (body.size() < kFixedBodyBytes)
        return std::nullopt;
    const std::vector<Element> elements = elementsOf(body.subspan(kFixedBodyBytes));
    // Elements are matched by position: SSID, rates, then channel.
    if (elements.size() < 3 || elements[0].id != kElementSsid ||
        elements[0].data.size() > kMaxSsidBytes || elements[1].id != kElementRates ||
        elements[2].id != kElementDsSet || elements[2].data.size() != 1) {
        return std::nullopt;
    }
    Bss bss{.ssid = {elements[0].data.begin(), elements[0].data.end()},
            .channel = elements[2].data[0],
            .capability = readU16(body, 10),
            .rates = {elements[1].data.begin(), elements[1].data.end()},
            .beaconInterval = readU16(body, 8)};
    // The ATIM window is read only from the fourth element; without a fitting one it stays 0.
    if (elements.size() > 3 && elements[3].id == kElementIbssSet && elements[3].data.size() == 2)
        bss.atimWindow = readU16(elements[3].data, 0);
    return bss;
}

std::optional<Bss> parseScanEntry(std::span<const uint8_t> entry) {
    if (entry.size() < kScanEntryHeadBytes)
        return std::nullopt;
    const size_t length = readU16(entry, 8);
    // Checked before subspan, whose range must lie inside the entry. Extra bytes such as the pad
    // are allowed.
    if (entry.size() < kScanEntryHeadBytes + length)
        return std::nullopt;
    std::optional<Bss> bss = parseBssBody(entry.subspan(kScanEntryHeadBytes, length));
    if (bss) {
        // BSSID and signal come from the entry's head because the body holds neither.
        std::copy_n(entry.begin(), bss->bssid.size(), bss->bssid.begin());
        bss->signal = readU16(entry, 6);
    }
    return bss;
}

}  // namespace emulator
