/*
 * Looks up a module's string resource and copies it into a per-thread ring of buffers, so callers
 * free nothing.
 */
#include "outside/corekit/string_table.h"

#include <array>
#include <string>

#include "platform/win32/resources/resources.h"

TSTRINGTABLE StringTblG;

const char* TSTRINGTABLE::Get(HINSTANCE module, int id) {
    thread_local std::array<std::string, ResultSlots> results;
    thread_local size_t next = 0;
    std::string& result = results[next];
    // With 8 slots, the ninth call overwrites the first result.
    next = (next + 1) % results.size();
    const StringResource* found = id < 0 ? nullptr : FindStringResource(module, UINT(id));
    result = found && found->text ? found->text : "";
    return result.c_str();
}
