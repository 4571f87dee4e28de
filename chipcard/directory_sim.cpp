// The SIM's blocks: EF_SMS records shaped like short messages among the user's own. A
// directory block is known by its fixed bytes (5, 6, 8 and 17), not by byte 5 alone, so a
// message whose service-centre digits put 0x11 at byte 5 stays a message. Records holding
// messages are never written. Open forgets what the records held, so the old blocks a save
// releases are also those it reads after its last block. A save of more than one block first makes
// the first record it uses unfinished, writes the other blocks, and the first block last.
#include <algorithm>
#include <array>

#include "chipcard/block_commands.h"
#include "chipcard/directory_blocks.h"
#include "chipcard/session.h"
#include "chipcard/status_window.h"
#include "platform/win32/kernel/last_error.h"

namespace chipcard {

int32_t SC_SmsSlots[kSmsSlots] = {};

namespace {

using Record = std::array<uint8_t, sim::kRecordBytes>;

bool isDirectoryBlock(const Record& r) {
    return r[sim::kMarker] == sim::kMarkerValue && r[sim::kFixedF0] == sim::kF0 &&
           r[sim::kFixedF5] == sim::kF5 && r[sim::kMark] == kBlockMark;
}

SmsSlot slotOf(const Record& r) {
    if (isDirectoryBlock(r))
        return SLOT_DIRECTORY;
    return r[sim::kStatus] == sim::kReleased ? SLOT_FREE : SLOT_MESSAGE;
}

bool readRecord(int n, Record& r) {
    return SCI_ReadBlock(n, r.data(), int(r.size()));
}

// Block k (from 0) of the stream.
Record blockOf(const std::vector<uint8_t>& stream, size_t k, int blockCount) {
    Record r;
    r.fill(0xFF);
    r[sim::kStatus] = sim::kInUse;
    r[sim::kMarker] = sim::kMarkerValue;
    r[sim::kFixedF0] = sim::kF0;
    r[sim::kFixedF5] = sim::kF5;
    r[sim::kLength] = uint8_t(std::min(stream.size(), sim::kPiece) + 4);
    r[sim::kMark] = kBlockMark;
    r[sim::kStreamBlocks] = uint8_t(AnnouncedBlocks(stream.size(), sim::kPiece));
    r[sim::kCardBlocks] = uint8_t(blockCount);
    const size_t from = std::min(k * sim::kPiece, stream.size());
    const size_t piece = std::min(sim::kPiece, stream.size() - from);
    r[sim::kLast] = stream.size() - from <= sim::kPiece ? 1 : 0;
    std::copy_n(stream.begin() + from, piece, r.begin() + sim::kStream);
    return r;
}

// The records for the blocks, scanning upwards from record 1 and never going back; nothing
// when the records run out or a read fails.
std::vector<int> chooseRecords(size_t blocks, int count) {
    std::vector<int> chosen;
    for (int n = 1; chosen.size() < blocks; ++n) {
        if (n > count) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return {};
        }
        int32_t& slot = SC_SmsSlots[n - 1];
        if (slot == SLOT_UNKNOWN) {
            Record r;
            if (!readRecord(n, r))
                return {};
            if (!isDirectoryBlock(r) && r[sim::kStatus] != sim::kReleased)
                slot = SLOT_MESSAGE;
        }
        if (slot == SLOT_MESSAGE)
            continue;
        slot = SLOT_DIRECTORY;
        chosen.push_back(n);
    }
    return chosen;
}

}  // namespace

int SimBlockCount() {
    const int count = SCI_SmsRecordCount();
    return count < 0 ? -1 : std::min(count, kSmsSlots);
}

bool LoadSimStream(std::vector<uint8_t>& stream) {
    const int count = SimBlockCount();
    if (count < 1)
        return true;
    std::fill_n(SC_SmsSlots, count, SLOT_UNKNOWN);
    size_t found = 0, blocks = 0;
    for (int n = 1; n <= count && (found == 0 || found < blocks); ++n) {
        Record r;
        if (!readRecord(n, r))
            return false;
        SC_SmsSlots[n - 1] = slotOf(r);
        if (SC_SmsSlots[n - 1] != SLOT_DIRECTORY)
            continue;
        if (found == 0) {
            blocks = r[sim::kStreamBlocks];
            if (blocks == 0 || blocks > MostBlocks(sim::kPiece)) {
                SetLastError(SCERR_NO_DIRECTORY);
                return false;
            }
        }
        ++found;
        stream.insert(stream.end(), r.begin() + sim::kStream, r.end());
        SCStatusProgress(int(found * 90 / blocks + 10));
    }
    if (found < blocks) {
        SetLastError(SCERR_NO_DIRECTORY);
        return false;
    }
    return true;
}

bool SaveSimStream(int blockCount, const std::vector<uint8_t>& stream) {
    const int count = SimBlockCount();
    if (count < 0) {
        SetLastError(SCERR_NO_DIRECTORY);
        return false;
    }
    const size_t blocks = AnnouncedBlocks(stream.size(), sim::kPiece);
    const std::vector<int> chosen = chooseRecords(blocks, count);
    if (chosen.empty())
        return false;
    SCStatusProgress(30);
    if (blocks > 1 && !SCI_WriteBlock(chosen[0], blockOf(kUnfinishedStream, 0, blockCount).data(),
                                      int(sim::kRecordBytes)))
        return false;
    for (size_t i = 1; i <= blocks; ++i) {
        const size_t k = i % blocks;  // the first block last
        if (!SCI_WriteBlock(chosen[k], blockOf(stream, k, blockCount).data(),
                            int(sim::kRecordBytes)))
            return false;
        SCStatusProgress(int(40 + 50 * (i - 1) / blocks));
    }
    SCStatusProgress(95);
    Record released = blockOf(stream, blocks - 1, blockCount);
    released[sim::kStatus] = sim::kReleased;
    for (int n = chosen.back() + 1; n <= count; ++n) {
        int32_t& slot = SC_SmsSlots[n - 1];
        if (slot == SLOT_UNKNOWN) {
            Record r;
            if (!readRecord(n, r))
                continue;
            slot = slotOf(r);
            if (r[sim::kStatus] == sim::kReleased)
                continue;
        }
        if (slot == SLOT_DIRECTORY)
            SCI_WriteBlock(n, released.data(), int(released.size()));
    }
    SCStatusProgress(100);
    return true;
}

}  // namespace chipcard
