// The settings areas of the registry and value access by area and path.
//
// Each area is a key under HKEY_LOCAL_MACHINE:
//   0  SOFTWARE\Orvek\W36x WLAN Card   ("Installation", "Files", "Diagnostics"); the
//      installer's key, whose "Installation" the NT 4 setup support reads directly
//   1  SOFTWARE\W36x\Global Settings
//   2  SOFTWARE\W36x\Profiles           (one subkey per network profile)
//   5  SOFTWARE\W36x\Country Data       ("Countries\<name>")
// A path names a key below the area's key ("" is the area's key itself); any other area
// number fails. Functions answering an int give nonzero on success.
#pragma once

#include <string>

#include "outside/corekit/corekit_api.h"
#include "platform/win32/registry/registry.h"

// The registry key of an area (below HKEY_LOCAL_MACHINE), or "" for an unknown area.
COREKIT_API std::string RegistryAreaKey(int area);

// Opens area\path with the given access (creating it when create is set); nullptr on failure,
// with the registry's error in *error when asked for (ERROR_BADKEY for an unknown area).
COREKIT_API HKEY OpenRegistryArea(int area, const char* path, REGSAM access, bool create,
                                  LONG* error = nullptr);

// The installation data of area 0 and the global settings of area 1, below
// HKEY_LOCAL_MACHINE; the management driver reads the radio's channel range from the latter.
constexpr const char* kInstallationDataKey = "SOFTWARE\\Orvek\\W36x WLAN Card";
constexpr const char* kGlobalSettingsKey = "SOFTWARE\\W36x\\Global Settings";

COREKIT_API int GetRegistrySubInt(int area, const char* path, const char* name, int* out);
// The leading part of a text value: at most size - 1 characters and a terminator, so a
// limited read of a longer value gets its beginning. The text ends at its first zero byte or
// where the stored data ends (a value stored without a terminator). Nonzero when the value
// exists as text (REG_SZ, REG_EXPAND_SZ), also when it was cut; else 0 with buffer empty.
COREKIT_API int GetRegistrySubStr(int area, const char* path, const char* name, char* buffer,
                                  int size);
// The writes create the key when it is missing.
COREKIT_API int SetRegistrySubInt(int area, const char* path, const char* name, int value);
COREKIT_API int SetRegistrySubStr(int area, const char* path, const char* name, const char* text);

// Where the adapter's TCP/IP settings live (a key below HKEY_LOCAL_MACHINE): the text value
// "TcpipSettingsKey" of "Installation" in area 0, copied into buffer, which holds 260 chars.
// 0 when the value is absent, empty or too long.
constexpr int TcpipSettingsKeyChars = 260;
COREKIT_API int GetHeronTCPIPSettingRegDir95(char* buffer);
