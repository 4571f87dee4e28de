// The frames an adapter indicated, as the writes to a TAP interface opened with a virtio-net
// header: consecutive in-order TCP segments of one flow in one burst become one large segment
// the kernel takes whole (GSO, its checksum left partial), a TCP segment on its own goes with
// its checksums marked valid, and any other frame goes as it came. Only TCP segments whose
// checksums are right are marked or merged; the kernel checks the others itself.
#pragma once

#include "lab/vnet_header.h"

#include <cstdint>
#include <span>
#include <vector>

#include "lab/tcp_frame.h"

namespace lab {

struct TapWrite {
    VnetHeader header{};
    std::span<const uint8_t> frame;
    size_t frames = 1;  // the adapter's frames it carries
};

class TcpCoalescer {
  public:
    // The writes that carry the frames, in their order; valid until the next call, and
    // while the frames are.
    std::span<const TapWrite> coalesce(std::span<const std::vector<uint8_t>> frames);

  private:
    // The segment being merged: its first frame, and its bytes once a second joined.
    struct Open {
        const std::vector<uint8_t>* first = nullptr;
        TcpFrame parts;
        std::vector<uint8_t>* merged = nullptr;
        size_t frames = 0;
        size_t size = 0;  // the first frame's payload, the size each but the last has
        size_t lastSize = 0;
        uint32_t nextSequence = 0;
        bool ended = false;  // a push or a fin: nothing joins after it
    };

    void start(const std::vector<uint8_t>& frame, const TcpFrame& parts);
    bool joins(std::span<const uint8_t> frame, const TcpFrame& parts) const;
    void join(std::span<const uint8_t> frame, const TcpFrame& parts);
    void close();

    std::vector<TapWrite> writes_;
    std::vector<std::vector<uint8_t>> merged_;
    size_t mergedCount_ = 0;
    Open open_;
};

}  // namespace lab
