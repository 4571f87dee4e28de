// Stored profiles as the diagnostics read them: any text in each address, name and
// name-server value, with each family's rules. An accepted address list holds only digits,
// dots and spaces, and a fault code is one of the check's.
#include <cstring>
#include <string>

#include "modules/probeview/ip_list_rule.h"
#include "modules/probeview/profile_check.h"
#include "outside/corekit/registry_areas.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using probeview::Family;

constexpr const char* kTexts[] = {"IP",          "NetworkMask",   "Gateway",     "DNS",
                                  "DnsHostName", "DnsDomainName", "PrimaryWins", "SecondaryWins",
                                  "WinsServers", "Name",          "Desc"};

bool Started() {
    static const bool started = RegistryUseDatabase(":memory:") == ERROR_SUCCESS;
    return started;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](const char* text) {
        return std::vector<uint8_t>(text, text + std::strlen(text));
    };
    return {bytes("10.0.0.1 10.0.0.2"), bytes("1.2"),    bytes(""),
            bytes("256.1.1.1"),         bytes(".1.1.1"), bytes("1.2 3.4.5.6"),
            bytes("1.2.3.4.5")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCheck(Started(), "an in-memory registry");
    // The text up to its first zero byte, as a stored text reads.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    if (probeview::IsAddressList(text.c_str()))
        FuzzCheck(text.find_first_not_of("0123456789. ") == std::string::npos,
                  "an address list of digits, dots and spaces");
    const int mode = size ? data[0] % 4 : 0;
    for (const char* name : kTexts)
        SetRegistrySubStr(2, "Fuzzed", name, text.c_str());
    SetRegistrySubInt(2, "Fuzzed", "DHCP", mode & 1);
    SetRegistrySubInt(2, "Fuzzed", "WinsMode", mode);
    SetRegistrySubInt(2, "Fuzzed", "DnsEnable", 1);
    for (Family family : {Family::Windows9x, Family::WindowsNT4, Family::Windows2000}) {
        const int code = probeview::CheckProfile("Fuzzed", family);
        FuzzCheck(code == 0 || (code >= 0x100 && code < 0xB00), "a profile check code");
    }
    return 0;
}
