/*
 * Runs the host's management subcommands by exchanging 802.11 frames over the card's radio.
 * management() finds the handler in a table and checks the field length; the handler transmits
 * through send(), and answers come back through heard() while that send is still running, so
 * probing_ or awaited_ must be set up before the request goes out. link_ records how far the
 * station has come with its BSS and decides which requests are refused. enter() fills bssid_ and
 * bss_ together and leaveBss() clears them together; code that dereferences them relies on link_,
 * startedIbss_ or an earlier check.
 */
#include "emulator/card/station_firmware.h"
#include "emulator/card/byte_words.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "emulator/card/card.h"
#include "emulator/radio/bss_body.h"
#include "emulator/radio/medium.h"

namespace emulator {
namespace {

constexpr size_t kAddressBytes = 6;
constexpr size_t kCommandUnitHeadBytes = 4;  // CLA INS P1 P2
constexpr size_t kReaderHeaderBytes = 6;
constexpr size_t kReaderUnitLength = 0;
constexpr uint64_t kTimeUnit = 1024;  // microseconds

// Field offsets below count from the first byte after the subcommand word.
constexpr size_t kScanChannelCount = 18;
constexpr size_t kScanChannels = 20;
constexpr size_t kJoinEntry = 4;
constexpr size_t kStartBssid = 2;
constexpr size_t kStartBodyLength = 10;
constexpr size_t kStartBody = 12;

// Does no bounds check: the caller must know that six bytes follow at. For most handlers the least
// length in kSubcommands guarantees it.
MacAddress addressAt(std::span<const uint8_t> bytes, size_t at) {
    MacAddress address;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), address.size(), address.begin());
    return address;
}

// Low byte first, so 0x0104 becomes the bytes 04 01.
std::vector<uint8_t> word(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

std::vector<Reply> result(uint16_t word) {
    return {{word, {}}};
}

// Compares by length and content, so a zero byte inside the SSID does not end it.
bool matches(std::span<const uint8_t> ssid, const Bss& bss) {
    return ssid.empty() ||
           std::string_view(reinterpret_cast<const char*>(ssid.data()), ssid.size()) == bss.ssid;
}

// One scan answer: the number of its entries, then the entries.
Reply scanAnswer(uint16_t count, const std::vector<uint8_t>& entries) {
    // Marked as having more to follow; scan() overwrites the result of its last answer.
    Reply reply{kResultMoreResults, word(count)};
    reply.bytes.insert(reply.bytes.end(), entries.begin(), entries.end());
    return reply;
}

}  // namespace

// Number, least field bytes, handler. The least length is what lets a handler read its fixed
// fields unchecked, so it must grow with them: authenticate needs 6 address bytes and two words,
// 10 in all. Parts of variable length, such as scan's channel list, are checked in the handler
// itself.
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
    // Must come before the call, since the handlers index into fields straight away.
    if (fields.size() < it->leastBytes)
        return result(kResultBadValue);
    return (this->*it->run)(fields);
}

// Leaves the BSS; a station address other than all ones given after the word becomes the card's.
std::vector<Reply> StationFirmware::leave(std::span<const uint8_t> fields) {
    // Leaving comes before the address change because send() takes the source address from the
    // card: the deauthentication has to carry the address the access point knows.
    leaveBss();
    // The table guarantees only the first word; the address is optional and counts only when all 8
    // bytes are there.
    if (fields.size() >= 2 + kAddressBytes) {
        const MacAddress address = addressAt(fields, 2);
        if (address != kBroadcastAddress)
            setLong(kLongStationAddress, address);
    }
    return result(kResultOk);
}

// Subcommand 2 has no effect in this firmware; it is acknowledged.
std::vector<Reply> StationFirmware::acknowledge(std::span<const uint8_t>) {
    return result(kResultOk);
}

// Every BSS that answers a probe on the listed channels and whose SSID matches (an empty SSID
// matches any), in entries of at most kScanResponseBudget bytes per answer; the last answer
// carries result 0. The card returns to its channel afterwards.
std::vector<Reply> StationFirmware::scan(std::span<const uint8_t> fields) {
    const size_t count = readU16(fields, kScanChannelCount);
    // The channel list is padded to an even length: 3 channels take bytes 20 to 22, and the SSID
    // starts at 20 + 4 = 24.
    const size_t ssidAt = kScanChannels + (count + 1) / 2 * 2;
    // The pad byte is not required. With 3 channels, 23 bytes are enough, and the SSID then counts
    // as empty.
    if (fields.size() < kScanChannels + count)
        return result(kResultBadValue);
    const std::span<const uint8_t> channels = fields.subspan(kScanChannels, count);
    const std::span<const uint8_t> ssid =
        fields.size() > ssidAt ? fields.subspan(ssidAt) : std::span<const uint8_t>{};
    const std::string wanted(ssid.begin(), ssid.end());

    std::vector<Reply> answers;
    std::vector<uint8_t> entries;
    std::vector<uint8_t> entry;
    uint16_t entriesKept = 0;
    const Medium* medium = card_.medium();
    // Taken before the first probe, because probe() leaves the card tuned to the channel it
    // probed.
    const std::optional<uint8_t> home = card_.channel();
    for (const uint8_t channel : channels) {
        // Without a medium each channel is skipped, and the scan ends in one answer with a count
        // of 0.
        if (!medium || !Medium::isChannel(channel))
            continue;
        for (const Bss& bss : probe(channel, wanted, kBroadcastAddress)) {
            if (!matches(ssid, bss))
                continue;
            entry.clear();
            appendScanEntry(bss, medium->now(), entry);
            // Closes the answer before an entry that would overfill it: with 480 bytes kept, a
            // 60-byte entry makes 540, over 512, so the 480 go out and the entry opens the next
            // answer. The test of entriesKept stops an entry that is too big on its own from
            // pushing out an empty answer first.
            if (entries.size() + entry.size() > kScanResponseBudget && entriesKept != 0) {
                answers.push_back(scanAnswer(entriesKept, entries));
                entries.clear();
                entriesKept = 0;
            }
            entries.insert(entries.end(), entry.begin(), entry.end());
            ++entriesKept;
        }
    }
    if (home)
        card_.tune(*home);
    // Sent even when nothing was found, so the host gets a final answer to each scan that passes
    // the length check.
    answers.push_back(scanAnswer(entriesKept, entries));
    answers.back().result = kResultOk;
    return answers;
}

// Joins the BSS of the scan entry when it answers a probe on the entry's channel.
std::vector<Reply> StationFirmware::join(std::span<const uint8_t> fields) {
    const std::optional<Bss> entry = parseScanEntry(fields.subspan(kJoinEntry));
    if (!entry)
        return result(kResultBadValue);
    const std::optional<uint8_t> home = card_.channel();
    std::optional<Bss> found;
    if (card_.medium() && Medium::isChannel(entry->channel)) {
        for (const Bss& bss : probe(entry->channel, entry->ssid, entry->bssid)) {
            // The channel is compared too, since a probe response may announce another channel
            // than the one it was heard on.
            if (bss.bssid == entry->bssid && bss.channel == entry->channel)
                found = bss;
        }
    }
    if (home)
        card_.tune(*home);
    // The old BSS is given up only after the new one has answered, so a failed join leaves link_
    // and the current BSS as they were.
    if (!found)
        return result(kResultNoSuchBss);
    leaveBss();
    // Enters the BSS as it described itself in its probe response, not as the host's entry had it.
    enter(*found);
    link_ = found->isIbss() ? Link::Ibss : Link::Joined;
    return result(kResultOk);
}

// Starts an IBSS with the given BSSID and description: it beacons on its channel and answers
// probes. This firmware cannot act as an access point.
std::vector<Reply> StationFirmware::startBss(std::span<const uint8_t> fields) {
    const size_t length = readU16(fields, kStartBodyLength);
    // The body length comes from the host and is checked against the bytes present before
    // subspan() relies on it.
    if (fields.size() < kStartBody + length)
        return result(kResultBadValue);
    std::optional<Bss> bss = parseBssBody(fields.subspan(kStartBody, length));
    if (!bss || !Medium::isChannel(bss->channel))
        return result(kResultBadValue);
    if (!bss->isIbss())
        return result(kResultUnsupported);
    // The BSSID travels outside the body, so it has to be filled in before enter() copies the
    // description.
    bss->bssid = addressAt(fields, kStartBssid);
    leaveBss();
    enter(*bss);
    // The interval is in time units of 1024 microseconds: 100 becomes 102400. Without a medium the
    // IBSS still counts as started, but no beacons are scheduled.
    if (Medium* medium = card_.medium())
        medium->beaconEvery(card_, uint64_t{bss->beaconInterval} * kTimeUnit);
    startedIbss_ = true;
    link_ = Link::Ibss;
    return result(kResultOk);
}

// Fields: the address, the algorithm word, a word this firmware does not use, then any payload.
// The reply word is the status of the exchange.
std::vector<Reply> StationFirmware::authenticate(std::span<const uint8_t> fields) {
    // This form works because kResultOk is 0: any other word from refusal() is the answer to the
    // host. Passing it also means that bssid_ and bss_ are set, which exchange() needs.
    if (const uint16_t refused = refusal(fields, Link::Joined))
        return result(refused);
    const uint16_t algorithm = readU16(fields, kAddressBytes);
    const std::optional<std::vector<uint8_t>> answer =
        exchange(Management::Authentication, authenticationBody({algorithm, 1, kStatusSuccess}),
                 Management::Authentication);
    const std::optional<AuthenticationBody> reply =
        answer ? parseAuthentication(*answer) : std::nullopt;
    // Silence and an answer that cannot be parsed get the same result.
    if (!reply)
        return result(kResultNoSuchBss);
    // link_ is left alone here. A status of 13 reaches the host as result 0x010A with the reply
    // bytes 0D 00.
    if (reply->status != kStatusSuccess)
        return {{kResultAuthenticationRefused, word(reply->status)}};
    // A station that was already associated drops back to Authenticated and has to associate
    // again.
    link_ = Link::Authenticated;
    raise(kInfoAuthentication, word(algorithm));
    return {{kResultOk, word(0)}};
}

// Fields: the address, then the reason word.
std::vector<Reply> StationFirmware::deauthenticate(std::span<const uint8_t> fields) {
    if (const uint16_t refused = refusal(fields, Link::Joined))
        return result(refused);
    // No answer is awaited: the link changes as soon as the frame is sent. The station stays
    // joined, so it can authenticate again without a new join.
    send(Management::Deauthentication, *bssid_, *bssid_,
         reasonBody(readU16(fields, kAddressBytes)));
    link_ = Link::Joined;
    raise(kInfoDeauthentication, fields.subspan(kAddressBytes, 2));
    return result(kResultOk);
}

// Fields: the address, six bytes (for a reassociation the previous access point), then any
// payload.
std::vector<Reply> StationFirmware::associate(std::span<const uint8_t> fields) {
    return associateWith(fields, Management::AssociationRequest, kInfoAssociation);
}

std::vector<Reply> StationFirmware::reassociate(std::span<const uint8_t> fields) {
    return associateWith(fields, Management::ReassociationRequest, kInfoReassociation);
}

// An access point that refuses the request has not authenticated the station.
std::vector<Reply> StationFirmware::associateWith(std::span<const uint8_t> fields,
                                                  Management request, uint16_t eventType) {
    // An associated station passes as well, which is what lets it reassociate.
    if (const uint16_t refused = refusal(fields, Link::Authenticated))
        return result(refused);
    const bool again = request == Management::ReassociationRequest;
    AssociationRequestBody body{.capability = kCapabilityEss,
                                .listenInterval = 1,
                                .currentAccessPoint = std::nullopt,
                                .ssid = bss_->ssid,
                                .rates = kStationRates};
    // Bytes 6 to 11 name the previous access point; the table's 12 bytes for this subcommand cover
    // them.
    if (again)
        body.currentAccessPoint = addressAt(fields, kAddressBytes);
    const std::optional<std::vector<uint8_t>> answer =
        exchange(request, associationRequestBody(body),
                 again ? Management::ReassociationResponse : Management::AssociationResponse);
    const std::optional<AssociationResponseBody> reply =
        answer ? parseAssociationResponse(*answer) : std::nullopt;
    if (!reply)
        return result(kResultNoSuchBss);
    if (reply->status != kStatusSuccess)
        return result(kResultNotAuthenticated);
    link_ = Link::Associated;
    // The previous access point's address goes into the event just as the host gave it; a plain
    // association adds nothing after the BSSID.
    raise(eventType,
          again ? fields.subspan(kAddressBytes, kAddressBytes) : std::span<const uint8_t>{});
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

// Takes the whole field span, but refusal() reads only its first six bytes. The link falls back
// one step, to Authenticated, so a new association needs no new authentication.
std::vector<Reply> StationFirmware::disassociateFor(std::span<const uint8_t> address,
                                                    uint16_t reason) {
    if (const uint16_t refused = refusal(address, Link::Associated))
        return result(refused);
    send(Management::Disassociation, *bssid_, *bssid_, reasonBody(reason));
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
    // The announced length must match the bytes present exactly: a 5-byte unit needs 11 bytes of
    // fields. A unit shorter than its four head bytes is refused before it reaches the slot.
    if (unitLength < kCommandUnitHeadBytes || unitLength != unit.size())
        return result(kResultBadValue);
    return {{kResultOk, slot->transmit(unit)}};
}

// An IBSS does not count, as it has no access point to authenticate or associate with.
bool StationFirmware::infrastructure() const {
    return link_ == Link::Joined || link_ == Link::Authenticated || link_ == Link::Associated;
}

// Tests run from the most basic condition up, so a wrong address is reported as not joined
// whatever the link. With least at Joined only the first test applies. The caller must supply at
// least six bytes.
uint16_t StationFirmware::refusal(std::span<const uint8_t> address, Link least) const {
    if (!infrastructure() || addressAt(address, 0) != bssid_)
        return kResultNotJoined;
    if (least == Link::Authenticated && link_ == Link::Joined)
        return kResultNotAuthenticated;
    if (least == Link::Associated && link_ != Link::Associated)
        return kResultNotAssociated;
    return kResultOk;
}

std::vector<Bss> StationFirmware::probe(uint8_t channel, const std::string& ssid,
                                        const MacAddress& bssid) {
    card_.tune(channel);
    // Has to be in place before the first send: heard() files responses only while probing_ is
    // set, and they arrive before send() returns.
    probing_ = Probing{bssid, {}};
    const std::vector<uint8_t> body = probeRequestBody(ssid, kStationRates);
    for (int i = 0; i < kProbesPerChannel; ++i)
        send(Management::ProbeRequest, kBroadcastAddress, bssid, body);
    // Moved out before the reset, which would destroy the list.
    std::vector<Bss> found = std::move(probing_->found);
    probing_.reset();
    return found;
}

std::optional<std::vector<uint8_t>> StationFirmware::exchange(Management request,
                                                              std::span<const uint8_t> body,
                                                              Management answer) {
    // Set before the request for the same reason as in probe(). If nothing suitable is heard, the
    // body stays empty and the caller gets nullopt.
    awaited_ = Awaited{answer, std::nullopt};
    send(request, *bssid_, *bssid_, body);
    std::optional<std::vector<uint8_t>> heard = std::move(awaited_->body);
    awaited_.reset();
    return heard;
}

void StationFirmware::send(Management subtype, const MacAddress& destination,
                           const MacAddress& bssid, std::span<const uint8_t> body) {
    // The source is read afresh for each frame, so a changed station address applies from the next
    // one on.
    writeManagementFrame({.subtype = subtype,
                          .destination = destination,
                          .source = card_.stationAddress(),
                          .bssid = bssid,
                          .body = body},
                         frame_);
    card_.sendOnAir(frame_);
}

void StationFirmware::heard(std::span<const uint8_t> bytes, uint16_t signal) {
    const std::optional<ManagementFrame> frame = parseManagementFrame(bytes);
    // Card::hear() passes management frames here ahead of its own address filter, so frames meant
    // for other stations have to be dropped here.
    if (!frame || (!isGroup(frame->destination) && frame->destination != card_.stationAddress()))
        return;
    switch (frame->subtype) {
        case Management::ProbeResponse:
            if (probing_ && (isGroup(probing_->bssid) || probing_->bssid == frame->bssid)) {
                std::optional<Bss> bss = parseBssBody(frame->body);
                // Each channel gets two probe requests, so one BSS may well answer twice; only its
                // first response is kept.
                const bool known =
                    std::any_of(probing_->found.begin(), probing_->found.end(),
                                [&](const Bss& b) { return b.bssid == frame->bssid; });
                if (bss && !known && Medium::isChannel(bss->channel)) {
                    // Address and signal come from the frame and its reception, not from the
                    // parsed body.
                    bss->bssid = frame->bssid;
                    bss->signal = signal;
                    probing_->found.push_back(std::move(*bss));
                }
            }
            return;
        case Management::ProbeRequest:
            answerProbe(*frame);
            return;
        default:
            // Source and BSSID must both be the BSS's own address, so frames that other members
            // send within the BSS are not taken for the access point's.
            if (bssid_ && frame->source == *bssid_ && frame->bssid == *bssid_)
                hearFromBss(*frame);
            return;
    }
}

// Only the starter of an IBSS answers its probes.
void StationFirmware::answerProbe(const ManagementFrame& request) {
    // startedIbss_ is set only after enter(), so bssid_ and bss_ hold values past this test.
    if (!startedIbss_ || (!isGroup(request.bssid) && request.bssid != *bssid_))
        return;
    const std::optional<std::string> ssid = probedSsid(request.body);
    // A request without a readable SSID gets no answer; an empty one asks for any network.
    if (!ssid || (!ssid->empty() && *ssid != bss_->ssid))
        return;
    std::vector<uint8_t> body;
    appendBssBody(*bss_, card_.medium() ? card_.medium()->now() : 0, body);
    send(Management::ProbeResponse, request.source, *bssid_, body);
}

// Answers the firmware waits for, and an access point that ends the station's standing.
void StationFirmware::hearFromBss(const ManagementFrame& frame) {
    // Only the first matching answer is taken, copied so that it outlasts this call. Other
    // subtypes go on below, so a deauthentication that arrives during an exchange still takes
    // effect.
    if (awaited_ && !awaited_->body && awaited_->subtype == frame.subtype) {
        awaited_->body.emplace(frame.body.begin(), frame.body.end());
        return;
    }
    const std::optional<uint16_t> reason = parseReason(frame.body);
    if (!reason || isGroup(frame.destination))
        return;
    // The link only ever steps down here, and an event is raised only when it does: a
    // deauthentication with reason 3 takes Associated to Joined and reports event 2 with that
    // word, while a repeat finds Joined and does nothing.
    if (frame.subtype == Management::Deauthentication &&
        (link_ == Link::Authenticated || link_ == Link::Associated)) {
        link_ = Link::Joined;
        raise(kInfoDeauthentication, word(*reason));
    } else if (frame.subtype == Management::Disassociation && link_ == Link::Associated) {
        link_ = Link::Authenticated;
        raise(kInfoDisassociation, word(*reason));
    }
}

void StationFirmware::beaconDue() {
    // A station that merely joined an IBSS sends no beacons.
    if (!startedIbss_)
        return;
    std::vector<uint8_t> body;
    appendBssBody(*bss_, card_.medium() ? card_.medium()->now() : 0, body);
    send(Management::Beacon, kBroadcastAddress, *bssid_, body);
}

// Ends the standing with an access point (a deauthentication on the BSS's channel) and the
// beacons of an IBSS this card started.
void StationFirmware::leaveBss() {
    // Everything sent here must go before the resets below, since it reads bssid_ and bss_. A
    // station that is only Joined leaves without a frame, and no event is raised, as the host
    // asked for the change.
    if (startedIbss_) {
        if (Medium* medium = card_.medium())
            medium->stopBeacons(card_);
    } else if (link_ == Link::Authenticated || link_ == Link::Associated) {
        card_.tune(bss_->channel);
        send(Management::Deauthentication, *bssid_, *bssid_, reasonBody(kReasonLeaving));
    }
    startedIbss_ = false;
    bssid_.reset();
    bss_.reset();
    card_.setBssid(std::nullopt);
    link_ = Link::None;
}

// Expects leaveBss() to have run and leaves link_ to the caller. The BSSID handed to the card is
// what Card::keeps() filters data frames by.
void StationFirmware::enter(const Bss& bss) {
    card_.tune(bss.channel);
    card_.setBssid(bss.bssid);
    bssid_ = bss.bssid;
    bss_ = bss;
}

void StationFirmware::raise(uint16_t type, std::span<const uint8_t> second) {
    // The layout is two zero bytes, the BSSID, then second: reason 3 gives 10 bytes ending in 03
    // 00. bssid_ must be set, so events are raised while the BSS is still entered.
    std::vector<uint8_t> fields(2, 0);
    fields.insert(fields.end(), bssid_->begin(), bssid_->end());
    fields.insert(fields.end(), second.begin(), second.end());
    card_.raiseInfoEvent(type, fields);
}

}  // namespace emulator
