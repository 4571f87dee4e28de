/*
 * Checks how Medium carries frames between endpoints attached to numbered channels. Recording
 * endpoints keep what they hear, and the tests compare those records and the medium's counters
 * with the expected traffic. A scripted endpoint goes further by transmitting and detaching while
 * a delivery to it is still running, which shows that such frames wait their turn and that changes
 * to the attachments take effect at once. Each test builds a medium of its own, so counters start
 * afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "emulator/radio/medium.h"
#include "tests/emulator/radio_endpoints.h"

namespace emulator {
namespace {

using test::Heard;
using test::onlyIf;
using test::RecordingEndpoint;

using Frame = std::vector<uint8_t>;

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
        // The records are compared whole below, so anything left from the case before would fail
        // this one.
        for (RecordingEndpoint* e : {&a, &b, &far, &d})
            e->heard.clear();
        const Frame frame{0x08, 0x00, 0x11, 0x22};
        medium.transmit(*c.sender, frame);
        for (RecordingEndpoint* e : {&a, &b, &far, &d}) {
            // The sender is missing from its own list of hearers, so an echo fails the test. The
            // comparison also catches a frame delivered twice, as a hearer must hold exactly one
            // item.
            const bool hears = std::find(c.hearers.begin(), c.hearers.end(), e) != c.hearers.end();
            EXPECT_EQ(e->heard, onlyIf(hears, Heard{frame, c.signal}));
        }
    }
}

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
    // b heard two frames, both from c after the retune to channel 6; the third from c came after b
    // was detached.
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_EQ(c.heard.size(), 0u);
    EXPECT_EQ(medium.counters().unattached, 1u);
    // One frame from a and three from c are carried. The frame from a counts although nobody else
    // was on channel 1, while the one from the detached b counts as unattached instead.
    EXPECT_EQ(medium.counters().carried, 4u);
}

TEST(Medium, RefusesChannelsOutsideTheBandAndDoubleAttachment) {
    Medium medium;
    RecordingEndpoint a, stranger;
    const struct {
        const char* name;
        uint8_t channel;
        bool valid;
    } cases[] = {{"below", 0, false}, {"first", 1, true}, {"above", 15, false}, {"last", 14, true}};
    // The detach lets each case start unattached, since a second attach is refused whatever the
    // channel. The order of the cases matters: "last" leaves a on channel 14, which the checks
    // after the loop rely on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        medium.detach(a);
        EXPECT_EQ(medium.attach(a, c.channel), c.valid);
        EXPECT_EQ(medium.channelOf(a), c.valid ? std::optional<uint8_t>(c.channel) : std::nullopt);
    }
    EXPECT_FALSE(medium.attach(a, 3));
    EXPECT_FALSE(medium.retune(a, 15));
    EXPECT_EQ(medium.channelOf(a), 14);
    EXPECT_FALSE(medium.retune(stranger, 3));
    EXPECT_FALSE(medium.setSignal(stranger, 3));
}

// Transmits a scripted answer to each frame it hears, from inside hear().
class Responder : public AirEndpoint {
  public:
    Responder(Medium& medium, int& depth, int& deepest)
        : medium_(medium), depth_(depth), deepest_(deepest) {}

    // The depth counter shows nesting: if transmit() delivered at once, the answer would enter
    // another responder's hear() before this one returned, and deepest would reach 2. onHear runs
    // after the answers are handed over, so a callback that detaches this endpoint does not stop
    // them from being sent.
    void hear(std::span<const uint8_t> frame, uint16_t) override {
        ++depth_;
        deepest_ = std::max(deepest_, depth_);
        const auto answers = script.find(Frame(frame.begin(), frame.end()));
        if (answers != script.end()) {
            for (const Frame& answer : answers->second)
                medium_.transmit(*this, answer);
        }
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

// x answers the first frame with the second and third, which queue in that order. y then hears the
// second and queues the fourth behind the third, so the listener hears 1, 2, 3, 4.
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
    // Each of the four frames reaches the three endpoints that did not send it, 12 deliveries in
    // total.
    EXPECT_EQ(medium.counters().deliveries, 3u + 3u + 3u + 3u);

    // The queue is reused: a second burst arrives as whole and in order too.
    listener.heard.clear();
    medium.transmit(sender, first);
    EXPECT_EQ(listener.frames(), (std::vector<Frame>{first, second, third, fourth}));
}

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

    // Delivery follows the order of attachment: before has heard the first frame when the detacher
    // acts, and after has not had its turn yet. The answer still reaches the sender although its
    // own sender was detached before it went out.
    EXPECT_EQ(before.frames(), std::vector<Frame>{first});
    EXPECT_TRUE(after.frames().empty());
    EXPECT_EQ(sender.frames(), std::vector<Frame>{answer});
    EXPECT_EQ(medium.channelOf(detacher), std::nullopt);
    EXPECT_TRUE(medium.attach(after, 4));
}

}  // namespace
}  // namespace emulator
