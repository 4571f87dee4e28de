#include "emulator/radio/medium.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "emulator/radio/frame_header.h"

namespace emulator {

// Distances below one metre count as one, which keeps the logarithm defined at 0. Ten metres give
// 40 + 30 = 70 dB.
double Medium::pathLoss(double metres) {
    return 40 + 30 * std::log10(std::max(metres, 1.0));
}

bool Medium::attach(AirEndpoint& endpoint, uint8_t channel, uint16_t signal) {
    if (!isChannel(channel) || find(endpoint))
        return false;
    attachments_.push_back({&endpoint, channel, signal, std::nullopt});
    ++monitors_;
    forgetAddressees();
    return true;
}

bool Medium::setReception(AirEndpoint& endpoint, Reception reception) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return false;
    if (attachment->reception != reception) {
        monitors_ += reception == Reception::Everything ? 1 : -1;
        attachment->reception = reception;
    }
    return true;
}

bool Medium::retune(AirEndpoint& endpoint, uint8_t channel) {
    Attachment* attachment = find(endpoint);
    if (!isChannel(channel) || !attachment)
        return false;
    attachment->channel = channel;
    forgetAddressees();
    return true;
}

bool Medium::setSignal(AirEndpoint& endpoint, uint16_t signal) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return false;
    attachment->signal = signal;
    return true;
}

bool Medium::setPosition(const AirEndpoint& endpoint, Position position) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return false;
    attachment->position = position;
    return true;
}

// Neither endpoint need be attached. Links are keyed by the endpoints' addresses and detach()
// leaves them in place, so a setting still holds when the same endpoint is attached again.
void Medium::setPathLoss(const AirEndpoint& a, const AirEndpoint& b, double decibels) {
    linkFor(a, b).pathLoss = decibels;
}

void Medium::setLinkLoss(const AirEndpoint& a, const AirEndpoint& b, double probability) {
    linkFor(a, b).loss = probability;
    anyLinkLoss_ = true;
}

std::optional<uint16_t> Medium::signalBetween(const AirEndpoint& a, const AirEndpoint& b) const {
    const Attachment* from = find(a);
    const Attachment* to = find(b);
    if (!from || !to)
        return std::nullopt;
    return signal({from->endpoint, from->channel, from->signal, from->position}, *to);
}

void Medium::detach(AirEndpoint& endpoint) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return;
    stopBeacons(endpoint);
    if (attachment->reception == Reception::Everything)
        --monitors_;
    forgetAddressees();
    if (busy_) {
        attachment->endpoint = nullptr;
        detachedWhileBusy_ = true;
    } else {
        attachments_.erase(attachments_.begin() + (attachment - attachments_.data()));
    }
}

std::optional<uint8_t> Medium::channelOf(const AirEndpoint& endpoint) const {
    const Attachment* attachment = find(endpoint);
    if (!attachment)
        return std::nullopt;
    return attachment->channel;
}

bool Medium::beaconEvery(const AirEndpoint& endpoint, uint64_t microseconds) {
    if (!find(endpoint))
        return false;
    stopBeacons(endpoint);
    if (microseconds != 0)
        beacons_.push_back({&endpoint, microseconds, now_ + microseconds});
    return true;
}

void Medium::stopBeacons(const AirEndpoint& endpoint) {
    std::erase_if(beacons_, [&](const Beacon& b) { return b.endpoint == &endpoint; });
}

void Medium::advance(uint64_t microseconds) {
    // Beacons due exactly at the end still run. With intervals of 100 and 150 started at 0,
    // advance(200) calls them at 100, 150 and 200.
    const uint64_t until = now_ + microseconds;
    for (;;) {
        const auto next =
            std::min_element(beacons_.begin(), beacons_.end(),
                             [](const Beacon& a, const Beacon& b) { return a.due < b.due; });
        if (next == beacons_.end() || next->due > until)
            break;
        now_ = next->due;
        // The next time is set before beaconDue() runs, because that call may change beacons_ and
        // leave the iterator invalid.
        next->due += next->interval;
        ++counters_.beacons;
        // beaconDue() may stop or start beacons; the endpoint is found afresh.
        if (const Attachment* a = find(*next->endpoint))
            a->endpoint->beaconDue();
    }
    now_ = until;
}

void Medium::transmit(AirEndpoint& from, std::span<const uint8_t> frame) {
    const Attachment* sender = find(from);
    if (!sender) {
        ++counters_.unattached;
        return;
    }
    // A copy, because hear() may move the attachments. A queued frame thus keeps the channel and
    // signal of the moment it was sent, even if its sender retunes or detaches meanwhile.
    const Sender as{&from, sender->channel, sender->signal, sender->position};
    if (busy_) {
        ++counters_.deferred;
        // The frame is kept as an offset, since the byte buffer may reallocate as more frames join
        // it.
        queued_.frames.push_back({as, queued_.bytes.size(), frame.size()});
        queued_.bytes.insert(queued_.bytes.end(), frame.begin(), frame.end());
        return;
    }
    busy_ = true;
    carry(as, frame);
    // busy_ is still set here, so answers to queued frames are queued in turn instead of nesting.
    deliverBacklog();
    busy_ = false;
    removeDetached();
}

// The cast is sound because this object is not const. The pointer holds only until attachments_
// grows or shrinks.
Medium::Attachment* Medium::find(const AirEndpoint& endpoint) {
    return const_cast<Attachment*>(std::as_const(*this).find(endpoint));
}

const Medium::Attachment* Medium::find(const AirEndpoint& endpoint) const {
    const auto it = std::find_if(attachments_.begin(), attachments_.end(),
                                 [&](const Attachment& a) { return a.endpoint == &endpoint; });
    return it == attachments_.end() ? nullptr : &*it;
}

Medium::Link* Medium::link(const AirEndpoint& a, const AirEndpoint& b) {
    return const_cast<Link*>(std::as_const(*this).link(a, b));
}

const Medium::Link* Medium::link(const AirEndpoint& a, const AirEndpoint& b) const {
    const auto it = std::find_if(links_.begin(), links_.end(), [&](const Link& l) {
        return (l.a == &a && l.b == &b) || (l.a == &b && l.b == &a);
    });
    return it == links_.end() ? nullptr : &*it;
}

Medium::Link& Medium::linkFor(const AirEndpoint& a, const AirEndpoint& b) {
    if (Link* found = link(a, b))
        return *found;
    return links_.emplace_back(Link{&a, &b, std::nullopt, std::nullopt});
}

uint16_t Medium::signal(const Sender& from, const Attachment& to) const {
    std::optional<double> loss;
    // A link may hold only a frame loss probability; its path loss is then empty and the positions
    // decide.
    if (const Link* l = links_.empty() ? nullptr : link(*from.endpoint, *to.endpoint))
        loss = l->pathLoss;
    if (!loss && from.position && to.position)
        loss = pathLoss(
            std::hypot(from.position->x - to.position->x, from.position->y - to.position->y));
    if (!loss)
        return from.signal;
    // Clamping comes before the unsigned cast: a loss of 70 gives 50, while 130 gives -10 and so
    // 0.
    return static_cast<uint16_t>(std::clamp(std::lround(kTransmitPower - *loss), 0L, 100L));
}

bool Medium::loses(const AirEndpoint* from, const AirEndpoint* to) {
    double probability = defaultLoss_;
    if (anyLinkLoss_) {
        if (const Link* l = link(*from, *to); l && l->loss)
            probability = *l->loss;
    }
    // Returning before the draw means that loss-free links use up no random numbers. A probability
    // of 1 loses every frame, as draws stay below 1.
    if (probability <= 0)
        return false;
    return std::uniform_real_distribution<double>(0, 1)(random_) < probability;
}

// An address known lately is checked against its attachment, so an endpoint that changed its
// address is not taken for its old one. Two endpoints owning one address on a channel is a
// misconfiguration: either may be found.
const Medium::Attachment* Medium::addressee(const Sender& from, std::span<const uint8_t> frame) {
    if (frame.size() < kHeaderAddress1 + 6)
        return nullptr;
    const MacAddress to = addressIn(frame, kHeaderAddress1);
    if (isGroup(to))
        return nullptr;
    KnownAddressee& known = knownAddressees_[(to[5] ^ to[4] ^ to[3]) % kKnownAddressees];
    if (known.index != kNoAddressee && sameMac(known.address.data(), to.data())) {
        const Attachment& a = attachments_[known.index];
        if (a.endpoint && a.endpoint != from.endpoint && a.channel == from.channel &&
            a.endpoint->owns(to))
            return &a;
    }
    const Attachment* found = searchAddressee(from, to);
    if (found)
        known = {to, static_cast<size_t>(found - attachments_.data())};
    return found;
}

const Medium::Attachment* Medium::searchAddressee(const Sender& from, const MacAddress& to) const {
    for (const Attachment& a : attachments_) {
        if (a.endpoint && a.endpoint != from.endpoint && a.channel == from.channel &&
            a.endpoint->owns(to))
            return &a;
    }
    return nullptr;
}

void Medium::forgetAddressees() {
    knownAddressees_.fill({});
}

void Medium::carry(const Sender& from, std::span<const uint8_t> frame) {
    // Frames without an addressee count as reached and end here. One shorter than a full header is
    // not retried or counted as undelivered.
    if (attempt(from, frame) || frame.size() < kFrameHeaderLength)
        return;
    retried_.assign(frame.begin(), frame.end());
    // Frame control is little-endian, so bit 0x0800 is 0x08 in the second byte. The shared buffer
    // is not overwritten during a retry, because frames sent from hear() are queued and not
    // carried.
    retried_[1] |= kFrameRetry >> 8;
    for (int i = 1; i < kAttempts; ++i) {
        ++counters_.retries;
        if (attempt(from, retried_))
            return;
    }
    ++counters_.undelivered;
}

bool Medium::attempt(const Sender& from, std::span<const uint8_t> frame) {
    ++counters_.carried;
    const Attachment* to = addressee(from, frame);
    // The addressee is remembered by endpoint: hear() may attach and move the vector.
    const AirEndpoint* addressed = to ? to->endpoint : nullptr;
    if (tap_)
        tap_->carried(frame, from.channel, to ? signal(from, *to) : from.signal, now_);
    bool reached = addressed == nullptr;
    const bool individual =
        frame.size() >= kHeaderAddress1 + 6 && !isGroup(addressIn(frame, kHeaderAddress1));
    // Without monitors an individual frame reaches its addressee alone, if any.
    if (individual && monitors_ == 0) {
        if (to)
            hearOne(from, *to, frame, addressed, reached);
        return reached;
    }
    // Endpoints attached while this frame is heard do not hear it; hear() may attach, so the
    // vector is indexed afresh each time.
    const size_t listeners = attachments_.size();
    for (size_t i = 0; i < listeners; ++i) {
        const Attachment& listener = attachments_[i];
        if (!listener.endpoint || listener.endpoint == from.endpoint ||
            listener.channel != from.channel)
            continue;
        if (individual && listener.reception == Reception::Addressed &&
            listener.endpoint != addressed)
            continue;
        hearOne(from, listener, frame, addressed, reached);
    }
    return reached;
}

void Medium::hearOne(const Sender& from, const Attachment& listener, std::span<const uint8_t> frame,
                     const AirEndpoint* addressed, bool& reached) {
    if (loses(from.endpoint, listener.endpoint)) {
        ++counters_.lost;
        return;
    }
    AirEndpoint* endpoint = listener.endpoint;
    ++counters_.deliveries;
    endpoint->hear(frame, signal(from, listener));
    // The addressee's acknowledgement crosses the link back and may be lost too.
    if (endpoint == addressed && !loses(addressed, from.endpoint))
        reached = true;
}

void Medium::deliverBacklog() {
    while (!queued_.frames.empty()) {
        // The swap leaves queued_ empty to collect what listeners send during this round, so the
        // bytes being read do not move. If B and C are waiting and B's listener sends D, D goes
        // out after C. The loop ends once a round brings no new frames.
        std::swap(queued_, delivering_);
        const std::span<const uint8_t> bytes = delivering_.bytes;
        for (const Pending& frame : delivering_.frames)
            carry(frame.from, bytes.subspan(frame.offset, frame.length));
        delivering_.frames.clear();
        delivering_.bytes.clear();
    }
}

void Medium::removeDetached() {
    if (!detachedWhileBusy_)
        return;
    std::erase_if(attachments_, [](const Attachment& a) { return a.endpoint == nullptr; });
    forgetAddressees();
    detachedWhileBusy_ = false;
}

}  // namespace emulator
