// Writes every frame a medium carries to a pcap file of 802.11 frames (link type 105,
// frames from the frame-control field on, no FCS), stamped with the medium's clock.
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

    // Creates the file and writes its global header; nullptr when that fails.
    static std::unique_ptr<PcapCapture> create(const std::string& path);

    PcapCapture(const PcapCapture&) = delete;
    PcapCapture& operator=(const PcapCapture&) = delete;
    ~PcapCapture() override;

    void carried(std::span<const uint8_t> frame, uint8_t channel, uint64_t microseconds) override;

    // Flushes and closes the file; frames carried later are not written. False when any
    // write failed.
    bool close();

    uint64_t records() const { return records_; }

  private:
    explicit PcapCapture(std::FILE* file) : file_(file) {}
    void write(std::span<const uint8_t> bytes);

    std::FILE* file_;
    bool failed_ = false;
    uint64_t records_ = 0;
};

}  // namespace emulator
