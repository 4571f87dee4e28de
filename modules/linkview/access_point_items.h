// The Access Points page's list items, built from the device channel's scan table.
#pragma once

#include <string>
#include <vector>

#include "outside/devlink/kran_comm.h"

namespace linkview {

struct AccessPointItem {
    int index;  // in the scan table
    int kind;
    std::string networkName;
    std::string rate;
    std::string nameLine;
    std::string stationLine;
    std::string channelLine;
    std::string macLine;
    std::string ipLine;
    int workload;
    int quality;  // at most 100; negative for a signal below the noise

    bool station() const { return kind == kScanKindStation; }
};

// d = signal - noise; (sqrt(100 * min(max(2d, 0), 100)) + 3d) / 2, at most 100, cut.
int Quality(uint16_t signalAndNoise);
// The text of the highest rate (low 7 bits, 500 kbit/s).
int RateText(const ScanEntry& entry);

// The entries listed for the network kind (infrastructure: flag bit 0; ad hoc: stations
// only), sorted by their name line and then their channel line.
std::vector<AccessPointItem> ListedItems(const ScanEntry* table, int count, bool adHoc);

}  // namespace linkview
