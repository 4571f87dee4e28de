// Key files: any bytes, and the same bytes with a matching size and checksum so that the
// fields behind the checksum are reached too. A key that reads writes back the same bytes.
#include <zlib.h>

#include <cstring>
#include <memory>

#include "outside/corekit/wep_keys.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t SizeAt = 5;
constexpr size_t CrcBytes = 4;

void Load(const Bytes& file) {
    const std::unique_ptr<WEPKEY> key(LoadWepKey(file.data(), static_cast<int>(file.size())));
    if (!key)
        return;
    FuzzCheck(key->GetType() == WepKeyTypePersonal || key->GetType() == WepKeyTypeShared,
              "a known key type");
    unsigned char written[WepKeyFileMaxBytes];
    const int size = key->Write(written, sizeof(written));
    FuzzCheck(size > 0 && static_cast<size_t>(size) <= file.size(), "writes within the input");
    FuzzCheck(std::memcmp(written, file.data(), static_cast<size_t>(size)) == 0,
              "writes back the bytes it read");
}

// The input with its size field and checksum made to match its length.
Bytes Sealed(const uint8_t* data, size_t size) {
    Bytes file(data, data + size);
    if (file.size() < SizeAt + 2 + CrcBytes)
        return file;
    file[SizeAt] = static_cast<uint8_t>(file.size());
    file[SizeAt + 1] = static_cast<uint8_t>(file.size() >> 8);
    const size_t body = file.size() - CrcBytes;
    const uLong crc = crc32(crc32(0, nullptr, 0), file.data(), static_cast<uInt>(body));
    for (size_t i = 0; i < CrcBytes; ++i)
        file[body + i] = static_cast<uint8_t>(crc >> (8 * i));
    return file;
}

Bytes FileOf(const WEPKEY& key) {
    unsigned char buffer[WepKeyFileMaxBytes];
    return Bytes(buffer, buffer + key.Write(buffer, sizeof(buffer)));
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const unsigned char data[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    WEPKEY shared;
    shared.SetKey(data, 13);
    PERSONALWEPKEY station;
    station.SetKey(data, 5);
    station.SetId(data, 6);
    station.SetKeyName("Home");
    station.SetComment("Living room");
    PERSONALWEPKEY user;
    user.SetKey(data, 16);
    user.SetSubType(WepSubTypeUser);
    user.SetId(reinterpret_cast<const unsigned char*>("alice"), 5);
    user.SetKeyName("Office");
    return {FileOf(shared), FileOf(station), FileOf(user), FileOf(PERSONALWEPKEY())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Load(Bytes(data, data + size));
    Load(Sealed(data, size));
    return 0;
}
