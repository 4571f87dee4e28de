// Frames from the air as a card and an access point hear them: management frames with their
// information elements, data frames, anything. The adapter (the driver under the host, its card
// on the medium) and the access point of "FuzzNet" share channel 6 with a peer that transmits
// the input's frames, at once or as the answer to the card's next frame, while the adapter
// scans, joins, starts an IBSS or leaves and the clock brings beacons.
//
// The input is a run of records: an operation byte, a 16-bit length and that many bytes.
// Operation bits 0-1: 0 the peer transmits the bytes; 1 the peer answers the card's next frame
// with them; 2 the adapter acts (bits 2-3: scan, join "FuzzNet", start an IBSS, leave); 3 the
// clock moves by a beacon interval. For frames, bit 2 puts the card's address first, bit 3
// makes the access point's BSSID the second and third address, bit 4 puts it first.
#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "emulator/radio/access_point.h"
#include "emulator/radio/bss_body.h"
#include "emulator/radio/data_frame.h"
#include "emulator/radio/frame_header.h"
#include "emulator/radio/management_frame.h"
#include "emulator/radio/medium.h"
#include "interface/wire_bytes.h"
#include "outside/kranman/station_manager.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using emulator::MacAddress;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kChannel = 6;
// The first octet 0x02 makes these locally administered station addresses. They differ in the last
// octet only, which is enough for the peer to tell the access point's frames from its own.
constexpr MacAddress kAccessPoint = {0x02, 0x46, 0x5A, 0x00, 0x00, 0x01};
constexpr MacAddress kPeer = {0x02, 0x46, 0x5A, 0x00, 0x00, 0x02};
const std::string kNetwork = "FuzzNet";
// An 802.11 time unit is 1024 microseconds, so this is 100 units, or 102400.
constexpr uint64_t kBeaconInterval = 100 * 1024;
// The management driver keeps every event: a fresh world now and then keeps inputs cheap.
constexpr unsigned kInputsPerWorld = 256;

enum Operation : uint8_t { kTransmit = 0, kAnswer = 1, kAct = 2, kTick = 3 };
// These share bits 2 and 3 with the action number. There is no clash, because the low two bits
// decide first whether the byte describes a frame or an action.
constexpr uint8_t kToCard = 0x04, kFromAccessPoint = 0x08, kToAccessPoint = 0x10;
enum Action : uint8_t { kScan = 0, kJoin = 1, kStartIbss = 2, kLeave = 3 };

// A radio beside the card: it sends what the input gives it, and hears everything.
class Peer : public emulator::AirEndpoint {
  public:
    // Attaches itself for as long as it lives, so the medium must outlive it; AirWorld declares
    // the medium first for that reason.
    explicit Peer(emulator::Medium& medium) : medium_(medium) { medium_.attach(*this, kChannel); }
    ~Peer() override { medium_.detach(*this); }

    // Each frame whose second address is the card's takes one queued answer; with an empty queue
    // it gets none. Frames shorter than a full header are passed over before their addresses are
    // read. The count below takes only frames from the access point to kPeer itself, so its
    // broadcast beacons leave it alone.
    void hear(std::span<const uint8_t> frame, uint16_t) override {
        if (frame.size() >= emulator::kFrameHeaderLength &&
            emulator::addressIn(frame, emulator::kHeaderAddress2) == card) {
            if (!answers.empty()) {
                // The answer leaves the queue before it is transmitted, so nothing that the
                // transmission sets off can find it there and send it a second time.
                const Bytes answer = std::move(answers.front());
                answers.pop_front();
                medium_.transmit(*this, answer);
            }
        }
        if (frame.size() >= emulator::kFrameHeaderLength &&
            emulator::addressIn(frame, emulator::kHeaderAddress1) == kPeer &&
            emulator::addressIn(frame, emulator::kHeaderAddress2) == kAccessPoint)
            ++fromAccessPoint;
    }
    // Owning kPeer makes the peer the addressee that acknowledges the access point's replies.
    bool owns(const MacAddress& address) const override { return address == kPeer; }

    // Filled in by AirWorld once the adapter exists, since the card's address comes from there.
    MacAddress card{};
    // Lasts as long as the world, which serves many inputs, so each input has to empty it first.
    std::deque<Bytes> answers;
    uint64_t fromAccessPoint = 0;

  private:
    emulator::Medium& medium_;
};

// The access point's wired side: it counts what comes in from the air and sends nothing back.
class Wire : public emulator::WiredPort {
  public:
    void fromAir(const MacAddress&, const MacAddress&, std::span<const uint8_t>) override {
        ++frames;
    }
    uint64_t frames = 0;
};

// Declared in the order of building; the adapter's card goes before the medium it is on.
struct AirWorld {
    AirWorld() : accessPoint(medium, kAccessPoint, kNetwork, kChannel), peer(medium) {
        accessPoint.setWiredPort(&wire);
        FuzzCheck(adapter.card.attachMedium(medium, kChannel), "card on the medium");
        peer.card = adapter.card.stationAddress();
        // Built in the constructor's body because it needs the adapter, with its card already on
        // the medium. The callback keeps this, so the world must stay at one address; it is held
        // by pointer and never moved.
        manager = std::make_unique<kranman::StationManager>(
            adapter.kranman, adapter.kranman.adapters().back(),
            [this] { adapter.host->pumpInterrupts(); });
    }
    ~AirWorld() {
        // The manager goes first, while the adapter and the host its callback uses are still
        // there. Then the access point lets go of the wire before either is destroyed.
        manager.reset();
        accessPoint.setWiredPort(nullptr);
    }

    emulator::Medium medium;
    Wire wire;
    emulator::AccessPoint accessPoint;
    Peer peer;
    fuzz::StartedAdapter adapter;
    std::unique_ptr<kranman::StationManager> manager;
};

// Returns the world shared by up to 256 inputs in a row. An input starts from whatever state the
// ones before it left, so a failure may need those inputs to show again.
AirWorld& TheWorld() {
    static std::unique_ptr<AirWorld> world;
    static unsigned inputs = 0;
    if (inputs++ % kInputsPerWorld == 0) {
        // The old world is torn down before the new one is built, so two never exist side by side.
        world.reset();
        world = std::make_unique<AirWorld>();
        // The host's process-wide objects came after the world: it must go before them.
        if (inputs == 1)
            std::atexit([] { world.reset(); });
    }
    return *world;
}

// Writes the address only where it fits whole; otherwise the frame stays as it is and is still
// sent. With the 802.11 offsets 4 and 10, a 12-byte frame takes a first address, which ends at 10,
// but not a second, which would end at 16.
void put(Bytes& frame, size_t at, const MacAddress& address) {
    if (frame.size() >= at + address.size())
        std::copy(address.begin(), address.end(), frame.begin() + static_cast<ptrdiff_t>(at));
}

// Copies the bytes, since a queued answer is sent after its record has been read. The access point
// is written after the card, so with both bits set it is the one that stays as first address.
Bytes Addressed(uint8_t operation, std::span<const uint8_t> bytes, const MacAddress& card) {
    Bytes frame(bytes.begin(), bytes.end());
    if (operation & kToCard)
        put(frame, emulator::kHeaderAddress1, card);
    if (operation & kToAccessPoint)
        put(frame, emulator::kHeaderAddress1, kAccessPoint);
    if (operation & kFromAccessPoint) {
        put(frame, emulator::kHeaderAddress2, kAccessPoint);
        put(frame, emulator::kHeaderAddress3, kAccessPoint);
    }
    return frame;
}

// The two bits of the action cover exactly these four cases. Actions come in any order, so the
// manager may be told to leave without having joined, or to join twice.
void Act(AirWorld& w, uint8_t action) {
    switch (action) {
        case kScan:
            w.manager->scan();
            break;
        case kJoin:
            w.manager->connect(kNetwork);
            break;
        case kStartIbss:
            w.manager->startAdHoc("FuzzIbss", kChannel);
            break;
        case kLeave:
            w.manager->leave();
            break;
    }
}

// The access point still answers a well-formed probe request of the peer's.
void CheckAccessPointAnswers(AirWorld& w) {
    Bytes probe;
    const std::vector<uint8_t> rates = {0x82, 0x84};
    emulator::writeManagementFrame({.subtype = emulator::Management::ProbeRequest,
                                    .destination = emulator::kBroadcastAddress,
                                    .source = kPeer,
                                    .bssid = emulator::kBroadcastAddress,
                                    .body = emulator::probeRequestBody(kNetwork, rates)},
                                   probe);
    const uint64_t before = w.peer.fromAccessPoint;
    // Answers left over from the input would go out if the card transmitted now, and could draw
    // further frames from the access point into the count.
    w.peer.answers.clear();
    w.medium.transmit(w.peer, probe);
    // Exactly one more is required: silence fails, and so does a second reply.
    FuzzCheck(w.peer.fromAccessPoint == before + 1, "the access point answers a probe");
}

// Writes what LLVMFuzzerTestOneInput reads, with the low byte of the length first: 0x0123 bytes
// give 0x23, 0x01. The body may have at most 65535 bytes, or the length would no longer match it.
Bytes Record(uint8_t operation, const Bytes& bytes) {
    Bytes r = {operation, uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}

Bytes ManagementFrame(emulator::Management subtype, const MacAddress& destination,
                      const MacAddress& source, const MacAddress& bssid, const Bytes& body) {
    Bytes frame;
    emulator::writeManagementFrame({.subtype = subtype,
                                    .destination = destination,
                                    .source = source,
                                    .bssid = bssid,
                                    .body = body},
                                   frame);
    return frame;
}

// The peer poses as the network's BSSID. The capability decides whether the body describes an
// access point's network or an IBSS.
Bytes BssBody(const std::string& ssid, uint16_t capability) {
    Bytes body;
    emulator::appendBssBody({.bssid = kPeer,
                             .ssid = ssid,
                             .channel = kChannel,
                             .capability = capability,
                             .rates = {0x82, 0x84, 0x8B, 0x96}},
                            0x1234, body);
    return body;
}

// Records carry their own length, so they are joined without anything between them.
Bytes Concat(std::initializer_list<Bytes> records) {
    Bytes all;
    for (const Bytes& r : records)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using emulator::Management;
    // Holds the place of addresses that a record's operation bits fill in when it runs; the card's
    // address is not known while the seeds are built.
    const MacAddress none{};
    const Bytes beacon = ManagementFrame(Management::Beacon, emulator::kBroadcastAddress, kPeer,
                                         kPeer, BssBody("Elsewhere", emulator::kCapabilityEss));
    const Bytes probeAnswer = ManagementFrame(Management::ProbeResponse, none, kPeer, kPeer,
                                              BssBody(kNetwork, emulator::kCapabilityEss));
    const Bytes ibssAnswer = ManagementFrame(Management::ProbeResponse, none, kPeer, kPeer,
                                             BssBody("FuzzIbss", emulator::kCapabilityIbss));
    const Bytes authentication =
        ManagementFrame(Management::Authentication, none, none, none,
                        emulator::authenticationBody({.algorithm = 0, .transaction = 2}));
    const Bytes association = ManagementFrame(
        Management::AssociationResponse, none, none, none,
        emulator::associationResponseBody({.associationId = 0xC001, .rates = {0x82}}));
    const Bytes deauthentication = ManagementFrame(Management::Deauthentication, none, none, none,
                                                   emulator::reasonBody(emulator::kReasonLeaving));
    const Bytes probeRequest =
        ManagementFrame(Management::ProbeRequest, emulator::kBroadcastAddress, kPeer,
                        emulator::kBroadcastAddress, emulator::probeRequestBody("", Bytes{0x82}));
    const Bytes associationRequest =
        ManagementFrame(Management::AssociationRequest, none, kPeer, none,
                        emulator::associationRequestBody({.capability = 1,
                                                          .listenInterval = 0,
                                                          .currentAccessPoint = {},
                                                          .ssid = kNetwork,
                                                          .rates = {0x82}}));
    Bytes data;
    const Bytes payload = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00, 0x45, 0};
    emulator::writeDataFrame({.frameControl = emulator::kFrameData | emulator::kFrameFromDs,
                              .address1 = none,
                              .address2 = none,
                              .address3 = kPeer,
                              .body = payload},
                             data);
    Bytes toDs;
    emulator::writeDataFrame({.frameControl = emulator::kFrameData | emulator::kFrameToDs,
                              .address1 = kAccessPoint,
                              .address2 = kPeer,
                              .address3 = emulator::kBroadcastAddress,
                              .body = payload},
                             toDs);
    // Sets all three addresses: the card first, the access point second and third. With kAnswer,
    // for example, the operation byte is 0x0D.
    const uint8_t fromAp = kToCard | kFromAccessPoint;
    // An answer has to be queued before the action whose frames should draw it: the first seed
    // queues its probe response ahead of the scan, the third its authentication and association
    // answers ahead of the join. Actions are shifted past the operation bits, so joining is 2 | 1
    // << 2 = 6.
    return {
        Concat({Record(kTransmit, beacon), Record(kAnswer | kToCard, probeAnswer),
                Record(kAct | kScan << 2, {})}),
        Concat({Record(kAct | kScan << 2, {}), Record(kAct | kJoin << 2, {}),
                Record(kTransmit | fromAp, data), Record(kTransmit | fromAp, deauthentication),
                Record(kTick, {})}),
        Concat({Record(kAct | kScan << 2, {}), Record(kAnswer | fromAp, authentication),
                Record(kAnswer | fromAp, authentication), Record(kAnswer | fromAp, association),
                Record(kAct | kJoin << 2, {}), Record(kTransmit | fromAp, data)}),
        Concat({Record(kAct | kStartIbss << 2, {}), Record(kTransmit, probeRequest),
                Record(kAnswer | kToCard, ibssAnswer), Record(kTick, {}),
                Record(kAct | kLeave << 2, {})}),
        Concat({Record(kTransmit | kToAccessPoint, associationRequest),
                Record(kTransmit | kToAccessPoint, toDs), Record(kTransmit, probeRequest)}),
    };
}

// Plays the records in turn against the shared world, then checks that the adapter and the access
// point still work. The checks run for an empty input too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AirWorld& w = TheWorld();
    w.peer.answers.clear();
    size_t at = 0;
    // A record needs its three header bytes; one or two bytes left at the end are ignored.
    while (at + 3 <= size) {
        const uint8_t operation = data[at];
        // A length beyond the input is cut to what is left: in a 10-byte input, a first record
        // claiming 500 bytes gets 7. Each pass moves on by at least 3 bytes, so the loop ends.
        const size_t length =
            std::min<size_t>(wire::ReadLe<uint16_t>(data + at + 1), size - at - 3);
        const std::span<const uint8_t> bytes(data + at + 3, length);
        at += 3 + length;
        switch (operation & 3) {
            case kTransmit:
                w.medium.transmit(w.peer, Addressed(operation, bytes, w.peer.card));
                break;
            case kAnswer:
                w.peer.answers.push_back(Addressed(operation, bytes, w.peer.card));
                break;
            case kAct:
                // An action uses none of the record's bytes, but they are skipped all the same.
                Act(w, (operation >> 2) & 3);
                break;
            case kTick:
                w.medium.advance(kBeaconInterval);
                w.adapter.host->pumpInterrupts();
                break;
        }
        // Lets the host handle what this record brought to the card before the next one is played.
        w.adapter.host->pumpInterrupts();
    }
    w.adapter.checkAlive();
    CheckAccessPointAnswers(w);
    return 0;
}
