// The ".nwk" key file: one WEP key in at most 512 bytes, closed by a CRC-32 (docs/NWK_FORMAT.md).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corekit::nwk {

constexpr size_t MaxFileBytes = 512;
constexpr uint8_t Version = 1;

constexpr uint8_t TypeShared = 71;
constexpr uint8_t TypePersonal = 80;
constexpr uint8_t SubTypeStation = 83;
constexpr uint8_t SubTypeUser = 85;

constexpr size_t MaxKeyBytes = 16;
constexpr size_t MaxIdBytes = 16;
constexpr size_t MaxTextChars = 127;

bool ValidKeyLength(size_t length);

// Every field of a key; the personal ones (subtype to comment) only for TypePersonal.
// Unused key and identifier bytes are zero.
struct KeyFields {
    uint8_t type = TypeShared;
    uint8_t keyLength = 0;
    std::array<uint8_t, MaxKeyBytes> key{};
    uint8_t subType = SubTypeStation;
    uint8_t idLength = 0;
    std::array<uint8_t, MaxIdBytes> id{};
    std::string name;
    std::string comment;
};

// Writes the file form into buffer; the number of bytes, 0 when it does not fit or the fields
// are out of range.
size_t Encode(const KeyFields& fields, uint8_t* buffer, size_t size);

// Reads the file form at the start of buffer (bytes after its recorded size are ignored);
// nothing for any buffer that is not a well-formed file.
std::optional<KeyFields> Decode(const uint8_t* buffer, size_t size);

}  // namespace corekit::nwk
