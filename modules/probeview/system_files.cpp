/*
 * Finds and reads files named by Windows paths. Open maps such a path to a real one and accepts
 * regular files; FileExists and FileCrc32 both go through it, so they agree on what counts as
 * present.
 */
#include "modules/probeview/system_files.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/windows.h"

namespace probeview {
namespace {

constexpr int kPathChars = 260;

std::optional<std::ifstream> Open(const std::string& windowsPath) {
    const std::optional<std::string> real = w32::RealPath(windowsPath.c_str());
    std::error_code error;
    if (!real || !std::filesystem::is_regular_file(*real, error))
        return std::nullopt;
    std::ifstream file(*real, std::ios::binary);
    if (!file)
        return std::nullopt;
    return file;
}

}  // namespace

std::string InSystemDirectory(const char* tail) {
    char folder[kPathChars] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    // A result of at least the buffer size is the size needed, not a length, and the buffer then
    // holds no usable path.
    if (!length || length >= sizeof folder)
        return tail;
    return std::string(folder) + tail;
}

bool FileExists(const std::string& windowsPath) {
    return Open(windowsPath).has_value();
}

std::optional<uint32_t> FileCrc32(const std::string& windowsPath) {
    std::optional<std::ifstream> file = Open(windowsPath);
    if (!file)
        return std::nullopt;
    uLong crc = crc32(0, nullptr, 0);
    char block[8192];
    // A short last block sets the fail state yet still carries bytes, hence the gcount test: 10000
    // bytes come as 8192 and then 1808.
    while (file->read(block, sizeof block) || file->gcount() > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block), static_cast<uInt>(file->gcount()));
        if (file->eof())
            break;
    }
    if (file->bad())
        return std::nullopt;
    return static_cast<uint32_t>(crc);
}

}  // namespace probeview
