// The map from the Windows library names the user-mode code loads to Linux libraries:
//
//   kernel32, advapi32, iphlpapi, ws2_32, wsock32, version   this layer's own library
//   user32, gdi32, comctl32, comdlg32, shell32                the window system, libwin32ui.so
//   winscard                                                  pcsc-lite, libpcsclite.so.1
//   any other NAME.dll                                        libNAME.so beside this layer's
//
// Entry points keep their names, except pcsc-lite's, which have no "A" suffix
// ("SCardListReadersA" is "SCardListReaders" there).
//
// Names compare without regard to case and ".dll" is implied when the name has no extension.
// A name with a folder ("C:\W36x\linkview.dll") has the folder translated (folders.h) and the
// file mapped as above; an absolute Linux path is taken as it stands.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/win32_types.h"

namespace w32 {

// The Linux library (a path, or a name for the system's search) for a Windows name; nothing
// when the name maps to no library.
W32API std::optional<std::string> LinuxLibraryFor(const char* windows_name);
// The Windows name (lower case, with extension) that a name stands for: "KERNEL32" gives
// "kernel32.dll".
W32API std::string CanonicalLibraryName(const char* windows_name);
// The name under which the library of windows_name exports entry_point.
W32API std::string LinuxEntryPointFor(const std::string& windows_name, const char* entry_point);
// Maps a Windows name to another library; an empty library makes the name missing, so that
// tests can run the callers' fallbacks. ResetLibraryMappings restores the table above.
W32API void SetLibraryMapping(const std::string& windows_name, const std::string& library);
W32API void ResetLibraryMappings();
// The folder that holds this layer's library and the project's other libraries.
W32API std::string LibraryDirectory();

}  // namespace w32
