// The station-management policy of the management driver for one adapter: scan, choose
// the BSS of a network name, join, authenticate and associate, or start an IBSS; it keeps
// the scan table, the link state and the network name.
//
// Each step is one request to the adapter; the manager waits for its completion by
// running the given pump (the miniport host's interrupt delivery) until it finishes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "interface/kranman/bss_description.h"
#include "outside/kranman/kranman.h"

namespace kranman {

class KRANMAN_API StationManager {
  public:
    StationManager(Kranman& kranman, AdapterId adapter, std::function<void()> pump);

    // Scans the channels of the global settings' range (channel_range.h) and reads the scan
    // list into the scan table.
    bool scan();
    // Joins the strongest BSS of the name in the scan table; for an infrastructure BSS it
    // then authenticates (open system) and associates.
    bool connect(const std::string& networkName);
    // Starts an IBSS of the name on the channel.
    bool startAdHoc(const std::string& networkName, uint8_t channel);
    // Leaves the BSS.
    bool leave();

    const std::vector<BssDescription>& scanTable() const { return scanTable_; }
    // Joined to an IBSS, or associated with an access point, and not lost since.
    bool linkUp() const;
    const std::string& networkName() const { return networkName_; }
    // Moves with every scan, join, start and leave asked for.
    uint64_t changes() const { return changes_; }

  private:
    std::shared_ptr<Request> run(uint32_t code, std::vector<uint8_t> input, uint32_t capacity);
    bool succeeded(uint32_t code, std::vector<uint8_t> input, uint32_t capacity = 8);

    Kranman& kranman_;
    AdapterId adapter_;
    std::function<void()> pump_;
    std::vector<BssDescription> scanTable_;
    std::string networkName_;
    bool linked_ = false;
    uint64_t changes_ = 0;
    size_t eventsSeen_ = 0;
};

}  // namespace kranman
