/*
 * Splits a phone book record into name and number texts, working on a copy in which FF bytes are
 * 0, so that unused name bytes end the name.
 */
#include "simlogon/sim/contact_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "simlogon/sim/sim_bytes.h"

namespace simlogon::sim {

bool DecodeContact(const uint8_t* record, int length, char* name, char* number) {
    name[0] = '\0';
    number[0] = '\0';
    if (record[1] == 0xFF || record[1] == 0xCC)
        return false;
    uint8_t bytes[kContactRecordAtMost];
    std::replace_copy(record, record + length, bytes, uint8_t{0xFF}, uint8_t{0});
    const int nameBytes = length - kContactFixedBytes;
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(bytes), nameBytes);
    std::memcpy(name, bytes, nameLength);
    name[nameLength] = '\0';
    // The length octet counts the type octet too, hence the 1 taken off. An unused one, FF, is 0
    // by now and clamps from -1 to 0 digits.
    const int octets = std::clamp(bytes[length - 14] - 1, 0, kContactNumberOctets);
    const uint8_t* digits = bytes + length - 12;
    char text[kContactNumberText] = {};
    for (int i = 0; i < octets; ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", SwapHalves(digits[i]));
    }
    const size_t end = std::find(text, text + 2 * octets, 'f') - text;
    std::memcpy(number, text, end);
    number[end] = '\0';
    return true;
}

}  // namespace simlogon::sim
