// A read-only run of bytes.
#pragma once

#include <cstdint>
#include <span>

using ByteView = std::span<const uint8_t>;
