#include "emulator/radio/access_point.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "emulator/radio/bss_body.h"
#include "emulator/radio/data_frame.h"
#include "emulator/radio/management_frame.h"

namespace emulator {
namespace {

constexpr uint64_t kTimeUnit = 1024;  // microseconds

// In 802.11, algorithm 0 is open system and 1 is shared key. Both are accepted on the first frame;
// 2 and above are answered with kStatusAlgorithmUnsupported.
bool isOpenOrSharedKey(uint16_t algorithm) {
    return algorithm <= 1;
}

}  // namespace

AccessPoint::AccessPoint(Medium& medium, const MacAddress& bssid, std::string ssid, uint8_t channel,
                         uint16_t stationLimit)
    : medium_(medium),
      bssid_(bssid),
      ssid_(std::move(ssid)),
      channel_(channel),
      bss_{.bssid = bssid_,
           .ssid = ssid_,
           .channel = channel_,
           .capability = kCapabilityEss,
           .rates = kAccessPointRates,
           .beaconInterval = kAccessPointBeaconInterval},
      stationLimit_(stationLimit) {
    if (stationLimit_ < 1 || stationLimit_ > kMaxAssociationId)
        throw std::invalid_argument("access point station limit outside 1-2007");
    for (uint16_t id = 1; id <= stationLimit_; ++id)
        freeAssociationIds_.insert(freeAssociationIds_.end(), id);
    if (!medium_.attach(*this, channel_))
        throw std::invalid_argument("access point channel outside 1-14");
    medium_.setReception(*this, Reception::Addressed);
    medium_.beaconEvery(*this, kAccessPointBeaconInterval * kTimeUnit);
}

AccessPoint::~AccessPoint() {
    medium_.detach(*this);
}

bool AccessPoint::associate(const MacAddress& address) {
    return admit(address, Standing::Associated);
}

void AccessPoint::disassociate(const MacAddress& address) {
    Station* s = station(address);
    if (!s)
        return;
    s->standing = Standing::Authenticated;
    if (s->associationId != 0)
        freeAssociationIds_.insert(std::exchange(s->associationId, 0));
}

void AccessPoint::forget(const MacAddress& address) {
    disassociate(address);
    stations_.erase(address);
}

bool AccessPoint::isAssociated(const MacAddress& address) const {
    const Station* s = station(address);
    return s && s->standing == Standing::Associated;
}

// Having an entry at all is what counts as authenticated, so associated stations qualify too.
bool AccessPoint::isAuthenticated(const MacAddress& address) const {
    return station(address) != nullptr;
}

uint16_t AccessPoint::associationId(const MacAddress& address) const {
    const Station* s = station(address);
    return s ? s->associationId : 0;
}

// The pointer goes into a vector, so it is valid only until a station is added or erased.
AccessPoint::Station* AccessPoint::station(const MacAddress& address) {
    return const_cast<Station*>(std::as_const(*this).station(address));
}

const AccessPoint::Station* AccessPoint::station(const MacAddress& address) const {
    const auto it = stations_.find(address);
    return it == stations_.end() ? nullptr : &it->second;
}

bool AccessPoint::admit(const MacAddress& address, Standing standing) {
    Station* s = station(address);
    if (!s) {
        if (stations_.size() >= stationLimit_)
            return false;
        s = &stations_.emplace(address, Station{standing, 0}).first->second;
    }
    s->standing = standing;
    if (standing == Standing::Associated && s->associationId == 0)
        s->associationId = freeAssociationIds_.extract(freeAssociationIds_.begin()).value();
    return true;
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
    // Runs ahead of everything else so that a repeated frame neither changes a station's standing
    // nor gets relayed twice.
    if (duplicates_.repeats(frame)) {
        ++counters_.duplicates;
        return;
    }
    // The size test guards the read of the frame control; a frame too short for a header goes to
    // hearData.
    if (frame.size() >= kFrameHeaderLength &&
        (frameControlOf(frame) & kFrameTypeBits) == kFrameTypeManagement)
        hearManagement(frame);
    else
        hearData(frame);
}

void AccessPoint::beaconDue() {
    body_.clear();
    appendBssBody(bss_, medium_.now(), body_);
    sendManagement(Management::Beacon, kBroadcastAddress, body_);
}

void AccessPoint::hearManagement(std::span<const uint8_t> bytes) {
    const std::optional<ManagementFrame> frame = parseManagementFrame(bytes);
    if (!frame)
        return;
    if (frame->subtype == Management::ProbeRequest) {
        const std::optional<std::string> ssid = probedSsid(frame->body);
        const bool forUs = (isGroup(frame->destination) || frame->destination == bssid_) &&
                           (isGroup(frame->bssid) || frame->bssid == bssid_);
        if (forUs && ssid && (ssid->empty() || *ssid == ssid_)) {
            body_.clear();
            appendBssBody(bss_, medium_.now(), body_);
            sendManagement(Management::ProbeResponse, frame->source, body_);
        }
        return;
    }
    if (frame->destination != bssid_ || frame->bssid != bssid_)
        return;
    const MacAddress& from = frame->source;
    switch (frame->subtype) {
        case Management::Authentication: {
            const std::optional<AuthenticationBody> request = parseAuthentication(frame->body);
            if (!request || request->transaction != 1)
                return;
            uint16_t status = kStatusAlgorithmUnsupported;
            if (isOpenOrSharedKey(request->algorithm))
                status = admit(from, Standing::Authenticated) ? kStatusSuccess : kStatusApFull;
            body_ = authenticationBody({request->algorithm, 2, status});
            sendManagement(Management::Authentication, from, body_);
            return;
        }
        case Management::AssociationRequest:
        case Management::ReassociationRequest: {
            const bool again = frame->subtype == Management::ReassociationRequest;
            const std::optional<AssociationRequestBody> request =
                parseAssociationRequest(frame->body, again);
            if (!request)
                return;
            // A station in the table always finds an id: the table is no larger than the ids.
            const bool accepted = isAuthenticated(from) && request->ssid == ssid_ &&
                                  admit(from, Standing::Associated);
            body_ = associationResponseBody(
                {.capability = kCapabilityEss,
                 .status = accepted ? kStatusSuccess : kStatusRefused,
                 .associationId = accepted ? associationId(from) : uint16_t(0),
                 .rates = kAccessPointRates});
            sendManagement(
                again ? Management::ReassociationResponse : Management::AssociationResponse, from,
                body_);
            return;
        }
        case Management::Deauthentication:
            forget(from);
            return;
        case Management::Disassociation:
            disassociate(from);
            return;
        default:
            return;
    }
}

// In a to-DS frame address 1 is the BSSID, address 2 the sender and address 3 the final
// destination.
void AccessPoint::hearData(std::span<const uint8_t> frame) {
    const auto data = parseDataFrame(frame);
    if (!data || data->dsBits() != kFrameToDs || data->address1 != bssid_)
        return;
    const MacAddress& source = data->address2;
    const MacAddress& destination = data->address3;
    if (!isAssociated(source)) {
        ++counters_.unassociated;
        return;
    }
    // A group destination gets the frame on both the air and the wire, an associated station on
    // the air only, and any other address on the wire only. A station that is merely authenticated
    // therefore counts as being on the wire side.
    const bool group = isGroup(destination);
    if (group || isAssociated(destination)) {
        ++counters_.relayed;
        sendFromDs(destination, source, data->body);
    }
    if (group || !isAssociated(destination))
        toWire(destination, source, data->body);
}

void AccessPoint::sendManagement(Management subtype, const MacAddress& destination,
                                 std::span<const uint8_t> body) {
    writeManagementFrame({.subtype = subtype,
                          .destination = destination,
                          .source = bssid_,
                          .bssid = bssid_,
                          .body = body},
                         frame_);
    sequence_.stamp(frame_);
    medium_.transmit(*this, frame_);
}

// From-DS frames put the BSSID in address 2 and the original sender in address 3, so receivers can
// still tell who sent the body.
void AccessPoint::sendFromDs(const MacAddress& destination, const MacAddress& source,
                             std::span<const uint8_t> body) {
    writeDataFrame({.frameControl = kFrameData | kFrameFromDs,
                    .address1 = destination,
                    .address2 = bssid_,
                    .address3 = source,
                    .body = body},
                   frame_);
    sequence_.stamp(frame_);
    medium_.transmit(*this, frame_);
}

void AccessPoint::toWire(const MacAddress& destination, const MacAddress& source,
                         std::span<const uint8_t> body) {
    // Without a port the frame is dropped and toWire does not count it.
    if (!wired_)
        return;
    ++counters_.toWire;
    wired_->fromAir(destination, source, body);
}

}  // namespace emulator
