// The ISO card's blocks: block n is the file 0700 + n, a 4-byte header and up to 251 stream
// bytes. A save that takes more than one UPDATE BINARY first makes block 1 unfinished, then
// writes blocks 2, 3, ... and block 1 last (its header piece last of all).
#include <algorithm>

#include "chipcard/block_commands.h"
#include "chipcard/directory_blocks.h"
#include "chipcard/session.h"
#include "chipcard/status_window.h"
#include "platform/win32/kernel/last_error.h"

namespace chipcard {
namespace {

using Block = std::vector<uint8_t>;

// Block k (from 0) of the stream: its header and its piece.
Block blockOf(const std::vector<uint8_t>& stream, size_t k, int blockCount) {
    const size_t from = k * iso::kPiece;
    const size_t piece = std::min(iso::kPiece, stream.size() - from);
    Block b(iso::kStream + piece);
    b[iso::kMark] = kBlockMark;
    b[iso::kStreamBlocks] = uint8_t(AnnouncedBlocks(stream.size(), iso::kPiece));
    b[iso::kCardBlocks] = uint8_t(blockCount);
    b[iso::kLast] = stream.size() - from <= iso::kPiece ? 1 : 0;
    std::copy_n(stream.begin() + from, piece, b.begin() + iso::kStream);
    return b;
}

bool writeBlock(int n, const Block& b) {
    return SCI_WriteBlock(n, b.data(), int(b.size()));
}

}  // namespace

bool LoadIsoStream(int& blockCount, std::vector<uint8_t>& stream) {
    for (size_t i = 0;; ++i) {
        if (i == MostBlocks(iso::kPiece)) {
            SetLastError(SCERR_NO_DIRECTORY);
            return false;
        }
        uint8_t block[iso::kBlockBytes];
        if (!SCI_ReadBlock(int(i + 1), block, sizeof block))
            return false;
        if (block[iso::kMark] != kBlockMark ||
            block[iso::kStreamBlocks] > MostBlocks(iso::kPiece)) {
            SetLastError(SCERR_NO_DIRECTORY);
            return false;
        }
        if (i == 0)
            blockCount = int8_t(block[iso::kCardBlocks]);
        if (block[iso::kStreamBlocks] != 0)
            SCStatusProgress(int(i + 1) * 60 / block[iso::kStreamBlocks] + 20);
        stream.insert(stream.end(), block + iso::kStream, block + iso::kBlockBytes);
        if (block[iso::kLast] != 0)
            return true;
    }
}

bool SaveIsoStream(int blockCount, const std::vector<uint8_t>& stream) {
    const size_t blocks = (stream.size() + iso::kPiece - 1) / iso::kPiece;
    const Block first = blockOf(stream, 0, blockCount);
    const bool oneCommand = blocks == 1 && first.size() <= size_t(kBinaryPiece);
    if (!oneCommand && !writeBlock(1, blockOf(kUnfinishedStream, 0, blockCount)))
        return false;
    size_t written = 0;
    for (size_t i = 1; i <= blocks; ++i) {
        const size_t k = i % blocks;  // blocks 2, 3, ..., then block 1
        SCStatusProgress(int(written * 80 / (stream.size() + 1) + 20));
        const Block b = k == 0 ? first : blockOf(stream, k, blockCount);
        if (!writeBlock(int(k + 1), b))
            return false;
        written += b.size() - iso::kStream;
    }
    return true;
}

}  // namespace chipcard
