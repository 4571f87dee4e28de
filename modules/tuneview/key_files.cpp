/*
 * Lets the person pick a key file in the system's open and save dialogs and moves raw bytes
 * between that file and memory. Both dialog functions build on one structure that owns the strings
 * the dialog points at, and they hand back a path or nothing. Reading and writing take such a path
 * and leave the content unchecked, so parsing is the caller's work. A file that cannot be opened
 * reads as empty, and on writing it is passed over without a report.
 */
#include "modules/tuneview/key_files.h"

#include <cstdio>
#include <cstring>

#include "modules/tuneview/module_state.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/wep_keys.h"

namespace tuneview {
namespace {

constexpr int kPathChars = 260;

// "WEP Keys (*.nwk)", "*.nwk", each ending with a zero, and the list's closing zero.
std::string Filter() {
    std::string filter = Text(IDS_KEY_FILTER);
    filter.push_back('\0');
    filter += "*.nwk";
    filter.push_back('\0');
    filter.push_back('\0');
    return filter;
}

std::string BaseDirectory() {
    char folder[kPathChars] = {};
    GetRegistrySubStr(0, "Installation", "BaseDirectory", folder, sizeof folder);
    return folder;
}

// ofn holds raw pointers into the other members, so the object must stay where it was built; a
// copy would still point into the first one.
struct FileDialog {
    OPENFILENAMEA ofn{};
    char path[kPathChars] = {};
    std::string filter = Filter();
    std::string folder = BaseDirectory();
    std::string title;

    FileDialog(HWND owner, int titleId, DWORD flags) : title(Text(titleId)) {
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.lpstrTitle = title.c_str();
        ofn.lpstrDefExt = "nwk";
        ofn.Flags = flags;
    }
};

}  // namespace

std::optional<std::string> AskKeyFileToOpen(HWND owner) {
    FileDialog d(owner, IDS_OPEN, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    if (!GetOpenFileNameA(&d.ofn))
        return std::nullopt;
    return std::string(d.path);
}

std::optional<std::string> AskKeyFileToSave(HWND owner, const char* name) {
    FileDialog d(owner, IDS_SAVE_AS, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
    std::snprintf(d.path, sizeof d.path, "%s.nwk", name);
    if (!GetSaveFileNameA(&d.ofn))
        return std::nullopt;
    return std::string(d.path);
}

std::vector<unsigned char> ReadKeyFile(const std::string& path) {
    std::vector<unsigned char> bytes(WepKeyFileMaxBytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    // The buffer is cut to the count really read, so a longer file is truncated, not refused.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

void WriteKeyFile(const std::string& path, const unsigned char* bytes, int size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes, 1, static_cast<size_t>(size), file);
    std::fclose(file);
}

}  // namespace tuneview
