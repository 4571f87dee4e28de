/*
 * Builds and checks card firmware images. Both directions share the field offsets and imageCrc, so
 * a layout change here reaches builder and parser together. The builder writes the header, fills
 * the body and adds the CRC last; the parser proves the lengths against the input before it
 * computes the CRC, and reads the identity only once that matches.
 */
#include "emulator/card/firmware_image.h"
#include "emulator/card/byte_words.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace emulator {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {'W', '3', 'F', 'W'};
constexpr uint16_t kFormatVersion = 1;

constexpr size_t kVersionAt = 4;
constexpr size_t kHeaderLengthAt = 6;
constexpr size_t kModelAt = 8;
constexpr size_t kMajorAt = 10;
constexpr size_t kMinorAt = 12;
constexpr size_t kBodyLengthAt = 14;
constexpr size_t kCrcAt = 18;

uint32_t readU32(std::span<const uint8_t> bytes, size_t at) {
    return readU16(bytes, at) | static_cast<uint32_t>(readU16(bytes, at + 2)) << 16;
}

void writeU16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void writeU32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    writeU16(bytes, at, static_cast<uint16_t>(value));
    writeU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Passing the previous result as crc continues the checksum, so separate pieces give the same
// value as one joined run; 0 starts a new one.
uint32_t crcOf(uint32_t crc, std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// CRC of an image (exactly its own bytes) without its CRC field.
uint32_t imageCrc(std::span<const uint8_t> image) {
    // Covers bytes 0 to 17, then resumes at 22, after the four CRC bytes.
    uint32_t crc = crcOf(0, image.first(kCrcAt));
    return crcOf(crc, image.subspan(kCrcAt + 4));
}

}  // namespace

std::vector<uint8_t> buildFirmwareImage(const FirmwareInfo& info, uint32_t bodyBytes) {
    std::vector<uint8_t> image(kFirmwareHeaderBytes + bodyBytes);
    std::copy(kMagic.begin(), kMagic.end(), image.begin());
    writeU16(image, kVersionAt, kFormatVersion);
    writeU16(image, kHeaderLengthAt, kFirmwareHeaderBytes);
    writeU16(image, kModelAt, info.model);
    writeU16(image, kMajorAt, info.major);
    writeU16(image, kMinorAt, info.minor);
    writeU32(image, kBodyLengthAt, bodyBytes);

    // The fixed seed makes the body repeatable. It must not be zero, because these shifts and XORs
    // would then yield only zeros.
    uint32_t state = 0x2545F491;
    for (size_t i = kFirmwareHeaderBytes; i < image.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = static_cast<uint8_t>(state);
    }
    writeU32(image, kCrcAt, imageCrc(image));
    return image;
}

std::optional<FirmwareInfo> parseFirmwareImage(std::span<const uint8_t> bytes) {
    // The size test comes first: the reads below use fixed offsets inside the 22 bytes.
    if (bytes.size() < kFirmwareHeaderBytes ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) ||
        readU16(bytes, kVersionAt) != kFormatVersion) {
        return std::nullopt;
    }
    const size_t headerLength = readU16(bytes, kHeaderLengthAt);
    const size_t bodyLength = readU32(bytes, kBodyLengthAt);
    // Comparing with the bytes left after the header avoids a sum that could overflow. For 100
    // bytes and a 22-byte header, a body of 78 passes and 79 fails.
    if (headerLength < kFirmwareHeaderBytes || headerLength > bytes.size() ||
        bodyLength > bytes.size() - headerLength) {
        return std::nullopt;
    }
    // Trailing bytes must stay out of the CRC; an odd-length image loaded as words comes back with
    // one extra.
    const auto image = bytes.first(headerLength + bodyLength);
    if (imageCrc(image) != readU32(image, kCrcAt)) {
        return std::nullopt;
    }
    return FirmwareInfo{readU16(image, kModelAt), readU16(image, kMajorAt),
                        readU16(image, kMinorAt)};
}

}  // namespace emulator
