/*
 * Walks the values under "Files", computes the CRC-32 of the file each one names and compares it
 * with the stored integer, stopping at the first mismatch.
 */
#include "modules/probeview/software_check.h"

#include <cstdint>
#include <optional>
#include <string>

#include "modules/probeview/system_files.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/registry_search.h"

namespace probeview {
namespace {

constexpr int kArea = 0;
constexpr int kPathChars = 260;

std::optional<uint32_t> ChecksumOfListed(const std::string& name) {
    char base[kPathChars] = {};
    GetRegistrySubStr(kArea, "Installation", "BaseDirectory", base, sizeof base);
    std::string path = std::string(base) + "\\" + name;
    // The base directory wins: the system directory is tried when the file cannot be opened there.
    if (!FileExists(path))
        path = InSystemDirectory(("\\" + name).c_str());
    return FileCrc32(path);
}

}  // namespace

bool SoftwareFilesIntact() {
    REGFS* search = RegFindFirst(kArea, "Files");
    if (!search)
        return true;
    bool intact = true;
    for (bool more = search->Valid; more && intact; more = RegFindNext(search)) {
        const std::string name = search->Name;
        if (name.empty())
            continue;
        int expected = 0;
        GetRegistrySubInt(kArea, "Files", name.c_str(), &expected);
        const std::optional<uint32_t> actual = ChecksumOfListed(name);
        // The registry integer is signed while the checksum is not, so a stored -1 has to match
        // 0xFFFFFFFF. A file without a checksum counts as intact.
        intact = !actual || *actual == static_cast<uint32_t>(expected);
    }
    RegFindClose(search);
    return intact;
}

}  // namespace probeview
