/*
 * Checks the commands that carry data to the emulated card, from the command word through the data
 * phase to the response read back. The word of a command with a variable payload holds its class
 * plus the payload's byte count; once the card accepts it, the bytes go in through the data
 * register and a response, if one is due, waits under its kind until read. Tests script the card
 * with plans, or swap its firmware model, then compare status bits, recorded commands and response
 * words. The card keeps its attributes between commands, so the order of steps inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "emulator/card/basic_firmware.h"
#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::command;
using test::header;
using test::readResponse;
using test::sendData;

constexpr uint16_t kDone = kEvDone;
// Serves as a mask as well as a value: status & kFailed equal to kDone means finished without
// error, equal to kFailed means finished with one.
constexpr uint16_t kFailed = kEvDone | kEvError;
constexpr uint16_t kShortHeader = static_cast<uint16_t>(CardError::ShortHeader);
constexpr uint16_t kResponseBits = kEvResponse0 | kEvResponse2 | kEvResponse3 | kEvResponse4;

// The length word followed by the words it announces.
std::vector<uint16_t> lengthAndWords(const test::ResponseRead& read) {
    // The length counts the bytes after itself, so three words announce 6, while an odd count such
    // as 9 still takes five words.
    std::vector<uint16_t> words = {read.length};
    words.insert(words.end(), read.words.begin(), read.words.end());
    return words;
}

using DataCommands = test::RunningCardTest;

TEST_F(DataCommands, ManagementCommandIsAnsweredAsKindFour) {
    const struct {
        const char* name;
        CommandPlan plan;
        // Length, low then high word of the tag, result, then data packed low byte first. The odd
        // reply has 4 + 2 + 3 = 9 bytes, so 0xC3 sits alone in the last word as 0x00C3.
        std::vector<uint16_t> response;
    } cases[] = {
        {"firmware's answer", {}, {6, 0x5678, 0x1234, kResultUnknownSubcommand}},
        {"given reply", {.reply = Reply{0, {1, 2, 3, 4}}}, {10, 0x5678, 0x1234, 0, 0x0201, 0x0403}},
        {"odd reply",
         {.reply = Reply{7, {0xA1, 0xB2, 0xC3}}},
         {9, 0x5678, 0x1234, 7, 0xB2A1, 0x00C3}},
        {"stray tag", {.tag = 0xCAFEF00D}, {6, 0xF00D, 0xCAFE, kResultUnknownSubcommand}},
    };
    card.writePort(kRegIntMask, 0xC1F8);
    // Four tag bytes, two for the subcommand and three of fields make the 9 that is added to the
    // command word below.
    const std::vector<uint8_t> bytes = header(0x12345678, 3, {0xAA, 0xBB, 0xCC});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.plan(c.plan);
        EXPECT_EQ(sendData(card, kCmdManagement + 9, bytes).status & kFailed, kDone);
        EXPECT_EQ(card.received().back(), (ReceivedCommand{kCmdManagement + 9, bytes}));
        EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, kEvResponse4);
        EXPECT_TRUE(card.interruptLine());

        const test::ResponseRead read = readResponse(card, ResponseKind::Management);
        EXPECT_EQ(read.status & kFailed, kDone);
        EXPECT_EQ(lengthAndWords(read), c.response);
        // Reading the response is itself a command that ends with the done event, so done has to
        // be acknowledged before the interrupt line can be expected to fall.
        card.writePort(kRegStatus, kEvDone);
        EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);
        EXPECT_FALSE(card.interruptLine());
    }
}

TEST_F(DataCommands, LongAttributesRoundTripThroughKindsTwoAndThree) {
    // Two six-byte group addresses make 12 bytes; with the six header bytes that is the 18 in the
    // command word of the step that writes them.
    const std::vector<uint8_t> twoGroups = {0x01, 0, 0x5E, 0, 0, 1, 0x01, 0, 0x5E, 0, 0, 2};
    // One card runs the steps in this order, so a read shows what the last accepted write left
    // behind. The refused writes cover a five-byte address, a list of 7 bytes that is no multiple
    // of six, and 17 groups, which is 17 * 6 = 102 bytes. The final read then has to find the
    // address from the second step.
    const struct {
        const char* name;
        uint16_t word;
        std::vector<uint8_t> bytes;
        ResponseKind kind;
        // Address bytes come back in pairs, low byte first: 02 11 22 33 44 55 reads as 0x1102,
        // 0x3322, 0x5544. Tag 0x10006 appears as 6, 1.
        std::vector<uint16_t> response;
    } steps[] = {
        {"station address",
         kCmdGetLong,
         header(1, 0x404),
         ResponseKind::LongGet,
         {12, 1, 0, 0, 0x5702, 0x0036, 0x0100}},
        {"new station address",
         kCmdSetLong + 12,
         header(2, 0x404, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}),
         ResponseKind::LongSet,
         {6, 2, 0, 0}},
        {"station address read back",
         kCmdGetLong,
         header(3, 0x404),
         ResponseKind::LongGet,
         {12, 3, 0, 0, 0x1102, 0x3322, 0x5544}},
        {"empty multicast list",
         kCmdGetLong,
         header(4, 0x403),
         ResponseKind::LongGet,
         {6, 4, 0, 0}},
        {"two multicast groups",
         kCmdSetLong + 18,
         header(5, 0x403, twoGroups),
         ResponseKind::LongSet,
         {6, 5, 0, 0}},
        {"multicast list read back",
         kCmdGetLong,
         header(0x10006, 0x403),
         ResponseKind::LongGet,
         {18, 6, 1, 0, 0x0001, 0x005E, 0x0100, 0x0001, 0x005E, 0x0200}},
        {"unknown id read",
         kCmdGetLong,
         header(7, 0x405),
         ResponseKind::LongGet,
         {6, 7, 0, kResultUnknownAttribute}},
        {"unknown id written",
         kCmdSetLong + 8,
         header(8, 0x405, {1, 2}),
         ResponseKind::LongSet,
         {6, 8, 0, kResultUnknownAttribute}},
        {"short station address",
         kCmdSetLong + 11,
         header(9, 0x404, {2, 0, 0, 0, 1}),
         ResponseKind::LongSet,
         {6, 9, 0, kResultBadValue}},
        {"ragged multicast list",
         kCmdSetLong + 13,
         header(10, 0x403, {1, 0, 0x5E, 0, 0, 1, 1}),
         ResponseKind::LongSet,
         {6, 10, 0, kResultBadValue}},
        {"seventeen multicast groups",
         kCmdSetLong + 6 + 102,
         header(11, 0x403, std::vector<uint8_t>(102, 1)),
         ResponseKind::LongSet,
         {6, 11, 0, kResultBadValue}},
        {"refused writes changed nothing",
         kCmdGetLong,
         header(12, 0x404),
         ResponseKind::LongGet,
         {12, 12, 0, 0, 0x1102, 0x3322, 0x5544}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(sendData(card, step.word, step.bytes).status & kFailed, kDone);
        // Checked before the read, because the read takes the response off the queue.
        EXPECT_EQ(card.waitingResponses(step.kind), 1u);
        EXPECT_EQ(lengthAndWords(readResponse(card, step.kind)), step.response);
    }
}

TEST_F(DataCommands, RefusedAtAcceptanceTheDataPhaseNeverOpens) {
    // A management or long set header is six bytes of tag and id, so counts of 0 and 5 are refused
    // from the command word alone. The planned case announces a sufficient 8 bytes and is refused
    // all the same.
    const struct {
        const char* name;
        uint16_t word;
        CardError planned;
        uint16_t error;
    } cases[] = {
        {"management without data", kCmdManagement, CardError::None, kShortHeader},
        {"management header cut short", kCmdManagement + 5, CardError::None, kShortHeader},
        {"long set header cut short", kCmdSetLong + 5, CardError::None, kShortHeader},
        {"refused by plan", kCmdManagement + 8, CardError{0x0042}, 0x0042},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planned != CardError::None)
            card.plan({.refusal = c.planned});
        const test::Answer answer = command(card, c.word);
        EXPECT_EQ(answer.status & (kFailed | kEvBufferFree), kFailed);
        EXPECT_EQ(answer.words.front(), c.error);
        // The data is written in spite of the refusal: had the data phase opened, these eight
        // bytes would show up in received() or raise a response.
        test::writeBytes(card, header(1, 0x404, {1, 2}));
    }
    EXPECT_TRUE(card.received().empty());
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);
}

TEST_F(DataCommands, RawBlocksOfAnyLengthAreTakenWithoutResponse) {
    // Raw blocks have no tag or id, so lengths below six, even 0, must be accepted, and odd ones
    // must keep their exact length.
    for (const uint16_t length : {0, 1, 5, 6}) {
        const std::vector<uint8_t> block(length, 0xB7);
        EXPECT_EQ(sendData(card, kCmdRaw + length, block).status & kFailed, kDone) << length;
        EXPECT_EQ(card.received().back(), (ReceivedCommand{uint16_t(kCmdRaw + length), block}));
    }
    EXPECT_EQ(card.received().size(), 4u);
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);
}

TEST_F(DataCommands, PlansWaitForTheirClassAndReplaceTheFirmwaresAnswer) {
    // The plan is limited to long sets, so the management command sent first must pass it by and
    // get the firmware's own answer.
    card.plan({.only = CommandClass::SetLong, .reply = Reply{0x0055, {}}});
    sendData(card, kCmdManagement + 6, header(1, 3));
    EXPECT_EQ(readResponse(card, ResponseKind::Management).words,
              (std::vector<uint16_t>{1, 0, kResultUnknownSubcommand}));

    sendData(card, kCmdSetLong + 12, header(2, 0x404, {2, 0, 0, 0, 0, 9}));
    EXPECT_EQ(readResponse(card, ResponseKind::LongSet).words, (std::vector<uint16_t>{2, 0, 0x55}));
    // The planned reply stood in for the firmware's handling as well as its answer: the station
    // address is still the initial one, not the 02 00 00 00 00 09 just sent.
    sendData(card, kCmdGetLong, header(3, 0x404));
    EXPECT_EQ(readResponse(card, ResponseKind::LongGet).words,
              (std::vector<uint16_t>{3, 0, 0, 0x5702, 0x0036, 0x0100}));
}

TEST_F(DataCommands, UnansweredCommandIsStillCarriedOut) {
    // Delivery::Never drops the response alone. The write still takes effect, as the later read
    // shows with 02 00 00 00 00 09 packed into 2, 0, 0x0900.
    card.plan({.delivery = Delivery::Never});
    sendData(card, kCmdSetLong + 12, header(1, 0x404, {2, 0, 0, 0, 0, 9}));
    EXPECT_EQ(card.waitingResponses(ResponseKind::LongSet), 0u);
    EXPECT_EQ(readResponse(card, ResponseKind::LongSet).status & kFailed, kFailed);

    sendData(card, kCmdGetLong, header(2, 0x404));
    EXPECT_EQ(readResponse(card, ResponseKind::LongGet).words,
              (std::vector<uint16_t>{2, 0, 0, 2, 0, 0x0900}));
}

TEST_F(DataCommands, UnfinishedDataPhaseEndsWithTheNextCommand) {
    const std::vector<uint16_t> words = test::toWords(header(1, 3, {1, 2}));
    EXPECT_EQ(command(card, kCmdManagement + 8).status & kFailed, kDone);
    // Two of the four words, so 4 of the 8 announced bytes are outstanding when the next command
    // arrives.
    card.writePortBuffer(kRegData, words.data(), 2);
    EXPECT_EQ(command(card, kCmdIdentify, {}, 5).words,
              (std::vector<uint16_t>{8, 2, 0x0362, 1, 0}));
    // These would complete the 8 bytes if the card had kept the first half; it must have dropped
    // that when the identify command came in.
    card.writePortBuffer(kRegData, words.data() + 2, 2);
    EXPECT_TRUE(card.received().empty());
    EXPECT_EQ(card.waitingResponses(ResponseKind::Management), 0u);
}

// Answers each management command in two parts and keeps the raw blocks it is given.
class TwoPartFirmware : public BasicFirmware {
  public:
    // Each Reply in the returned list becomes a response of its own under the command's tag,
    // queued in list order. The request is rebuilt with header() so that a test can compare it
    // with the bytes it sent.
    std::vector<Reply> management(uint32_t tag, uint16_t subcommand,
                                  std::span<const uint8_t> fields) override {
        asked.push_back(header(tag, subcommand, {fields.begin(), fields.end()}));
        return {{0x23, {0x01}}, {0, {0x02, 0x03}}};
    }
    void raw(std::span<const uint8_t> block) override {
        blocks.emplace_back(block.begin(), block.end());
    }

    std::vector<std::vector<uint8_t>> asked;
    std::vector<std::vector<uint8_t>> blocks;
};

TEST_F(DataCommands, AnotherFirmwareModelDecidesTheAnswers) {
    auto owned = std::make_unique<TwoPartFirmware>();
    // The card takes over the model, so the reference is fetched before the move and is good for
    // as long as the card keeps this model.
    TwoPartFirmware& model = *owned;
    card.setFirmwareModel(std::move(owned));

    sendData(card, kCmdManagement + 9, header(0x00090001, 4, {5, 6, 7}));
    sendData(card, kCmdRaw + 3, std::vector<uint8_t>{0xB1, 0xB2, 0xB3});
    EXPECT_EQ(model.asked, (std::vector<std::vector<uint8_t>>{header(0x00090001, 4, {5, 6, 7})}));
    EXPECT_EQ(model.blocks, (std::vector<std::vector<uint8_t>>{{0xB1, 0xB2, 0xB3}}));

    EXPECT_EQ(card.waitingResponses(ResponseKind::Management), 2u);
    EXPECT_EQ(lengthAndWords(readResponse(card, ResponseKind::Management)),
              (std::vector<uint16_t>{7, 1, 9, 0x23, 0x0001}));
    // One response is left, so the event bit stays up after the first read and goes down with the
    // second.
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, kEvResponse4);
    EXPECT_EQ(lengthAndWords(readResponse(card, ResponseKind::Management)),
              (std::vector<uint16_t>{8, 1, 9, 0, 0x0302}));
    EXPECT_EQ(card.readPort(kRegStatus) & kResponseBits, 0);
}

}  // namespace
}  // namespace emulator
