/*
 * Builds an emulated radio network with access points, cards on a bus and a loaded driver, and
 * moves frames through it. start() makes the medium, the cards and the adapters, and connect()
 * puts the adapters on a network. Frames then come from round(), which makes its own, or from
 * forwardTapFrames(), which takes them from the kernel interfaces bindTaps() made. Both hand
 * adapter frames to send(), while the TrafficProtocol callbacks count traffic, take packets back
 * for reuse and pass received frames to a tap. hangCheck() brings lost adapters back on the
 * network, and halt() stops everything and reports what is still held.
 */
#include "lab/lab_world.h"

#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "emulator/card/basic_firmware.h"
#include "emulator/card/registers.h"
#include "emulator/card/station_firmware.h"
#include "lab/adapter_readout.h"
#include "lab/cache_prefetch.h"
#include "lab/lab_registry.h"
#include "outside/devlink/station_announcement.h"

namespace lab {
namespace {

constexpr uint32_t kFirstPort = 0x300;
// Adapter 1 sits at port 0x300 with interrupt 10, adapter 2 at 0x340 with interrupt 11, and so on.
constexpr uint32_t kPortStride = 0x40;
constexpr uint32_t kFirstIrq = 10;
constexpr emulator::MacAddress kLabNetBssid = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x01};

// The other networks in range; Corner shares LabNet's channel.
const struct {
    emulator::MacAddress bssid;
    const char* ssid;
    uint8_t channel;
} kNeighbours[] = {
    {{0x02, 0x4C, 0x41, 0x42, 0x00, 0x02}, "Elsewhere", 11},
    {{0x02, 0x4C, 0x41, 0x42, 0x00, 0x03}, "Upstairs", 1},
    {{0x02, 0x4C, 0x41, 0x42, 0x00, 0x04}, "Corner", 6},
};
const std::string kLabNet = "LabNet";
const std::string kLabAdHoc = "LabAdHoc";
constexpr uint8_t kAdHocChannel = 3;
// The IEEE's local experimental EtherType: the lab's frames carry only a counting pattern.
constexpr uint16_t kLabEtherType = 0x88B5;
// Air time between rounds, so that a capture shows the frames spread out.
constexpr uint64_t kRoundMicroseconds = 1000;
constexpr size_t kRoundHeaderBytes = 14;  // destination, source, EtherType
constexpr int kJoinAttempts = 3;
constexpr uint32_t kDirectedAndBroadcast = NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_BROADCAST;
// Packets the driver gave back that a protocol keeps for reuse, at most: the driver holds few
// at a time.
constexpr size_t kSparePackets = 16;
// The kernel's stack also listens to group addresses (IPv6 neighbour discovery).
constexpr uint32_t kKernelFilter = kDirectedAndBroadcast | NDIS_PACKET_TYPE_ALL_MULTICAST;

std::array<uint8_t, 4> labAddress(size_t n) {
    return {10, 36, 0, static_cast<uint8_t>(n)};
}

}  // namespace

WorldOptions builtInWorldOptions() {
    WorldOptions w;
    w.driver = W36X_DRIVER_PATH;
    w.files = std::filesystem::path(W36X_FIRMWARE_FILE).parent_path().string();
    w.parametersKey = kLabParametersKey;
    return w;
}

// The driver indicates every frame whole in its look-ahead.
void TrafficProtocol::onReceive(ndis::MiniportAdapter&, std::span<const uint8_t> header,
                                std::span<const uint8_t> lookAhead, UINT packetSize,
                                const ndis::ReceiveIndication&) {
    // Counted before the tap is looked at, so the totals also hold frames that are not delivered.
    // packetSize leaves out the header, which is added for the byte count.
    ++framesIn;
    bytesIn += header.size() + packetSize;
    if (!tap)
        return;
    // A frame of which only a part was indicated is counted but not handed to the kernel, which
    // would get it cut short.
    if (lookAhead.size() < packetSize) {
        ++partialIndications;
        return;
    }
    tap->deliver(header, lookAhead.first(packetSize));
}

void TrafficProtocol::onSendComplete(ndis::MiniportAdapter&, PNDIS_PACKET packet,
                                     NDIS_STATUS status) {
    // The packet's length is read here, before keep() can free the packet.
    counted(packet, status);
    // The driver returns only the NDIS packet, so its owner is searched for by that pointer; a
    // packet not in the list is just counted.
    const auto done = std::find_if(inFlight.begin(), inFlight.end(),
                                   [packet](const auto& p) { return p->packet() == packet; });
    if (done != inFlight.end()) {
        keep(std::move(*done));
        inFlight.erase(done);
    }
}

std::unique_ptr<FramePacket> TrafficProtocol::spare() {
    if (spare_.empty())
        return std::make_unique<FramePacket>();
    std::unique_ptr<FramePacket> packet = std::move(spare_.back());
    spare_.pop_back();
    return packet;
}

std::unique_ptr<FramePacket> TrafficProtocol::packetOf(std::span<const uint8_t> frame) {
    std::unique_ptr<FramePacket> packet = spare();
    packet->copy(frame);
    return packet;
}

// Unlike packetOf(), which copies, this exchanges storage with the caller's vector, so the vector
// no longer holds the frame afterwards.
std::unique_ptr<FramePacket> TrafficProtocol::packetHolding(std::vector<uint8_t>& frame) {
    std::unique_ptr<FramePacket> packet = spare();
    packet->take(frame);
    return packet;
}

void TrafficProtocol::keep(std::unique_ptr<FramePacket> packet) {
    // Beyond the limit the packet is freed as the parameter goes out of scope.
    if (spare_.size() < kSparePackets)
        spare_.push_back(std::move(packet));
}

// Reached once for each finished send, from onSendComplete() or from send() itself. A failed send
// counts as a completion and a failure, but adds no bytes.
void TrafficProtocol::counted(PNDIS_PACKET packet, NDIS_STATUS status) {
    ++completions;
    if (status != NDIS_STATUS_SUCCESS) {
        ++failures;
        return;
    }
    UINT length = 0;
    NdisQueryPacket(packet, nullptr, nullptr, nullptr, &length);
    bytesOut += length;
}

void TrafficProtocol::onStatus(ndis::MiniportAdapter&, NDIS_STATUS status) {
    statusLog.push_back(status);
    // Every status is logged, but only these two move the carrier of the kernel's interface.
    if (tap && (status == NDIS_STATUS_MEDIA_CONNECT || status == NDIS_STATUS_MEDIA_DISCONNECT))
        tap->setCarrier(status == NDIS_STATUS_MEDIA_CONNECT);
}

bool World::start(const WorldOptions& options, std::string& error) {
    options_ = options;
    started_ = std::chrono::steady_clock::now();
    kranman_ = std::make_unique<kranman::Kranman>();
    labNet_ = std::make_unique<emulator::AccessPoint>(medium_, kLabNetBssid, kLabNet, 6);
    for (const auto& n : kNeighbours)
        neighbours_.push_back(
            std::make_unique<emulator::AccessPoint>(medium_, n.bssid, n.ssid, n.channel));
    if (!options.capture.empty()) {
        capture_ = emulator::PcapCapture::create(
            options.capture, options.radiotap ? emulator::PcapCapture::Format::Radiotap
                                              : emulator::PcapCapture::Format::Bare);
        if (!capture_) {
            error = "cannot create the capture file " + options.capture;
            return false;
        }
        medium_.setTap(capture_.get());
    }
    // The option is in percent and the medium takes a fraction: 25 becomes 0.25.
    medium_.setLoss(options.lossPercent / 100.0);
    medium_.seedLoss(options.lossSeed);
    host_ = std::make_unique<ndis::Host>(ndis::HostOptions{.fileDirectory = options.files});
    for (int i = 0; i < options.adapters; ++i) {
        LabAdapter a;
        // The card is allocated by itself, so its address stays the same when a is moved into
        // adapters_ below; the firmware model and the bus are both given that object.
        a.card = std::make_unique<emulator::Card>();
        // The lab may run for hours: the card keeps no records of frames and transfers.
        a.card->setRecording(false);
        auto model = std::make_unique<emulator::StationFirmware>(*a.card);
        // The 0x02 in the first byte marks a locally administered address; the last byte is the
        // adapter's number, which keeps the addresses apart.
        const emulator::MacAddress address = {0x02, 0x57, 0x36, 0x00, 0x00, uint8_t(i + 1)};
        model->setLong(emulator::kLongStationAddress, address);
        a.card->setFirmwareModel(std::move(model));
        a.card->attachMedium(medium_, 1);
        // Only the first adapter has a card in its reader.
        if (i == 0)
            a.card->setSmartCard(options.smartCard);
        host_->bus().attach(kFirstPort + i * kPortStride, 16, kFirstIrq + i, *a.card);
        a.protocol = std::make_unique<TrafficProtocol>();
        adapters_.push_back(std::move(a));
    }
    // Loading alone is not enough: a driver that loaded without registering its miniport could not
    // be initialized below.
    if (host_->loadDriver(options.driver) != NDIS_STATUS_SUCCESS || !host_->miniportRegistered()) {
        error = "the driver " + options.driver + " did not register";
        return false;
    }
    for (size_t i = 0; i < adapters_.size(); ++i) {
        LabAdapter& a = adapters_[i];
        ndis::AdapterSetup setup;
        setup.parametersKey = options.parametersKey;
        // The same port and interrupt formulas as at the bus attachment above; if they differed,
        // the driver would look for the card in the wrong place.
        setup.resources = std::vector{ndis::portResource(kFirstPort + uint32_t(i) * kPortStride),
                                      ndis::interruptResource(kFirstIrq + uint32_t(i))};
        a.miniport = &host_->initialize(setup);
        if (a.miniport->initializeStatus() != NDIS_STATUS_SUCCESS) {
            error = "adapter " + std::to_string(i + 1) + " did not start";
            if (!a.miniport->configurationFailure().empty())
                error += ": its configuration " + a.miniport->configurationFailure();
            return false;
        }
        // As a protocol binds: the station address, then the packet filter.
        a.address = QueryStationAddress(*host_, *a.miniport);
        SetPacketFilter(*host_, *a.miniport, kDirectedAndBroadcast);
        host_->bind(*a.miniport, *a.protocol);
        // Relies on kranman listing the adapters in the order in which they were initialized.
        a.id = kranman_->adapters()[i];
        // The callbacks here and below deliver pending interrupts while the manager or the channel
        // works. They hold this, so the World must stay where it is as long as they exist.
        a.manager = std::make_unique<kranman::StationManager>(*kranman_, a.id,
                                                              [this] { host_->pumpInterrupts(); });
        a.channel = std::make_unique<devlink::KranmanChannel>(*kranman_, a.id, *a.manager,
                                                              [this] { host_->pumpInterrupts(); });
    }
    return true;
}

const std::string& World::networkName() const {
    return options_.adHoc ? kLabAdHoc : kLabNet;
}

// On an air that loses frames a scan can miss the network (its probes are broadcasts, sent
// without retries): the lab scans and joins again, as a user would.
bool World::join(LabAdapter& a, std::string& error) {
    // The error left after three failures is that of the last attempt; a success clears what
    // earlier attempts wrote.
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        if (!a.manager->scan()) {
            error = "the scan failed";
        } else if (!a.manager->connect(networkName())) {
            error = "joining " + networkName() + " failed";
        } else {
            error.clear();
            return true;
        }
    }
    return false;
}

bool World::connect(std::string& error) {
    for (size_t i = 0; i < adapters_.size(); ++i) {
        LabAdapter& a = adapters_[i];
        // In an ad hoc lab the first adapter starts the network and must come before the others,
        // which join it by name.
        const bool joined = options_.adHoc && i == 0
                                ? a.manager->startAdHoc(kLabAdHoc, kAdHocChannel)
                                : join(a, error);
        if (!joined) {
            // startAdHoc() gives no reason of its own, so one is filled in here.
            if (error.empty())
                error = "starting " + kLabAdHoc + " failed";
            error = "adapter " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    }
    announceStations();
    return true;
}

void World::announceStations() {
    if (!options_.adHoc)
        return;
    for (size_t i = 0; i < adapters_.size(); ++i) {
        devlink::StationAnnouncement a;
        // Each station is announced with its own address, a name such as "lab-station-1" and its
        // IP address, sent from its own adapter.
        std::copy(adapters_[i].address.begin(), adapters_[i].address.end(), a.station.begin());
        a.name = "lab-station-" + std::to_string(i + 1);
        a.ipAddress = labAddress(i + 1);
        send(adapters_[i], devlink::AnnouncementFrame(a));
    }
}

void World::round(size_t payload) {
    medium_.advance(kRoundMicroseconds);
    // The frame is built once for the longest payload so far, a shorter one is its beginning;
    // each send writes its two addresses.
    if (roundFrame_.size() < kRoundHeaderBytes + payload) {
        // After a payload of 100 the buffer holds 114 bytes, and a later payload of 50 uses the
        // first 64 of them.
        roundFrame_.resize(kRoundHeaderBytes + payload);
        roundFrame_[12] = kLabEtherType >> 8;
        roundFrame_[13] = kLabEtherType & 0xFF;
        // The pattern counts from 0 to 255 and starts again at 0.
        std::iota(roundFrame_.begin() + kRoundHeaderBytes, roundFrame_.end(), uint8_t{0});
    }
    // Taken after the resize, which may move the buffer. The addresses written below show through
    // this view.
    const std::span<const uint8_t> frame =
        std::span(roundFrame_).first(kRoundHeaderBytes + payload);
    // The adapters send in a ring: with three, 1 to 2, 2 to 3 and 3 to 1. A single adapter
    // addresses itself.
    for (size_t i = 0; i < adapters_.size(); ++i) {
        LabAdapter& from = adapters_[i];
        const LabAdapter& to = adapters_[(i + 1) % adapters_.size()];
        std::copy(to.address.begin(), to.address.end(), roundFrame_.begin());
        std::copy(from.address.begin(), from.address.end(), roundFrame_.begin() + 6);
        // The frame is copied into a packet, so the next turn may write other addresses into the
        // same buffer.
        send(from, frame);
    }
}

void World::send(LabAdapter& from, std::span<const uint8_t> frame) {
    send(from, from.protocol->packetOf(frame));
}

void World::send(LabAdapter& from, std::unique_ptr<FramePacket> packet) {
    // Entered in the list before the driver sees it: should the completion come while
    // host_->send() is still running, onSendComplete() must find the packet there.
    from.protocol->inFlight.push_back(std::move(packet));
    const NDIS_STATUS status =
        host_->send(*from.miniport, from.protocol->inFlight.back()->packet());
    // A send finished at once is not completed later.
    if (status != NDIS_STATUS_PENDING) {
        // Does here what onSendComplete() does for a pending packet: count first, while the packet
        // surely exists, then keep it and take it off the list.
        from.protocol->counted(from.protocol->inFlight.back()->packet(), status);
        from.protocol->keep(std::move(from.protocol->inFlight.back()));
        from.protocol->inFlight.pop_back();
    }
}

// The wired side passes on frames no larger than the smallest adapter's.
bool World::bindTaps(const LabNames& names, std::string& error) {
    // One descriptor is shared by all tap readers and the wired side, so a single poll() in
    // forwardTapFrames() wakes for a frame from any of them.
    framesArrived_ = std::make_unique<FramesArrived>();
    // Starts at the largest value so that the first adapter's limit replaces it; limits of 1500
    // and 1400 end as 1400.
    uint32_t mtu = UINT32_MAX;
    for (size_t i = 0; i < adapters_.size(); ++i) {
        LabAdapter& a = adapters_[i];
        const size_t n = i + 1;
        a.netns = std::make_unique<NetNamespace>();
        if (!a.netns->create(names.adapterNamespace(n), error))
            return false;
        // The interface is created under a name of this process's own, gets the adapter's station
        // address, and is then moved into the namespace and renamed there.
        a.tap = TapInterface::create(LabNames::passingName(n), error);
        if (!a.tap || !a.tap->setAddress(a.address, error) ||
            !a.netns->adopt(a.tap->name(), LabNames::adapterInterface(n),
                            "10.36.0." + std::to_string(n) + "/24", error))
            return false;
        // adopt() changed the interface's name, so the object is told the new one.
        a.tap->renamed(LabNames::adapterInterface(n));
        SetPacketFilter(*host_, *a.miniport, kKernelFilter);
        const AdapterReadout readout = ReadAdapter(*host_, *a.miniport, *a.channel);
        // Status indications report only changes, so the present link state is set once here;
        // onStatus() follows it from then on.
        a.tap->setCarrier(readout.connected);
        a.tapWriter = std::make_unique<TapWriter>(*a.tap);
        // From here on received frames reach the kernel, so the carrier and the writer are set up
        // first.
        a.protocol->tap = a.tapWriter.get();
        a.tapReader =
            std::make_unique<TapReader>(*a.tap, framesArrived_->fd(), readout.maximumFrame);
        mtu = std::min(mtu, readout.maximumFrame);
    }
    wire_ = WiredTap::create(*labNet_, names, "10.36.0.254/24", framesArrived_->fd(), mtu, error);
    return wire_ != nullptr;
}

void World::followRealTime() {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started_);
    const uint64_t now = static_cast<uint64_t>(since.count());
    // The medium's clock only moves forward: if rounds have taken it to 5000 microseconds when
    // 4000 have really passed, it is left alone until real time catches up.
    if (now > medium_.now())
        medium_.advance(now - medium_.now());
}

void World::flushTapWrites() {
    for (LabAdapter& a : adapters_)
        if (a.tapWriter)
            a.tapWriter->flush();
    if (wire_)
        wire_->flush();
}

// What the adapters indicated goes to the kernel once no frame waits: a busy lab hands its
// frames over in larger bursts (or at a writer's hand-over size), and wakes the writers less.
void World::forwardTapFrames(int timeoutMilliseconds) {
    // poll() ignores a negative descriptor, so without taps the call just waits out the timeout.
    pollfd arrived = {framesArrived_ ? framesArrived_->fd() : -1, POLLIN, 0};
    // Asks without waiting first. Only when nothing has arrived are the writers flushed and the
    // real wait begun, so no indicated frame lies in a buffer while the lab sleeps.
    int ready = ::poll(&arrived, 1, 0);
    if (ready == 0) {
        flushTapWrites();
        ready = ::poll(&arrived, 1, timeoutMilliseconds);
    }
    followRealTime();
    // Interrupts are delivered while no frame comes too (a reset's, the card's events).
    host_->pumpInterrupts();
    // After a failed poll(), as when a signal interrupts it, time and interrupts have still been
    // seen to; the frames wait for the next call.
    if (ready < 0)
        return;
    // Cleared before the readers are emptied: a frame arriving in between signals again, whereas
    // clearing afterwards could wipe out its signal.
    if (arrived.revents & POLLIN)
        framesArrived_->clear();
    for (LabAdapter& a : adapters_) {
        if (!a.tapReader)
            continue;
        // The reader wrote the frames and their place in the batch, where each one's storage
        // is exchanged for a packet's.
        const std::span<std::vector<uint8_t>> frames = a.tapReader->take();
        PrefetchForWriting(frames.data(), frames.size_bytes());
        for (size_t i = 0; i < frames.size(); ++i) {
            // The next frame's bytes are fetched into the cache while this one is being sent.
            if (i + 1 < frames.size())
                PrefetchForReading(frames[i + 1].data(), frames[i + 1].size());
            ++a.tapFramesIn;
            send(a, a.protocol->packetHolding(frames[i]));
        }
    }
    if (!wire_)
        return;
    for (const std::vector<uint8_t>& frame : wire_->arrived()) {
        wire_->forward(frame);
        // Pumped after each frame, not after the batch, so that pending interrupts are handled
        // before the next frame is forwarded.
        host_->pumpInterrupts();
    }
}

// Only the IBSS's starter announces it on the emulated air, so when the starter had to join
// again the IBSS may be a new one, and every other adapter joins again too.
int World::hangCheck() {
    // Counts the adapters for which the check asked for a reset, which is the return value;
    // rejoining is decided separately below.
    int resets = 0;
    bool starterRejoined = false;
    for (size_t i = 0; i < adapters_.size(); ++i) {
        LabAdapter& a = adapters_[i];
        if (host_->checkForHang(*a.miniport).resetAsked)
            ++resets;
        const auto report = kranman_->report(a.id);
        // Without a report the old count stands in, so a missing answer is not taken for a reset.
        const unsigned told = report ? report->resets : a.resetsSeen;
        // A changed reset count means a lost association even if the link looks up: a count going
        // from 1 to 2 makes the adapter join again once, since 2 is then remembered.
        const bool lost = told != a.resetsSeen || !a.manager->linkUp();
        a.resetsSeen = told;
        if (lost || (options_.adHoc && starterRejoined)) {
            rejoin(a);
            // Index 0 is the starter and is checked first, so the adapters after it see the flag
            // in the same pass.
            starterRejoined = starterRejoined || i == 0;
        }
    }
    announceStations();
    return resets;
}

// The IBSS's starter finds it gone when it was the last member, and starts it again.
void World::rejoin(LabAdapter& a) {
    std::string error;
    // The reason is dropped: an adapter whose link is still down is tried again at the next
    // hangCheck().
    if (!join(a, error) && options_.adHoc)
        a.manager->startAdHoc(kLabAdHoc, kAdHocChannel);
}

void World::injectFault(LabFault fault) {
    // Faults go to the first adapter, so start() must have made at least one.
    emulator::Card& card = *adapters_.front().card;
    switch (fault) {
        case LabFault::None:
            break;
        case LabFault::Fatal:
            card.raiseEvents(emulator::kEvFatal);
            // Delivers the interrupt at once, so the driver meets the event before this returns.
            host_->pumpInterrupts();
            break;
        case LabFault::Removal:
            // An empty slot reads all ones.
            card.faults().signature = 0xFFFF;
            break;
    }
}

void World::clearFault() {
    // Ends a Removal, which lasts until this call; a Fatal event is raised once and has nothing to
    // undo here.
    adapters_.front().card->faults().signature.reset();
}

bool World::halt(std::string& report) {
    bool clean = true;
    for (LabAdapter& a : adapters_) {
        // Detached first, so that nothing indicated during the halt is written to the tap.
        a.protocol->tap = nullptr;
        host_->halt(*a.miniport);
        // halt() stands outside the condition, so every adapter is halted even after one has kept
        // its ports or interrupt.
        clean = clean && !a.miniport->portsClaimed() && !a.miniport->interruptRegistered();
        // The packets are freed only after the driver has halted, as until then it may still use
        // them.
        a.protocol->inFlight.clear();
    }
    clean = clean && host_->bytesInUse() == 0;
    report = clean ? "all adapters halted, nothing held"
                   : std::to_string(host_->bytesInUse()) + " bytes or resources still held";
    if (capture_) {
        // The medium lets go of the capture before it is closed, so no later frame goes to a
        // closed file.
        medium_.setTap(nullptr);
        const uint64_t records = capture_->records();
        // A failed close may mean lost records, so the halt then counts as unclean even if the
        // driver gave everything back.
        if (!capture_->close()) {
            report += "; writing the capture failed";
            clean = false;
        } else {
            report += "; " + std::to_string(records) + " frames captured in " + options_.capture;
        }
    }
    return clean;
}

}  // namespace lab
