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

}  // namespace

std::unique_ptr<PcapCapture> PcapCapture::create(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::unique_ptr<PcapCapture> capture(new PcapCapture(file));
    std::array<uint8_t, 24> header{};
    putLittle32(&header[0], 0xA1B2C3D4);
    putLittle16(&header[4], 2);
    putLittle16(&header[6], 4);
    // Time zone and timestamp accuracy stay 0.
    putLittle32(&header[16], kSnapLength);
    putLittle32(&header[20], kLinkType80211);
    capture->write(header);
    if (capture->failed_)
        return nullptr;
    return capture;
}

PcapCapture::~PcapCapture() {
    close();
}

void PcapCapture::carried(std::span<const uint8_t> frame, uint8_t, uint64_t microseconds) {
    if (!file_)
        return;
    const uint32_t captured = static_cast<uint32_t>(std::min<size_t>(frame.size(), kSnapLength));
    std::array<uint8_t, 16> record;
    putLittle32(&record[0], static_cast<uint32_t>(microseconds / 1000000));
    putLittle32(&record[4], static_cast<uint32_t>(microseconds % 1000000));
    putLittle32(&record[8], captured);
    putLittle32(&record[12], static_cast<uint32_t>(frame.size()));
    write(record);
    write(frame.first(captured));
    ++records_;
}

bool PcapCapture::close() {
    if (file_) {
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
