/*
 * Turns frames handed over by a medium into pcap records on a stdio stream. create writes the
 * 24-byte global header, which fixes the link type for the whole file; carried then appends a
 * 16-byte record header, a radiotap header if the format asks for one, and the frame. A short
 * write sets failed_, which stays set and is reported by close.
 */
#include "emulator/radio/pcap_capture.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace emulator {
namespace {

void putLittle32(uint8_t* at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void putLittle16(uint8_t* at, uint16_t value) {
    at[0] = value & 0xFF;
    at[1] = value >> 8;
}

// Radiotap: version 0, padding, the header's length, the present bitmap (channel, antenna
// signal), then the channel's frequency and flags (2 GHz, CCK) and the signal in dBm.
constexpr size_t kRadiotapLength = 13;
constexpr uint32_t kRadiotapPresent = 1u << 3 | 1u << 5;
constexpr uint16_t kChannel2GhzCck = 0x0080 | 0x0020;

uint16_t megahertz(uint8_t channel) {
    return channel == 14 ? 2484 : static_cast<uint16_t>(2407 + 5 * channel);
}

}  // namespace

std::unique_ptr<PcapCapture> PcapCapture::create(const std::string& path, Format format) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::unique_ptr<PcapCapture> capture(new PcapCapture(file, format));
    std::array<uint8_t, 24> header{};
    // Stored low byte first, as D4 C3 B2 A1; readers take the file's byte order and its
    // microsecond timestamps from it.
    putLittle32(&header[0], 0xA1B2C3D4);
    putLittle16(&header[4], 2);
    putLittle16(&header[6], 4);
    // Time zone and timestamp accuracy stay 0.
    putLittle32(&header[16], kSnapLength);
    putLittle32(&header[20], format == Format::Radiotap ? kLinkTypeRadiotap : kLinkType80211);
    capture->write(header);
    if (capture->failed_)
        return nullptr;
    return capture;
}

PcapCapture::~PcapCapture() {
    close();
}

void PcapCapture::carried(std::span<const uint8_t> frame, uint8_t channel, uint16_t signal,
                          uint64_t microseconds) {
    if (!file_)
        return;
    const size_t head = format_ == Format::Radiotap ? kRadiotapLength : 0;
    const size_t length = head + frame.size();
    // The limit covers the radiotap header too: a 70000-byte frame behind 13 header bytes has
    // length 70013, is captured as 65535, and so 65522 bytes of the frame itself are written.
    const uint32_t captured = static_cast<uint32_t>(std::min<size_t>(length, kSnapLength));
    std::array<uint8_t, 16> record;
    putLittle32(&record[0], static_cast<uint32_t>(microseconds / 1000000));
    putLittle32(&record[4], static_cast<uint32_t>(microseconds % 1000000));
    putLittle32(&record[8], captured);
    putLittle32(&record[12], static_cast<uint32_t>(length));
    write(record);
    if (head) {
        std::array<uint8_t, kRadiotapLength> radiotap{};
        putLittle16(&radiotap[2], kRadiotapLength);
        putLittle32(&radiotap[4], kRadiotapPresent);
        putLittle16(&radiotap[8], megahertz(channel));
        putLittle16(&radiotap[10], kChannel2GhzCck);
        // A signal of 60 becomes -40 dBm, stored as the byte 0xD8.
        radiotap[12] = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int>(signal) - 100));
        write(radiotap);
    }
    write(frame.first(captured - head));
    ++records_;
}

bool PcapCapture::close() {
    if (file_) {
        // Buffered bytes may reach the disk only here, so a full disk can first show in this
        // result. Clearing file_ lets close be called again and makes carried return at once.
        if (std::fclose(file_) != 0)
            failed_ = true;
        file_ = nullptr;
    }
    return !failed_;
}

void PcapCapture::write(std::span<const uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failed_ = true;
}

}  // namespace emulator
