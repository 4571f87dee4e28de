// Records of EF_ADN as CSimSupport decodes them: the first input byte picks the record length
// (14 to 255), the rest is the record. The name stays inside its field and the number is
// digits of at most 10 octets.
#include <cstring>

#include "simlogon/sim/contact_record.h"
#include "tests/fuzz/fuzz_target.h"

using namespace simlogon::sim;

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> anna(29, 0xFF);
    anna[0] = 28;
    const uint8_t name[] = {'A', 'n', 'n', 'a'};
    std::memcpy(anna.data() + 1, name, sizeof name);
    const uint8_t number[] = {0x06, 0x81, 0x21, 0x43, 0x65, 0x87, 0xF9};
    std::memcpy(anna.data() + 1 + 14, number, sizeof number);
    return {anna, {14, 0x41, 0x42}, {255}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int length =
        kContactFixedBytes + data[0] % (kContactRecordAtMost - kContactFixedBytes + 1);
    std::vector<uint8_t> record(data + 1, data + size);
    record.resize(length, 0xFF);
    std::vector<char> name(length - kContactFixedBytes + 1);
    char number[kContactNumberText];
    DecodeContact(record.data(), length, name.data(), number);
    FuzzCheck(strnlen(name.data(), name.size()) < name.size(), "the name fits its field");
    const size_t digits = strnlen(number, sizeof number);
    FuzzCheck(digits < sizeof number, "the number is terminated");
    FuzzCheck(std::strspn(number, "0123456789abcde") == digits, "the number is digits");
    return 0;
}
