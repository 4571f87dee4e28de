// The country table the product ships (lab/countries.ini), and its installation as the
// subkeys of "Countries" in the settings' country-data area, where the settings module reads
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CountryValue {
    std::string name;
    bool isText = false;
    std::string text;
    uint32_t number = 0;
};

struct Country {
    std::string key;  // the subkey's name
    std::vector<CountryValue> values;
};

// One section per country: "[KEY]", then NAME = "text" or NAME = number (decimal, or
// hexadecimal after 0x) lines; blank lines and lines starting with '#' or ';' are skipped.
// Nothing else is taken: a value outside a section, a key or value name twice (in any case),
// a key with a backslash, an unquoted text or a number beyond 32 bits is refused with the
// line's number and the reason.
std::optional<std::vector<Country>> ParseCountryTable(std::string_view text, std::string& error);

// The table of the file at path in place of every country the store held, in one
// transaction per country; false with the file and the reason when it cannot be read or
// written.
bool InstallCountryTable(const std::string& path, std::string& error);
// Installs the table when the store holds no country yet, so countries a person changed
// stay; true when they were kept or installed.
bool EnsureCountryTable(const std::string& path, std::string& error);

// The table this build ships.
std::string ShippedCountryTable();
