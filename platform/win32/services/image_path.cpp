/*
 * Turns a stored image path into a host file in two steps. The Windows spelling is first reduced
 * to one file name, with the program cut out of the command line for anything that is not a
 * driver, and RealPath then maps that name to the host's file system. Whether the file exists is
 * left to the caller.
 */
#include "platform/win32/services/image_path.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "platform/win32/kernel/folders.h"
#include "platform/win32/services/services.h"

namespace w32 {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string programOf(std::string_view commandLine) {
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t end = commandLine.find('"', 1);
        // For "C:\a b\x.exe" -k the closing quote is at index 13, so 12 characters from index 1
        // are taken; without a closing quote the rest of the text is.
        return std::string(commandLine.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return std::string(commandLine.substr(0, commandLine.find(' ')));
}

std::string windowsFileOf(const ServiceConfig& config) {
    std::string path = (config.type & (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER))
                           ? config.imagePath
                           : programOf(config.imagePath);
    if (path.empty())
        path = "System32\\drivers\\" + config.name + ".sys";
    if (startsWith(path, "\\??\\"))
        path.erase(0, 4);
    for (std::string_view root : {"\\SystemRoot\\", "%SystemRoot%\\", "%windir%\\"})
        if (startsWith(path, root))
            return WindowsDirectory() + "\\" + path.substr(root.size());
    const bool absolute = (path.size() >= 2 && path[1] == ':') || path[0] == '\\';
    return absolute ? path : WindowsDirectory() + "\\" + path;
}

}  // namespace

std::optional<std::filesystem::path> ServiceImageFile(const ServiceConfig& config) {
    const auto path = RealPath(windowsFileOf(config).c_str());
    if (!path)
        return std::nullopt;
    return std::filesystem::path(*path);
}

}  // namespace w32
