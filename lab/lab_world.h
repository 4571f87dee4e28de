// The lab's world: the air with its access points, the adapters with their cards under
// the miniport host, the management driver with its station management, and the traffic
// between the adapters.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/card/card.h"
#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "emulator/radio/pcap_capture.h"
#include "lab/frame_packet.h"
#include "lab/lab_names.h"
#include "lab/net_namespace.h"
#include "lab/tap_interface.h"
#include "lab/tap_reader.h"
#include "lab/tap_writer.h"
#include "lab/wired_tap.h"
#include "outside/devlink/kranman_channel.h"
#include "outside/kranman/kranman.h"
#include "outside/kranman/station_manager.h"
#include "platform/ndis/host.h"

namespace lab {

// The protocol bound to each adapter: it counts what arrives and frees what was sent. With
// a TAP interface, what arrives goes out of it and the media state is its carrier.
class TrafficProtocol : public ndis::Protocol {
  public:
    void onReceive(ndis::MiniportAdapter&, std::span<const uint8_t> header,
                   std::span<const uint8_t> lookAhead, UINT packetSize,
                   const ndis::ReceiveIndication&) override;
    void onReceiveComplete(ndis::MiniportAdapter&) override {}
    void onSendComplete(ndis::MiniportAdapter&, PNDIS_PACKET packet, NDIS_STATUS) override;
    void onStatus(ndis::MiniportAdapter&, NDIS_STATUS status) override;
    void onStatusComplete(ndis::MiniportAdapter&) override {}

    // A send finished, at once or by its completion.
    void counted(PNDIS_PACKET packet, NDIS_STATUS status);
    // A packet holding a copy of the frame: one the driver gave back, or a new one.
    std::unique_ptr<FramePacket> packetOf(std::span<const uint8_t> frame);
    // Such a packet holding the frame itself, which is left with the packet's old storage.
    std::unique_ptr<FramePacket> packetHolding(std::vector<uint8_t>& frame);
    // A packet the driver gave back, kept for a later frame.
    void keep(std::unique_ptr<FramePacket> packet);

    uint64_t framesIn = 0, bytesIn = 0, completions = 0, failures = 0, bytesOut = 0;
    // Frames indicated with less than the whole frame in the look-ahead, not passed on.
    uint64_t partialIndications = 0;
    // Sent and not yet completed; few at a time, so a vector that keeps its room.
    std::vector<std::unique_ptr<FramePacket>> inFlight;
    std::vector<NDIS_STATUS> statusLog;
    TapWriter* tap = nullptr;

  private:
    std::unique_ptr<FramePacket> spare();

    std::vector<std::unique_ptr<FramePacket>> spare_;
};

struct LabAdapter {
    std::unique_ptr<emulator::Card> card;
    ndis::MiniportAdapter* miniport = nullptr;
    std::unique_ptr<TrafficProtocol> protocol;
    kranman::AdapterId id{};
    std::unique_ptr<kranman::StationManager> manager;
    // The adapter's device channel, as the user-mode side reaches it.
    std::unique_ptr<devlink::KranmanChannel> channel;
    emulator::MacAddress address{};
    // Resets of the adapter the management driver has been told of and answered.
    unsigned resetsSeen = 0;
    // The kernel's side, when bound: the reader and the writer go before their interface,
    // the interface before its namespace.
    std::unique_ptr<NetNamespace> netns;
    std::unique_ptr<TapInterface> tap;
    std::unique_ptr<TapWriter> tapWriter;
    std::unique_ptr<TapReader> tapReader;
    uint64_t tapFramesIn = 0;
};

// A fault the lab puts on the first adapter's card for a while.
enum class LabFault { None, Fatal, Removal };

struct WorldOptions {
    int adapters = 2;
    bool adHoc = false;
    std::string capture;
    bool radiotap = false;  // the capture's frames behind radiotap headers
    int lossPercent = 0;    // of the frames on every link, drawn from lossSeed
    uint32_t lossSeed = 0;
    std::string driver;
    std::string files;
    std::string parametersKey;
    // The card in the first adapter's reader, owned by the caller; none: the slot is empty.
    emulator::SmartCardSlot* smartCard = nullptr;
};

// This build's driver and firmware image, and the lab's registry key for the adapters.
WorldOptions builtInWorldOptions();

class World {
  public:
    // Builds the air, loads the driver and starts the adapters; false with a message.
    bool start(const WorldOptions& options, std::string& error);
    // Scans and joins (or starts and joins an IBSS); false with a message.
    bool connect(std::string& error);
    // One round: every adapter sends a frame of the payload to the next one.
    void round(size_t payload);
    // Binds adapter n (from 1) to the TAP interface "kran<n>" in the network namespace
    // names.adapterNamespace(n) with the address 10.36.0.<n>/24, and LabNet's wired side to
    // "kranwire" in names.wireNamespace() with 10.36.0.254/24 (root only); false with a
    // message.
    bool bindTaps(const LabNames& names, std::string& error);
    // Waits up to the timeout for frames on the TAP interfaces and sends what came. The air's
    // clock follows real time from the start of the world meanwhile, so that a capture of the
    // kernel's traffic carries when each frame went (and beacons go out at their times).
    void forwardTapFrames(int timeoutMilliseconds);
    // The periodic hang check of every adapter; the management driver joins again after a
    // reset or a lost link, and in an IBSS every adapter announces itself again. The number
    // of resets asked for.
    int hangCheck();
    // In an IBSS, adapter n announces itself as "lab-station-<n>" with 10.36.0.<n>.
    void announceStations();
    // Puts the fault on the first card; clearFault takes it away again (a removed card
    // comes back, a fatal event has already done its work).
    void injectFault(LabFault fault);
    void clearFault();
    // Halts the adapters and closes the capture; false when anything was left held.
    bool halt(std::string& report);

    std::vector<LabAdapter>& adapters() { return adapters_; }
    const emulator::AccessPoint& accessPoint() const { return *labNet_; }
    // The other networks in range.
    const std::vector<std::unique_ptr<emulator::AccessPoint>>& neighbours() const {
        return neighbours_;
    }
    // Null before start, and without --tap.
    const WiredTap* wire() const { return wire_.get(); }
    // Null before start.
    const ndis::Host* host() const { return host_.get(); }
    ndis::Host* host() { return host_.get(); }
    emulator::Medium& medium() { return medium_; }
    const std::string& networkName() const;

  private:
    bool join(LabAdapter& a, std::string& error);
    void send(LabAdapter& from, std::span<const uint8_t> frame);
    void send(LabAdapter& from, std::unique_ptr<FramePacket> packet);
    // Has every TAP interface's writer write what the adapters indicated so far.
    void flushTapWrites();
    void rejoin(LabAdapter& a);
    // Moves the air's clock up to the real time since start.
    void followRealTime();

    WorldOptions options_;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<kranman::Kranman> kranman_;
    emulator::Medium medium_;
    std::unique_ptr<emulator::AccessPoint> labNet_;
    std::vector<std::unique_ptr<emulator::AccessPoint>> neighbours_;
    std::unique_ptr<WiredTap> wire_;
    // Outlives the adapters' readers, which signal it.
    std::unique_ptr<FramesArrived> framesArrived_;
    std::unique_ptr<emulator::PcapCapture> capture_;
    std::vector<uint8_t> roundFrame_;  // the longest round frame so far; shorter ones are its start
    // The host goes before the cards, protocols and managers it calls.
    std::vector<LabAdapter> adapters_;
    std::unique_ptr<ndis::Host> host_;
};

}  // namespace lab
