// The directory's stream: the list serialised, and a stream from the card read back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class SCI_FILE;

namespace chipcard {

// The entries of the list from head, then 'T'.
std::vector<uint8_t> SerialiseDirectory(const SCI_FILE* head);

enum class StreamVerdict {
    Complete,  // 'T' reached
    BadTag,    // a byte that starts no entry
    Overrun,   // a size below zero, or an entry or the stream running past the bytes
};

// Hands each entry to add (id and size read as signed 16-bit values) until 'T'. Stream bytes
// come from the card: nothing beyond them is read, whatever the sizes say.
StreamVerdict ParseDirectoryStream(
    std::span<const uint8_t> stream,
    const std::function<void(int id, std::span<const uint8_t>)>& add);

}  // namespace chipcard
