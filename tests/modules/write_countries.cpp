// Writes a small country table into the registry W36X_REGISTRY names, as an installer of the
// settings module would, so that a country can be chosen on the General settings page.
#include <cstdio>
#include <string>

#include "outside/corekit/registry_areas.h"

namespace {

constexpr int kCountryArea = 5;

struct CountryValue {
    const char* country;
    const char* name;
    const char* text;  // nullptr: the number
    int number;
};

constexpr CountryValue kCountries[] = {
    {"Default", "RegDomain", nullptr, 0x10},   {"Default", "MINCHANNEL", nullptr, 1},
    {"Default", "MAXCHANNEL", nullptr, 11},    {"ALPHA", "CountryDisplayName", "Alpha Land", 0},
    {"ALPHA", "RegDomain", nullptr, 0x30},     {"ALPHA", "MAXCHANNEL", nullptr, 13},
    {"BETA", "CountryDisplayName", "Beta", 0}, {"BETA", "RegDomain", nullptr, 0x31},
};

}  // namespace

int main() {
    for (const CountryValue& v : kCountries) {
        const std::string path = std::string("Countries\\") + v.country;
        const bool written = v.text
                                 ? SetRegistrySubStr(kCountryArea, path.c_str(), v.name, v.text)
                                 : SetRegistrySubInt(kCountryArea, path.c_str(), v.name, v.number);
        if (!written) {
            std::fprintf(stderr, "write_countries: cannot write %s\\%s\n", path.c_str(), v.name);
            return 1;
        }
    }
    return 0;
}
