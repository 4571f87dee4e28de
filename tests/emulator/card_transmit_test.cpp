/*
 * Checks transmission through the emulated card, from the host's command to the frame on the air
 * and the status that answers it. The host issues a command word holding the length, with a
 * control word as parameter, writes a tag and the frame once accepted, and then reads a status
 * bearing that tag. The fixture attaches a recording air to the card, so a test can compare what
 * the host wrote with what went out. Plans make the card refuse a command or alter, hold or drop
 * its status. The last tests cover a frame heard in mid-transmit and a card with recording
 * switched off.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_frames.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::command;
using test::frame;
using test::kBssid;
using test::kOwn;
using test::kPeer;
using test::readResponse;

constexpr uint16_t kDone = kEvDone;
constexpr uint16_t kFailed = kEvDone | kEvError;

// Keeps every frame sent into it and who sent it.
class RecordingAir : public Air {
  public:
    void transmit(AirEndpoint& from, std::span<const uint8_t> sent) override {
        senders.push_back(&from);
        // The span is a view of the sender's bytes, so they are copied to outlast the call.
        frames.emplace_back(sent.begin(), sent.end());
    }

    // Borrowed pointers, kept to compare identity with the card under test.
    std::vector<AirEndpoint*> senders;
    std::vector<std::vector<uint8_t>> frames;
};

std::vector<uint8_t> tagged(uint32_t tag, std::span<const uint8_t> sent) {
    // Low byte first: tag 0x00020001 becomes 01 00 02 00 ahead of the frame.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                                  static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
    bytes.insert(bytes.end(), sent.begin(), sent.end());
    return bytes;
}

uint16_t transmitWord(std::span<const uint8_t> sent) {
    // The count includes the four tag bytes but not a padding byte: a frame of 24 + 30 bytes
    // announces 58, one of 24 + 29 announces 57 although 29 words are written.
    return static_cast<uint16_t>(kCmdTransmit + 4 + sent.size());
}

// The frame as it goes on the air: the host's frame with the data type bits set and the card's
// sequence number (of the card's frames, counted from 0).
std::vector<uint8_t> onAir(std::vector<uint8_t> sent, uint16_t sequence = 0) {
    sent[0] |= 0x08;
    // The number occupies the upper 12 bits of a little-endian field, leaving the low four zero:
    // 17 gives 0x10 here and 0x01 in the next byte.
    sent[22] = static_cast<uint8_t>(sequence << 4);
    sent[23] = static_cast<uint8_t>(sequence >> 4);
    return sent;
}

// The tag word by word, the header in one buffer, the body in another; an odd last byte carries
// the frame-end marker.
void writeFrame(Card& card, uint32_t tag, std::span<const uint8_t> sent) {
    const std::vector<uint16_t> words = test::toWords(tagged(tag, sent), 0x01);
    card.writePort(kRegData, words[0]);
    card.writePort(kRegData, words[1]);
    card.writePortBuffer(kRegData, words.data() + 2, 12);
    // The frame must have its full 24-byte header, 12 words after the two of the tag. A bare
    // header leaves a count of 0 here; anything shorter would make the unsigned subtraction wrap.
    card.writePortBuffer(kRegData, words.data() + 14, words.size() - 14);
}

class Transmit : public test::RunningCardTest {
  protected:
    Transmit() { card.attachAir(&air); }

    // As a driver sends: the control word, the command, and once accepted the frame.
    test::Answer transmit(uint32_t tag, std::span<const uint8_t> sent, uint16_t txWord = 0x0C01) {
        const test::Answer answer = command(card, transmitWord(sent), {txWord});
        // A refused command opens no data phase, so the frame stays unwritten and the caller gets
        // the refusal to examine.
        if ((answer.status & kFailed) == kDone)
            writeFrame(card, tag, sent);
        return answer;
    }

    std::vector<uint16_t> status(uint32_t tag, uint16_t result, uint16_t info) const {
        // The tag is split low word first, the order in which the response delivers it.
        return {static_cast<uint16_t>(tag), static_cast<uint16_t>(tag >> 16), result, info};
    }

    RecordingAir air;
    const std::vector<uint8_t> sample = frame(0x0100, kBssid, kOwn, kPeer, 30);
};

TEST_F(Transmit, FramesGoOutAsDataFramesAndAreAnsweredWithTheirTag) {
    const struct {
        const char* name;
        uint16_t control;
        size_t bodyBytes;
        // High byte of the last word when the total is odd. With 4 tag and 24 header bytes, a
        // 29-byte body gives 57 and needs the marker, while an empty body gives 28 and does not.
        uint8_t padding;
    } cases[] = {
        {"to the distribution system, even", 0x0100, 30, 0},
        {"from the distribution system, odd", 0x0200, 29, 0x01},
        {"ad hoc, one body byte", 0x0000, 1, 0x01},
        {"header alone", 0x0100, 0, 0},
    };
    uint32_t tag = 0x00020000;
    uint16_t sequence = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> sent = frame(c.control, kBssid, kOwn, kPeer, c.bodyBytes);
        // Taken before the tag is raised and cut to 16 bits: the first pass turns 0x0C00 +
        // 0x00020000 into 0x0C00 and sends it with tag 0x00020001. The word differs from pass to
        // pass, so one left over from an earlier frame would be noticed.
        const uint16_t txWord = static_cast<uint16_t>(0x0C00 + tag);
        EXPECT_EQ(transmit(++tag, sent, txWord).status & kFailed, kDone);

        // The command record keeps the bytes as the host wrote them, while the air and
        // transmitted() must show the type bits and sequence number filled in by the card.
        EXPECT_EQ(card.received().back(),
                  (ReceivedCommand{transmitWord(sent), tagged(tag, sent), c.padding, txWord}));
        EXPECT_EQ(air.frames.back(), onAir(sent, sequence));
        EXPECT_EQ(air.senders.back(), &card);
        EXPECT_EQ(card.transmitted().back(),
                  (TransmittedFrame{tag, txWord, onAir(sent, sequence)}));
        ++sequence;

        EXPECT_TRUE(card.readPort(kRegStatus) & kEvResponse0);
        const test::ResponseRead read = readResponse(card, ResponseKind::TransmitStatus);
        EXPECT_EQ(read.length, 8);
        EXPECT_EQ(read.words, status(tag, 0, kDefaultTransmitInfo));
        EXPECT_EQ(read.words[3] >> 13 & 3, 3);
    }
    EXPECT_EQ(air.frames.size(), 4u);
}

TEST_F(Transmit, RefusedBeforeTheFrameIsWritten) {
    const struct {
        const char* name;
        // Empty in the first case, so that the control word is missing although the 40-byte frame
        // is long enough.
        std::vector<uint16_t> parameters;
        size_t frameBytes;
        CardError planned;
        CardError error;
    } cases[] = {
        {"no control word", {}, 40, CardError::None, CardError::MissingValue},
        {"header cut short", {0x0C01}, 23, CardError::None, CardError::ShortHeader},
        {"refused by plan", {0x0C01}, 40, CardError{0x0042}, CardError{0x0042}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planned != CardError::None)
            card.plan({.only = CommandClass::Transmit, .refusal = c.planned});
        const std::vector<uint8_t> bytes(c.frameBytes, 0x08);
        const test::Answer answer = command(card, transmitWord(bytes), c.parameters);
        EXPECT_EQ(answer.status & (kFailed | kEvBufferFree), kFailed);
        EXPECT_EQ(answer.words.front(), static_cast<uint16_t>(c.error));
        // Written regardless of the refusal, to show that the card neither collects the data nor
        // puts a frame on the air.
        test::writeBytes(card, tagged(1, bytes));
    }
    EXPECT_TRUE(card.received().empty());
    EXPECT_TRUE(air.frames.empty());
    EXPECT_EQ(card.readPort(kRegStatus) & kEvResponse0, 0);
}

TEST_F(Transmit, BusyRefusalIsRetriedWithTheFirstControlWord) {
    // With freeAfterReads = 1 the refusal's own status already has to show the buffer-free event,
    // which the other refusals must leave clear.
    card.plan(
        {.only = CommandClass::Transmit, .refusal = CardError::BuffersBusy, .freeAfterReads = 1});
    const test::Answer refusal = command(card, transmitWord(sample), {0x0C07});
    EXPECT_EQ(refusal.status & (kFailed | kEvBufferFree), kFailed | kEvBufferFree);
    EXPECT_EQ(refusal.words.front(), 1);
    EXPECT_TRUE(air.frames.empty());

    // The retry passes no parameters, so 0x0C07 has to come from the refused attempt, which the
    // card must have remembered.
    EXPECT_EQ(command(card, kCmdRetry).status & kFailed, kDone);
    writeFrame(card, 9, sample);
    EXPECT_EQ(card.received().back().txWord, 0x0C07);
    // Sequence number 0 shows that the busy attempt did not use one up.
    EXPECT_EQ(air.frames, (std::vector<std::vector<uint8_t>>{onAir(sample)}));
    EXPECT_EQ(readResponse(card, ResponseKind::TransmitStatus).words,
              status(9, 0, kDefaultTransmitInfo));
}

TEST_F(Transmit, PlansShapeTheStatus) {
    // Expected back as 0x2007: the first argument lands at bit 13, the second in the low bits. The
    // plan hands it over as the bytes 07 20.
    const uint16_t slow = transmitInfo(1, 7);
    const struct {
        const char* name;
        CommandPlan plan;
        // The planned failure keeps the frame off the air; another rate, a stray tag or a withheld
        // status changes what the host is told, not what is sent.
        bool sent;
        std::vector<uint16_t> status;  // empty: none comes
    } cases[] = {
        {"failure result", {.reply = Reply{0x0005, {0x34, 0x12}}}, false, status(3, 5, 0x1234)},
        {"another rate",
         {.reply = Reply{0, {static_cast<uint8_t>(slow), static_cast<uint8_t>(slow >> 8)}}},
         true,
         status(3, 0, 0x2007)},
        {"stray tag", {.tag = 0xBEEF}, true, status(0xBEEF, 0, kDefaultTransmitInfo)},
        {"never answered", {.delivery = Delivery::Never}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one air, so its growth is measured rather than its total.
        const size_t sentBefore = air.frames.size();
        card.plan(c.plan);
        EXPECT_EQ(transmit(3, sample).status & kFailed, kDone);
        EXPECT_EQ(air.frames.size(), sentBefore + (c.sent ? 1 : 0));
        const test::ResponseRead read = readResponse(card, ResponseKind::TransmitStatus);
        if (c.status.empty()) {
            EXPECT_EQ(read.status & kFailed, kFailed);
            // On a failed read the length word carries the error code instead of a byte count.
            EXPECT_EQ(read.length, static_cast<uint16_t>(CardError::NothingWaiting));
        } else {
            EXPECT_EQ(read.words, c.status);
        }
    }
}

TEST_F(Transmit, HeldStatusesAreReleasedInAnyOrder) {
    for (uint32_t tag = 1; tag <= 3; ++tag) {
        card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Held});
        transmit(tag, sample);
    }
    EXPECT_EQ(air.frames.size(), 3u);
    EXPECT_EQ(card.heldAnswers(), 3u);
    EXPECT_EQ(card.readPort(kRegStatus) & kEvResponse0, 0);

    // The index counts the answers still held, so it shifts as they leave: from 1, 2, 3 index 1
    // releases tag 2; from 1, 3 it releases tag 3; index 0 then releases tag 1.
    const struct {
        size_t index;
        uint32_t tag;
    } releases[] = {{1, 2}, {1, 3}, {0, 1}};
    for (const auto& r : releases) {
        const int before = notifications;
        card.releaseHeld(r.index);
        EXPECT_EQ(notifications, before + 1);
        EXPECT_EQ(readResponse(card, ResponseKind::TransmitStatus).words.front(), r.tag);
    }
    EXPECT_EQ(card.heldAnswers(), 0u);
}

// An access point that relays another station's group frame at once, from inside the transmit.
class RelayingAir : public Air {
  public:
    void transmit(AirEndpoint& from, std::span<const uint8_t>) override {
        // hear() runs while the card's call to transmit() is still in progress, so the card is
        // entered again before the host's last data write has returned.
        from.hear(frame(0x0208, test::kBroadcast, kBssid, kPeer), 30);
    }
};

TEST_F(Transmit, AFrameHeardDuringItsOwnTransmitWaitsWithoutANotification) {
    RelayingAir relay;
    card.attachAir(&relay);
    transmit(4, sample);
    // The host is still inside the call that sent the frame, so the event bit and the queued frame
    // must be enough for it to notice the arrival.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(card.waitingFrames(), 1u);
    EXPECT_TRUE(card.readPort(kRegStatus) & kEvReceive);
}

TEST_F(Transmit, WithRecordingOffFramesStillGoOut) {
    card.setRecording(false);
    // Commands and control writes may have been logged before this point, so they are compared
    // with a count taken now instead of zero.
    const size_t commands = card.commands().size(), controlWrites = card.controlWrites().size();
    transmit(5, sample);
    EXPECT_EQ(air.frames.size(), 1u);
    EXPECT_EQ(readResponse(card, ResponseKind::TransmitStatus).words.front(), 5);
    EXPECT_TRUE(card.received().empty());
    EXPECT_TRUE(card.transmitted().empty());
    EXPECT_TRUE(card.delivered().empty());
    EXPECT_EQ(card.commands().size(), commands);
    EXPECT_EQ(card.controlWrites().size(), controlWrites);
}

}  // namespace
}  // namespace emulator
