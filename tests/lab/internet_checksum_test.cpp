// The Internet checksum of any bytes at any address, beside a byte-by-byte sum of big-endian
// words: known sums, then random bytes of random lengths at every offset from an aligned
// address. The seed comes from $W36X_SEED when set and is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lab/internet_checksum.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Seed() {
    const char* chosen = std::getenv("W36X_SEED");
    const uint32_t seed =
        chosen ? uint32_t(std::strtoul(chosen, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u (W36X_SEED)\n", seed);
    return seed;
}

// Word by word, as the checksum is defined.
uint16_t ByWords(std::span<const uint8_t> bytes, uint64_t sum = 0) {
    for (size_t i = 0; i < bytes.size(); i += 2)
        sum += uint32_t(bytes[i]) << 8 | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

struct KnownSum {
    std::string name;
    Bytes bytes;
    uint16_t folded;
};

class SumsKnownBytes : public testing::TestWithParam<KnownSum> {};

TEST_P(SumsKnownBytes, ToTheirFoldedSum) {
    EXPECT_EQ(lab::Fold(lab::AddWords(GetParam().bytes)), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumsKnownBytes,
    testing::Values(
        KnownSum{"Nothing", {}, 0}, KnownSum{"OneByteIsAHighByte", {0xAB}, 0xAB00},
        KnownSum{"WordsWithCarries", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0xDDF2},
        // A header with its checksum in place sums to all ones.
        KnownSum{"Ipv4Header",
                 {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                  0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7},
                 0xFFFF},
        // A nonzero sum never folds to zero, however the carries go round.
        KnownSum{"AllOnes", Bytes(65536, 0xFF), 0xFFFF},
        KnownSum{"OnesAndAnOddByte", Bytes(65535, 0xFF), 0xFF00},
        KnownSum{"ZerosStayZero", Bytes(40, 0), 0}),
    [](const auto& info) { return info.param.name; });

// Lengths around the eight- and sixteen-byte steps and up to a large segment's, from every
// offset of an aligned buffer, with a running sum carried in.
TEST(InternetChecksum, AgreesWithAWordByWordSumAtAnyLengthAndAddress) {
    std::mt19937 random(Seed());
    Bytes buffer(65536 + 64);
    for (uint8_t& b : buffer)
        b = static_cast<uint8_t>(random());
    std::uniform_int_distribution<size_t> large(0, 65536);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t length = 0; length < 80; ++length) {
            const std::span<const uint8_t> bytes(buffer.data() + offset, length);
            const uint64_t carried = random() % 0x40000;
            ASSERT_EQ(lab::Fold(lab::AddWords(bytes, carried)), ByWords(bytes, carried))
                << "offset " << offset << ", length " << length << ", carried " << carried;
        }
        const size_t length = large(random);
        const std::span<const uint8_t> bytes(buffer.data() + offset, length);
        ASSERT_EQ(lab::Fold(lab::AddWords(bytes)), ByWords(bytes))
            << "offset " << offset << ", length " << length;
    }
}

// A sum split at an even byte goes on where the first part ended, as a pseudo-header's does.
TEST(InternetChecksum, SumsInPartsAsWhole) {
    std::mt19937 random(Seed());
    Bytes bytes(1501);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    const std::span<const uint8_t> all(bytes);
    for (size_t split = 0; split <= bytes.size(); split += 2)
        ASSERT_EQ(lab::Fold(lab::AddWords(all.subspan(split), lab::AddWords(all.first(split)))),
                  ByWords(all))
            << "split at " << split;
}

}  // namespace
