#include "outside/devlink/kran_comm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "interface/kranman/request_codes.h"
#include "interface/kranman/request_layouts.h"
#include "interface/wire_bytes.h"
#include "outside/devlink/device_channel.h"
#include "outside/devlink/device_replies.h"
#include "outside/devlink/socket_channel.h"
#include "outside/devlink/station_announcement.h"

KRAN_COMM CommG;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kAttributeStationAddress = 0x404;
constexpr uint16_t kCapabilityEss = 0x0001;
constexpr uint16_t kCapabilityIbss = 0x0002;
constexpr uint16_t kCapabilityPrivacy = 0x0010;
constexpr uint32_t kStationAdHocPeer = 0x40;
constexpr uint32_t kStationTableMost = 63;
constexpr uint32_t kStationEntryBytes = 14;
constexpr uint32_t kStationDetailBytes = 46;
// The most a maker-protocol frame takes in the adapter's ring, and how many are read at
// one refresh at most.
constexpr uint32_t kVendorFrameMost = 1022;
constexpr int kVendorFramesPerRefresh = 64;
// Subcommand 13 carries the reader header (the unit's length, the answer room, a reserved
// word) before the unit; the adapter returns at most 256 answer bytes.
constexpr size_t kReaderHeaderBytes = 6;
constexpr uint32_t kReplyMost = 256;
constexpr uint32_t kStatisticsBytes = 128;
// Selecting the master file brings the card to its first state; the reader has no reset
// of its own.
const Bytes kSelectMasterFile = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};

// With W36X_DEVICE naming a device socket, CommG reaches the adapter behind it.
struct EnvironmentChannel {
    EnvironmentChannel() {
        const char* path = std::getenv("W36X_DEVICE");
        if (!path || !*path)
            return;
        channel = std::make_unique<devlink::SocketChannel>(path);
        CommG.attach(channel.get());
    }
    ~EnvironmentChannel() {
        if (channel)
            CommG.attach(nullptr);
    }
    std::unique_ptr<devlink::SocketChannel> channel;
} environmentChannel;

Bytes attributeInput(uint32_t id) {
    Bytes in(4, 0);
    wire::WriteLeAt<uint32_t>(in, offsetof(AttributeInput, Id), id);
    return in;
}

void copyName(char (&to)[33], const uint8_t* from, size_t length) {
    length = std::min(length, sizeof(to) - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

void copyName(char (&to)[33], const std::string& from) {
    copyName(to, reinterpret_cast<const uint8_t*>(from.data()), from.size());
}

uint16_t signalAndNoise(uint16_t signalWord) {
    const auto signal = static_cast<uint16_t>(std::min<uint16_t>(signalWord, 0xFF));
    return static_cast<uint16_t>(signal << 8 | kScanNoiseLevel);
}

// A network as the scan found it, or the joined one for its stations.
ScanEntry entryOf(const BssDescription& d) {
    ScanEntry e{};
    e.Kind = (d.Capability & kCapabilityIbss) ? kScanKindAdHocNetwork : kScanKindAccessPoint;
    const uint32_t ssidLength = d.SsidLength;
    copyName(e.NetworkName, d.Ssid, std::min<uint32_t>(ssidLength, sizeof d.Ssid));
    std::memcpy(e.Address, d.Bssid, sizeof(e.Address));
    e.Channel = d.Channel;
    e.Flags = (d.Capability & kCapabilityEss) ? kScanListedInInfrastructure : 0;
    const uint32_t rateCount = d.RateCount;
    e.RateCount = static_cast<int32_t>(std::min<uint32_t>(rateCount, 16));
    for (int32_t i = 0; i < e.RateCount; ++i)
        e.Rates[i] = d.Rates[i];
    const uint16_t signalWord = d.SignalWord;
    e.SignalNoise = signalAndNoise(signalWord);
    e.Workload = -1;
    return e;
}

// The readouts of the joined network.
void readJoinedNetwork(const BssDescription& bss, KRAN_COMM& next) {
    next.Channel = bss.Channel;
    const uint32_t listed = bss.RateCount;
    const uint32_t rateCount = std::min<uint32_t>(listed, sizeof bss.Rates);
    for (uint32_t i = 0; i < rateCount; ++i)
        next.DataRate = std::max<int32_t>(next.DataRate, bss.Rates[i] & 0x7F);
    const uint16_t signalWord = bss.SignalWord;
    next.Signal = std::min<uint16_t>(signalWord, 0xFF);
    std::memcpy(next.Bssid, bss.Bssid, sizeof(next.Bssid));
}

// A smart-card unit through the adapter; the reply when the card answered. The answer room
// is always the most the adapter returns, so that an answer too long for the caller shows
// whole and is refused rather than cut.
std::optional<Bytes> exchange(devlink::DeviceChannel& channel, const uint8_t* unit, size_t length) {
    if (length > UINT16_MAX)
        return std::nullopt;
    const auto count = static_cast<uint16_t>(length);
    Bytes input(6 + kReaderHeaderBytes, 0);
    wire::WriteLeAt<uint16_t>(input, offsetof(Subcommand13Input, Count), count);
    wire::WriteLeAt<uint16_t>(input, offsetof(Subcommand13Input, Word06), count);
    wire::WriteLeAt<uint16_t>(input, offsetof(Subcommand13Input, ReplyLimit),
                              static_cast<uint16_t>(kReplyMost));
    input.insert(input.end(), unit, unit + length);
    auto reply = channel.request(REQ_SUBCOMMAND_13, std::move(input), 8 + kReplyMost);
    return reply ? devlink::ReaderAnswerOf(*reply) : std::nullopt;
}

}  // namespace

void KRAN_COMM::attach(devlink::DeviceChannel* channel) {
    {
        std::lock_guard guard(refreshing_);
        channel_ = channel;
        smartCardSession_ = false;
        announced_.clear();
    }
    refresh();
}

uint64_t KRAN_COMM::changes() const {
    return channel_ ? channel_->changes() : 0;
}

// Each member is written once, from a complete reading, so readers without a lock never
// see the link drop between two readings that both have it.
void KRAN_COMM::refresh() {
    std::lock_guard guard(refreshing_);
    auto next = std::make_unique<KRAN_COMM>();
    if (channel_)
        readInto(*channel_, *next);
    LinkUp = next->LinkUp;
    std::memcpy(CardAddress, next->CardAddress, sizeof(CardAddress));
    Secure = next->Secure;
    std::memcpy(ScanTable, next->ScanTable, sizeof(ScanTable));
    ScanCount = next->ScanCount;
    ConnectionHandle = next->ConnectionHandle;
    std::memcpy(NetworkName, next->NetworkName, sizeof(NetworkName));
    ModeFlags = next->ModeFlags;
    Channel = next->Channel;
    DataRate = next->DataRate;
    Signal = next->Signal;
    std::memcpy(Bssid, next->Bssid, sizeof(Bssid));
    CommandCount = next->CommandCount;
}

void KRAN_COMM::readInto(devlink::DeviceChannel& channel, KRAN_COMM& next) {
    const auto reply =
        channel.request(REQ_GET_ATTRIBUTE, attributeInput(kAttributeStationAddress), 12);
    const auto address = reply ? devlink::StationAddressOf(*reply) : std::nullopt;
    if (!address)
        return;
    std::copy(address->begin(), address->end(), next.CardAddress);
    const auto statistics = channel.request(REQ_READ_STATISTICS, Bytes(4, 0), kStatisticsBytes);
    next.CommandCount = statistics ? devlink::CommandSequenceOf(*statistics).value_or(0) : 0;

    const devlink::StationState station = channel.station();
    next.ScanCount =
        static_cast<int32_t>(std::min<size_t>(station.scanTable.size(), kScanTableRoom));
    for (int32_t i = 0; i < next.ScanCount; ++i)
        next.ScanTable[i] = entryOf(station.scanTable[i]);
    if (!station.linkUp)
        return;
    const auto current =
        channel.request(REQ_READ_CURRENT_BSS, Bytes(4, 0), 4 + sizeof(BssDescription));
    const auto bss = current ? devlink::CurrentBssOf(*current) : std::nullopt;
    if (!bss)
        return;
    next.LinkUp = 1;
    next.ConnectionHandle = 0;
    next.Secure = (bss->Capability & kCapabilityPrivacy) ? 1 : 0;
    next.ModeFlags = (bss->Capability & kCapabilityIbss) ? kModeAdHoc : 0;
    copyName(next.NetworkName, station.networkName);
    readJoinedNetwork(*bss, next);
    if (next.ModeFlags & kModeAdHoc) {
        readAnnouncements(channel);
        addAdHocStations(channel, next);
    }
}

void KRAN_COMM::readAnnouncements(devlink::DeviceChannel& channel) {
    for (int i = 0; i < kVendorFramesPerRefresh; ++i) {
        const auto reply =
            channel.request(REQ_READ_VENDOR_FRAME, Bytes(4, 0), 12 + kVendorFrameMost);
        const auto frame = reply ? devlink::VendorFrameOf(*reply) : std::nullopt;
        if (!frame)
            return;
        if (const auto a = devlink::AnnouncementOf(*frame))
            announced_[a->station] = {a->name, a->ipAddress};
    }
}

// Each peer is listed with what the joined network tells of it, the signal of its last
// frame, and its name and address when it announced them.
void KRAN_COMM::addAdHocStations(devlink::DeviceChannel& channel, KRAN_COMM& next) {
    const auto current =
        channel.request(REQ_READ_CURRENT_BSS, Bytes(4, 0), 4 + sizeof(BssDescription));
    const auto bss = current ? devlink::CurrentBssOf(*current) : std::nullopt;
    Bytes in(8, 0);
    wire::WriteLeAt<uint32_t>(in, offsetof(ListInput, MaximumEntries), kStationTableMost);
    const auto listing =
        channel.request(REQ_READ_STATIONS, in, 12 + kStationTableMost * kStationEntryBytes);
    const auto details =
        channel.request(REQ_READ_STATION_DETAILS, in, 12 + kStationTableMost * kStationDetailBytes);
    if (!bss || !listing)
        return;
    std::map<devlink::Address, uint16_t> signals;
    if (details)
        for (const devlink::StationWord& d : devlink::StationDetailsOf(*details))
            signals[d.address] = static_cast<uint16_t>(d.word);
    for (const devlink::StationWord& s : devlink::StationsOf(*listing)) {
        // A group address is no station, though frames to it are charged to it.
        const bool group = s.address[0] & 0x01;
        if (!(s.word & kStationAdHocPeer) || group || next.ScanCount == kScanTableRoom)
            continue;
        ScanEntry e = entryOf(*bss);
        e.Kind = kScanKindStation;
        std::copy(s.address.begin(), s.address.end(), e.Address);
        e.SignalNoise = signalAndNoise(signals[s.address]);
        if (const auto found = announced_.find(s.address); found != announced_.end()) {
            copyName(e.StationName, found->second.name);
            for (size_t i = 0; i < 4; ++i)
                e.IpAddress[i] = found->second.ipAddress[i];
        }
        next.ScanTable[next.ScanCount++] = e;
    }
}

int KRAN_COMM::SmartCardReset() {
    smartCardSession_ =
        channel_ && exchange(*channel_, kSelectMasterFile.data(), kSelectMasterFile.size());
    return smartCardSession_ ? 1 : 0;
}

int KRAN_COMM::SmartCardTransmit(unsigned char* command, int length, unsigned char* answer,
                                 int* answerLength) {
    if (!channel_ || !command || length < 0 || !answer || !answerLength)
        return 0;
    const auto reply = exchange(*channel_, command, static_cast<size_t>(length));
    // Without its status word, or beyond the room given, the answer is not whole.
    if (!reply || reply->size() < 2 ||
        reply->size() > static_cast<size_t>(std::max(*answerLength, 0)))
        return 0;
    std::copy(reply->begin(), reply->end(), answer);
    *answerLength = static_cast<int>(reply->size());
    return 1;
}

int KRAN_COMM::SmartCardPowerOff() {
    const bool closed = smartCardSession_;
    smartCardSession_ = false;
    return closed ? 1 : 0;
}

int KRAN_COMM::CloseConnection() {
    const bool left = channel_ && channel_->leave();
    refresh();
    return left ? 1 : 0;
}
