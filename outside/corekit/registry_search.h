// Enumeration of the subkeys or the values of a key in a settings area.
//
// Names come sorted without regard to case, read when the enumeration starts, so the order
// is stable whatever the store's order and changes made while enumerating.
#pragma once

#include <string>
#include <vector>

#include "outside/corekit/corekit_api.h"

struct REGFS {
    int Valid;         // nonzero while Name is a current entry
    const char* Name;  // the current entry's name; valid until the next RegFindNext

    std::vector<std::string> names;
    size_t next;
};

// nullptr when the key cannot be opened; otherwise positioned on the first entry (Valid is 0
// for a key with none).
COREKIT_API REGFS* RegFindFirstDir(int area, const char* path);
COREKIT_API REGFS* RegFindFirst(int area, const char* path);
// Moves to the next entry; answers the new Valid.
COREKIT_API int RegFindNext(REGFS* search);
COREKIT_API void RegFindClose(REGFS* search);
