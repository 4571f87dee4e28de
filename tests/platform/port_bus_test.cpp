// The port bus: its windows onto devices and their register handlers, and the tracked
// interrupt lines (which changes it sees between two looks).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// Between looks, accesses go to one window; a line of another window that is high, or that
// rises, is listed until it falls.
TEST(PortBusLines, AHighLineIsListedWhileAnotherWindowIsAccessed) {
    Bus t;
    t.b.raiseNotifying();
    EXPECT_THAT(t.look(), ElementsAre(kIrqB));
    for (int i = 0; i < 2; ++i) {
        t.bus.read(kBaseA);
        EXPECT_THAT(t.look(), ElementsAre(kIrqB)) << i;
    }
    t.bus.write(kBaseA, 1);
    EXPECT_THAT(t.look(), ElementsAre(kIrqA, kIrqB));
    t.bus.write(kBaseA, 0);
    EXPECT_THAT(t.look(), ElementsAre(kIrqB));
    t.b.high = false;  // lowered by its handler without a port access
    EXPECT_THAT(t.look(), IsEmpty());
    t.a.raiseNotifying();  // a's window is the last one
    t.b.raiseNotifying();
    EXPECT_THAT(t.look(), ElementsAre(kIrqA, kIrqB));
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

// A device that serves its first two offsets by handlers of its own, and the others through
// readPort and writePort.
class TwoRegisters final : public ndis::PortDevice {
  public:
    uint16_t readPort(uint32_t offset) override { return static_cast<uint16_t>(0x100 + offset); }
    void writePort(uint32_t offset, uint16_t value) override { written.push_back({offset, value}); }
    bool interruptLine() const override { return false; }
    ndis::PortRegisters registers() const override { return {kReads, kWrites, 2}; }

    std::vector<std::pair<uint32_t, uint16_t>> written;
    uint16_t held[2] = {0xA0, 0xA1};

  private:
    static TwoRegisters& self(ndis::PortDevice& d) { return static_cast<TwoRegisters&>(d); }
    static constexpr ndis::PortRead kReads[2] = {
        [](ndis::PortDevice& d) -> uint16_t { return self(d).held[0]; },
        [](ndis::PortDevice& d) -> uint16_t { return self(d).held[1]; }};
    static constexpr ndis::PortWrite kWrites[2] = {
        [](ndis::PortDevice& d, uint16_t v) { self(d).held[0] = v; },
        [](ndis::PortDevice& d, uint16_t v) { self(d).held[1] = v; }};
};

TEST(PortBusDevices, RegisterHandlersServeTheirOffsetsAndPortCallsTheRest) {
    constexpr uint32_t kBaseC = 0x340, kBaseD = 0x360;
    Bus t;
    TwoRegisters c, d;
    t.bus.attach(kBaseC, 16, 12, c);
    t.bus.attach(kBaseD, 1, 13, d);  // a window narrower than the device's handlers
    t.bus.write(kBaseC + 1, 0x55);
    t.bus.write(kBaseC + 4, 0x66);
    EXPECT_EQ(t.bus.read(kBaseC + 1), 0x55);
    EXPECT_EQ(t.bus.read(kBaseC + 2), 0x102);
    t.bus.read(kBaseA);  // c's window is no longer the last one
    EXPECT_EQ(t.bus.read(kBaseC), 0xA0);
    t.bus.read(kBaseA);
    t.bus.write(kBaseC, 0x77);
    EXPECT_EQ(c.held[0], 0x77);
    EXPECT_THAT(c.written, ElementsAre(std::pair<uint32_t, uint16_t>{4, 0x66}));
    EXPECT_EQ(t.bus.read(kBaseD), 0xA0);
    EXPECT_EQ(t.bus.read(kBaseD + 1), 0xFFFF);
    t.bus.write(kBaseD + 1, 0x88);
    EXPECT_EQ(d.held[1], 0xA1);
    EXPECT_THAT(d.written, IsEmpty());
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
