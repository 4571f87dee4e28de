// How the directory lies on the card: the stream of records, the ISO card's block files and
// the SIM's EF_SMS records that carry it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chipcard {

// The stream: per record 'F', the id and the size (16 bits each, little-endian), the data;
// then 'T'. It never exceeds kStreamRoom bytes.
constexpr size_t kStreamRoom = 8192;
constexpr uint8_t kTagFile = 'F';
constexpr uint8_t kTagEnd = 'T';
constexpr size_t kEntryHeader = 5;

// The header byte of a block.
constexpr uint8_t kBlockMark = 'N';

// ISO card: block n is the transparent file 0700 + n.
namespace iso {
constexpr size_t kBlockBytes = 255;
constexpr size_t kPiece = 251;
constexpr size_t kMark = 0;
constexpr size_t kStreamBlocks = 1;
constexpr size_t kCardBlocks = 2;
constexpr size_t kLast = 3;
constexpr size_t kStream = 4;
}  // namespace iso

// GSM SIM: a block is one record of EF_SMS, shaped like a short message.
namespace sim {
constexpr size_t kRecordBytes = 176;
constexpr size_t kPiece = 155;
constexpr size_t kStatus = 0;
constexpr size_t kMarker = 5;  // 0x11
constexpr size_t kFixedF0 = 6;
constexpr size_t kFixedF5 = 8;
constexpr size_t kLength = 16;  // min(L, 155) + 4
constexpr size_t kMark = 17;
constexpr size_t kStreamBlocks = 18;
constexpr size_t kCardBlocks = 19;
constexpr size_t kLast = 20;
constexpr size_t kStream = 21;

constexpr uint8_t kInUse = 0x01;
constexpr uint8_t kReleased = 0x00;
constexpr uint8_t kMarkerValue = 0x11;
constexpr uint8_t kF0 = 0xF0;
constexpr uint8_t kF5 = 0xF5;
}  // namespace sim

// The blocks a stream of length L is announced with: L / piece + 1.
constexpr size_t AnnouncedBlocks(size_t length, size_t piece) {
    return length / piece + 1;
}
// The most blocks a stream that fits kStreamRoom is announced with.
constexpr size_t MostBlocks(size_t piece) {
    return AnnouncedBlocks(kStreamRoom, piece);
}

}  // namespace chipcard
