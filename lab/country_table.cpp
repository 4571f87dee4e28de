#include "lab/country_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "outside/corekit/registry_areas.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"

namespace {

constexpr int kCountryArea = 5;
constexpr const char* kCountries = "Countries";
constexpr size_t kNameMost = 255;

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

// A name of a key or value: printable, not empty, without a backslash or '=' or '"'.
bool goodName(std::string_view s) {
    return !s.empty() && s.size() <= kNameMost && printable(s) &&
           s.find_first_of("\\=\"[]") == std::string_view::npos;
}

std::optional<uint32_t> number(std::string_view s) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// The value of a NAME = VALUE line, or the reason it is refused.
std::optional<CountryValue> valueOf(std::string_view line, std::string& reason) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        reason = "expected NAME = VALUE";
        return std::nullopt;
    }
    CountryValue v;
    v.name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (!goodName(v.name)) {
        reason = "a value name must be printable, without \\ = \" [ ]";
        return std::nullopt;
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        v.isText = true;
        v.text = value.substr(1, value.size() - 2);
        if (!printable(v.text) || v.text.find('"') != std::string::npos) {
            reason = "a text may hold no quote or control character";
            return std::nullopt;
        }
        return v;
    }
    const auto n = number(value);
    if (!n) {
        reason = "a value is a \"text\" or a number of at most 32 bits";
        return std::nullopt;
    }
    v.number = *n;
    return v;
}

std::vector<RegistryValueWrite> writesOf(const Country& country) {
    std::vector<RegistryValueWrite> writes;
    for (const CountryValue& v : country.values) {
        RegistryValueWrite& w = writes.emplace_back();
        w.name = v.name;
        if (v.isText) {
            w.type = REG_SZ;
            w.data.assign(v.text.begin(), v.text.end());
            w.data.push_back(0);
        } else {
            w.type = REG_DWORD;
            const auto* bytes = reinterpret_cast<const BYTE*>(&v.number);
            w.data.assign(bytes, bytes + sizeof v.number);
        }
    }
    return writes;
}

std::string countriesKey() {
    return RegistryAreaKey(kCountryArea) + "\\" + kCountries;
}

}  // namespace

std::optional<std::vector<Country>> ParseCountryTable(std::string_view text, std::string& error) {
    std::vector<Country> countries;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        std::string reason;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::string_view key =
                line.back() == ']' ? trimmed(line.substr(1, line.size() - 2)) : "";
            if (!goodName(key))
                reason = "a country is [KEY], its key printable, without \\ = \" [ ]";
            else if (std::any_of(countries.begin(), countries.end(),
                                 [&](const Country& c) { return sameName(c.key, key); }))
                reason = "the country " + std::string(key) + " comes twice";
            else
                countries.push_back({std::string(key), {}});
        } else if (countries.empty()) {
            reason = "a value before the first [KEY]";
        } else if (auto v = valueOf(line, reason)) {
            std::vector<CountryValue>& values = countries.back().values;
            if (std::any_of(values.begin(), values.end(),
                            [&](const CountryValue& o) { return sameName(o.name, v->name); }))
                reason = "the value " + v->name + " comes twice";
            else
                values.push_back(std::move(*v));
        }
        if (!reason.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        }
    }
    return countries;
}

bool InstallCountryTable(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in.is_open())
        text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        error = "cannot read the country table " + path;
        return false;
    }
    std::string reason;
    const auto countries = ParseCountryTable(text.str(), reason);
    if (!countries) {
        error = path + ": " + reason;
        return false;
    }
    const LONG removed = w32::DeleteKeyTree(HKEY_LOCAL_MACHINE, countriesKey());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        error = "cannot replace HKLM\\" + countriesKey() + ": " + RegistryErrorText(removed);
        return false;
    }
    for (const Country& country : *countries) {
        const std::string subkey = std::string(kCountries) + "\\" + country.key;
        LONG status = ERROR_SUCCESS;
        HKEY key = OpenRegistryArea(kCountryArea, subkey.c_str(), KEY_SET_VALUE, true, &status);
        if (key) {
            status = RegistrySetValues(key, writesOf(country));
            RegCloseKey(key);
        }
        if (status != ERROR_SUCCESS) {
            error = "cannot write HKLM\\" + countriesKey() + "\\" + country.key + ": " +
                    RegistryErrorText(status);
            return false;
        }
    }
    return true;
}

bool EnsureCountryTable(const std::string& path, std::string& error) {
    if (!w32::SubkeyNames(HKEY_LOCAL_MACHINE, countriesKey()).empty())
        return true;
    return InstallCountryTable(path, error);
}

std::string ShippedCountryTable() {
    return W36X_COUNTRY_TABLE;
}
