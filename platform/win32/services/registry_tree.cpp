/*
 * Walks and deletes registry keys by path. Deletion is recursive and depth first: it takes a key's
 * subkey names as a finished list, removes those subtrees, then the key itself.
 */
#include "platform/win32/services/registry_tree.h"

namespace w32 {

std::vector<std::string> SubkeyNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The call overwrites length with the name's length, so it is reset to the buffer size for
        // each subkey.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

LONG DeleteKeyTree(HKEY root, const std::string& path) {
    if (!KeyExists(root, path))
        return ERROR_FILE_NOT_FOUND;
    // The list is complete before the first deletion, so removals cannot shift the indexes being
    // enumerated. The first error ends the walk, and what was deleted by then stays deleted.
    for (const std::string& child : SubkeyNames(root, path))
        if (const LONG error = DeleteKeyTree(root, path + "\\" + child); error != ERROR_SUCCESS)
            return error;
    return RegDeleteKeyA(root, path.c_str());
}

}  // namespace w32
