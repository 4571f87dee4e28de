// A PC/SC client library that hands every call to the real one (libpcsclite.so.1) and records
// the command units sent, so that a test through the real daemon sees the exact bytes. A test
// links it and maps "winscard.dll" to it.
#pragma once

#include <cstdint>
#include <vector>

#define RECORDER_API __attribute__((visibility("default")))

namespace recorder {

using Bytes = std::vector<uint8_t>;

// The units sent since the last clear, in order.
RECORDER_API std::vector<Bytes> sent();
RECORDER_API void clear();

}  // namespace recorder
