/*
 * Turns a key record into its checksummed byte form and back. Encode validates the fields, builds
 * the bytes in a vector, fills in the total size, appends the CRC and only then copies to the
 * caller's buffer, so a refused call leaves that buffer untouched. Decode checks the size and CRC
 * first, then reads the body through Reader and puts the result through the same validFields check
 * that Encode uses.
 */
#include "outside/corekit/nwk_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace corekit::nwk {

namespace {

constexpr uint8_t Magic[] = {'N', 'W', 'K'};
// Magic, type, version, total size (16 bits, little-endian).
constexpr size_t HeaderBytes = sizeof(Magic) + 1 + 1 + 2;
constexpr size_t CrcBytes = 4;

uint32_t crcOf(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(size)));
}

bool zeroFrom(const uint8_t* bytes, size_t from, size_t size) {
    return std::all_of(bytes + from, bytes + size, [](uint8_t b) { return b == 0; });
}

bool validText(const std::string& text) {
    // The limit of 127 lets the length fit the single byte written before the text.
    return text.size() <= MaxTextChars && text.find('\0') == std::string::npos;
}

bool validFields(const KeyFields& f) {
    if (f.type != TypeShared && f.type != TypePersonal)
        return false;
    // The length is checked first and is at most 16, so zeroFrom never starts beyond the array.
    // For a 5-byte key, bytes 5 to 15 must be zero.
    if (!ValidKeyLength(f.keyLength) || !zeroFrom(f.key.data(), f.keyLength, MaxKeyBytes))
        return false;
    if (f.type == TypeShared)
        return true;
    return (f.subType == SubTypeStation || f.subType == SubTypeUser) && f.idLength <= MaxIdBytes &&
           zeroFrom(f.id.data(), f.idLength, MaxIdBytes) && validText(f.name) &&
           validText(f.comment);
}

// Reads fields front to back; every read past the end or out of range fails it for good.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() {
        if (at_ >= size_) {
            ok_ = false;
            return 0;
        }
        return data_[at_++];
    }
    template <size_t N>
    void bytes(std::array<uint8_t, N>& out) {
        // at_ never passes size_, so this subtraction cannot wrap.
        if (size_ - at_ < N) {
            ok_ = false;
            return;
        }
        std::memcpy(out.data(), data_ + at_, N);
        at_ += N;
    }
    std::string text() {
        const size_t length = byte();
        // At the end of the data byte() gives 0 and clears ok_, so ok_ is tested too: a length of
        // 0 alone would pass as an empty text.
        if (!ok_ || size_ - at_ < length) {
            ok_ = false;
            return {};
        }
        std::string result(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return result;
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

bool ValidKeyLength(size_t length) {
    return length == 5 || length == 7 || length == 8 || length == 13 || length == 16;
}

size_t Encode(const KeyFields& fields, uint8_t* buffer, size_t size) {
    if (!validFields(fields))
        return 0;
    std::vector<uint8_t> out(Magic, Magic + sizeof(Magic));
    out.push_back(fields.type);
    out.push_back(Version);
    // Room for the total size, which is known only once the fields are in place.
    out.insert(out.end(), 2, 0);
    out.push_back(fields.keyLength);
    out.insert(out.end(), fields.key.begin(), fields.key.end());
    if (fields.type == TypePersonal) {
        out.push_back(fields.subType);
        out.push_back(fields.idLength);
        out.insert(out.end(), fields.id.begin(), fields.id.end());
        for (const std::string* text : {&fields.name, &fields.comment}) {
            out.push_back(static_cast<uint8_t>(text->size()));
            out.insert(out.end(), text->begin(), text->end());
        }
    }
    // A shared key comes to 7 + 1 + 16 + 4 = 28 bytes; a personal one to 48 plus both texts, at
    // most 302.
    const size_t total = out.size() + CrcBytes;
    if (total > size || total > MaxFileBytes)
        return 0;
    // For 302 bytes the low byte is 46 and the high byte 1. The size must be set before the CRC is
    // taken, because the CRC covers it.
    out[sizeof(Magic) + 2] = static_cast<uint8_t>(total & 0xFF);
    out[sizeof(Magic) + 3] = static_cast<uint8_t>(total >> 8);
    const uint32_t crc = crcOf(out.data(), out.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(crc >> shift));
    std::memcpy(buffer, out.data(), total);
    return total;
}

std::optional<KeyFields> Decode(const uint8_t* buffer, size_t size) {
    if (!buffer || size < HeaderBytes || std::memcmp(buffer, Magic, sizeof(Magic)) != 0)
        return std::nullopt;
    const size_t total = buffer[sizeof(Magic) + 2] | buffer[sizeof(Magic) + 3] << 8;
    // The lower bound of 11 bytes keeps body, and the length given to Reader below, from wrapping
    // around.
    if (total > size || total > MaxFileBytes || total < HeaderBytes + CrcBytes)
        return std::nullopt;
    const size_t body = total - CrcBytes;
    uint32_t stored = 0;
    for (size_t i = 0; i < CrcBytes; ++i)
        stored |= static_cast<uint32_t>(buffer[body + i]) << (8 * i);
    if (stored != crcOf(buffer, body))
        return std::nullopt;

    Reader in(buffer + HeaderBytes, body - HeaderBytes);
    KeyFields fields;
    fields.type = buffer[sizeof(Magic)];
    if (buffer[sizeof(Magic) + 1] != Version)
        return std::nullopt;
    fields.keyLength = in.byte();
    in.bytes(fields.key);
    if (fields.type == TypePersonal) {
        fields.subType = in.byte();
        fields.idLength = in.byte();
        in.bytes(fields.id);
        fields.name = in.text();
        fields.comment = in.text();
    }
    // Bytes left over between the last field and the CRC fail here, as does an unknown type, which
    // up to this point was read like a shared one.
    if (!in.ok() || !in.atEnd() || !validFields(fields))
        return std::nullopt;
    return fields;
}

}  // namespace corekit::nwk
