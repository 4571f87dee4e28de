// Configuration values of an adapter, read from its key in the registry.
#include <charconv>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ndis/host_access.h"
#include "platform/win32/registry/registry.h"

namespace {

// Parameters handed out stay valid until the configuration is closed.
struct Parameter {
    // For a string, the buffer pointer in value points into text of the same element, so a
    // Parameter must be filled where it will stay and not be copied afterwards.
    NDIS_CONFIGURATION_PARAMETER value{};
    std::vector<WCHAR> text;
};

// One open configuration, owned by the handle given to the caller. A deque is used because adding
// at its end leaves the existing elements in place; a vector could move them and break the
// pointers handed out. A null key stands for an adapter without a registry key.
struct Configuration {
    HKEY key = nullptr;
    std::deque<Parameter> parameters;
};

// Length counts bytes, so half of it is the number of characters. No terminator is needed, and
// only the low byte of each unit is kept.
std::string narrow(const NDIS_STRING& s) {
    std::string out;
    for (USHORT i = 0; i < s.Length / 2; ++i)
        out.push_back(static_cast<char>(s.Buffer[i]));
    return out;
}

// The whole text must be digits of the base: "1F" in base 16 gives 31, but "0x1F" stops at the x
// and is refused. Empty text, signs, spaces and values too large for ULONG are refused too.
std::optional<ULONG> parseInteger(const std::string& text, int base) {
    ULONG value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Strings arrive as the wrapper gives them: 16-bit units with a byte length without
// terminator, or 8-bit bytes whose length counts the terminator.
void setString(Parameter& p, const std::string& text) {
    if (ndis::HostAccess::ansiStrings()) {
        const size_t bytes = text.size() + 1;
        // The size is rounded up to whole units with one to spare, and the zero fill supplies the
        // terminator. "AB" has 3 bytes with its terminator, so it gets (3 + 1) / 2 + 1 = 3 units:
        // Length 3, MaximumLength 6.
        p.text.assign((bytes + 1) / 2 + 1, 0);
        std::memcpy(p.text.data(), text.data(), text.size());
        p.value.ParameterData.StringData.Length = static_cast<USHORT>(bytes);
    } else {
        p.text.assign(text.begin(), text.end());
        p.text.push_back(0);
        // The terminator is stored but not counted: "AB" gives Length 4 and MaximumLength 6.
        p.value.ParameterData.StringData.Length = static_cast<USHORT>(text.size() * 2);
    }
    p.value.ParameterType = NdisParameterString;
    // Set only now that text has its final size, since growing it could move the buffer.
    p.value.ParameterData.StringData.MaximumLength = static_cast<USHORT>(p.text.size() * 2);
    p.value.ParameterData.StringData.Buffer = p.text.data();
}

bool convert(Parameter& p, DWORD type, const std::vector<BYTE>& data,
             NDIS_PARAMETER_TYPE requested) {
    const bool integer = requested == NdisParameterInteger || requested == NdisParameterHexInteger;
    // A binary number serves either integer kind unchanged. Asked for as a string, it falls
    // through to the type test below and is refused.
    if (type == REG_DWORD && integer && data.size() == 4) {
        p.value.ParameterType = requested;
        std::memcpy(&p.value.ParameterData.IntegerData, data.data(), 4);
        return true;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    std::string text(data.begin(), data.end());
    // Registry strings usually carry their terminator in the data, so the text is cut at the first
    // NUL; without one, all of it is used.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (requested == NdisParameterString) {
        setString(p, text);
        return true;
    }
    if (!integer)
        return false;
    // The base follows the requested type: the text "10" reads as 16 for a hexadecimal request and
    // as 10 otherwise.
    auto value = parseInteger(text, requested == NdisParameterHexInteger ? 16 : 10);
    if (!value)
        return false;
    p.value.ParameterType = requested;
    p.value.ParameterData.IntegerData = *value;
    return true;
}

}  // namespace

using ndis::HostAccess;

extern "C" {

void NdisOpenConfiguration(PNDIS_STATUS Status, PNDIS_HANDLE ConfigurationHandle,
                           NDIS_HANDLE WrapperConfigurationContext) {
    // Lets the host make this call fail on demand, before the registry is touched.
    if (HostAccess::faults().openConfigurationFails) {
        *Status = NDIS_STATUS_FAILURE;
        return;
    }
    auto& adapter = HostAccess::adapter(WrapperConfigurationContext);
    const std::string& key = HostAccess::setup(adapter).parametersKey;
    HKEY opened = nullptr;
    const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened);
    // A missing key is an empty configuration: every value takes its default. Any other
    // error is the registry's, and the configuration cannot be read.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
        HostAccess::recordConfigurationFailure(adapter,
                                               "HKLM\\" + key + ": " + RegistryErrorText(error));
        *Status = NDIS_STATUS_FAILURE;
        return;
    }
    // The caller owns this through the handle until NdisCloseConfiguration deletes it.
    auto* config = new Configuration;
    config->key = opened;
    *ConfigurationHandle = config;
    *Status = NDIS_STATUS_SUCCESS;
}

// Status starts as failure, so each early return reports one, and ParameterValue is written only
// on success. Each successful read adds a parameter of its own, even for a repeated keyword, so
// earlier results are not overwritten.
void NdisReadConfiguration(PNDIS_STATUS Status, PNDIS_CONFIGURATION_PARAMETER* ParameterValue,
                           NDIS_HANDLE ConfigurationHandle, PNDIS_STRING Keyword,
                           NDIS_PARAMETER_TYPE ParameterType) {
    auto* config = static_cast<Configuration*>(ConfigurationHandle);
    *Status = NDIS_STATUS_FAILURE;
    if (!config->key)
        return;
    const std::string name = narrow(*Keyword);
    DWORD type = 0, size = 0;
    // The first query asks only for the size, the second fetches the data. If the value grows in
    // between, the second fails and so does the read.
    if (RegQueryValueExA(config->key, name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return;
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(config->key, name.c_str(), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
        return;
    // The second query sets size to the bytes it delivered, which may be fewer than before.
    data.resize(size);
    Parameter& p = config->parameters.emplace_back();
    // Converted inside the deque because of the pointer into text; an element that cannot be
    // converted is taken out again.
    if (!convert(p, type, data, ParameterType)) {
        config->parameters.pop_back();
        return;
    }
    *ParameterValue = &p.value;
    *Status = NDIS_STATUS_SUCCESS;
}

void NdisCloseConfiguration(NDIS_HANDLE ConfigurationHandle) {
    auto* config = static_cast<Configuration*>(ConfigurationHandle);
    if (config->key)
        RegCloseKey(config->key);
    // Frees the parameters with their text, so the caller must be done with every value it read.
    delete config;
}

}  // extern "C"
