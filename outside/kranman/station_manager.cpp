#include "outside/kranman/station_manager.h"

#include <algorithm>
#include <cstring>

#include "interface/kranman/request_codes.h"
#include "interface/wire_bytes.h"

namespace kranman {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kScanChannels = 11;
constexpr uint32_t kTimePerChannel = 100;
constexpr uint32_t kScanTableMax = 32;
constexpr int kPumpRounds = 1000;
constexpr uint16_t kOpenSystem = 0;
constexpr uint16_t kCapabilityIbss = 0x0002;
constexpr uint16_t kBeaconInterval = 100;
constexpr uint8_t kBasicRates[] = {0x82, 0x84, 0x0B, 0x16};

std::string ssidOf(const BssDescription& d) {
    return std::string(reinterpret_cast<const char*>(d.Ssid),
                       std::min(uint32_t{d.SsidLength}, 32u));
}

}  // namespace

StationManager::StationManager(Kranman& kranman, AdapterId adapter, std::function<void()> pump)
    : kranman_(kranman), adapter_(adapter), pump_(std::move(pump)) {}

std::shared_ptr<Request> StationManager::run(uint32_t code, Bytes input, uint32_t capacity) {
    auto r = kranman_.submit(adapter_, code, std::move(input), capacity);
    for (int round = 0; r && !r->finished() && round < kPumpRounds; ++round)
        pump_();
    return r;
}

bool StationManager::succeeded(uint32_t code, Bytes input, uint32_t capacity) {
    auto r = run(code, std::move(input), capacity);
    return r && r->completed() && r->status() == 0;
}

bool StationManager::scan() {
    ++changes_;
    Bytes in(0x5C, 0);
    for (uint32_t i = 0; i < kScanChannels; ++i)
        in[0x3C + i] = static_cast<uint8_t>(i + 1);
    wire::WriteLeAt<uint32_t>(in, 0x4C, kScanChannels);
    wire::WriteLeAt<uint32_t>(in, 0x54, kTimePerChannel);
    if (!succeeded(REQ_SCAN, in))
        return false;
    Bytes list(8, 0);
    wire::WriteLeAt<uint32_t>(list, 4, kScanTableMax);
    auto r = run(REQ_READ_SCAN_LIST, list, 8 + kScanTableMax * sizeof(BssDescription));
    if (!r || !r->completed() || r->status() != 0)
        return false;
    const Bytes out = r->output();
    const uint32_t count = std::min(wire::ReadLeAt<uint32_t>(out, 4), kScanTableMax);
    scanTable_.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&scanTable_[i], out.data() + 8 + i * sizeof(BssDescription),
                    sizeof(BssDescription));
    return true;
}

bool StationManager::connect(const std::string& networkName) {
    ++changes_;
    const BssDescription* best = nullptr;
    for (const BssDescription& d : scanTable_)
        if (ssidOf(d) == networkName && (!best || d.SignalWord > best->SignalWord))
            best = &d;
    if (!best)
        return false;
    BssDescription criteria = *best;
    criteria.PresentFlags = 0;  // compare rates, channel and BSSID
    Bytes join(8, 0);
    const auto* raw = reinterpret_cast<const uint8_t*>(&criteria);
    join.insert(join.end(), raw, raw + sizeof(criteria));
    if (!succeeded(REQ_JOIN, join))
        return false;
    networkName_ = networkName;
    if (!(criteria.Capability & kCapabilityIbss)) {
        Bytes auth(18, 0);
        std::memcpy(auth.data() + 4, criteria.Bssid, 6);
        wire::WriteLeAt<uint16_t>(auth, 10, kOpenSystem);
        wire::WriteLeAt<uint16_t>(auth, 12, 1);  // the first frame of the exchange
        if (!succeeded(REQ_AUTHENTICATE, auth))
            return false;
        Bytes associate(20, 0);
        std::memcpy(associate.data() + 4, criteria.Bssid, 6);
        wire::WriteLeAt<uint16_t>(associate, 10, criteria.Capability);
        wire::WriteLeAt<uint16_t>(associate, 12, 1);  // listen interval
        if (!succeeded(REQ_ASSOCIATE, associate))
            return false;
    }
    linked_ = true;
    eventsSeen_ = kranman_.report(adapter_)->events.size();
    return true;
}

bool StationManager::startAdHoc(const std::string& networkName, uint8_t channel) {
    ++changes_;
    Bytes in(0x4C, 0);
    const size_t ssidLength = std::min<size_t>(networkName.size(), 32);
    std::memcpy(in.data() + 4, networkName.data(), ssidLength);
    wire::WriteLeAt<uint32_t>(in, 0x28, static_cast<uint32_t>(ssidLength));
    wire::WriteLeAt<uint16_t>(in, 0x2C, kBeaconInterval);
    in[0x30] = channel;
    wire::WriteLeAt<uint16_t>(in, 0x36, kCapabilityIbss);
    std::memcpy(in.data() + 0x38, kBasicRates, sizeof(kBasicRates));
    wire::WriteLeAt<uint32_t>(in, 0x48, sizeof(kBasicRates));
    if (!succeeded(REQ_START_BSS, in))
        return false;
    networkName_ = networkName;
    linked_ = true;
    eventsSeen_ = kranman_.report(adapter_)->events.size();
    return true;
}

bool StationManager::leave() {
    ++changes_;
    Bytes in(12, 0xFF);
    wire::WriteLeAt<uint16_t>(in, 4, 0);
    linked_ = false;
    return succeeded(REQ_LEAVE, in);
}

// A deauthentication or disassociation reported since the link came up ends it.
bool StationManager::linkUp() const {
    if (!linked_)
        return false;
    const auto report = kranman_.report(adapter_);
    if (!report)
        return false;
    for (size_t i = eventsSeen_; i < report->events.size(); ++i) {
        const uint32_t code = report->events[i].Code;
        if (code == EVENT_DEAUTHENTICATED || code == EVENT_DISASSOCIATED)
            return false;
    }
    return true;
}

}  // namespace kranman
