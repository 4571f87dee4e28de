#include "platform/win32/services/registry_tree.h"

#include <vector>

namespace w32 {

LONG DeleteKeyTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (const LONG error = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        error != ERROR_SUCCESS) {
        return error;
    }
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        children.emplace_back(name, length);
    }
    RegCloseKey(key);
    for (const std::string& child : children)
        if (const LONG error = DeleteKeyTree(root, path + "\\" + child); error != ERROR_SUCCESS)
            return error;
    return RegDeleteKeyA(root, path.c_str());
}

}  // namespace w32
