// The three PIN dialogs: modal on the calling thread, owned by the desktop window (which also
// becomes the owner of later message boxes), topmost, closed as if cancelled when "S/C enter
// PIN" is published on the bus. Each answers true when the user ended it with valid codes.
#pragma once

#include <cstdint>

namespace chipcard {

// The PIN dialog with the tries left: the typed PIN, padded, goes into pin (8 bytes).
bool AskPin(int tries, uint8_t* pin);
// The unblock dialog with the PUK tries left: result (16 bytes) receives the PUK (at most its
// first 8 digits) and the new PIN, each padded.
bool AskUnblock(int tries, uint8_t* result);
// The change dialog: the old PIN typed must be current (8 bytes, padded); result (8 bytes)
// receives the new PIN, padded.
bool AskChange(const uint8_t* current, uint8_t* result);

}  // namespace chipcard
