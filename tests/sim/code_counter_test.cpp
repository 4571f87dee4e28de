// Random runs of PIN commands against a model of the codes' counters. The seed comes from
// W36X_SEED when set, else at random, and is printed so that a failing run can be repeated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "emulator/sim/card_file.h"
#include "tests/sim/card_units.h"

namespace emulator::sim {
namespace {

using test::hexOf;

// Base 0 lets the variable hold decimal or 0x text, and text that is no number gives seed 0. Each
// test asks for its own seed, so without the variable two lines are printed; with it set, both
// tests start from the same value.
uint32_t seed() {
    const char* given = std::getenv("W36X_SEED");
    const uint32_t s =
        given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 0)) : std::random_device{}();
    std::cout << "W36X_SEED=" << s << "\n";
    return s;
}

// The sum runs from 1000 to 9999, so a new PIN has four characters and no leading zero. It may
// equal the current PIN, which the model handles like any other change.
std::string digits(std::mt19937& random) {
    return std::to_string(1000 + random() % 9000);
}

// The 8 bytes of a code: its characters, then the padding.
std::string field(const std::string& code, const char* padding) {
    std::string out;
    // Exactly eight bytes come out whatever the code's length; characters past the eighth are
    // dropped. "1234" with padding FF gives " 31 32 33 34 FF FF FF FF", where the leading space
    // lets the field follow a header directly. Each piece is a space, two hex digits and the
    // terminator, which fills the four chars.
    for (size_t i = 0; i < 8; ++i) {
        char two[4];
        std::snprintf(two, sizeof(two), " %02X", i < code.size() ? uint8_t(code[i]) : 0);
        out += i < code.size() ? two : std::string(" ") + padding;
    }
    return out;
}

// What the card should hold after each command. The starting values must agree with the card file
// text in the tests, which names no counters and so relies on full ones, 3 and 10.
struct Model {
    std::string pin = "1234", puk = "12345678";
    int pinTries = 3, pukTries = 10;
    bool enabled = true;
};

// The answer a GSM SIM owes to a presentation of CHV1 (right or not), as the model changes.
std::string presentPin(Model& m, bool right) {
    // Blocking is checked before the code, so a blocked PIN refuses even the right one and the
    // counter cannot fall below zero.
    if (m.pinTries == 0)
        return "98 40";
    if (right) {
        m.pinTries = 3;
        return "90 00";
    }
    // The try that uses up the counter already reports the block: false codes from 3 tries give 98
    // 04, 98 04, 98 40.
    return --m.pinTries == 0 ? "98 40" : "98 04";
}

TEST(CodeCounterTest, TheSimsCountersFollowTheModel) {
    std::mt19937 random(seed());
    for (int run = 0; run < 20; ++run) {
        std::string error;
        auto card = makeCard(*parseCardFile("kind gsm\npin 1234\npuk 12345678\n", error));
        Model m;
        for (int step = 0; step < 200; ++step) {
            const bool right = random() % 3 != 0;
            // The false code is the right one with a digit added, so 1234 becomes 31 32 33 34 39
            // FF FF FF. A card that compared only the first four bytes would accept it and fail
            // here.
            const std::string given = right ? m.pin : m.pin + "9";
            // Drawn in every step, even when the command does not use it. Adding, removing or
            // moving a draw changes the run that a printed seed repeats.
            const std::string fresh = digits(random);
            std::string unit, expected;
            switch (random() % 5) {
                case 0:
                    unit = "A0 20 00 01 08" + field(given, "FF");
                    // With the PIN disabled the answer is 98 08 for right and false codes alike,
                    // and no try is spent.
                    expected = m.enabled ? presentPin(m, right) : "98 08";
                    break;
                case 1:
                    unit = "A0 24 00 01 10" + field(given, "FF") + field(fresh, "FF");
                    expected = m.enabled ? presentPin(m, right) : "98 08";
                    if (expected == "90 00")
                        m.pin = fresh;
                    break;
                case 2:
                case 3: {
                    // Enabling an enabled PIN, or disabling a disabled one, answers 98 08 without
                    // looking at the code. Otherwise the code counts like any presentation, so a
                    // false one here can block the PIN too.
                    const bool enable = random() % 2;
                    unit =
                        std::string(enable ? "A0 28" : "A0 26") + " 00 01 08" + field(given, "FF");
                    expected = m.enabled == enable ? "98 08" : presentPin(m, right);
                    if (expected == "90 00")
                        m.enabled = enable;
                    break;
                }
                default: {
                    const bool pukRight = random() % 4 != 0;
                    // P2 is 00 for unblocking this PIN, while the other commands name it with 01.
                    unit = "A0 2C 00 00 10" + field(pukRight ? m.puk : "87654321", "FF") +
                           field(fresh, "FF");
                    // A used-up unblocking code stays refused for the rest of the run, even when
                    // right. Getting here takes ten false ones with no right one between them,
                    // since a right one refills the counter.
                    if (m.pukTries == 0) {
                        expected = "98 40";
                    } else if (pukRight) {
                        expected = "90 00";
                        // The right unblocking code sets the new PIN, refills both counters and
                        // also enables a PIN that was disabled.
                        m = {fresh, m.puk, 3, 10, true};
                    } else {
                        expected = --m.pukTries == 0 ? "98 40" : "98 04";
                    }
                }
            }
            ASSERT_EQ(test::statusOf(*card, unit), expected)
                << "run " << run << " step " << step << ": " << unit;
            // Selecting the directory again puts a record of 0x16 = 22 bytes in wait, which the
            // next command fetches in full.
            ASSERT_EQ(test::send(*card, "A0 A4 00 00 02 7F 20"), "9F 16");
            const Bytes r = card->transmit(test::unhex("A0 C0 00 00 16"));
            // The top bit stays set whatever the count, so three tries read 83 and a blocked PIN
            // reads 80.
            ASSERT_EQ(r[18], 0x80 | m.pinTries);
            ASSERT_EQ(r[19], 0x80 | m.pukTries);
            // The flag has the opposite sense of the model's: the bit is set when the PIN is
            // disabled.
            ASSERT_EQ((r[13] & 0x80) != 0, !m.enabled);
        }
    }
}

TEST(CodeCounterTest, TheIsoCardsCountersFollowTheModel) {
    std::mt19937 random(seed());
    // The count is one hex digit, so 3 gives "63 C3" and 10 gives "63 CA". Five characters and the
    // terminator fill the buffer.
    const auto tries = [](int n) {
        char two[6];
        std::snprintf(two, sizeof(two), "63 C%X", n);
        return std::string(two);
    };
    for (int run = 0; run < 20; ++run) {
        std::string error;
        auto card = makeCard(*parseCardFile("kind iso\npin 1234\npuk 12345678\n", error));
        Model m;
        for (int step = 0; step < 200; ++step) {
            const bool right = random() % 3 != 0;
            const std::string given = right ? m.pin : m.pin + "9";
            std::string unit, expected;
            if (random() % 4 != 0) {
                unit = "00 20 00 01 08" + field(given, "00");
                // Unlike the GSM SIM, this card answers the last false try with 63 C0; 69 83 comes
                // only from the next presentation on.
                if (m.pinTries == 0)
                    expected = "69 83";
                else if (right)
                    expected = "90 00", m.pinTries = 3;
                else
                    expected = tries(--m.pinTries);
            } else {
                const bool pukRight = random() % 4 != 0;
                const std::string fresh = digits(random);
                unit = "00 2C 00 01 10" + field(pukRight ? m.puk : "87654321", "00") +
                       field(fresh, "00");
                if (m.pukTries == 0)
                    expected = "69 83";
                else if (pukRight)
                    expected = "90 00", m = {fresh, m.puk, 3, 10, true};
                else
                    expected = tries(--m.pukTries);
            }
            ASSERT_EQ(test::statusOf(*card, unit), expected)
                << "run " << run << " step " << step << ": " << unit;
            // A VERIFY or unblocking command with no data asks for the tries left without spending
            // one, so both counters can be compared after each step without disturbing the run.
            ASSERT_EQ(test::statusOf(*card, "00 20 00 01 00"),
                      m.pinTries ? tries(m.pinTries) : "69 83");
            ASSERT_EQ(test::statusOf(*card, "00 2C 00 01 00"),
                      m.pukTries ? tries(m.pukTries) : "69 83");
        }
    }
}

}  // namespace
}  // namespace emulator::sim
