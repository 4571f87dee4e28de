#include "outside/kranman/station_manager.h"

#include <algorithm>
#include <cstring>

#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"
#include "outside/kranman/channel_range.h"

namespace kranman {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTimePerChannel = 100;
constexpr uint32_t kScanTableMax = 32;
constexpr int kPumpRounds = 1000;
constexpr uint16_t kOpenSystem = 0;
constexpr uint16_t kCapabilityIbss = 0x0002;
constexpr uint16_t kBeaconInterval = 100;
constexpr uint8_t kBasicRates[] = {0x82, 0x84, 0x0B, 0x16};

// A request input's bytes: the record's first size bytes (all of it by default).
template <typename Record>
Bytes bytesOf(const Record& record, size_t size = sizeof(Record)) {
    // A size below sizeof(Record) drops the tail; connect() uses this to send the authenticate and
    // associate records only up to their Payload.
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(raw, raw + size);
}

// The length comes from SsidLength, not from a terminator, and is capped at 32, the longest SSID
// 802.11 allows: a reported 40 gives 32 characters.
std::string ssidOf(const BssDescription& d) {
    return std::string(reinterpret_cast<const char*>(d.Ssid),
                       std::min(uint32_t{d.SsidLength}, 32u));
}

}  // namespace

StationManager::StationManager(Kranman& kranman, AdapterId adapter, std::function<void()> pump)
    : kranman_(kranman), adapter_(adapter), pump_(std::move(pump)) {}

std::shared_ptr<Request> StationManager::run(uint32_t code, Bytes input, uint32_t capacity) {
    auto r = kranman_.submit(adapter_, code, std::move(input), capacity);
    // The wait is bounded by kPumpRounds, so the request can come back unfinished, or null when
    // submit gave none; callers check for both before they read status or output.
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
    ScanInput in{};
    const std::vector<uint8_t> channels = ReadChannelRange().channels();
    std::copy(channels.begin(), channels.end(), in.Channels);
    in.ChannelCount = static_cast<uint32_t>(channels.size());
    in.TimePerChannel = kTimePerChannel;
    if (!succeeded(REQ_SCAN, bytesOf(in)))
        return false;
    ListInput list{};
    list.MaximumEntries = kScanTableMax;
    auto r = run(REQ_READ_SCAN_LIST, bytesOf(list), 8 + kScanTableMax * sizeof(BssDescription));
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
    JoinInput join{};
    join.Criteria = criteria;
    if (!succeeded(REQ_JOIN, bytesOf(join)))
        return false;
    networkName_ = networkName;
    // An IBSS has no access point to authenticate or associate with, so there the join alone
    // brings the link up.
    if (!(criteria.Capability & kCapabilityIbss)) {
        AuthenticateInput auth{};
        std::memcpy(auth.Address, criteria.Bssid, 6);
        auth.Algorithm = kOpenSystem;
        auth.Sequence = 1;  // the first frame of the exchange
        if (!succeeded(REQ_AUTHENTICATE, bytesOf(auth, offsetof(AuthenticateInput, Payload))))
            return false;
        AssociateInput associate{};
        std::memcpy(associate.Address, criteria.Bssid, 6);
        associate.Capability = criteria.Capability;
        associate.ListenInterval = 1;
        if (!succeeded(REQ_ASSOCIATE, bytesOf(associate, offsetof(AssociateInput, Payload))))
            return false;
    }
    linked_ = true;
    // Earlier events must not end the new link: with 5 reported by now, linkUp() starts at index
    // 5.
    eventsSeen_ = kranman_.report(adapter_)->events.size();
    return true;
}

bool StationManager::startAdHoc(const std::string& networkName, uint8_t channel) {
    ++changes_;
    StartBssInput in{};
    // A longer name is cut to the field's size; SsidLength carries the count, so no terminator is
    // needed.
    const size_t ssidLength = std::min(networkName.size(), sizeof(in.Ssid));
    std::memcpy(in.Ssid, networkName.data(), ssidLength);
    in.SsidLength = static_cast<uint32_t>(ssidLength);
    in.BeaconInterval = kBeaconInterval;
    in.Channel = channel;
    in.Capability = kCapabilityIbss;
    std::memcpy(in.Rates, kBasicRates, sizeof(kBasicRates));
    in.RateCount = sizeof(kBasicRates);
    if (!succeeded(REQ_START_BSS, bytesOf(in)))
        return false;
    networkName_ = networkName;
    linked_ = true;
    eventsSeen_ = kranman_.report(adapter_)->events.size();
    return true;
}

bool StationManager::leave() {
    ++changes_;
    LeaveInput in{};
    std::memset(in.Address, 0xFF, sizeof(in.Address));  // no station named
    // Cleared before the request is sent, so the link reads as down even when the leave request
    // fails.
    linked_ = false;
    return succeeded(REQ_LEAVE, bytesOf(in));
}

// A deauthentication or disassociation reported since the link came up ends it.
bool StationManager::linkUp() const {
    if (!linked_)
        return false;
    const auto report = kranman_.report(adapter_);
    if (!report)
        return false;
    // A loss is worked out from the events on each call and linked_ stays set, which lets this
    // method be const.
    for (size_t i = eventsSeen_; i < report->events.size(); ++i) {
        const uint32_t code = report->events[i].Code;
        if (code == EVENT_DEAUTHENTICATED || code == EVENT_DISASSOCIATED)
            return false;
    }
    return true;
}

}  // namespace kranman
