#include "outside/devlink/kran_comm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "driver/management/request_codes.h"
#include "outside/devlink/device_channel.h"
#include "outside/kranman/request_fields.h"

KRAN_COMM CommG;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kAttributeStationAddress = 0x404;
constexpr uint16_t kCapabilityEss = 0x0001;
constexpr uint16_t kCapabilityIbss = 0x0002;
constexpr uint16_t kCapabilityPrivacy = 0x0010;
// Subcommand 13 carries the reader header (the unit's length, the answer room, a reserved
// word) before the unit; the adapter returns at most 256 answer bytes.
constexpr size_t kReaderHeaderBytes = 6;
constexpr uint32_t kReplyMost = 256;
// Selecting the master file brings the card to its first state; the reader has no reset
// of its own.
const Bytes kSelectMasterFile = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};

Bytes attributeInput(uint32_t id) {
    Bytes in(4, 0);
    kranman::putField<uint32_t>(in, 4, id);
    return in;
}

void copyName(char (&to)[33], const uint8_t* from, size_t length) {
    length = std::min(length, sizeof(to) - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

ScanEntry entryOf(const BssDescription& d) {
    ScanEntry e{};
    e.Kind = (d.Capability & kCapabilityIbss) ? kScanKindStation : kScanKindAccessPoint;
    copyName(e.NetworkName, d.Ssid, d.SsidLength);
    std::memcpy(e.Address, d.Bssid, sizeof(e.Address));
    e.Channel = d.Channel;
    e.Flags = (d.Capability & kCapabilityEss) ? kScanListedInInfrastructure : 0;
    const uint32_t rateCount = d.RateCount;
    e.RateCount = static_cast<int32_t>(std::min<uint32_t>(rateCount, 16));
    for (int32_t i = 0; i < e.RateCount; ++i)
        e.Rates[i] = d.Rates[i];
    e.SignalNoise = d.SignalWord;
    e.Workload = -1;
    return e;
}

// A smart-card unit through the adapter; the reply when the card answered. The answer room
// is always the most the adapter returns, so that an answer too long for the caller shows
// whole and is refused rather than cut.
std::optional<Bytes> exchange(devlink::DeviceChannel& channel, const uint8_t* unit, size_t length) {
    if (length > UINT16_MAX)
        return std::nullopt;
    const auto count = static_cast<uint16_t>(length);
    Bytes input(6 + kReaderHeaderBytes, 0);
    kranman::putField<uint16_t>(input, 4, count);
    kranman::putField<uint16_t>(input, 6, count);
    kranman::putField<uint16_t>(input, 8, static_cast<uint16_t>(kReplyMost));
    input.insert(input.end(), unit, unit + length);
    auto reply = channel.request(REQ_SUBCOMMAND_13, std::move(input), 8 + kReplyMost);
    if (!reply || reply->status != 0)
        return std::nullopt;
    const uint16_t n = kranman::getField<uint16_t>(reply->output, 4);
    if (reply->output.size() < 8u + n)
        return std::nullopt;
    return Bytes(reply->output.begin() + 8, reply->output.begin() + 8 + n);
}

}  // namespace

void KRAN_COMM::attach(devlink::DeviceChannel* channel) {
    channel_ = channel;
    smartCardSession_ = false;
    refresh();
}

// Each member is written once, from a complete reading, so readers without a lock never
// see the link drop between two readings that both have it.
void KRAN_COMM::refresh() {
    KRAN_COMM next;
    if (channel_)
        next.readFrom(*channel_);
    LinkUp = next.LinkUp;
    std::memcpy(CardAddress, next.CardAddress, sizeof(CardAddress));
    Secure = next.Secure;
    std::memcpy(ScanTable, next.ScanTable, sizeof(ScanTable));
    ScanCount = next.ScanCount;
    ConnectionHandle = next.ConnectionHandle;
    std::memcpy(NetworkName, next.NetworkName, sizeof(NetworkName));
    ModeFlags = next.ModeFlags;
}

void KRAN_COMM::readFrom(devlink::DeviceChannel& channel) {
    auto address = channel.request(REQ_GET_ATTRIBUTE, attributeInput(kAttributeStationAddress), 12);
    if (!address || address->status != 0 ||
        kranman::getField<uint16_t>(address->output, 4) != sizeof(CardAddress))
        return;
    std::memcpy(CardAddress, address->output.data() + 6, sizeof(CardAddress));

    const devlink::StationState station = channel.station();
    ScanCount = static_cast<int32_t>(std::min<size_t>(station.scanTable.size(), kScanTableRoom));
    for (int32_t i = 0; i < ScanCount; ++i)
        ScanTable[i] = entryOf(station.scanTable[i]);
    if (!station.linkUp)
        return;
    auto current = channel.request(REQ_READ_CURRENT_BSS, Bytes(4, 0), 4 + sizeof(BssDescription));
    if (!current || current->status != 0 || current->output.size() < 4 + sizeof(BssDescription))
        return;
    BssDescription bss;
    std::memcpy(&bss, current->output.data() + 4, sizeof(bss));
    LinkUp = 1;
    ConnectionHandle = 0;
    Secure = (bss.Capability & kCapabilityPrivacy) ? 1 : 0;
    ModeFlags = (bss.Capability & kCapabilityIbss) ? kModeAdHoc : 0;
    copyName(NetworkName, reinterpret_cast<const uint8_t*>(station.networkName.data()),
             station.networkName.size());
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
