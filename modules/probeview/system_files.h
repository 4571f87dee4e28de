// The files the checks look at, by their Windows paths on the mapped drive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace probeview {

// The system directory followed by tail ("\drivers\kran.sys").
std::string InSystemDirectory(const char* tail);

// True when the file can be opened for reading (a regular file).
bool FileExists(const std::string& windowsPath);

// zlib's CRC-32 over all the file's bytes; none when it cannot be read.
std::optional<uint32_t> FileCrc32(const std::string& windowsPath);

}  // namespace probeview
