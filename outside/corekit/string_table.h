// Modules' string resources by number. Until resources are loaded from module files, each
// module registers its table with RegisterStringTable.
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

#include "outside/corekit/corekit_api.h"
#include "platform/win32/resources/resources.h"

class COREKIT_API TSTRINGTABLE {
  public:
    // Each thread's last ResultSlots results stay valid together.
    static constexpr int ResultSlots = 8;

    // Replaces the module's table with a copy of strings.
    void Register(HINSTANCE module, std::initializer_list<StringResource> strings);

    // The module's string id ("" when the module or the string is unknown), copied into the
    // next of the calling thread's result buffers.
    const char* Get(HINSTANCE module, int id);

  private:
    std::mutex lock_;
    std::map<HINSTANCE, std::map<int, std::string>> tables_;
};

COREKIT_API extern TSTRINGTABLE StringTblG;

COREKIT_API void RegisterStringTable(HINSTANCE module,
                                     std::initializer_list<StringResource> strings);
