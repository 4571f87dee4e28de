// The country table's reader on any text: it takes the text or names a line of it, and what
// it takes has names a registry key and value can carry.
#include <string_view>

#include "lab/country_table.h"
#include "tests/fuzz/fuzz_target.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](std::string_view text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    return {bytes("[Default]\nRegDomain = 0x10\nMINCHANNEL = 1\nMAXCHANNEL = 11\n"),
            bytes("[USA]\nCountryDisplayName = \"United States\"\nMAXCHANNEL = 11\n"),
            bytes("# comment\n\n[A]\r\nX=\"\"\n[B]\nY = 4294967295\n"), bytes("[A]\n[a]\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto table =
        ParseCountryTable(std::string_view(reinterpret_cast<const char*>(data), size), error);
    FuzzCheck(table.has_value() != (error.rfind("line ", 0) == 0), "a table or a line's reason");
    if (!table)
        return 0;
    for (const Country& country : *table) {
        FuzzCheck(!country.key.empty() && country.key.find('\\') == std::string::npos,
                  "a key a subkey can be named");
        for (const CountryValue& v : country.values)
            FuzzCheck(!v.name.empty() && (!v.isText || v.text.find('\0') == std::string::npos),
                      "a value the registry can hold");
    }
    return 0;
}
