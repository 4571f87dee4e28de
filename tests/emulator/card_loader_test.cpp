/*
 * Follows the card from power-on through the loader to running firmware, using only register
 * writes. A reset pulse, a boot poke, image blocks and a release are meant to come in that order;
 * the poke decides whether the loaded image or the ROM boots, and the image is verified at
 * release. The tests vary one step at a time and then look at the card's state, its logs of
 * blocks, pokes and control writes, and the identity the booted firmware answers. Ready and
 * failure are judged through status reads, which also drive the start-up timing.
 */
#include <gtest/gtest.h>

#include "emulator/card/card.h"
#include "tests/emulator/card_host.h"

namespace emulator {
namespace {

using test::beginBlock;
using test::command;
using test::download;
using test::poke;
using test::release;
using test::resetPulse;
using test::sendBlock;
using test::toWords;

constexpr FirmwareInfo kImageInfo{0x0363, 2, 7};
// Serves to tell the two firmwares apart: every field differs from the image's, so the identity
// answer shows which one booted.
constexpr FirmwareInfo kRomInfo{0x0362, 1, 0};

std::vector<uint16_t> identityOf(const FirmwareInfo& info) {
    // The leading 8 is the byte length of the four words after it.
    return {8, 2, info.model, info.major, info.minor};
}

// Reads the status register up to limit times; the number of the read that first shows bits.
uint32_t readsUntil(Card& card, uint16_t bits, uint32_t limit = 100) {
    for (uint32_t read = 1; read <= limit; ++read) {
        if (card.readPort(kRegStatus) & bits)
            return read;
    }
    // Reads are counted from 1, so 0 is free to mean that the bits never showed.
    return 0;
}

TEST(CardRegisters, SignatureAndReadBack) {
    Card card;
    // Only the low byte is fixed here; the fault below replaces the whole word.
    EXPECT_EQ(card.readPort(kRegSignature) & 0xFF, 0x51);
    card.writePort(kRegControl, 0x8020);
    card.writePort(kRegIntMask, 0xC1F8);
    EXPECT_EQ(card.readPort(kRegControl), 0x8020);
    EXPECT_EQ(card.readPort(kRegIntMask), 0xC1F8);
    for (const uint32_t unused : {12u, 14u})
        EXPECT_EQ(card.readPort(unused), 0) << unused;

    card.faults().signature = 0xFFFF;
    EXPECT_EQ(card.readPort(kRegSignature), 0xFFFF);
}

TEST(CardRegisters, WritingOnesToStatusAcknowledgesThoseBits) {
    Card card;
    card.raiseEvents(kEvFatal | kEvDone | kEvError);
    card.writePort(kRegStatus, kEvDone | kEvError);
    EXPECT_EQ(card.readPort(kRegStatus), kEvFatal);
    card.writePort(kRegStatus, 0x4000);
    // Writing 0x4000 clears only that half of the fatal pair and leaves 0x8000, so each bit is
    // acknowledged separately.
    EXPECT_EQ(card.readPort(kRegStatus), 0x8000);
}

TEST(CardStart, BootSelectionDecidesBetweenImageAndRom) {
    const auto image = buildFirmwareImage(kImageInfo, 1000);
    const auto words = toWords(image);
    const struct {
        const char* name;
        bool poked;
        LoaderPoke bootPoke;
        Firmware boots;
        FirmwareInfo identity;
    } cases[] = {
        {"boot poke", true, {kBootSelectAddress, kBootFromRam}, Firmware::Ram, kImageInfo},
        {"no poke", false, {}, Firmware::Rom, kRomInfo},
        {"other value", true, {kBootSelectAddress, 0x0001}, Firmware::Rom, kRomInfo},
        {"other address", true, {0xFFA0, kBootFromRam}, Firmware::Rom, kRomInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        resetPulse(card);
        if (c.poked)
            poke(card, c.bootPoke.address, c.bootPoke.value);
        // The image is loaded in all four cases, so loading alone is not enough: the ROM boots
        // unless both the address and the value of the poke match.
        sendBlock(card, 0, words);
        release(card);
        EXPECT_EQ(card.state(), CardState::Running);
        EXPECT_EQ(card.firmware(), c.boots);
        EXPECT_TRUE(card.readPort(kRegStatus) & kEvReady);
        EXPECT_EQ(command(card, kCmdIdentify, {}, 5).words, identityOf(c.identity));
    }
}

TEST(CardStart, PowerOnCardBootsRomWithoutAnyLoaderWork) {
    Card card;
    EXPECT_EQ(card.state(), CardState::Held);
    EXPECT_EQ(card.firmware(), std::nullopt);
    // A release is all that the ROM needs: no reset pulse, poke or block comes before it.
    release(card);
    EXPECT_EQ(card.firmware(), Firmware::Rom);
    EXPECT_EQ(command(card, kCmdIdentify, {}, 5).words, identityOf(kRomInfo));
}

// A selected image that fails verification leaves the card failed; it does not fall back to the
// ROM. The cases damage the header, the body and the very last byte, or cut the image short.
TEST(CardStart, DamagedImageNeverBecomesReady) {
    const auto good = buildFirmwareImage(kImageInfo, 1000);
    const struct {
        const char* name;
        size_t flipAt;  // good.size(): nothing flipped
        size_t size;
    } cases[] = {
        {"magic", 0, good.size()},
        {"model", 8, good.size()},
        {"body", 500, good.size()},
        {"last byte", good.size() - 1, good.size()},
        {"one word short", good.size(), good.size() - 2},
        {"header only", good.size(), kFirmwareHeaderBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = good;
        // The flip is done before the resize, and an index equal to the size means no flip.
        if (c.flipAt < image.size())
            image[c.flipAt] ^= 0x10;
        image.resize(c.size);
        Card card;
        download(card, image);
        EXPECT_EQ(card.state(), CardState::Failed);
        EXPECT_EQ(card.firmware(), std::nullopt);
        EXPECT_EQ(readsUntil(card, kEvReady), 0u);
        // The helper stops after 100 status reads, so a card that never completes the command ends
        // the wait with the bit still clear.
        EXPECT_EQ(command(card, kCmdIdentify).status & kEvDone, 0);
    }
}

TEST(CardStart, OddLengthImageBootsWhateverItsPadding) {
    const auto image = buildFirmwareImage(kImageInfo, 1001);
    // Guards the premise: with an even size there would be no padding byte to vary.
    ASSERT_EQ(image.size() % 2, 1u);
    for (const uint8_t padding : {0x00, 0x01, 0xEE}) {
        Card card;
        resetPulse(card);
        poke(card, kBootSelectAddress, kBootFromRam);
        // The last word carries one image byte and one padding byte. The padding lies past the
        // image's end and must not enter its verification.
        sendBlock(card, 0, toWords(image, padding));
        release(card);
        EXPECT_EQ(card.firmware(), Firmware::Ram) << int{padding};
    }
}

TEST(CardStart, ReadyAppearsOnTheConfiguredStatusRead) {
    const struct {
        // As with command completion, 0 and 1 both mean the first read.
        uint32_t afterPolls;
        uint32_t visibleOn;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {7, 7}};
    for (const auto& c : cases) {
        Card card;
        card.faults().readyAfterPolls = c.afterPolls;
        release(card);
        EXPECT_EQ(readsUntil(card, kEvReady), c.visibleOn) << c.afterPolls;
        EXPECT_EQ(card.state(), CardState::Running);
    }

    Card silent;
    silent.faults().neverReady = true;
    release(silent);
    EXPECT_EQ(readsUntil(silent, kEvReady, 10000), 0u);
    // A card that never gets ready stays in its starting state, which is distinct from a failed
    // one.
    EXPECT_EQ(silent.state(), CardState::Starting);
}

TEST(CardLoader, SeventyThousandBytesLandInThreeBlocks) {
    const auto image = buildFirmwareImage(kImageInfo, 70000 - kFirmwareHeaderBytes);
    Card card;
    download(card, image);

    // 70000 bytes are 35000 words: 16384, 16384 and 2232. Offsets count words, while the announced
    // length is the byte count less 2, so the last block gives 4464 - 2 = 4462.
    const std::vector<LoaderBlock> blocks = {
        {0, 32766, 16384}, {16384, 32766, 16384}, {32768, 4462, 2232}};
    EXPECT_EQ(card.blocks(), blocks);
    EXPECT_EQ(card.pokes(), (std::vector<LoaderPoke>{{kBootSelectAddress, kBootFromRam}}));
    const auto words = toWords(image);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), card.memory().begin()));
    // The word just past the image is untouched, so the last block did not overrun.
    EXPECT_EQ(card.memory()[words.size()], 0);
    EXPECT_EQ(card.firmware(), Firmware::Ram);
    // In order: reset pulse, poke, three blocks, release. The same value written three times
    // starts three blocks, so the write itself is the trigger, not a change of the register.
    EXPECT_EQ(card.controlWrites(), (std::vector<uint16_t>{0x8040, 0x8000, 0x8500, 0x8000, 0x8600,
                                                           0x8600, 0x8600, 0x8020, 0x0020}));
}

TEST(CardLoader, BlockDoneFollowsTheLastWordOfEachBlock) {
    Card card;
    resetPulse(card);
    const std::vector<uint16_t> words = {1, 2, 3, 4};
    for (const uint16_t offset : {0, 4}) {
        beginBlock(card, offset, 8);
        // Stops one word short of the announced eight bytes to show that the event waits for the
        // last word.
        card.writePortBuffer(kRegData, words.data(), 3);
        EXPECT_EQ(card.readPort(kRegStatus) & kEvBlockDone, 0) << offset;
        card.writePort(kRegData, words[3]);
        EXPECT_EQ(card.readPort(kRegStatus) & kEvBlockDone, kEvBlockDone) << offset;
        // The event has to be taken down here, or the check on the following block would see the
        // old one.
        card.writePort(kRegStatus, kEvBlockDone);
        EXPECT_EQ(card.readPort(kRegStatus) & kEvBlockDone, 0) << offset;
    }
    // A word after the block is the next latched data word, not memory content.
    card.writePort(kRegData, 0x7777);
    // Nine words are compared so that the ninth, still zero, proves the extra word was not stored.
    EXPECT_EQ(std::vector<uint16_t>(card.memory().begin(), card.memory().begin() + 9),
              (std::vector<uint16_t>{1, 2, 3, 4, 1, 2, 3, 4, 0}));
}

TEST(CardLoader, ResetPulseForgetsBootPokeAndLoadedImage) {
    const auto image = buildFirmwareImage(kImageInfo, 1000);
    Card card;
    download(card, image);
    ASSERT_EQ(card.firmware(), Firmware::Ram);

    // Setting the hold bit on a running card stops it at once and withdraws ready.
    card.writePort(kRegControl, 0x8020);
    EXPECT_EQ(card.state(), CardState::Held);
    EXPECT_EQ(card.readPort(kRegStatus) & kEvReady, 0);
    resetPulse(card);
    release(card);
    // No poke was made after the pulse, so the earlier selection is gone and the ROM boots.
    EXPECT_EQ(card.firmware(), Firmware::Rom);

    // The words are still in memory, but a reset makes them stale.
    card.writePort(kRegControl, 0x8020);
    resetPulse(card);
    poke(card, kBootSelectAddress, kBootFromRam);
    release(card);
    EXPECT_EQ(card.state(), CardState::Failed);
}

TEST(CardLoader, HoldWithoutResetBootsTheSameImageAgain) {
    Card card;
    download(card, buildFirmwareImage(kImageInfo, 1000));
    // Holding alone keeps both the boot selection and the loaded image, so a release is enough to
    // start it again; only the reset pulse discards them.
    card.writePort(kRegControl, 0x8020);
    release(card);
    EXPECT_EQ(card.firmware(), Firmware::Ram);
    EXPECT_EQ(command(card, kCmdIdentify, {}, 5).words, identityOf(kImageInfo));
}

}  // namespace
}  // namespace emulator
