/*
 * Sends smart card command units to the emulated card as management requests and checks that they
 * reach the object in its slot and that its answer comes back. A unit travels behind a short
 * header whose length must match it exactly; the slot object records what arrives, so the tests
 * can tell a refused unit from one that was passed on.
 */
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
    // Records the unit before answering. It reads the first two bytes, so a unit must have at
    // least those.
    Bytes transmit(std::span<const uint8_t> command) override {
        units.emplace_back(command.begin(), command.end());
        if (command[0] == 0xA0 && command[1] == 0xA4)
            return {0x9F, 0x17};
        return {0x6D, 0x00};
    }

    std::vector<Bytes> units;
};

// The reader header (the unit's length, the host's answer room, 0) before the unit.
Bytes framed(const Bytes& unit, size_t length) {
    // Both numbers are low byte first: the seven bytes of kSelect give 07 00, and the answer room
    // 00 01 is 256.
    Bytes fields = {uint8_t(length), uint8_t(length >> 8), 0x00, 0x01, 0x00, 0x00};
    fields.insert(fields.end(), unit.begin(), unit.end());
    return fields;
}

Bytes framed(const Bytes& unit) {
    return framed(unit, unit.size());
}

class SmartCardReader : public test::RunningCardTest {
  protected:
    FixedCard sim;
};

// Five head bytes, the last saying that 2 data bytes follow.
const Bytes kSelect = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20};
const Bytes kGetResponse = {0xA0, 0xC0, 0x00, 0x00, 0x17};
const Bytes kStatus = {0xA0, 0xF2, 0x00, 0x00};

TEST_F(SmartCardReader, CommandUnitsReachTheCardInTheSlot) {
    card.setSmartCard(&sim);
    const struct {
        // A unit may be a bare four-byte head, but three bytes are too few, and a length one off
        // in either direction is refused.
        const char* name;
        Bytes fields;
        test::ManagementAnswer answer;
    } cases[] = {
        {"select", framed(kSelect), {kResultOk, {0x9F, 0x17}}},
        {"get response", framed(kGetResponse), {kResultOk, {0x6D, 0x00}}},
        {"head only", framed(kStatus), {kResultOk, {0x6D, 0x00}}},
        {"a unit cut short", framed({0xA0, 0xA4, 0x00}), {kResultBadValue, {}}},
        {"a length beyond the unit", framed(kSelect, kSelect.size() + 1), {kResultBadValue, {}}},
        {"a length short of the unit", framed(kSelect, kSelect.size() - 1), {kResultBadValue, {}}},
        {"a header cut short", {0x07, 0x00, 0x00}, {kResultBadValue, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manage(card, 13, c.fields), (std::vector<test::ManagementAnswer>{c.answer}));
    }
    // Only the three well-formed units reached the slot, once each and in order; the refused ones
    // were stopped before it.
    EXPECT_EQ(sim.units, (std::vector<Bytes>{kSelect, kGetResponse, kStatus}));
}

TEST_F(SmartCardReader, AnEmptyReaderAnswersNoCard) {
    const Bytes select = framed(kSelect);
    EXPECT_EQ(manage(card, 13, select),
              (std::vector<test::ManagementAnswer>{{kResultNoSmartCard, {}}}));
    card.setSmartCard(&sim);
    // A null pointer empties the slot again, and the object that was in it sees no unit.
    card.setSmartCard(nullptr);
    EXPECT_EQ(manage(card, 13, select),
              (std::vector<test::ManagementAnswer>{{kResultNoSmartCard, {}}}));
    EXPECT_TRUE(sim.units.empty());
}

}  // namespace
}  // namespace emulator
