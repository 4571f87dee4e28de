// The settings areas of the registry and value access by area and path.
//
// Each area is a key under HKEY_LOCAL_MACHINE:
//   0  SOFTWARE\W36x\Installation Data  ("Installation", "Files", "Diagnostics")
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

// Opens area\path with the given access (creating it when create is set); nullptr on failure.
COREKIT_API HKEY OpenRegistryArea(int area, const char* path, REGSAM access, bool create);

COREKIT_API int GetRegistrySubInt(int area, const char* path, const char* name, int* out);
// Copies the text, terminator included, into buffer; fails when it does not fit in size.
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
