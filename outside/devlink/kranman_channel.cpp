/*
 * Serves requests, station state and change counts from the management driver and station manager
 * of the same process. A request is submitted and then driven to its end on the calling thread by
 * pumping; the other calls read the station manager and the adapter's report directly.
 */
#include "outside/devlink/kranman_channel.h"

namespace devlink {

namespace {

constexpr int kPumpRounds = 1000;

}  // namespace

KranmanChannel::KranmanChannel(kranman::Kranman& kranman, kranman::AdapterId adapter,
                               kranman::StationManager& manager, std::function<void()> pump)
    : kranman_(kranman), adapter_(adapter), manager_(manager), pump_(std::move(pump)) {}

std::optional<DeviceReply> KranmanChannel::request(uint32_t code, std::vector<uint8_t> input,
                                                   uint32_t outputCapacity) {
    auto r = kranman_.submit(adapter_, code, std::move(input), outputCapacity);
    // A request answered during submit skips the loop. One still unfinished after 1000 rounds
    // counts as no answer, but KRANMAN's outstanding table keeps its record alive for a late
    // completion.
    for (int round = 0; r && !r->finished() && round < kPumpRounds; ++round)
        pump_();
    if (!r || !r->completed())
        return std::nullopt;
    return DeviceReply{r->status(), r->output()};
}

StationState KranmanChannel::station() const {
    return {manager_.linkUp(), manager_.networkName(), manager_.scanTable()};
}

bool KranmanChannel::leave() {
    return manager_.leave();
}

uint64_t KranmanChannel::changes() const {
    const auto report = kranman_.report(adapter_);
    // The event list and the reset count only grow, so each new report moves the sum.
    return manager_.changes() + (report ? report->events.size() + report->resets : 0);
}

}  // namespace devlink
