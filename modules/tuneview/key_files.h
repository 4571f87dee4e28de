// The key files (".nwk") of the Personal Keys page: the open and save dialogs and the bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace tuneview {

// The path chosen in the open dialog, or nothing when cancelled.
std::optional<std::string> AskKeyFileToOpen(HWND owner);
// The path chosen in the save dialog, proposing name + ".nwk"; nothing when cancelled.
std::optional<std::string> AskKeyFileToSave(HWND owner, const char* name);

// At most 512 bytes from the file's start; empty when it cannot be read.
std::vector<unsigned char> ReadKeyFile(const std::string& path);
void WriteKeyFile(const std::string& path, const unsigned char* bytes, int size);

}  // namespace tuneview
