#include "emulator/radio/medium.h"

#include <algorithm>
#include <utility>

namespace emulator {

bool Medium::attach(AirEndpoint& endpoint, uint8_t channel, uint16_t signal) {
    if (!isChannel(channel) || find(endpoint))
        return false;
    attachments_.push_back({&endpoint, channel, signal});
    return true;
}

bool Medium::retune(AirEndpoint& endpoint, uint8_t channel) {
    Attachment* attachment = find(endpoint);
    if (!isChannel(channel) || !attachment)
        return false;
    attachment->channel = channel;
    return true;
}

bool Medium::setSignal(AirEndpoint& endpoint, uint16_t signal) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return false;
    attachment->signal = signal;
    return true;
}

void Medium::detach(AirEndpoint& endpoint) {
    Attachment* attachment = find(endpoint);
    if (!attachment)
        return;
    std::erase_if(announcements_, [&](const Announcement& a) { return a.by == &endpoint; });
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

bool Medium::announce(const AirEndpoint& by, Bss bss) {
    if (!isChannel(bss.channel) || !find(by))
        return false;
    withdraw(bss.bssid);
    announcements_.push_back({&by, std::move(bss)});
    return true;
}

void Medium::withdraw(const MacAddress& bssid) {
    std::erase_if(announcements_, [&](const Announcement& a) { return a.bss.bssid == bssid; });
}

std::vector<Bss> Medium::bssesOn(uint8_t channel) const {
    std::vector<Bss> found;
    for (const Announcement& announcement : announcements_) {
        if (announcement.bss.channel == channel)
            found.push_back(heard(announcement));
    }
    return found;
}

std::optional<Bss> Medium::findBss(const MacAddress& bssid) const {
    const auto it = std::find_if(announcements_.begin(), announcements_.end(),
                                 [&](const Announcement& a) { return a.bss.bssid == bssid; });
    if (it == announcements_.end())
        return std::nullopt;
    return heard(*it);
}

Bss Medium::heard(const Announcement& announcement) const {
    Bss bss = announcement.bss;
    bss.signal = find(*announcement.by)->signal;
    return bss;
}

void Medium::transmit(AirEndpoint& from, std::span<const uint8_t> frame) {
    const Attachment* sender = find(from);
    if (!sender) {
        ++counters_.unattached;
        return;
    }
    if (busy_) {
        ++counters_.deferred;
        queued_.frames.push_back(
            {&from, sender->channel, sender->signal, queued_.bytes.size(), frame.size()});
        queued_.bytes.insert(queued_.bytes.end(), frame.begin(), frame.end());
        return;
    }
    busy_ = true;
    carry(&from, sender->channel, sender->signal, frame);
    deliverBacklog();
    busy_ = false;
    removeDetached();
}

Medium::Attachment* Medium::find(const AirEndpoint& endpoint) {
    return const_cast<Attachment*>(std::as_const(*this).find(endpoint));
}

const Medium::Attachment* Medium::find(const AirEndpoint& endpoint) const {
    const auto it = std::find_if(attachments_.begin(), attachments_.end(),
                                 [&](const Attachment& a) { return a.endpoint == &endpoint; });
    return it == attachments_.end() ? nullptr : &*it;
}

void Medium::carry(const AirEndpoint* from, uint8_t channel, uint16_t signal,
                   std::span<const uint8_t> frame) {
    ++counters_.carried;
    if (tap_)
        tap_->carried(frame, channel, now_);
    // Endpoints attached while this frame is heard do not hear it; hear() may attach, so the
    // vector is indexed afresh each time.
    const size_t listeners = attachments_.size();
    for (size_t i = 0; i < listeners; ++i) {
        AirEndpoint* listener = attachments_[i].endpoint;
        if (!listener || listener == from || attachments_[i].channel != channel)
            continue;
        ++counters_.deliveries;
        listener->hear(frame, signal);
    }
}

void Medium::deliverBacklog() {
    while (!queued_.frames.empty()) {
        std::swap(queued_, delivering_);
        const std::span<const uint8_t> bytes = delivering_.bytes;
        for (const Pending& frame : delivering_.frames)
            carry(frame.from, frame.channel, frame.signal,
                  bytes.subspan(frame.offset, frame.length));
        delivering_.frames.clear();
        delivering_.bytes.clear();
    }
}

void Medium::removeDetached() {
    if (!detachedWhileBusy_)
        return;
    std::erase_if(attachments_, [](const Attachment& a) { return a.endpoint == nullptr; });
    detachedWhileBusy_ = false;
}

}  // namespace emulator
