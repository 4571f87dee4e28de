#include "outside/kranman/channel_range.h"

#include <optional>

#include "outside/corekit/registry_areas.h"
#include "platform/win32/registry/registry.h"

namespace kranman {

namespace {

constexpr DWORD kLowestChannel = 1;
constexpr DWORD kHighestChannel = 13;

std::optional<DWORD> ReadChannel(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value) || value < kLowestChannel ||
        value > kHighestChannel)
        return std::nullopt;
    return value;
}

}  // namespace

std::vector<uint8_t> ChannelRange::channels() const {
    std::vector<uint8_t> list;
    for (unsigned channel = lowest; channel <= highest; ++channel)
        list.push_back(static_cast<uint8_t>(channel));
    return list;
}

ChannelRange ReadChannelRange() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kGlobalSettingsKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return kFallbackChannels;
    const std::optional<DWORD> lowest = ReadChannel(key, "MINCHANNEL");
    const std::optional<DWORD> highest = ReadChannel(key, "MAXCHANNEL");
    RegCloseKey(key);
    if (!lowest || !highest || *lowest > *highest)
        return kFallbackChannels;
    return {static_cast<uint8_t>(*lowest), static_cast<uint8_t>(*highest)};
}

}  // namespace kranman
