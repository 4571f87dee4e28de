// The air on which emulated radios meet: each endpoint listens on one channel and hears what
// the others transmit there, with the signal the medium computes for the pair, unless the
// link loses the frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "emulator/radio/air.h"

namespace emulator {

// Sees every frame the medium carries, whoever sends it, before its listeners hear it: each
// attempt of a retried frame once. The signal is the addressee's, or the sender's own level for
// a group frame.
class AirTap {
  public:
    virtual ~AirTap() = default;
    virtual void carried(std::span<const uint8_t> frame, uint8_t channel, uint16_t signal,
                         uint64_t microseconds) = 0;
};

struct MediumCounters {
    uint64_t carried = 0;     // frames that went on the air, each attempt counted
    uint64_t deliveries = 0;  // frames heard, one per listener
    uint64_t deferred = 0;  // frames transmitted from inside hear(), carried after the current one
    uint64_t unattached = 0;   // frames from endpoints that are not attached, dropped
    uint64_t lost = 0;         // frames a listener did not hear because its link lost them
    uint64_t retries = 0;      // attempts after the first of frames the addressee missed
    uint64_t undelivered = 0;  // addressed frames the addressee missed at every attempt
    uint64_t beacons = 0;      // beacon times reached
};

// A place on the floor, in metres.
struct Position {
    double x = 0;
    double y = 0;
};

// What an endpoint hears of its channel: every frame (a monitor), or, as an 802.11 receiver
// filters by address, only group frames and frames whose first address it owns.
enum class Reception { Everything, Addressed };

// Delivery is synchronous: transmit() returns once every listener has heard the frame and
// every frame transmitted meanwhile from inside hear(), in the order they were transmitted.
// A frame addressed to one endpoint (one whose owns() answers its first address) goes out again
// with the retry bit when the link lost it or the acknowledgement back, as the sender's
// acknowledgement timeout would send it, up to kAttempts times in all; group frames go out once.
// Receivers drop the duplicates.
// An endpoint of Reception::Addressed is not given frames for another endpoint at all, so a
// crowded channel costs each frame no more than its addressee's hearing (and the monitors');
// the tap, retries and loss are the same either way. A frame too short for a first address
// reaches every listener.
// Endpoints must stay alive while attached; the medium never owns them.
//
// Signals are received power in dB above -100 dBm (0 to 100). Between two endpoints it is
// kTransmitPower less the pair's path loss when one was set, else less the log-distance loss
// of their positions when both have one, else the sender's own level given at attach.
class Medium : public Air {
  public:
    static constexpr uint16_t kDefaultSignal = 40;
    static constexpr double kTransmitPower = 120;  // 20 dBm
    static constexpr int kAttempts = 7;

    static bool isChannel(uint8_t channel) { return channel >= 1 && channel <= 14; }
    // The log-distance path loss in dB: 40 dB at one metre, 30 dB more per decade.
    static double pathLoss(double metres);

    // False for a channel outside 1-14 or an endpoint already attached. Frames the endpoint
    // transmits are heard with signal unless a path loss or positions say otherwise.
    // The endpoint hears every frame of its channel until setReception says otherwise.
    bool attach(AirEndpoint& endpoint, uint8_t channel, uint16_t signal = kDefaultSignal);
    // False for an endpoint that is not attached.
    bool setReception(AirEndpoint& endpoint, Reception reception);
    // False for a channel outside 1-14 or an endpoint that is not attached.
    bool retune(AirEndpoint& endpoint, uint8_t channel);
    bool setSignal(AirEndpoint& endpoint, uint16_t signal);
    bool setPosition(const AirEndpoint& endpoint, Position position);
    // The loss both ways between a and b, in dB.
    void setPathLoss(const AirEndpoint& a, const AirEndpoint& b, double decibels);
    // The signal b hears from a; none unless both are attached.
    std::optional<uint16_t> signalBetween(const AirEndpoint& a, const AirEndpoint& b) const;
    // Detaching also ends the endpoint's beacons.
    void detach(AirEndpoint& endpoint);
    std::optional<uint8_t> channelOf(const AirEndpoint& endpoint) const;

    void transmit(AirEndpoint& from, std::span<const uint8_t> frame) override;

    // Frame loss: every link loses each frame with the probability (0 to 1) unless a link has
    // its own, both ways; draws come from the seed.
    void setLoss(double probability) { defaultLoss_ = probability; }
    void setLinkLoss(const AirEndpoint& a, const AirEndpoint& b, double probability);
    void seedLoss(uint64_t seed) { random_.seed(seed); }

    // The endpoint's beaconDue() is called every interval of the medium's clock from now on,
    // with the clock at the beacon's time; 0 or a second call for the endpoint replaces the
    // interval. An endpoint that is not attached is refused.
    bool beaconEvery(const AirEndpoint& endpoint, uint64_t microseconds);
    void stopBeacons(const AirEndpoint& endpoint);

    // The tap must outlive the medium or be replaced first; nullptr removes it.
    void setTap(AirTap* tap) { tap_ = tap; }

    // The medium's clock, driven by the host: beacons due on the way go out at their times.
    void advance(uint64_t microseconds);
    uint64_t now() const { return now_; }

    const MediumCounters& counters() const { return counters_; }

  private:
    struct Attachment {
        AirEndpoint* endpoint;  // nullptr once detached while frames are being delivered
        uint8_t channel;
        uint16_t signal;
        std::optional<Position> position;
        Reception reception = Reception::Everything;
    };

    // The addressees found lately, by address: an entry is checked against its attachment
    // before it is used, and all are forgotten when attachments come, go or change channel.
    struct KnownAddressee {
        MacAddress address{};
        size_t index = kNoAddressee;
    };
    static constexpr size_t kNoAddressee = SIZE_MAX;
    static constexpr size_t kKnownAddressees = 64;

    // A sender as it was when it transmitted; its endpoint is compared, never called.
    struct Sender {
        const AirEndpoint* endpoint;
        uint8_t channel;
        uint16_t signal;
        std::optional<Position> position;
    };

    // A frame transmitted during delivery.
    struct Pending {
        Sender from;
        size_t offset;
        size_t length;
    };

    struct Backlog {
        std::vector<Pending> frames;
        std::vector<uint8_t> bytes;
    };

    struct Link {
        const AirEndpoint* a;
        const AirEndpoint* b;
        std::optional<double> pathLoss;
        std::optional<double> loss;
    };

    struct Beacon {
        const AirEndpoint* endpoint;
        uint64_t interval;
        uint64_t due;
    };

    Attachment* find(const AirEndpoint& endpoint);
    const Attachment* find(const AirEndpoint& endpoint) const;
    Link* link(const AirEndpoint& a, const AirEndpoint& b);
    const Link* link(const AirEndpoint& a, const AirEndpoint& b) const;
    Link& linkFor(const AirEndpoint& a, const AirEndpoint& b);
    uint16_t signal(const Sender& from, const Attachment& to) const;
    bool loses(const AirEndpoint* from, const AirEndpoint* to);
    const Attachment* addressee(const Sender& from, std::span<const uint8_t> frame);
    const Attachment* searchAddressee(const Sender& from, const MacAddress& to) const;
    void forgetAddressees();
    void hearOne(const Sender& from, const Attachment& listener, std::span<const uint8_t> frame,
                 const AirEndpoint* addressed, bool& reached);
    void carry(const Sender& from, std::span<const uint8_t> frame);
    // One attempt; whether the addressee, if there is one, heard it.
    bool attempt(const Sender& from, std::span<const uint8_t> frame);
    void deliverBacklog();
    void removeDetached();

    std::vector<Attachment> attachments_;
    std::vector<Link> links_;
    std::array<KnownAddressee, kKnownAddressees> knownAddressees_{};
    size_t monitors_ = 0;  // attachments of Reception::Everything
    std::vector<Beacon> beacons_;
    // Frames wait in queued_ while the frames of delivering_ are heard; the two swap, so
    // both keep their capacity and a busy medium allocates nothing per frame.
    Backlog queued_;
    Backlog delivering_;
    std::vector<uint8_t> retried_;
    bool busy_ = false;
    bool detachedWhileBusy_ = false;
    AirTap* tap_ = nullptr;
    uint64_t now_ = 0;
    double defaultLoss_ = 0;
    bool anyLinkLoss_ = false;
    std::mt19937_64 random_;
    MediumCounters counters_;
};

}  // namespace emulator
