// The card host interface on a started adapter: interrupt gating, the polled command
// wait, the data FIFO rules and the synchronous commands.
#include "driver/hostif/hostif.h"
#include "driver/adapter/configuration.h"
#include "interface/kranman/request_codes.h"
#include "tests/driver/card_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

using ::testing::ElementsAre;

// Each test starts the host in SetUp, brings one adapter up with start(), then calls the driver's
// host interface functions directly on that Adapter. The result is checked from both sides: the
// mask, control word and FIFO of the emulated card, and the fields the driver keeps about them.
// Settings that the driver reads while it initializes have to be made before start(), while card
// faults aimed at a single command are set after it.
class HostInterfaceTest : public CardFixture {
  protected:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
    }

    Adapter* start() {
        auto& m = initialize();
        EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
        // Start-up writes registers too. Dropping them here lets a test compare the full list of
        // writes to a register with just what it caused itself.
        port->writes.clear();
        return context(m);
    }
};

TEST_F(HostInterfaceTest, WaitDelayZeroDefersWithoutPolling) {
    Adapter* a = start();
    IssueCardCommand(a, CMD_GET_SHORT + 0x10A);
    // Counted after the command has been issued, so that a status read made while issuing it
    // cannot be taken for a poll.
    const uint64_t reads = card.statusReads();
    EXPECT_EQ(WaitCommandDone(a), WAIT_DEFERRED);
    EXPECT_EQ(card.statusReads(), reads);
    // The wait is handed to the interrupt: the state records that a completion is due, and the
    // mask is the one for a command in progress.
    EXPECT_EQ(a->State, STATE_WAIT_DONE);
    EXPECT_EQ(card.interruptMask(), MASK_WAIT_DONE);
}

TEST_F(HostInterfaceTest, PolledWaitSeesCompletionOnTheThirdPoll) {
    setDword("WaitDelay", 3);
    Adapter* a = start();
    // Set after start(), so that the commands of initialization still complete in their normal
    // way.
    card.faults().completeOnPoll = 3;
    IssueCardCommand(a, CMD_GET_SHORT + 0x10A);
    const uint64_t before = host->microseconds();
    EXPECT_EQ(WaitCommandDone(a), WAIT_DONE);
    // Three polls have two gaps between them. The 2 microseconds fit a pause of 1 between polls,
    // with none after the poll that sees the completion.
    EXPECT_EQ(host->microseconds() - before, 2u);
    EXPECT_EQ(a->State, STATE_DOZE);
}

TEST_F(HostInterfaceTest, PolledWaitReportsAnError) {
    setDword("WaitDelay", 3);
    Adapter* a = start();
    // The card ends this command with an error. The wait has to report that at once as WAIT_ERROR,
    // not as done and not as a wait that ran out.
    IssueCardCommand(a, CMD_GET_SHORT + 0x1FF);
    EXPECT_EQ(WaitCommandDone(a), WAIT_ERROR);
}

TEST_F(HostInterfaceTest, PolledWaitRunsOutAndDefers) {
    setDword("WaitDelay", 3);
    Adapter* a = start();
    // The completion would show on the fifth poll, but WaitDelay grants 3, so the wait gives up
    // first and leaves the rest to the interrupt.
    card.faults().completeOnPoll = 5;
    IssueCardCommand(a, CMD_GET_SHORT + 0x10A);
    EXPECT_EQ(WaitCommandDone(a), WAIT_DEFERRED);
    EXPECT_EQ(card.interruptMask(), MASK_WAIT_DONE);
}

TEST_F(HostInterfaceTest, DisableNestsAndOneEnableRestoresTheMask) {
    Adapter* a = start();
    MiniportDisableInterrupt(a);
    MiniportDisableInterrupt(a);
    // Two disables cause one register write: the second call finds interrupts already off and just
    // raises the nesting count to 2.
    EXPECT_THAT(port->writesTo(REG_INT_MASK), ElementsAre(0));
    EXPECT_EQ(a->InterruptsDisabled, 2);
    // One enable takes the count from 2 straight to 0 and writes the mask back, so disables and
    // enables are not paired. DisableCount and EnableCount go on counting calls, here 2 and 1.
    MiniportEnableInterrupt(a);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE);
    EXPECT_EQ(a->InterruptsDisabled, 0);
    EXPECT_EQ(a->DisableCount, 2u);
    EXPECT_EQ(a->EnableCount, 1u);
}

TEST_F(HostInterfaceTest, MaskChosenWhileDisabledWaitsForEnable) {
    Adapter* a = start();
    MiniportDisableInterrupt(a);
    // While interrupts are disabled the choice is stored in the adapter and the register stays 0.
    // The enable then writes the stored mask, so a change made in between is not lost.
    SetInterruptMask(a, MASK_NORMAL);
    EXPECT_EQ(a->InterruptMask, MASK_NORMAL);
    EXPECT_EQ(card.interruptMask(), 0);
    MiniportEnableInterrupt(a);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
}

TEST_F(HostInterfaceTest, ReadyBitJoinsAndLeavesTheCurrentMask) {
    Adapter* a = start();
    // MASK_READY_ON and MASK_READY_OFF are not written as masks. They add EV_READY to the mask in
    // force, or take it out again, and leave the other bits alone.
    SetInterruptMask(a, MASK_READY_ON);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE | EV_READY);
    SetInterruptMask(a, MASK_READY_OFF);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE);
}

TEST_F(HostInterfaceTest, ProbeReadyChoosesTheMaskByTheReadyBit) {
    Adapter* a = start();
    EXPECT_TRUE(ProbeReady(a));
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
    card.faults().neverReady = true;
    // The card is ready already, so it is held and woken again with the fault in place; it then
    // comes back without its ready bit.
    WriteRegister(a, REG_CONTROL, CTL_HOLD);
    WriteRegister(a, REG_CONTROL, CTL_AWAKE);
    EXPECT_FALSE(ProbeReady(a));
    EXPECT_EQ(card.interruptMask(), MASK_WAKING);
}

TEST_F(HostInterfaceTest, NormalMaskAddsBufferFreeWhileARequestWaits) {
    Adapter* a = start();
    SetNormalMask(a);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
    // A request of the management driver that the card sends back for want of buffers.
    card.plan(
        {.only = emulator::CommandClass::Management, .refusal = emulator::CardError::BuffersBusy});
    auto waiting =
        kranman.submit(kranman.adapters().back(), REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0}, 8);
    host->pumpInterrupts();
    // The refused request is parked here. Without it the mask below would have no reason to
    // include the buffer event, hence the ASSERT.
    ASSERT_NE(a->BufferWaitRequest, nullptr);
    SetNormalMask(a);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL_BUFWAIT);
    // Freed buffers raise the event that the wider mask lets through. The driver then finishes the
    // parked request, and the next SetNormalMask falls back to the plain mask.
    card.freeBuffers();
    host->pumpInterrupts();
    EXPECT_TRUE(waiting->finished());
    SetNormalMask(a);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
}

TEST_F(HostInterfaceTest, IdentityLongerThanTheBufferIsDrainedWhole) {
    Adapter* a = start();
    // 40 bytes are 20 words, while the buffer takes 32 bytes. The reader returns 0 but still has
    // to take the remaining words out of the FIFO, or the next reader would get them.
    card.faults().identity = emulator::RawIdentity{40, std::vector<uint16_t>(20, 0x1234)};
    uint8_t buffer[32];
    EXPECT_EQ(ReadCardIdentity(a, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(ReadRegister(a, REG_DATA), 0) << "words of the record left in the FIFO";
    EXPECT_EQ(card.interruptMask(), MASK_DOZE) << "mask restored";
}

TEST_F(HostInterfaceTest, IdentityIntoTheBuffer) {
    Adapter* a = start();
    card.faults().identity = emulator::RawIdentity{5, {2, 0x0362, 0x00AB}};
    uint8_t buffer[32] = {};
    // The result counts bytes: 5, although the record takes three words. Each word is stored low
    // byte first, so 0x0362 becomes 0x62, 0x03.
    EXPECT_EQ(ReadCardIdentity(a, buffer, sizeof(buffer)), 5u);
    EXPECT_THAT(std::vector<uint8_t>(buffer, buffer + 6), ElementsAre(2, 0, 0x62, 0x03, 0xAB, 0));
    EXPECT_EQ(ReadCardIdentity(a, nullptr, 32), 0u);
}

TEST_F(HostInterfaceTest, ShortAttributes) {
    Adapter* a = start();
    card.setAttribute(0x20, 0xBEEF);
    uint16_t value = 0;
    EXPECT_EQ(GetShortAttributeSync(a, 0x20, &value), SYNC_OK);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(GetShortAttributeSync(a, 0x1FE, &value), SYNC_FAILED);
    EXPECT_EQ(GetShortAttributeSync(a, 0x20, nullptr), SYNC_NO_OUTPUT);
    EXPECT_EQ(card.interruptMask(), MASK_DOZE);
    // More polls than the synchronous read waits for. A timeout gives the same SYNC_FAILED as an
    // error from the card.
    card.faults().completeOnPoll = 70000;
    EXPECT_EQ(GetShortAttributeSync(a, 0x20, &value), SYNC_FAILED) << "timeout";
}

TEST_F(HostInterfaceTest, DwordAttributeThroughTheStagingAttribute) {
    Adapter* a = start();
    card.setAttribute(0x210, 0x12345678);
    uint32_t value = 0;
    EXPECT_EQ(GetDwordAttributeSync(a, 0x210, &value), SYNC_OK);
    EXPECT_EQ(value, 0x12345678u);
    // A 32-bit read takes two commands: one for attribute 0x210 itself and one for attribute 0,
    // where the value is picked up. The matcher ignores order and other commands in the list.
    EXPECT_THAT(card.commands(), ::testing::IsSupersetOf(
                                     {uint16_t(CMD_GET_SHORT + 0x210), uint16_t(CMD_GET_SHORT)}));
}

TEST_F(HostInterfaceTest, OddByteStringsEndInAPaddedWord) {
    Adapter* a = start();
    const uint8_t header[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    WriteDataBytes(a, header, 5, kOddFillHeader);
    WriteDataBytes(a, header, 5, kOddFillFrameEnd);
    // Bytes pair up low byte first, so 0x01, 0x02 go out as 0x0201. The fifth byte is left alone
    // and gets the fill as its high byte: 0x00 for a header, 0x01 at the end of a frame.
    EXPECT_THAT(port->writesTo(REG_DATA),
                ElementsAre(0x0201, 0x0403, 0x0005, 0x0201, 0x0403, 0x0105));
}

TEST_F(HostInterfaceTest, ControlUpdatesKeepTheirBits) {
    Adapter* a = start();
    // From 0x0027, Hint keeps 0x0020 and turns the low five bits from 0x07 into 0x11. WakeRequest
    // then clears those five bits, and DozePermission drops 0x0020 as well.
    WriteRegister(a, REG_CONTROL, 0x0027);
    UpdateControl(a, Hint);
    EXPECT_EQ(card.control(), 0x0031);
    UpdateControl(a, WakeRequest);
    EXPECT_EQ(card.control(), 0x0020);
    UpdateControl(a, DozePermission);
    EXPECT_EQ(card.control(), 0x0000);
}

// One registry value as raw bytes, the name it should turn into, and whether that name fits the
// fixed buffer.
struct NameCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string expected;
    bool fits;
};

TEST(FirmwareNameTest, EightAndSixteenBitForms) {
    std::vector<uint8_t> wide239, narrow240;
    // 239 characters of two bytes are 478 bytes; with the two-byte terminator they fill the
    // 480-byte buffer exactly. One more character, as in narrow240, no longer fits.
    for (int i = 0; i < 239; ++i)
        wide239.insert(wide239.end(), {'a', 0});
    narrow240.assign(240, 'b');
    narrow240.push_back(0);
    const NameCase cases[] = {
        {"8-bit with terminator", {'k', 'r', 'a', 'n', '5', 0}, u"kran5", true},
        {"16-bit without terminator", {'k', 0, 'r', 0, 'a', 0, 'n', 0, '5', 0}, u"kran5", true},
        {"8-bit high characters keep their byte", {0xE9, 'x', 0}, u"\u00e9x", true},
        {"16-bit keeps the low byte", {'a', 0, 'b', 0x01}, u"ab", true},
        {"empty", {}, u"", true},
        {"239 characters", wide239, std::u16string(239, u'a'), true},
        {"240 characters", narrow240, u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.bytes;
        // Two spare zero bytes follow the value but are not counted in Length. They also give the
        // empty case a valid data pointer.
        bytes.resize(bytes.size() + 2);
        NDIS_STRING value{static_cast<USHORT>(c.bytes.size()), static_cast<USHORT>(bytes.size()),
                          reinterpret_cast<PWSTR>(bytes.data())};
        FirmwareName name;
        ConvertFirmwareName(value, &name);
        EXPECT_EQ(name.Fits, c.fits);
        EXPECT_EQ(std::u16string(name.String.Buffer, name.String.Length / 2), c.expected);
        // The terminator has to be there in every case, also when the name did not fit and the
        // string is left empty.
        EXPECT_EQ(name.Units[name.String.Length / 2], 0);
        EXPECT_EQ(name.String.MaximumLength, 480);
    }
}

}  // namespace
}  // namespace test
