/*
 * Drives a Medium with recording endpoints and checks who hears a frame, at which signal, in which
 * order, and what the counters say afterwards. The Medium tests cover channels, attachment and
 * frames sent from inside hear(); the MediumReception tests cover filtering by address, the
 * medium's memory of addressees, and loss. A frame and its answers are fully delivered when
 * transmit returns, so the tests compare recordings at once, without waiting. Recordings pile up
 * in heard, so a test that reuses endpoints clears them between transmissions or counts the
 * running total.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "emulator/radio/frame_header.h"
#include "emulator/radio/management_frame.h"
#include "emulator/radio/medium.h"
#include "tests/emulator/radio_endpoints.h"

namespace emulator {
namespace {

using test::Heard;
using test::onlyIf;
using test::OwningEndpoint;
using test::RecordingEndpoint;

using Frame = std::vector<uint8_t>;

// The signal belongs to the sender's attachment, not to the hearer's: d is attached at 70, yet
// hears a at the default signal, while a and b hear d at 70.
TEST(Medium, FrameIsHeardOnTheSendersChannelByAllButTheSender) {
    Medium medium;
    RecordingEndpoint a, b, far, d;
    ASSERT_TRUE(medium.attach(a, 1));
    ASSERT_TRUE(medium.attach(b, 1));
    ASSERT_TRUE(medium.attach(far, 6, 25));
    ASSERT_TRUE(medium.attach(d, 1, 70));
    const struct {
        const char* name;
        RecordingEndpoint* sender;
        std::vector<RecordingEndpoint*> hearers;
        uint16_t signal;
    } cases[] = {
        {"default signal", &a, {&b, &d}, Medium::kDefaultSignal},
        {"stronger sender", &d, {&a, &b}, 70},
        {"alone on its channel", &far, {}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (RecordingEndpoint* e : {&a, &b, &far, &d})
            e->heard.clear();
        const Frame frame{0x08, 0x00, 0x11, 0x22};
        medium.transmit(*c.sender, frame);
        for (RecordingEndpoint* e : {&a, &b, &far, &d}) {
            const bool hears = std::find(c.hearers.begin(), c.hearers.end(), e) != c.hearers.end();
            // Comparing the whole recording catches a frame heard twice or at the wrong signal as
            // well as one that is missing.
            EXPECT_EQ(e->heard, onlyIf(hears, Heard{frame, c.signal}));
        }
    }
}

// The expected numbers are running totals. After the retune b hears c twice, the second time at
// signal 12, and nothing after its detachment, so its recording stays at two.
TEST(Medium, RetuneSetSignalAndDetachChangeWhoHears) {
    Medium medium;
    RecordingEndpoint a, b, c;
    medium.attach(a, 1);
    medium.attach(b, 1);
    medium.attach(c, 6);
    const Frame frame{0x08, 0x00};

    ASSERT_TRUE(medium.retune(b, 6));
    EXPECT_EQ(medium.channelOf(b), 6);
    medium.transmit(a, frame);
    EXPECT_TRUE(b.heard.empty());
    medium.transmit(c, frame);
    EXPECT_EQ(b.heard.size(), 1u);

    ASSERT_TRUE(medium.setSignal(c, 12));
    medium.transmit(c, frame);
    EXPECT_EQ(b.heard.back().signal, 12);

    medium.detach(b);
    EXPECT_EQ(medium.channelOf(b), std::nullopt);
    medium.transmit(c, frame);
    medium.transmit(b, frame);
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_EQ(c.heard.size(), 0u);
    // Five transmissions were made. The four from attached senders count as carried, including the
    // first and the last, which had no hearer; the one from the detached b counts only as
    // unattached.
    EXPECT_EQ(medium.counters().unattached, 1u);
    EXPECT_EQ(medium.counters().carried, 4u);
}

// The order of the cases matters: 14 comes last, so a is still attached there when the checks
// after the loop need an attached endpoint.
TEST(Medium, RefusesChannelsOutsideTheBandAndDoubleAttachment) {
    Medium medium;
    RecordingEndpoint a, stranger;
    const struct {
        const char* name;
        uint8_t channel;
        bool valid;
    } cases[] = {{"below", 0, false}, {"first", 1, true}, {"above", 15, false}, {"last", 14, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a detached endpoint, since a second attachment is refused whatever
        // the channel. In the first case, and after a refused attach, a is not attached at all, so
        // detach must accept that too.
        medium.detach(a);
        EXPECT_EQ(medium.attach(a, c.channel), c.valid);
        EXPECT_EQ(medium.channelOf(a), c.valid ? std::optional<uint8_t>(c.channel) : std::nullopt);
    }
    EXPECT_FALSE(medium.attach(a, 3));
    EXPECT_FALSE(medium.retune(a, 15));
    // Neither the refused second attachment nor the refused retune may move the endpoint from its
    // channel.
    EXPECT_EQ(medium.channelOf(a), 14);
    EXPECT_FALSE(medium.retune(stranger, 3));
    EXPECT_FALSE(medium.setSignal(stranger, 3));
}

// Transmits a scripted answer to each frame it hears, from inside hear().
class Responder : public AirEndpoint {
  public:
    // Responders of one test share the two counters by reference, so a call of hear() on one from
    // inside hear() on another raises the depth to 2 and is kept in deepest.
    Responder(Medium& medium, int& depth, int& deepest)
        : medium_(medium), depth_(depth), deepest_(deepest) {}

    void hear(std::span<const uint8_t> frame, uint16_t) override {
        ++depth_;
        deepest_ = std::max(deepest_, depth_);
        // The script is looked up by the exact bytes of the whole frame; a frame without an entry
        // gets no answer.
        const auto answers = script.find(Frame(frame.begin(), frame.end()));
        if (answers != script.end()) {
            for (const Frame& answer : answers->second)
                medium_.transmit(*this, answer);
        }
        // Runs after the answers are handed to the medium, so a hook that detaches this responder
        // does so with its answers already sent.
        if (onHear)
            onHear();
        --depth_;
    }

    std::map<Frame, std::vector<Frame>> script;
    std::function<void()> onHear;

  private:
    Medium& medium_;
    int& depth_;
    int& deepest_;
};

// On first, x queues second and third; y hears second and queues fourth behind third. The four
// frames therefore arrive in numeric order, and a depth of 1 shows that no hear() ran inside
// another.
TEST(Medium, FramesSentFromInsideHearFollowInOrderWithoutRecursion) {
    Medium medium;
    int depth = 0;
    int deepest = 0;
    RecordingEndpoint sender, listener;
    Responder x(medium, depth, deepest), y(medium, depth, deepest);
    const Frame first{1}, second{2, 2}, third{3, 3, 3}, fourth{4, 4, 4, 4};
    x.script[first] = {second, third};
    y.script[second] = {fourth};
    for (AirEndpoint* e : std::initializer_list<AirEndpoint*>{&sender, &x, &y, &listener})
        medium.attach(*e, 11);

    medium.transmit(sender, first);

    EXPECT_EQ(listener.frames(), (std::vector<Frame>{first, second, third, fourth}));
    EXPECT_EQ(sender.frames(), (std::vector<Frame>{second, third, fourth}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(medium.counters().carried, 4u);
    EXPECT_EQ(medium.counters().deferred, 3u);
    // Four frames, each heard by the three endpoints that did not send it, make 12 deliveries.
    EXPECT_EQ(medium.counters().deliveries, 3u + 3u + 3u + 3u);

    // The queue is reused: a second burst arrives as whole and in order too.
    listener.heard.clear();
    medium.transmit(sender, first);
    EXPECT_EQ(listener.frames(), (std::vector<Frame>{first, second, third, fourth}));
}

// The order of attachment decides the outcome: before hears the first frame ahead of the detacher,
// and after would have come later but is detached by then. The answer still reaches the sender
// although its own sender is detached before it is delivered.
TEST(Medium, EndpointsDetachedFromInsideHearHearNothingMore) {
    Medium medium;
    int depth = 0;
    int deepest = 0;
    RecordingEndpoint sender, before, after;
    Responder detacher(medium, depth, deepest);
    const Frame first{1}, answer{2};
    detacher.script[first] = {answer};
    detacher.onHear = [&] {
        medium.detach(before);
        medium.detach(after);
        medium.detach(detacher);
    };
    medium.attach(sender, 4);
    medium.attach(before, 4);
    medium.attach(detacher, 4);
    medium.attach(after, 4);

    medium.transmit(sender, first);

    EXPECT_EQ(before.frames(), std::vector<Frame>{first});
    EXPECT_TRUE(after.frames().empty());
    EXPECT_EQ(sender.frames(), std::vector<Frame>{answer});
    EXPECT_EQ(medium.channelOf(detacher), std::nullopt);
    // An endpoint detached during a delivery is free to attach again once the delivery is over.
    EXPECT_TRUE(medium.attach(after, 4));
}

constexpr MacAddress kFirst = {0x02, 0, 0, 0, 0, 1};
constexpr MacAddress kSecond = {0x02, 0, 0, 0, 0, 2};
constexpr MacAddress kThird = {0x02, 0, 0, 0, 0, 3};
constexpr MacAddress kNobody = {0x02, 0, 0, 0, 0, 9};
// The lowest bit of the first octet marks a group address in IEEE 802: it is set in 0x01 and clear
// in the 0x02 of the station addresses above.
constexpr MacAddress kGroup = {0x01, 0, 0x5E, 0, 0, 1};

// Source and BSSID are kNobody, so only the first address can match an endpoint. The frame is 27
// bytes long, a 24-byte header and 3 of body, and so names its addressee in full.
Frame to(const MacAddress& address) {
    return test::dataFrame(0x0008, address, kNobody, kNobody, {1, 2, 3});
}

// Who hears a frame: an endpoint of Reception::Addressed only group frames, frames it owns
// and frames too short to name anyone; a monitor everything.
TEST(MediumReception, AddressedEndpointsHearOnlyTheirOwnAndGroupFrames) {
    Medium medium;
    RecordingEndpoint sender, monitor;
    OwningEndpoint first(kFirst), second(kSecond), third(kThird);
    for (AirEndpoint* e :
         std::initializer_list<AirEndpoint*>{&sender, &first, &monitor, &second, &third})
        medium.attach(*e, 6);
    for (AirEndpoint* e : std::initializer_list<AirEndpoint*>{&first, &second, &third})
        ASSERT_TRUE(medium.setReception(*e, Reception::Addressed));
    // The monitor is in every list of hearers because its reception is never narrowed in these
    // cases. The short frame has 5 bytes, while the first address takes bytes 4 to 9, so only one
    // byte of it is there.
    const struct {
        const char* name;
        Frame frame;
        std::vector<RecordingEndpoint*> hearers;
    } cases[] = {
        {"to the second", to(kSecond), {&monitor, &second}},
        {"to nobody attached", to(kNobody), {&monitor}},
        {"broadcast", to(kBroadcastAddress), {&first, &monitor, &second, &third}},
        {"multicast", to(kGroup), {&first, &monitor, &second, &third}},
        {"too short for an address",
         Frame{0x08, 0x00, 0, 0, 0x02},
         {&first, &monitor, &second, &third}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::initializer_list<RecordingEndpoint*> all = {&sender, &first, &monitor, &second,
                                                               &third};
        for (RecordingEndpoint* e : all)
            e->heard.clear();
        medium.transmit(sender, c.frame);
        for (RecordingEndpoint* e : all) {
            const bool hears = std::find(c.hearers.begin(), c.hearers.end(), e) != c.hearers.end();
            EXPECT_EQ(e->frames(), onlyIf(hears, c.frame));
        }
    }

    // Without the monitor an addressed frame goes to its addressee alone.
    ASSERT_TRUE(medium.setReception(monitor, Reception::Addressed));
    for (RecordingEndpoint* e : std::initializer_list<RecordingEndpoint*>{&first, &monitor, &third})
        e->heard.clear();
    medium.transmit(sender, to(kThird));
    EXPECT_TRUE(monitor.heard.empty());
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(third.frames(), std::vector<Frame>{to(kThird)});
    RecordingEndpoint stranger;
    EXPECT_FALSE(medium.setReception(stranger, Reception::Addressed));
}

// The medium remembers where it found an addressee; what changes since must not mislead it.
TEST(MediumReception, AddresseesAreFoundAfterAddressesChannelsAndAttachmentsChange) {
    Medium medium;
    RecordingEndpoint sender;
    OwningEndpoint first(kFirst), second(kSecond), third(kThird);
    medium.attach(sender, 6);
    for (OwningEndpoint* e : {&first, &second, &third}) {
        medium.attach(*e, 6);
        medium.setReception(*e, Reception::Addressed);
    }
    // Sends one frame to the address on channel 6 and returns its hearers in the fixed order
    // first, second, third, whatever their order on the medium.
    const auto heardBy = [&](const MacAddress& address) {
        for (OwningEndpoint* e : {&first, &second, &third})
            e->heard.clear();
        medium.transmit(sender, to(address));
        std::vector<const OwningEndpoint*> hearers;
        for (const OwningEndpoint* e : {&first, &second, &third})
            if (!e->heard.empty())
                hearers.push_back(e);
        return hearers;
    };
    using Hearers = std::vector<const OwningEndpoint*>;
    EXPECT_EQ(heardBy(kThird), Hearers{&third});

    medium.detach(first);  // the others move up
    EXPECT_EQ(heardBy(kThird), Hearers{&third});
    EXPECT_EQ(heardBy(kSecond), Hearers{&second});

    // The field is changed without a call to the medium, so a remembered addressee has to be
    // checked against owns() again before it is used.
    third.address = kFirst;  // a new address: the old one is nobody's
    EXPECT_EQ(heardBy(kThird), Hearers{});
    EXPECT_EQ(heardBy(kFirst), Hearers{&third});

    medium.retune(third, 11);
    EXPECT_EQ(heardBy(kFirst), Hearers{});
    // Now first and third both own kFirst, but third is on channel 11, so only first may hear the
    // frame.
    medium.attach(first, 6);
    medium.setReception(first, Reception::Addressed);
    EXPECT_EQ(heardBy(kFirst), Hearers{&first});
    // Frames to an address nobody on the channel owns do not count as undelivered; the next test
    // shows the case that does.
    EXPECT_EQ(medium.counters().undelivered, 0u);
}

// Loss and retries are the addressee's alone: other endpoints never hear the attempts.
TEST(MediumReception, RetriesToAnAddresseeThatMissesThemReachNobodyElse) {
    Medium medium;
    RecordingEndpoint sender;
    OwningEndpoint addressee(kFirst), other(kSecond);
    for (OwningEndpoint* e : {&addressee, &other}) {
        medium.attach(*e, 6);
        medium.setReception(*e, Reception::Addressed);
    }
    medium.attach(sender, 6);
    medium.setLinkLoss(sender, addressee, 1.0);
    medium.transmit(sender, to(kFirst));
    EXPECT_TRUE(addressee.heard.empty());
    EXPECT_TRUE(other.heard.empty());
    // Each attempt counts as carried and as lost, while the frame as a whole counts once as
    // undelivered.
    EXPECT_EQ(medium.counters().carried, uint64_t(Medium::kAttempts));
    EXPECT_EQ(medium.counters().lost, uint64_t(Medium::kAttempts));
    EXPECT_EQ(medium.counters().undelivered, 1u);
}

}  // namespace
}  // namespace emulator
