// What the kernel sends on a TAP interface opened with a virtio-net header and offloads, made
// into the frames an adapter carries: a TCP segment larger than the adapter's MTU (the
// kernel's GSO) split into segments of the size the header names, each with its own IP and
// TCP headers and checksums, and a checksum the kernel left partial completed.
#pragma once

#include "lab/vnet_header.h"

#include <cstdint>
#include <span>

#include "lab/frame_batch.h"

namespace lab {

// The most frames one segment of the kernel's is split into; a segment that needs more (a
// tiny segment size for its length) is refused.
constexpr size_t kSegmentsMost = 1024;

// Appends to out the frames, of at most mtu bytes behind their Ethernet header, that carry
// the frame as the kernel handed it with the header; false, out as it was, for a frame that
// is malformed, of a kind of segmentation other than TCP, or too large for the MTU.
bool SegmentFrame(const VnetHeader& header, std::span<const uint8_t> frame, size_t mtu,
                  FrameBatch& out);

}  // namespace lab
