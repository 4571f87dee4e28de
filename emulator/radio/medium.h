// The air on which emulated radios meet: each endpoint listens on one channel and hears what
// the others transmit there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/radio/air.h"
#include "emulator/radio/bss.h"

namespace emulator {

// Sees every frame the medium carries, whoever sends it, before its listeners hear it.
class AirTap {
  public:
    virtual ~AirTap() = default;
    virtual void carried(std::span<const uint8_t> frame, uint8_t channel,
                         uint64_t microseconds) = 0;
};

struct MediumCounters {
    uint64_t carried = 0;     // frames that went on the air
    uint64_t deliveries = 0;  // frames heard, one per listener
    uint64_t deferred = 0;  // frames transmitted from inside hear(), carried after the current one
    uint64_t unattached = 0;  // frames from endpoints that are not attached, dropped
};

// Delivery is synchronous: transmit() returns once every listener has heard the frame and
// every frame transmitted meanwhile from inside hear(), in the order they were transmitted.
// Endpoints must stay alive while attached; the medium never owns them.
class Medium : public Air {
  public:
    static constexpr uint16_t kDefaultSignal = 40;

    static bool isChannel(uint8_t channel) { return channel >= 1 && channel <= 14; }

    // False for a channel outside 1-14 or an endpoint already attached. Frames the endpoint
    // transmits are heard with signal.
    bool attach(AirEndpoint& endpoint, uint8_t channel, uint16_t signal = kDefaultSignal);
    // False for a channel outside 1-14 or an endpoint that is not attached.
    bool retune(AirEndpoint& endpoint, uint8_t channel);
    bool setSignal(AirEndpoint& endpoint, uint16_t signal);
    // Detaching also withdraws the BSSs the endpoint announced.
    void detach(AirEndpoint& endpoint);
    std::optional<uint8_t> channelOf(const AirEndpoint& endpoint) const;

    void transmit(AirEndpoint& from, std::span<const uint8_t> frame) override;

    // The directory of BSSs a scan finds. An attached endpoint announces a BSS on a channel
    // (1-14), replacing any announcement of the same BSSID; false otherwise.
    bool announce(const AirEndpoint& by, Bss bss);
    void withdraw(const MacAddress& bssid);
    // The BSSs announced on the channel, in the order announced, each with its announcer's signal.
    std::vector<Bss> bssesOn(uint8_t channel) const;
    std::optional<Bss> findBss(const MacAddress& bssid) const;

    // The tap must outlive the medium or be replaced first; nullptr removes it.
    void setTap(AirTap* tap) { tap_ = tap; }

    // The medium's clock, driven by the host.
    void advance(uint64_t microseconds) { now_ += microseconds; }
    uint64_t now() const { return now_; }

    const MediumCounters& counters() const { return counters_; }

  private:
    struct Attachment {
        AirEndpoint* endpoint;  // nullptr once detached while frames are being delivered
        uint8_t channel;
        uint16_t signal;
    };

    // A frame transmitted during delivery; its sender is compared, never called.
    struct Pending {
        const AirEndpoint* from;
        uint8_t channel;
        uint16_t signal;
        size_t offset;
        size_t length;
    };

    struct Announcement {
        const AirEndpoint* by;
        Bss bss;
    };

    struct Backlog {
        std::vector<Pending> frames;
        std::vector<uint8_t> bytes;
    };

    Bss heard(const Announcement& announcement) const;
    Attachment* find(const AirEndpoint& endpoint);
    const Attachment* find(const AirEndpoint& endpoint) const;
    void carry(const AirEndpoint* from, uint8_t channel, uint16_t signal,
               std::span<const uint8_t> frame);
    void deliverBacklog();
    void removeDetached();

    std::vector<Attachment> attachments_;
    std::vector<Announcement> announcements_;
    // Frames wait in queued_ while the frames of delivering_ are heard; the two swap, so
    // both keep their capacity and a busy medium allocates nothing per frame.
    Backlog queued_;
    Backlog delivering_;
    bool busy_ = false;
    bool detachedWhileBusy_ = false;
    AirTap* tap_ = nullptr;
    uint64_t now_ = 0;
    MediumCounters counters_;
};

}  // namespace emulator
