/*
 * Compares the files a capture writes, byte for byte, with headers and records built by hand, and
 * then checks how the medium repeats a frame its addressee misses. A capture test sets the capture
 * as the medium's tap, transmits frames and reads the file back once the capture is closed or
 * destroyed. One test hands the file to tshark instead, so the format is also judged by an
 * independent reader. The retry test uses no file: it reads the medium's counters and what each
 * endpoint heard.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "emulator/radio/pcap_capture.h"
#include "tests/emulator/radio_endpoints.h"

namespace emulator {
namespace {

using test::dataFrame;
using test::RecordingEndpoint;

using Bytes = std::vector<uint8_t>;

const MacAddress kBssid{0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kStation{0x02, 0, 0, 0, 0, 1};
const MacAddress kDestination{0x02, 0, 0, 0, 0, 2};

const Bytes kGlobalHeader{0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x00, 0x04, 0x00, 0,   0, 0, 0,
                          0,    0,    0,    0,    0xFF, 0xFF, 0x00, 0x00, 105, 0, 0, 0};

// A file that can't be opened yields no bytes, so a comparison fails instead of the read. Binary
// mode keeps the bytes as they were written.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes little32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Builds the 16-byte header before each packet. Captured is the number of bytes stored and length
// the size on the air; they differ only when a frame was cut.
Bytes record(uint32_t seconds, uint32_t microseconds, uint32_t captured, uint32_t length) {
    Bytes bytes;
    for (uint32_t field : {seconds, microseconds, captured, length}) {
        const Bytes b = little32(field);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

class PcapCaptureTest : public ::testing::Test {
  protected:
    PcapCaptureTest() {
        medium.attach(station, 6);
        medium.attach(peer, 6);
    }

    // The process id and the test's name keep tests that run at the same time from writing to the
    // same file.
    const std::string path = ::testing::TempDir() + "radio_capture_" + std::to_string(getpid()) +
                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".pcap";
    Medium medium;
    RecordingEndpoint station, peer;
};

TEST_F(PcapCaptureTest, WritesTheGlobalHeaderAndOneRecordPerFrameWhenDestroyed) {
    const Bytes frame = dataFrame(0x0108, kBssid, kStation, kDestination, {1, 2, 3, 4, 5, 6});
    {
        const auto capture = PcapCapture::create(path);
        ASSERT_NE(capture, nullptr);
        medium.setTap(capture.get());
        medium.advance(3'000'250);
        medium.transmit(station, frame);
        // Detached before the scope ends, because the medium was given a bare pointer and must not
        // be left with one to a destroyed capture.
        medium.setTap(nullptr);
    }
    Bytes expected = kGlobalHeader;
    // 3,000,250 us split into 3 s and 250 us; the frame is a 24-byte header and 6 bytes of body.
    const Bytes header = record(3, 250, 30, 30);
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(fileBytes(path), expected);
}

TEST_F(PcapCaptureTest, RecordsEveryFrameCarriedUntilClosed) {
    AccessPoint ap(medium, kBssid, "LabNet", 6);
    ap.associate(kStation);
    ap.associate(kDestination);
    const auto capture = PcapCapture::create(path);
    ASSERT_NE(capture, nullptr);
    medium.setTap(capture.get());
    const Bytes oversized(70'000, 0x5A);

    // One transmit makes two records: the station's frame to the access point and the access
    // point's relay to the destination, both at time 0.
    medium.transmit(station, dataFrame(0x0108, kBssid, kStation, kDestination, {9}));
    medium.advance(1);
    medium.transmit(peer, oversized);
    ASSERT_TRUE(capture->close());
    // The capture is still the tap here, but once closed it must ignore the frame, so the count
    // below stays at three.
    medium.transmit(peer, oversized);

    EXPECT_EQ(capture->records(), 3u);
    const Bytes bytes = fileBytes(path);
    // Each of the first two frames has 24 header bytes and 1 of body, behind a 16-byte record
    // header: 24 + 2 * 41 = 106.
    const size_t firstTwo = kGlobalHeader.size() + 2 * (16 + 25);
    ASSERT_EQ(bytes.size(), firstTwo + 16 + PcapCapture::kSnapLength);
    // The second record starts at 24 + 41 = 65. Its header and the first two frame bytes are
    // enough to tell the relay, 0x08 0x02, from the frame sent in, 0x08 0x01.
    const Bytes relayedHeader(bytes.begin() + kGlobalHeader.size() + 16 + 25,
                              bytes.begin() + kGlobalHeader.size() + 16 + 25 + 16 + 2);
    Bytes expectedRelay = record(0, 0, 25, 25);
    expectedRelay.insert(expectedRelay.end(), {0x08, 0x02});
    EXPECT_EQ(relayedHeader, expectedRelay);
    const Bytes truncatedHeader(bytes.begin() + firstTwo, bytes.begin() + firstTwo + 16);
    // The stored length is cut to kSnapLength while the original length still says 70,000.
    EXPECT_EQ(truncatedHeader, record(0, 1, PcapCapture::kSnapLength, 70'000));
}

TEST(PcapCapture, CreateFailsForAPathThatCannotBeWritten) {
    EXPECT_EQ(PcapCapture::create(::testing::TempDir() + "no_such_dir/x.pcap"), nullptr);
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs = path;
    for (size_t start = 0; start <= dirs.size();) {
        // For the last directory find() gives npos, which min() turns into the string's end; start
        // then passes the size and the loop stops. In "/bin:/usr/bin" the pieces are 0 to 4 and 5
        // to 13, and start ends at 14.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (std::filesystem::exists(std::filesystem::path(dirs.substr(start, end - start)) /
                                    program))
            return true;
        start = end + 1;
    }
    return false;
}

TEST_F(PcapCaptureTest, DissectorReadsTheFrames) {
    {
        const auto capture = PcapCapture::create(path);
        ASSERT_NE(capture, nullptr);
        medium.setTap(capture.get());
        medium.transmit(station, dataFrame(0x0108, kBssid, kStation, kDestination, {1, 2}));
        // The first frame goes to the access point and has its destination in the third address;
        // this one comes from it and has it in the first. The dissector must name the same
        // destination for both.
        medium.transmit(station, dataFrame(0x0208, kDestination, kBssid, kStation, {1, 2}));
        medium.setTap(nullptr);
    }
    // The bootstrap installs tshark: a machine without it fails here rather than skipping.
    ASSERT_TRUE(onPath("tshark")) << "tshark is not installed";
    const std::string command =
        "tshark -n -r '" + path + "' -T fields -e wlan.fc.type_subtype -e wlan.da 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        lines.emplace_back(line);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        const size_t tab = l.find('\t');
        ASSERT_NE(tab, std::string::npos);
        // Base 0 lets stoul take the number in hexadecimal with a 0x prefix or in decimal.
        EXPECT_EQ(std::stoul(l.substr(0, tab), nullptr, 0), 0x20u);  // data, subtype 0
        // fgets keeps the line end, so the expected text has it too.
        EXPECT_EQ(l.substr(tab + 1), "02:00:00:00:00:02\n");
    }
}

}  // namespace
}  // namespace emulator

namespace emulator {
namespace {

using test::OwningEndpoint;

TEST(RadiotapCapture, EachFrameCarriesItsChannelAndTheAddresseesSignal) {
    const std::string path =
        ::testing::TempDir() + "radiotap_" + std::to_string(getpid()) + ".pcap";
    Medium medium;
    test::RecordingEndpoint station;
    OwningEndpoint destination(kDestination);
    medium.attach(station, 11);
    medium.attach(destination, 11);
    medium.setPathLoss(station, destination, 75);  // signal 45: -55 dBm
    const Bytes frame = dataFrame(0x0008, kDestination, kStation, kBssid, {7});
    {
        const auto capture = PcapCapture::create(path, PcapCapture::Format::Radiotap);
        ASSERT_NE(capture, nullptr);
        medium.setTap(capture.get());
        medium.transmit(station, frame);
        medium.setTap(nullptr);
    }
    Bytes expected = kGlobalHeader;
    expected[20] = 127;
    // Both lengths count the 13 bytes of radiotap header as well as the frame of 24 + 1 bytes.
    const Bytes header = record(0, 0, 13 + 25, 13 + 25);
    expected.insert(expected.end(), header.begin(), header.end());
    // Version, pad, length 13, present: channel and antenna signal; 2462 MHz, 2 GHz CCK; -55 dBm.
    const Bytes radiotap{0, 0, 13, 0, 0x28, 0, 0, 0, 0x9E, 0x09, 0xA0, 0x00, 0xC9};
    // The frequency is little-endian, 0x099E = 2462, and 0xC9 is a signed byte: 201 - 256 = -55.
    expected.insert(expected.end(), radiotap.begin(), radiotap.end());
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(fileBytes(path), expected);
    EXPECT_EQ(destination.heard.front().signal, 45);
    std::remove(path.c_str());
}

TEST(MediumRetries, AFrameTheAddresseeMissesGoesOutAgainWithTheRetryBitUpToSevenTimes) {
    Medium medium;
    test::RecordingEndpoint sender, bystander;
    OwningEndpoint addressee(kDestination);
    // The list's type is spelled out because the pointers are to different classes and no common
    // type would be deduced.
    for (AirEndpoint* e : std::initializer_list<AirEndpoint*>{&sender, &addressee, &bystander})
        medium.attach(*e, 6);
    const Bytes frame = dataFrame(0x0008, kDestination, kStation, kBssid, {1});

    // Only this link loses frames, so the bystander still hears every attempt.
    medium.setLinkLoss(sender, addressee, 1.0);
    medium.transmit(sender, frame);
    EXPECT_EQ(medium.counters().carried, 7u);
    EXPECT_EQ(medium.counters().retries, 6u);
    // Counted once for the frame, not for each of its seven attempts.
    EXPECT_EQ(medium.counters().undelivered, 1u);
    ASSERT_EQ(bystander.heard.size(), 7u);
    EXPECT_EQ(bystander.heard[0].frame, frame);
    Bytes retried = frame;
    retried[1] |= 0x08;
    EXPECT_EQ(bystander.heard[6].frame, retried);
    EXPECT_TRUE(addressee.heard.empty());

    // A group frame goes out once, whoever misses it.
    const Bytes group = dataFrame(0x0008, kBroadcastAddress, kStation, kBssid, {2});
    // The link still loses everything here, yet the count goes up by just one, from 7 to 8.
    medium.transmit(sender, group);
    EXPECT_EQ(medium.counters().carried, 8u);

    // A link that loses nothing delivers at the first attempt.
    medium.setLinkLoss(sender, addressee, 0);
    medium.transmit(sender, frame);
    EXPECT_EQ(medium.counters().carried, 9u);
    EXPECT_EQ(addressee.heard.size(), 1u);
}

}  // namespace
}  // namespace emulator
