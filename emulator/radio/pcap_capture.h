// Writes every frame a medium carries to a pcap file of 802.11 frames from the frame-control
// field on, no FCS, stamped with the medium's clock: bare (link type 105), or each behind a
// radiotap header with the channel's frequency and the signal in dBm (link type 127).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "emulator/radio/medium.h"

namespace emulator {

class PcapCapture : public AirTap {
  public:
    static constexpr uint32_t kSnapLength = 65535;
    static constexpr uint32_t kLinkType80211 = 105;
    static constexpr uint32_t kLinkTypeRadiotap = 127;

    enum class Format { Bare, Radiotap };

    // Creates the file and writes its global header; nullptr when that fails.
    static std::unique_ptr<PcapCapture> create(const std::string& path,
                                               Format format = Format::Bare);

    PcapCapture(const PcapCapture&) = delete;
    PcapCapture& operator=(const PcapCapture&) = delete;
    ~PcapCapture() override;

    void carried(std::span<const uint8_t> frame, uint8_t channel, uint16_t signal,
                 uint64_t microseconds) override;

    // Flushes and closes the file; frames carried later are not written. False when any
    // write failed.
    bool close();

    uint64_t records() const { return records_; }

  private:
    PcapCapture(std::FILE* file, Format format) : file_(file), format_(format) {}
    void write(std::span<const uint8_t> bytes);

    std::FILE* file_;
    const Format format_;
    bool failed_ = false;
    uint64_t records_ = 0;
};

}  // namespace emulator
