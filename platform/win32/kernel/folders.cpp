/*
 * Keeps the folder settings in one locked state and turns Windows paths into Linux ones. RealPath
 * splits a path into parts with DriveParts, picks the mapping with the most matching leading
 * parts, and resolves the remaining parts one directory at a time with MatchPart. The Windows and
 * system directories are stored empty until set, and FolderOf then picks a default by version
 * family at the time of the call.
 */
#include "platform/win32/kernel/folders.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/version.h"

namespace w32 {
namespace {

std::string DefaultDriveC() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* drive = std::getenv("W36X_DRIVE_C"); drive && *drive)
        return drive;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/w36x/drive_c";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/w36x/drive_c";
}

constexpr const char* kModuleFolder = "C:\\W36x";

std::vector<FolderMapping> DefaultMappings() {
    return {{"C:\\", DefaultDriveC()}, {kModuleFolder, LibraryDirectory()}};
}

struct Folders {
    std::mutex lock;
    // The environment is read when the settings are first used, and again by ResetFolders, not on
    // each lookup.
    std::vector<FolderMapping> mappings = DefaultMappings();
    std::string windows_directory;
    std::string system_directory;
    std::string module_folder = kModuleFolder;
};

Folders& Settings() {
    static Folders folders;
    return folders;
}

void SetFolder(std::string Folders::*folder, const std::string& windows_path) {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    f.*folder = windows_path;
}

// The folder as set, else the family's default.
std::string FolderOf(std::string Folders::*folder, const char* nt, const char* nine_x) {
    // Read before the lock is taken, so the version code does not run while the folder settings
    // are locked.
    bool is_nt = CurrentWindowsVersion().platform_id == VER_PLATFORM_WIN32_NT;
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    if (!(f.*folder).empty())
        return f.*folder;
    return is_nt ? nt : nine_x;
}

// The parts of an absolute path below its drive ("C:\a\..\b" gives {"b"}); nothing for any
// other kind of path.
std::optional<std::vector<std::string>> DriveParts(const char* path) {
    if (!path)
        return std::nullopt;
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    const char* rest = path;
    // A path without a drive letter, such as "\temp", goes on as one on drive C; any letter other
    // than C gives nothing.
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'C')
            return std::nullopt;
        rest = path + 2;
    }
    // "C:" alone and "C:file" fail the first test, "\\server" the second. The first test also
    // stops the read of rest[1] when rest is empty.
    if (!separator(rest[0]) || separator(rest[1]))
        return std::nullopt;  // relative, or a network or device path
    std::vector<std::string> parts;
    std::string part;
    // Runs through the terminator so that the last part is stored too. Empty parts from doubled or
    // trailing separators are dropped, and ".." with nothing left to remove is ignored, which
    // keeps the path on the drive.
    for (const char* c = rest;; ++c) {
        if (*c && !separator(*c)) {
            part += *c;
            continue;
        }
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        if (!*c)
            return parts;
    }
}

bool StartsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
    if (prefix.size() > parts.size())
        return false;
    // Whole parts are compared, so "C:\W36xtra" is not taken as lying under "C:\W36x". The empty
    // prefix of "C:\" matches any parts.
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (strcasecmp(parts[i].c_str(), prefix[i].c_str()) != 0)
            return false;
    }
    return true;
}

// The entry of directory that is part without regard to case: the exact name when it exists,
// else the first match in name order, else part as written.
std::string MatchPart(const std::string& directory, const std::string& part) {
    struct stat exact {};
    if (stat((directory + "/" + part).c_str(), &exact) == 0)
        return part;
    // A directory that cannot be opened leaves the part as written, so paths to things not yet
    // created still resolve.
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return part;
    std::string match;
    while (dirent* entry = readdir(dir)) {
        // readdir gives no fixed order, so the smallest name is kept: with "KRAN.sys" and
        // "Kran.sys" both present, "kran.sys" gives "KRAN.sys".
        if (strcasecmp(entry->d_name, part.c_str()) == 0 &&
            (match.empty() || entry->d_name < match))
            match = entry->d_name;
    }
    closedir(dir);
    return match.empty() ? part : match;
}

UINT CopyOut(const std::string& text, LPSTR buffer, UINT size) {
    // "C:\WINNT" has 8 characters: a size of 8 returns 9 and writes nothing, while a size of 9
    // copies it with its terminator and returns 8.
    if (!buffer || size <= text.size())
        return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

}  // namespace

void SetFolderMappings(std::vector<FolderMapping> mappings) {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    f.mappings = std::move(mappings);
}

std::vector<FolderMapping> FolderMappings() {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    return f.mappings;
}

void SetWindowsDirectory(const std::string& windows_path) {
    SetFolder(&Folders::windows_directory, windows_path);
}

void SetSystemDirectory(const std::string& windows_path) {
    SetFolder(&Folders::system_directory, windows_path);
}

std::string WindowsDirectory() {
    return FolderOf(&Folders::windows_directory, "C:\\WINNT", "C:\\WINDOWS");
}

std::string SystemDirectory() {
    return FolderOf(&Folders::system_directory, "C:\\WINNT\\system32", "C:\\WINDOWS\\SYSTEM");
}

void SetModuleFolder(const std::string& windows_path) {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    // The old folder's mapping is found by its name, so it must be removed before module_folder
    // changes. The match ignores case but is on the text as written, so a trailing backslash makes
    // a different folder.
    std::erase_if(f.mappings, [&](const FolderMapping& m) {
        return strcasecmp(m.windows_folder.c_str(), f.module_folder.c_str()) == 0;
    });
    f.module_folder = windows_path;
    f.mappings.push_back({windows_path, LibraryDirectory()});
}

std::string ModuleFolder() {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    return f.module_folder;
}

void ResetFolders() {
    Folders& f = Settings();
    std::lock_guard guard(f.lock);
    f.mappings = DefaultMappings();
    f.windows_directory.clear();
    f.system_directory.clear();
    f.module_folder = kModuleFolder;
}

std::optional<std::string> RealPath(const char* windows_path) {
    std::optional<std::vector<std::string>> parts = DriveParts(windows_path);
    if (!parts)
        return std::nullopt;
    const FolderMapping* best = nullptr;
    size_t best_length = 0;
    // A copy, so best can point into it and the directory searches below run without the settings
    // lock.
    std::vector<FolderMapping> mappings = FolderMappings();
    for (const FolderMapping& mapping : mappings) {
        std::optional<std::vector<std::string>> folder = DriveParts(mapping.windows_folder.c_str());
        // "C:\" has no parts, so its length is 0 and only the !best test lets it be chosen. For
        // "C:\W36x\a.dll", "C:\W36x" with one part then beats it. Between equal lengths the
        // earlier mapping stays.
        if (folder && StartsWith(*parts, *folder) && (!best || folder->size() > best_length)) {
            best = &mapping;
            best_length = folder->size();
        }
    }
    if (!best)
        return std::nullopt;
    std::string path = best->real_directory;
    // Starts after the parts that the mapping covers, here leaving "a.dll". Each part is looked up
    // in the directory resolved so far, so the order matters.
    for (size_t i = best_length; i < parts->size(); ++i)
        path += "/" + MatchPart(path, (*parts)[i]);
    return path;
}

}  // namespace w32

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    return w32::CopyOut(w32::SystemDirectory(), buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return w32::CopyOut(w32::WindowsDirectory(), buffer, size);
}
