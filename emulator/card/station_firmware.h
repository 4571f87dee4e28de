// The firmware the card runs by default: the long attributes of the basic firmware and the MAC
// management subcommands, played as 802.11 management frames on the card's medium. A scan
// probes each channel and lists the probe responses it hears; a join probes for the BSS; an
// IBSS the card starts beacons and answers probes; authentication and association are request
// and response with the access point of the joined BSS (the medium delivers the answer before
// the request's transmission returns). It carries smart-card command units to the slot of the
// adapter's reader.
//
// Each completed exchange with the access point is reported to the host as the information
// event of its kind: authentication (1), deauthentication (2), association (3), reassociation
// (4), disassociation (5). The event's fields carry the access point's address at offset 8 and
// the algorithm or reason word at 14; a reassociation carries the previous access point's
// address at 14.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/card/basic_firmware.h"
#include "emulator/radio/bss.h"
#include "emulator/radio/mac_address.h"
#include "emulator/radio/management_frame.h"

namespace emulator {

class Card;

// Result words of the station firmware.
constexpr uint16_t kResultMoreResults = 0x23;  // a scan answer that more answers follow
constexpr uint16_t kResultNoSuchBss = 0x0104;
constexpr uint16_t kResultNotJoined = 0x0105;
constexpr uint16_t kResultNotAuthenticated = 0x0106;
constexpr uint16_t kResultNotAssociated = 0x0107;
constexpr uint16_t kResultUnsupported = 0x0108;
constexpr uint16_t kResultNoSmartCard = 0x0109;
constexpr uint16_t kResultAuthenticationRefused = 0x010A;

// Scan entries one response carries at most, in bytes.
constexpr size_t kScanResponseBudget = 512;
// The status an authentication with an algorithm other than open system (0) or shared key (1)
// answers in its reply word.
constexpr uint16_t kStatusUnsupportedAlgorithm = 13;
// Probe requests sent on each channel of a scan and for a join: a broadcast has no retries.
constexpr int kProbesPerChannel = 2;
// The rates the station announces, in 500 kbit/s units.
inline const std::vector<uint8_t> kStationRates = {0x02, 0x04, 0x0B, 0x16};

enum InfoEventType : uint16_t {
    kInfoAuthentication = 1,
    kInfoDeauthentication = 2,
    kInfoAssociation = 3,
    kInfoReassociation = 4,
    kInfoDisassociation = 5,
};

class StationFirmware : public BasicFirmware {
  public:
    enum class Link {
        None,           // in no BSS
        Joined,         // an infrastructure BSS: tuned to it, not yet authenticated
        Authenticated,  // with its access point
        Associated,     // with its access point: frames are relayed
        Ibss,           // a member of an IBSS, joined or started
    };

    // The card whose radio the firmware drives; it must outlive the firmware.
    explicit StationFirmware(Card& card);

    std::vector<Reply> management(uint32_t tag, uint16_t subcommand,
                                  std::span<const uint8_t> fields) override;
    void heard(std::span<const uint8_t> frame, uint16_t signal) override;
    void beaconDue() override;

    Link link() const { return link_; }
    // The BSS joined or started.
    const std::optional<MacAddress>& bssid() const { return bssid_; }

  private:
    using Handler = std::vector<Reply> (StationFirmware::*)(std::span<const uint8_t> fields);
    struct Subcommand {
        uint16_t number;
        size_t leastBytes;  // of the fields after the subcommand word
        Handler run;
    };
    static const Subcommand kSubcommands[];

    std::vector<Reply> leave(std::span<const uint8_t> fields);
    std::vector<Reply> acknowledge(std::span<const uint8_t> fields);
    std::vector<Reply> scan(std::span<const uint8_t> fields);
    std::vector<Reply> join(std::span<const uint8_t> fields);
    std::vector<Reply> authenticate(std::span<const uint8_t> fields);
    std::vector<Reply> deauthenticate(std::span<const uint8_t> fields);
    std::vector<Reply> associate(std::span<const uint8_t> fields);
    std::vector<Reply> reassociate(std::span<const uint8_t> fields);
    std::vector<Reply> disassociateWithReason(std::span<const uint8_t> fields);
    std::vector<Reply> disassociate(std::span<const uint8_t> fields);
    std::vector<Reply> startBss(std::span<const uint8_t> fields);
    std::vector<Reply> smartCard(std::span<const uint8_t> fields);

    // kResultOk when address names the joined infrastructure BSS and the link has come at least
    // as far as least; else the result word that refuses the request.
    uint16_t refusal(std::span<const uint8_t> address, Link least) const;
    std::vector<Reply> associateWith(std::span<const uint8_t> fields, Management request,
                                     uint16_t eventType);
    std::vector<Reply> disassociateFor(std::span<const uint8_t> address, uint16_t reason);
    // The BSSs whose probe responses answer probes for ssid (empty: any) and bssid (broadcast:
    // any) on channel; the card stays tuned to it.
    std::vector<Bss> probe(uint8_t channel, const std::string& ssid, const MacAddress& bssid);
    // Sends the request to the joined BSS and returns the body of its answer, if one came.
    std::optional<std::vector<uint8_t>> exchange(Management request, std::span<const uint8_t> body,
                                                 Management answer);
    void send(Management subtype, const MacAddress& destination, const MacAddress& bssid,
              std::span<const uint8_t> body);
    void answerProbe(const ManagementFrame& request);
    void hearFromBss(const ManagementFrame& frame);
    void leaveBss();
    void enter(const Bss& bss);
    void raise(uint16_t type, std::span<const uint8_t> second);
    bool infrastructure() const;

    // An answer the firmware waits for while its request is on the air.
    struct Awaited {
        Management subtype;
        std::optional<std::vector<uint8_t>> body;
    };
    // Probe responses gathered while a probe is on the air.
    struct Probing {
        MacAddress bssid;
        std::vector<Bss> found;
    };

    Card& card_;
    Link link_ = Link::None;
    std::optional<MacAddress> bssid_;
    std::optional<Bss> bss_;    // joined or started
    bool startedIbss_ = false;  // beaconed by this card
    std::optional<Awaited> awaited_;
    std::optional<Probing> probing_;
    std::vector<uint8_t> frame_;
};

}  // namespace emulator
