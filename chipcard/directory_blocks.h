// The stream's blocks on each card type: read into one stream, written from one. Each
// leaves the last error of its failure and moves the progress window.
#pragma once

#include <cstdint>
#include <vector>

#include "chipcard/directory_layout.h"

namespace chipcard {

// What each EF_SMS record holds, as far as this process has seen it.
enum SmsSlot : int32_t {
    SLOT_UNKNOWN = 0,
    SLOT_DIRECTORY = 1,  // a directory block
    SLOT_MESSAGE = 2,    // anything else
    SLOT_FREE = 3,       // status byte 0
};
// The records the directory uses: a SIM with more keeps the rest for its messages alone.
constexpr int kSmsSlots = 127;
extern int32_t SC_SmsSlots[kSmsSlots];

// A stream no reader accepts (its one byte is no tag): block 1 holds it while a save that
// takes more than one command is under way, so that a save cut short never leaves a
// directory that loads as valid but wrong.
inline const std::vector<uint8_t> kUnfinishedStream = {0x00};

// Appends the stream's pieces; false on failure. blockCount becomes the card's block count
// that block 1 names.
bool LoadIsoStream(int& blockCount, std::vector<uint8_t>& stream);
bool SaveIsoStream(int blockCount, const std::vector<uint8_t>& stream);
// Appends the pieces of the directory blocks; nothing when there are none.
bool LoadSimStream(std::vector<uint8_t>& stream);
bool SaveSimStream(int blockCount, const std::vector<uint8_t>& stream);
// The block count of a SIM: its EF_SMS records, at most kSmsSlots; -1 when unreadable.
int SimBlockCount();

}  // namespace chipcard
