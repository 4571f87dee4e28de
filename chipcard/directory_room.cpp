/*
 * Converts between blocks and stream bytes by the card type SCI_Type holds at the call.
 */
#include "chipcard/directory_room.h"

#include <algorithm>

#include "chipcard/directory_layout.h"
#include "chipcard/session.h"

namespace chipcard {

int CapacityOf(int blockCount) {
    const int piece = SCI_Type == SCI_TYPE_GSM ? int(sim::kPiece) : int(iso::kPiece);
    // The byte taken off is for the closing 'T', which Used leaves out.
    return blockCount * piece - 1;
}

size_t BlocksWritten(size_t length) {
    if (SCI_Type == SCI_TYPE_GSM)
        return AnnouncedBlocks(length, sim::kPiece);
    return (length + iso::kPiece - 1) / iso::kPiece;
}

bool StreamFits(const SCI_DIR& directory, size_t length) {
    if (length > kStreamRoom)
        return false;
    // Without the clamp, a negative BlockCount would become a huge size_t and pass this test.
    return !directory.IsOpen || BlocksWritten(length) <= size_t(std::max(directory.BlockCount, 0));
}

}  // namespace chipcard
