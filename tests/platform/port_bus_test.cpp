// The port bus's tracked interrupt lines: which changes it sees between two looks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ndis/port_bus.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A line that a write to port 0 sets to the value written; tests also move it behind the
// bus's back, or with a notification.
class Line final : public ndis::PortDevice {
  public:
    uint16_t readPort(uint32_t) override { return high; }
    void writePort(uint32_t, uint16_t value) override { high = value != 0; }
    bool interruptLine() const override { return high; }
    void raiseNotifying() {
        high = true;
        notifyInterrupt();
    }
    bool high = false;
};

constexpr uint32_t kBaseA = 0x300, kBaseB = 0x320;
constexpr uint32_t kIrqA = 10, kIrqB = 11;

struct Bus {
    Bus() {
        bus.attach(kBaseA, 16, kIrqA, a);
        bus.attach(kBaseB, 16, kIrqB, b);
        look();
    }
    std::vector<uint32_t> look() {
        bus.refreshLines(high);
        return high;
    }
    Line a, b;
    ndis::PortBus bus;
    std::vector<uint32_t> high;
};

struct Case {
    std::string what;
    std::function<void(Bus&)> change;
    std::vector<uint32_t> seen;
};

TEST(PortBusLines, ALookSeesWhatAccessesAndNotificationsChanged) {
    const Case cases[] = {
        {"a write raises a", [](Bus& t) { t.bus.write(kBaseA, 1); }, {kIrqA}},
        {"b notifies", [](Bus& t) { t.b.raiseNotifying(); }, {kIrqB}},
        {"b rises during an access to a, notifying",
         [](Bus& t) {
             t.bus.read(kBaseA);
             t.b.raiseNotifying();
         },
         {kIrqB}},
        {"a rises silently: unseen", [](Bus& t) { t.a.high = true; }, {}},
        {"a rises silently, then every line is asked",
         [](Bus& t) {
             t.a.high = true;
             t.bus.askAllLines();
         },
         {kIrqA}},
        {"a read of b after a's rise asks a too",
         [](Bus& t) {
             t.bus.write(kBaseA, 1);
             t.bus.read(kBaseB);
         },
         {kIrqA}},
    };
    for (const Case& c : cases) {
        Bus t;
        c.change(t);
        EXPECT_EQ(t.look(), c.seen) << c.what;
    }
}

TEST(PortBusLines, AHighLineIsAskedUntilItFalls) {
    Bus t;
    t.b.raiseNotifying();
    EXPECT_THAT(t.look(), ElementsAre(kIrqB));
    EXPECT_THAT(t.look(), ElementsAre(kIrqB));
    t.b.high = false;  // lowered by its handler without a port access
    EXPECT_THAT(t.look(), IsEmpty());
}

TEST(PortBusLines, AttachAndDetachAskEveryLine) {
    Bus t;
    t.a.high = true;
    Line c;
    c.high = true;
    t.bus.attach(0x340, 16, 12, c);
    EXPECT_THAT(t.look(), ElementsAre(kIrqA, 12u));
    t.bus.detach(t.a);
    EXPECT_THAT(t.look(), ElementsAre(12u));
}

TEST(PortBusDevices, ADeviceDestroyedWhileAttachedIsGoneFromTheBus) {
    Bus t;
    auto c = std::make_unique<Line>();
    t.bus.attach(0x340, 16, 12, *c);
    t.bus.write(0x340, 1);  // c's window is the last one, its line high
    c.reset();
    EXPECT_EQ(t.bus.read(0x340), 0xFFFF);
    EXPECT_THAT(t.look(), IsEmpty());
    EXPECT_FALSE(t.bus.lineHigh(12));
    EXPECT_EQ(t.bus.read(kBaseA), 0);
}

TEST(PortBusDevices, ADeviceOutlivesItsBus) {
    Line c;
    {
        ndis::PortBus bus;
        bus.attach(0x340, 16, 12, c);
        bus.write(0x340, 1);
    }
    // Its destructor finds no bus to leave.
}

TEST(PortBusDevices, ADeviceAttachedToAnotherBusLeavesTheFirst) {
    Bus t;
    ndis::PortBus other;
    other.attach(0x340, 16, 12, t.a);
    EXPECT_EQ(t.bus.read(kBaseA), 0xFFFF);
    other.write(0x340, 1);
    EXPECT_TRUE(other.lineHigh(12));
}

}  // namespace
