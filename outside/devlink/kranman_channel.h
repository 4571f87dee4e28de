// The device channel over the management driver in this process: requests go to one of
// its adapters, and the station state is its station manager's.
#pragma once

#include <functional>

#include "outside/devlink/device_channel.h"
#include "outside/devlink/devlink_api.h"
#include "outside/kranman/kranman.h"
#include "outside/kranman/station_manager.h"

namespace devlink {

class DEVLINK_API KranmanChannel final : public DeviceChannel {
  public:
    // pump lets the adapter run (the miniport host's interrupt delivery) while a request
    // is outstanding.
    KranmanChannel(kranman::Kranman& kranman, kranman::AdapterId adapter,
                   kranman::StationManager& manager, std::function<void()> pump);

    std::optional<DeviceReply> request(uint32_t code, std::vector<uint8_t> input,
                                       uint32_t outputCapacity) override;
    StationState station() const override;
    bool leave() override;
    uint64_t changes() const override;

  private:
    kranman::Kranman& kranman_;
    kranman::AdapterId adapter_;
    kranman::StationManager& manager_;
    std::function<void()> pump_;
};

}  // namespace devlink
