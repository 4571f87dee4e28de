/*
 * Turns raw scan table entries into display-ready list items. ListedItems() filters the table by
 * network kind, has ItemOf() format each kept entry through string resources, and sorts the result
 * by its formatted lines. The items own their strings, so later changes to the table do not alter
 * them.
 */
#include "modules/linkview/access_point_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "modules/linkview/module_state.h"
#include "modules/linkview/resource_ids.h"

namespace linkview {

namespace {

// 500 kbit/s units of the rates that have texts of their own.
struct RateName {
    int rate;
    int text;
};
constexpr RateName kRateNames[] = {{2, IDS_RATE_1}, {11, IDS_RATE_5_5}, {22, IDS_RATE_11}};

// The string resource is itself the printf format, so its conversions must match the values
// passed. Output is cut at 255 characters.
std::string Format(int text, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, Text(text), values...);
    return line;
}

AccessPointItem ItemOf(const ScanEntry& e, int index, bool adHoc) {
    AccessPointItem item{};
    item.index = index;
    item.kind = e.Kind;
    item.networkName = e.NetworkName;
    item.rate = Text(RateText(e));
    item.channelLine = e.Channel ? Format(IDS_CHANNEL, e.Channel) : "";
    // An empty line means the entry has no station name; the page picks its row layout by that.
    item.stationLine = e.StationName[0] ? Format(IDS_STATION_NAME, e.StationName) : "";
    char mac[18] = {};
    Print802Address(mac, const_cast<unsigned char*>(e.Address));
    item.macLine = std::string(Text(IDS_MAC_ADDRESS)) + mac;
    item.ipLine =
        Format(IDS_IP_ADDRESS, e.IpAddress[0], e.IpAddress[1], e.IpAddress[2], e.IpAddress[3]);
    item.quality = Quality(e.SignalNoise);
    item.workload = e.Workload;
    item.nameLine = Format(adHoc ? IDS_STATION_NAME : IDS_NETWORK_NAME, e.NetworkName);
    return item;
}

}  // namespace

int Quality(uint16_t signalAndNoise) {
    const int d = (signalAndNoise >> 8) - (signalAndNoise & 0xFF);
    // For d = 20 this is (sqrt(4000) + 60) / 2 = 61.6, cut to 61; for d = 40 it passes 100 and is
    // capped. For d = -10 the root is 0 and the result -15.
    const double q = (std::sqrt(100.0 * std::min(std::max(2 * d, 0), 100)) + 3 * d) / 2;
    return static_cast<int>(std::min(q, 100.0));
}

int RateText(const ScanEntry& entry) {
    int highest = 0;
    // Masking drops the top bit: 0x96 becomes 22, which selects IDS_RATE_11. With no rates,
    // highest stays 0 and the fallback text is used.
    for (int i = 0; i < std::clamp(entry.RateCount, 0, 16); ++i)
        highest = std::max(highest, entry.Rates[i] & 0x7F);
    for (const RateName& r : kRateNames)
        if (r.rate == highest)
            return r.text;
    return IDS_RATE_2;
}

std::vector<AccessPointItem> ListedItems(const ScanEntry* table, int count, bool adHoc) {
    std::vector<AccessPointItem> items;
    for (int i = 0; i < std::clamp(count, 0, kScanTableRoom); ++i) {
        const ScanEntry& e = table[i];
        const bool listed =
            adHoc ? e.Kind == kScanKindStation : (e.Flags & kScanListedInInfrastructure) != 0;
        if (listed)
            items.push_back(ItemOf(e, i, adHoc));
    }
    // Channel lines compare as text, not as numbers. Entries equal in both lines keep their table
    // order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.nameLine != b.nameLine ? a.nameLine < b.nameLine : a.channelLine < b.channelLine;
    });
    return items;
}

}  // namespace linkview
