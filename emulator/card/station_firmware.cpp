#include "emulator/card/station_firmware.h"
#include "emulator/card/byte_words.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "emulator/card/bss_body.h"
#include "emulator/card/card.h"
#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"

namespace emulator {
namespace {

constexpr size_t kAddressBytes = 6;
constexpr size_t kCommandUnitHeadBytes = 4;  // CLA INS P1 P2
constexpr size_t kReaderHeaderBytes = 6;
constexpr size_t kReaderUnitLength = 0;
constexpr MacAddress kAllOnes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Field offsets below count from the first byte after the subcommand word.
constexpr size_t kScanChannelCount = 18;
constexpr size_t kScanChannels = 20;
constexpr size_t kJoinEntry = 4;
constexpr size_t kStartBssid = 2;
constexpr size_t kStartBodyLength = 10;
constexpr size_t kStartBody = 12;

MacAddress addressAt(std::span<const uint8_t> bytes, size_t at) {
    MacAddress address;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), address.size(), address.begin());
    return address;
}

std::vector<uint8_t> word(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

std::vector<Reply> result(uint16_t word) {
    return {{word, {}}};
}

bool matches(std::span<const uint8_t> ssid, const Bss& bss) {
    return ssid.empty() ||
           std::string_view(reinterpret_cast<const char*>(ssid.data()), ssid.size()) == bss.ssid;
}

// One scan answer: the number of its entries, then the entries.
Reply scanAnswer(uint16_t count, const std::vector<uint8_t>& entries) {
    Reply reply{kResultMoreResults, word(count)};
    reply.bytes.insert(reply.bytes.end(), entries.begin(), entries.end());
    return reply;
}

}  // namespace

const StationFirmware::Subcommand StationFirmware::kSubcommands[] = {
    {0, 2, &StationFirmware::leave},
    {2, 0, &StationFirmware::acknowledge},
    {4, kScanChannels, &StationFirmware::scan},
    {5, kJoinEntry + kScanEntryHeadBytes, &StationFirmware::join},
    {6, 10, &StationFirmware::authenticate},
    {7, 8, &StationFirmware::deauthenticate},
    {8, 12, &StationFirmware::associate},
    {9, 12, &StationFirmware::reassociate},
    {10, 8, &StationFirmware::disassociateWithReason},
    {11, kStartBody, &StationFirmware::startBss},
    {12, 6, &StationFirmware::disassociate},
    {13, 0, &StationFirmware::smartCard},
};

StationFirmware::StationFirmware(Card& card) : card_(card) {}

std::vector<Reply> StationFirmware::management(uint32_t, uint16_t subcommand,
                                               std::span<const uint8_t> fields) {
    const auto it =
        std::find_if(std::begin(kSubcommands), std::end(kSubcommands),
                     [subcommand](const Subcommand& s) { return s.number == subcommand; });
    if (it == std::end(kSubcommands))
        return result(kResultUnknownSubcommand);
    if (fields.size() < it->leastBytes)
        return result(kResultBadValue);
    return (this->*it->run)(fields);
}

// Leaves the BSS; a station address other than all ones given after the word becomes the card's.
std::vector<Reply> StationFirmware::leave(std::span<const uint8_t> fields) {
    leaveBss();
    if (fields.size() >= 2 + kAddressBytes) {
        const MacAddress address = addressAt(fields, 2);
        if (address != kAllOnes)
            setLong(kLongStationAddress, address);
    }
    return result(kResultOk);
}

// Subcommand 2 has no effect in this firmware; it is acknowledged.
std::vector<Reply> StationFirmware::acknowledge(std::span<const uint8_t>) {
    return result(kResultOk);
}

// Every BSS announced on the listed channels whose SSID matches (an empty SSID matches any),
// in entries of at most kScanResponseBudget bytes per answer; the last answer carries result 0.
std::vector<Reply> StationFirmware::scan(std::span<const uint8_t> fields) {
    const size_t count = readU16(fields, kScanChannelCount);
    const size_t ssidAt = kScanChannels + (count + 1) / 2 * 2;
    if (fields.size() < kScanChannels + count)
        return result(kResultBadValue);
    const std::span<const uint8_t> channels = fields.subspan(kScanChannels, count);
    const std::span<const uint8_t> ssid =
        fields.size() > ssidAt ? fields.subspan(ssidAt) : std::span<const uint8_t>{};

    std::vector<Reply> answers;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> entry;
    uint16_t entriesKept = 0;
    const Medium* medium = card_.medium();
    for (const uint8_t channel : channels) {
        if (!medium)
            break;
        for (const Bss& bss : medium->bssesOn(channel)) {
            const bool own = startedIbss_ && bssid_ == bss.bssid;
            if (own || !matches(ssid, bss))
                continue;
            entry.clear();
            appendScanEntry(bss, medium->now(), entry);
            if (entries.size() + entry.size() > kScanResponseBudget && entriesKept != 0) {
                answers.push_back(scanAnswer(entriesKept, entries));
                entries.clear();
                entriesKept = 0;
            }
            entries.insert(entries.end(), entry.begin(), entry.end());
            ++entriesKept;
        }
    }
    answers.push_back(scanAnswer(entriesKept, entries));
    answers.back().result = kResultOk;
    return answers;
}

// Joins the BSS of the scan entry when the medium announces it on the entry's channel.
std::vector<Reply> StationFirmware::join(std::span<const uint8_t> fields) {
    const std::optional<Bss> entry = parseScanEntry(fields.subspan(kJoinEntry));
    if (!entry)
        return result(kResultBadValue);
    const Medium* medium = card_.medium();
    const std::optional<Bss> bss = medium ? medium->findBss(entry->bssid) : std::nullopt;
    if (!bss || bss->channel != entry->channel)
        return result(kResultNoSuchBss);
    leaveBss();
    enter(*bss);
    link_ = bss->isIbss() ? Link::Ibss : Link::Joined;
    return result(kResultOk);
}

// Starts an IBSS with the given BSSID and description and announces it on its channel; this
// firmware cannot act as an access point.
std::vector<Reply> StationFirmware::startBss(std::span<const uint8_t> fields) {
    const size_t length = readU16(fields, kStartBodyLength);
    if (fields.size() < kStartBody + length)
        return result(kResultBadValue);
    std::optional<Bss> bss = parseBssBody(fields.subspan(kStartBody, length));
    if (!bss || !Medium::isChannel(bss->channel))
        return result(kResultBadValue);
    if (!bss->isIbss())
        return result(kResultUnsupported);
    bss->bssid = addressAt(fields, kStartBssid);
    leaveBss();
    enter(*bss);
    if (Medium* medium = card_.medium())
        medium->announce(card_, *bss);
    startedIbss_ = true;
    link_ = Link::Ibss;
    return result(kResultOk);
}

// Fields: the address, the algorithm word, a word this firmware does not use, then any payload.
// The reply word is the status of the exchange.
std::vector<Reply> StationFirmware::authenticate(std::span<const uint8_t> fields) {
    const Peer to = peer(fields, Link::Joined);
    if (!to.accessPoint)
        return result(to.refusal);
    const uint16_t algorithm = readU16(fields, kAddressBytes);
    if (algorithm > 1)
        return {{kResultAuthenticationRefused, word(kStatusUnsupportedAlgorithm)}};
    to.accessPoint->disassociate(card_.stationAddress());
    link_ = Link::Authenticated;
    raise(kInfoAuthentication, word(algorithm));
    return {{kResultOk, word(0)}};
}

// Fields: the address, then the reason word.
std::vector<Reply> StationFirmware::deauthenticate(std::span<const uint8_t> fields) {
    const Peer to = peer(fields, Link::Joined);
    if (!to.accessPoint)
        return result(to.refusal);
    to.accessPoint->disassociate(card_.stationAddress());
    link_ = Link::Joined;
    raise(kInfoDeauthentication, fields.subspan(kAddressBytes, 2));
    return result(kResultOk);
}

// Fields: the address, six bytes (for a reassociation the previous access point), then any
// payload.
std::vector<Reply> StationFirmware::associate(std::span<const uint8_t> fields) {
    return associateWith(fields, kInfoAssociation);
}

std::vector<Reply> StationFirmware::reassociate(std::span<const uint8_t> fields) {
    return associateWith(fields, kInfoReassociation);
}

std::vector<Reply> StationFirmware::associateWith(std::span<const uint8_t> fields,
                                                  uint16_t eventType) {
    const Peer to = peer(fields, Link::Authenticated);
    if (!to.accessPoint)
        return result(to.refusal);
    to.accessPoint->associate(card_.stationAddress());
    link_ = Link::Associated;
    raise(eventType, eventType == kInfoReassociation ? fields.subspan(kAddressBytes, kAddressBytes)
                                                     : std::span<const uint8_t>{});
    return result(kResultOk);
}

// Fields: the address, then the reason word.
std::vector<Reply> StationFirmware::disassociateWithReason(std::span<const uint8_t> fields) {
    return disassociateFor(fields, readU16(fields, kAddressBytes));
}

// Fields: the address only; the reason is 0.
std::vector<Reply> StationFirmware::disassociate(std::span<const uint8_t> fields) {
    return disassociateFor(fields, 0);
}

std::vector<Reply> StationFirmware::disassociateFor(std::span<const uint8_t> address,
                                                    uint16_t reason) {
    const Peer to = peer(address, Link::Associated);
    if (!to.accessPoint)
        return result(to.refusal);
    to.accessPoint->disassociate(card_.stationAddress());
    link_ = Link::Authenticated;
    raise(kInfoDisassociation, word(reason));
    return result(kResultOk);
}

// The fields are the reader header (the unit's length, the answer room the host reads, a
// reserved word), then one command unit; the reply is the smart card's whole response unit,
// of which the host takes what its room holds.
std::vector<Reply> StationFirmware::smartCard(std::span<const uint8_t> fields) {
    SmartCardSlot* slot = card_.smartCard();
    if (!slot)
        return result(kResultNoSmartCard);
    if (fields.size() < kReaderHeaderBytes)
        return result(kResultBadValue);
    const size_t unitLength = readU16(fields, kReaderUnitLength);
    const auto unit = fields.subspan(kReaderHeaderBytes);
    if (unitLength < kCommandUnitHeadBytes || unitLength != unit.size())
        return result(kResultBadValue);
    return {{kResultOk, slot->transmit(unit)}};
}

StationFirmware::Peer StationFirmware::peer(std::span<const uint8_t> address, Link least) const {
    const bool infrastructure =
        link_ == Link::Joined || link_ == Link::Authenticated || link_ == Link::Associated;
    if (!infrastructure || addressAt(address, 0) != bssid_)
        return {nullptr, kResultNotJoined};
    if (least == Link::Authenticated && link_ == Link::Joined)
        return {nullptr, kResultNotAuthenticated};
    if (least == Link::Associated && link_ != Link::Associated)
        return {nullptr, kResultNotAssociated};
    const Medium* medium = card_.medium();
    const std::optional<Bss> bss = medium ? medium->findBss(*bssid_) : std::nullopt;
    if (!bss || !bss->accessPoint)
        return {nullptr, kResultNoSuchBss};
    return {bss->accessPoint, kResultOk};
}

// Ends the association with an access point and withdraws an IBSS this card started.
void StationFirmware::leaveBss() {
    Medium* medium = card_.medium();
    if (medium && bssid_) {
        if (startedIbss_) {
            medium->withdraw(*bssid_);
        } else if (const std::optional<Bss> bss = medium->findBss(*bssid_);
                   bss && bss->accessPoint) {
            bss->accessPoint->disassociate(card_.stationAddress());
        }
    }
    startedIbss_ = false;
    bssid_.reset();
    card_.setBssid(std::nullopt);
    link_ = Link::None;
}

void StationFirmware::enter(const Bss& bss) {
    card_.tune(bss.channel);
    card_.setBssid(bss.bssid);
    bssid_ = bss.bssid;
}

void StationFirmware::raise(uint16_t type, std::span<const uint8_t> second) {
    std::vector<uint8_t> fields(2, 0);
    fields.insert(fields.end(), bssid_->begin(), bssid_->end());
    fields.insert(fields.end(), second.begin(), second.end());
    card_.raiseInfoEvent(type, fields);
}

}  // namespace emulator
