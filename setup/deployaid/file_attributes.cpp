// ChangeFileAttrs: clears read-only, hidden and system of everything in a directory.
#include <string>

#include "platform/win32/files/file_search.h"
#include "platform/win32/kernel/sync.h"
#include "setup/deployaid/deployaid.h"

namespace {
constexpr DWORD kKeptBits = 0xFFF8;  // all but read-only, hidden and system
}

int ChangeFileAttrs(const char* directory) {
    const std::string folder = directory ? directory : "";
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    int result = 1;
    do {
        const std::string path = folder + "\\" + found.cFileName;
        if (!SetFileAttributesA(path.c_str(), found.dwFileAttributes & kKeptBits))
            result = 0;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return result;
}
