#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "emulator/card/card.h"
#include "emulator/card/smart_card_slot.h"
#include "emulator/card/station_firmware.h"
#include "tests/emulator/card_host.h"
#include "tests/emulator/card_station.h"

namespace emulator {
namespace {

using test::manage;
using Bytes = std::vector<uint8_t>;

// Answers a SELECT with "response of 0x17 bytes waiting" and anything else with "instruction
// not supported"; keeps the units it was given.
class FixedCard : public SmartCardSlot {
  public:
    Bytes transmit(std::span<const uint8_t> command) override {
        units.emplace_back(command.begin(), command.end());
        if (command[0] == 0xA0 && command[1] == 0xA4)
            return {0x9F, 0x17};
        return {0x6D, 0x00};
    }

    std::vector<Bytes> units;
};

class SmartCardReader : public test::RunningCardTest {
  protected:
    FixedCard sim;
};

TEST_F(SmartCardReader, CommandUnitsReachTheCardInTheSlot) {
    card.setSmartCard(&sim);
    const struct {
        const char* name;
        Bytes unit;
        test::ManagementAnswer answer;
    } cases[] = {
        {"select", {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20}, {kResultOk, {0x9F, 0x17}}},
        {"get response", {0xA0, 0xC0, 0x00, 0x00, 0x17}, {kResultOk, {0x6D, 0x00}}},
        {"header only", {0xA0, 0xF2, 0x00, 0x00}, {kResultOk, {0x6D, 0x00}}},
        {"cut short", {0xA0, 0xA4, 0x00}, {kResultBadValue, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manage(card, 13, c.unit), (std::vector<test::ManagementAnswer>{c.answer}));
    }
    EXPECT_EQ(sim.units, (std::vector<Bytes>{cases[0].unit, cases[1].unit, cases[2].unit}));
}

TEST_F(SmartCardReader, AnEmptyReaderAnswersNoCard) {
    const Bytes select = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20};
    EXPECT_EQ(manage(card, 13, select),
              (std::vector<test::ManagementAnswer>{{kResultNoSmartCard, {}}}));
    card.setSmartCard(&sim);
    card.setSmartCard(nullptr);
    EXPECT_EQ(manage(card, 13, select),
              (std::vector<test::ManagementAnswer>{{kResultNoSmartCard, {}}}));
    EXPECT_TRUE(sim.units.empty());
}

}  // namespace
}  // namespace emulator
