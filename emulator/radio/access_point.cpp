#include "emulator/radio/access_point.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "emulator/radio/data_frame.h"

namespace emulator {

AccessPoint::AccessPoint(Medium& medium, const MacAddress& bssid, std::string ssid, uint8_t channel)
    : medium_(medium), bssid_(bssid), ssid_(std::move(ssid)), channel_(channel) {
    if (!medium_.attach(*this, channel_))
        throw std::invalid_argument("access point channel outside 1-14");
    medium_.announce(*this, {.bssid = bssid_,
                             .ssid = ssid_,
                             .channel = channel_,
                             .capability = kCapabilityEss,
                             .rates = kAccessPointRates,
                             .beaconInterval = kAccessPointBeaconInterval,
                             .accessPoint = this});
}

AccessPoint::~AccessPoint() {
    medium_.detach(*this);
}

void AccessPoint::associate(const MacAddress& station) {
    if (!isAssociated(station))
        stations_.push_back(station);
}

void AccessPoint::disassociate(const MacAddress& station) {
    std::erase(stations_, station);
}

bool AccessPoint::isAssociated(const MacAddress& station) const {
    return std::find(stations_.begin(), stations_.end(), station) != stations_.end();
}

bool AccessPoint::inject(const MacAddress& destination, const MacAddress& source,
                         std::span<const uint8_t> body) {
    if (!isGroup(destination) && !isAssociated(destination)) {
        ++counters_.unknownStation;
        return false;
    }
    ++counters_.fromWire;
    sendFromDs(destination, source, body);
    return true;
}

void AccessPoint::hear(std::span<const uint8_t> frame, uint16_t) {
    const auto data = parseDataFrame(frame);
    if (!data || data->dsBits() != kFrameToDs || data->address1 != bssid_)
        return;
    const MacAddress& source = data->address2;
    const MacAddress& destination = data->address3;
    if (!isAssociated(source)) {
        ++counters_.unassociated;
        return;
    }
    const bool group = isGroup(destination);
    if (group || isAssociated(destination)) {
        ++counters_.relayed;
        sendFromDs(destination, source, data->body);
    }
    if (group || !isAssociated(destination))
        toWire(destination, source, data->body);
}

void AccessPoint::sendFromDs(const MacAddress& destination, const MacAddress& source,
                             std::span<const uint8_t> body) {
    writeDataFrame({.frameControl = kFrameData | kFrameFromDs,
                    .address1 = destination,
                    .address2 = bssid_,
                    .address3 = source,
                    .body = body},
                   frame_);
    medium_.transmit(*this, frame_);
}

void AccessPoint::toWire(const MacAddress& destination, const MacAddress& source,
                         std::span<const uint8_t> body) {
    if (!wired_)
        return;
    ++counters_.toWire;
    wired_->fromAir(destination, source, body);
}

}  // namespace emulator
