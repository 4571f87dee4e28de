// What the card holds of the directory: its capacity by card type, and whether a stream fits.
#pragma once

#include <cstddef>

#include "chipcard/directory.h"

namespace chipcard {

// BlockCount × 251 − 1 on the ISO card, BlockCount × 155 − 1 on a GSM SIM.
int CapacityOf(int blockCount);
// The blocks a stream of length bytes is written in: on the ISO card the writer stops after
// the last full piece; on the SIM a stream that fills its last piece takes one block more.
size_t BlocksWritten(size_t length);
// Whether a stream of length bytes fits the format and, while open, the card's blocks.
bool StreamFits(const SCI_DIR& directory, size_t length);

// AddFile without the room check, for the records Load finds on the card.
unsigned long AddRecord(SCI_DIR& directory, int id, const char* data, int size);

}  // namespace chipcard
