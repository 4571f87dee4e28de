/*
 * Checks building and parsing of firmware images: an identity and a body size go into
 * buildFirmwareImage, and parseFirmwareImage must return the same identity or nothing. Damaged and
 * shortened copies must be refused, bytes past the end ignored, and the image file made by the
 * build accepted.
 */
#include "emulator/card/firmware_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace emulator {
namespace {

TEST(FirmwareImage, BuiltImagesParseBackToTheirIdentity) {
    const struct {
        FirmwareInfo info;
        uint32_t body;
    } cases[] = {{{0x0362, 1, 4}, 0}, {{0x0363, 2, 7}, 1}, {{0xFFFF, 0xFFFF, 0}, 24554}};
    for (const auto& c : cases) {
        const auto image = buildFirmwareImage(c.info, c.body);
        EXPECT_EQ(image.size(), kFirmwareHeaderBytes + c.body);
        EXPECT_EQ(parseFirmwareImage(image), c.info) << c.body;
    }
}

TEST(FirmwareImage, BodyIsDeterministicAndNotFlat) {
    const auto image = buildFirmwareImage({0x0362, 1, 4}, 64);
    EXPECT_EQ(image, buildFirmwareImage({0x0362, 1, 4}, 64));
    EXPECT_NE(image[kFirmwareHeaderBytes], image[kFirmwareHeaderBytes + 1]);
}

TEST(FirmwareImage, AnyDamagedByteIsRefused) {
    const auto good = buildFirmwareImage({0x0362, 1, 4}, 40);
    for (size_t at = 0; at < good.size(); ++at) {
        // None of the masks is zero, so the byte really changes: in its lowest bit, its highest
        // bit, or all eight.
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            auto image = good;
            image[at] ^= flip;
            EXPECT_FALSE(parseFirmwareImage(image)) << "byte " << at << " flip " << int{flip};
        }
    }
}

TEST(FirmwareImage, AnyTruncationIsRefused) {
    const auto good = buildFirmwareImage({0x0362, 1, 4}, 40);
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<uint8_t> image(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_FALSE(parseFirmwareImage(image)) << size;
    }
}

TEST(FirmwareImage, BytesAfterTheImageAreNotPartOfIt) {
    auto image = buildFirmwareImage({0x0362, 1, 4}, 41);
    // A changed byte is refused but an added one is not, so the parser must take the image's
    // extent from the image, not from the buffer size.
    image.push_back(0xEE);
    EXPECT_EQ(parseFirmwareImage(image), (FirmwareInfo{0x0362, 1, 4}));
}

TEST(FirmwareImage, TheBuildWritesAValidImageFile) {
    std::ifstream file(W36X_FIRMWARE_FILE, std::ios::binary);
    // Stops here when the file can't be opened, as the checks below would then run on an empty
    // buffer.
    ASSERT_TRUE(file) << W36X_FIRMWARE_FILE;
    const std::vector<uint8_t> image(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(image.size(), 24576u);
    EXPECT_EQ(parseFirmwareImage(image), (FirmwareInfo{0x0362, 1, 4}));
}

}  // namespace
}  // namespace emulator
