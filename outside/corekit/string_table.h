// Modules' string resources by number, read from the string table the module carries
// (platform/win32/resources).
#pragma once

#include "outside/corekit/corekit_api.h"
#include "platform/win32/win32_types.h"

class COREKIT_API TSTRINGTABLE {
  public:
    // Each thread's last ResultSlots results stay valid together.
    static constexpr int ResultSlots = 8;

    // The module's string id ("" when the module or the string is unknown), copied into the
    // next of the calling thread's result buffers.
    const char* Get(HINSTANCE module, int id);
};

COREKIT_API extern TSTRINGTABLE StringTblG;
