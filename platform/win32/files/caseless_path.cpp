/*
 * Resolves a Windows path one component at a time against real directories. CaselessPath splits at
 * either separator and lets entryNamed pick the real spelling of each component, so every lookup
 * happens in the directory resolved just before. FindCaseless adds the demand that the result
 * exists.
 */
#include "platform/win32/files/caseless_path.h"

#include <strings.h>

#include <string>
#include <system_error>

namespace w32 {

namespace {

// The entry of dir named name in any case; the exact spelling first.
std::filesystem::path entryNamed(const std::filesystem::path& dir, const std::string& name) {
    std::error_code error;
    if (std::filesystem::exists(dir / name, error))
        return dir / name;
    // If the directory is missing or unreadable, the error code form yields an empty loop instead
    // of throwing, and the name is kept as spelt. Where several entries differ only in case, the
    // first one listed wins.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string found = entry.path().filename().string();
        if (strcasecmp(found.c_str(), name.c_str()) == 0)
            return entry.path();
    }
    return dir / name;
}

}  // namespace

std::optional<std::filesystem::path> CaselessPath(const std::filesystem::path& base,
                                                  std::string_view windowsPath) {
    std::filesystem::path path = base;
    size_t start = 0;
    // The bound is inclusive so that a trailing separator gets its own empty last component. For
    // "a\" the passes see "a" and then "" with start 2 equal to the size, which is accepted; in
    // "a\\b" the empty name at 2 is neither first nor last, so there is no path.
    while (start <= windowsPath.size()) {
        size_t end = windowsPath.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = windowsPath.size();
        const std::string name(windowsPath.substr(start, end - start));
        const bool last = end == windowsPath.size();
        if (name == "..")
            return std::nullopt;
        if (name.empty()) {
            // A leading separator is the base itself; a trailing one ends the path.
            if (start != 0 && !last)
                return std::nullopt;
        } else if (name != ".") {
            path = entryNamed(path, name);
        }
        start = end + 1;
    }
    return path;
}

std::optional<std::filesystem::path> FindCaseless(const std::filesystem::path& base,
                                                  std::string_view windowsPath) {
    auto path = CaselessPath(base, windowsPath);
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error))
        return std::nullopt;
    return path;
}

}  // namespace w32
