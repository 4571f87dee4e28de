// The Smart Card page against cards that bend the rules, played by the emulated SIM behind
// the PC/SC stand-in with some answers of the test's own: the page must show what the card
// does, not what an outcome of chipcard suggests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "tests/chipcard/pcsc_standin.h"
#include "tests/modules/smart_card_fixture.h"

namespace {

using namespace linkview;
using namespace smart_card_test;

constexpr uint8_t kEnableChv = 0x28;
constexpr uint8_t kVerifyChv = 0x20;
constexpr size_t kCodeAt = 5;

class ScriptedCardPageTest : public SmartCardPageFixture {
  protected:
    void TearDown() override {
        SmartCardPageFixture::TearDown();
        standin::reset();
    }

    // The card of the file in the stand-in's reader, answering as it would unless lie has an
    // answer of its own; then the host over an adapter without a reader, the page shown.
    void startWithCard(const char* file,
                       std::function<std::optional<standin::Bytes>(const standin::Bytes&)> lie) {
        std::string error;
        auto description = emulator::sim::parseCardFile(file, error);
        ASSERT_TRUE(description) << error;
        sim = emulator::sim::makeCard(std::move(*description));
        standin::Script& s = standin::reset();
        s.readers = {{"Reader A", true}};
        s.card = [this, lie](const standin::Bytes& sent) {
            if (auto answer = lie(sent))
                return *answer;
            return sim->transmit(sent);
        };
        startHost(&adapter);
        showTab(1);
        settle();
    }

    emulator::sim::CardDescription card() const override { return sim->description(); }

    // Whether the command carries the card's own CHV1.
    bool carriesPin(const standin::Bytes& sent) const {
        const auto& pin = sim->description().pin->value;
        return sent.size() == kCodeAt + pin.size() &&
               std::equal(pin.begin(), pin.end(), sent.begin() + kCodeAt);
    }

    std::unique_ptr<emulator::sim::SmartCard> sim;
};

// A SIM whose PIN request stays off: it refuses ENABLE CHV with any PIN, yet takes the right
// PIN when it is presented. Enabling ends "verified" in chipcard, but the page keeps offering
// to switch the request on, as the card has it.
TEST_F(ScriptedCardPageTest, ARefusedEnableLeavesThePinRequestOff) {
    startWithCard("kind gsm\npin 1234\npuk 12345678\npin-enabled no\n",
                  [this](const standin::Bytes& sent) -> std::optional<standin::Bytes> {
                      if (sent.size() > 1 && sent[1] == kEnableChv)
                          return standin::Bytes{0x98, 0x08};
                      if (sent.size() > 1 && sent[1] == kVerifyChv && carriesPin(sent))
                          return standin::Bytes{0x90, 0x00};
                      return std::nullopt;
                  });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(host->status().GetInt("ScPinEnables"), 0);
    expectButtons(Off(kLock), kEnable, Off(kChange));

    press(IDC_PIN_REQUEST, [&] { answerPin("1234", 3); });
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED) << "the PIN was taken";
    EXPECT_FALSE(card().pinEnabled);
    EXPECT_EQ(host->status().GetInt("ScPinEnables"), 0);
    expectButtons(Off(kLock), kEnable, Off(kChange));
    EXPECT_TRUE(person.responder.message_boxes().empty());
}

// The same SIM without the lie: enabling switches the request on, and the page follows.
TEST_F(ScriptedCardPageTest, AnAcceptedEnableSwitchesThePinRequestOn) {
    startWithCard("kind gsm\npin 1234\npuk 12345678\npin-enabled no\n",
                  [](const standin::Bytes&) { return std::nullopt; });
    ASSERT_FALSE(HasFatalFailure());
    expectButtons(Off(kLock), kEnable, Off(kChange));
    press(IDC_PIN_REQUEST, [&] { answerPin("1234", 3); });
    EXPECT_TRUE(card().pinEnabled);
    EXPECT_EQ(host->status().GetInt("ScPinEnables"), 1);
    expectButtons(kLock, kDisable, kChange);
}

}  // namespace
