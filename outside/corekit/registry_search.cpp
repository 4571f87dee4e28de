/*
 * Takes a snapshot of a key's subkey or value names and hands them out one at a time. Both
 * RegFindFirst variants pass their access right and enumerator to findFirst, which collects and
 * sorts the names and closes the key before returning. The caller then steps with RegFindNext and
 * ends with RegFindClose.
 */
#include "outside/corekit/registry_search.h"

#include <strings.h>

#include <algorithm>

#include "outside/corekit/registry_areas.h"

namespace {

constexpr DWORD maxNameChars = 16384;

using Enumerator = LONG (*)(HKEY key, DWORD index, char* name, DWORD* chars);

LONG enumerateSubkey(HKEY key, DWORD index, char* name, DWORD* chars) {
    return RegEnumKeyExA(key, index, name, chars, nullptr, nullptr, nullptr, nullptr);
}

LONG enumerateValue(HKEY key, DWORD index, char* name, DWORD* chars) {
    return RegEnumValueA(key, index, name, chars, nullptr, nullptr, nullptr, nullptr);
}

REGFS* findFirst(int area, const char* path, REGSAM access, Enumerator enumerate) {
    HKEY key = OpenRegistryArea(area, path, access, false);
    if (!key)
        return nullptr;
    auto* search = new REGFS{0, nullptr, {}, 0};
    std::string name(maxNameChars, '\0');
    for (DWORD index = 0;; ++index) {
        // In and out: the call replaces the capacity with the name's length, so it has to be reset
        // for each entry.
        DWORD chars = maxNameChars;
        if (enumerate(key, index, name.data(), &chars) != ERROR_SUCCESS)
            break;
        search->names.emplace_back(name.data(), chars);
    }
    RegCloseKey(key);
    std::sort(search->names.begin(), search->names.end(),
              [](const std::string& a, const std::string& b) {
                  return strcasecmp(a.c_str(), b.c_str()) < 0;
              });
    // With next still 0 this selects the first name, or sets Valid to 0 and Name to null when the
    // list is empty.
    RegFindNext(search);
    return search;
}

}  // namespace

REGFS* RegFindFirstDir(int area, const char* path) {
    return findFirst(area, path, KEY_ENUMERATE_SUB_KEYS, enumerateSubkey);
}

REGFS* RegFindFirst(int area, const char* path) {
    return findFirst(area, path, KEY_QUERY_VALUE, enumerateValue);
}

int RegFindNext(REGFS* search) {
    if (!search)
        return 0;
    search->Valid = search->next < search->names.size();
    // Points into names, which does not change after the sort, so no copy is made.
    search->Name = search->Valid ? search->names[search->next++].c_str() : nullptr;
    return search->Valid;
}

void RegFindClose(REGFS* search) {
    // Frees the names too, so a Name taken from the search must not be used afterwards.
    delete search;
}
