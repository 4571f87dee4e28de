/*
 * Reads an adapter's registry parameters through an open NDIS configuration handle, with a default
 * for each number that cannot be read. ReadRegistryParameters stores numbers and option flags in
 * the adapter. Only when the download option is set does it have ConvertFirmwareName copy the
 * image name into the caller's buffer, where it outlives the handle.
 */
#include "driver/adapter/configuration.h"

#include <cstring>
#include <iterator>

namespace {

NDIS_STRING Keyword(const char16_t* name) {
    USHORT length = 0;
    while (name[length])
        ++length;
    // NDIS_STRING counts bytes: BusType has 7 units, so Length is 14 and MaximumLength, with the
    // terminator, 16.
    return {static_cast<USHORT>(length * 2), static_cast<USHORT>(length * 2 + 2),
            const_cast<PWSTR>(name)};
}

// Null when the value cannot be read. The returned parameter belongs to NDIS and is valid only
// until the configuration is closed.
PNDIS_CONFIGURATION_PARAMETER Read(NDIS_HANDLE configuration, const char16_t* keyword,
                                   NDIS_PARAMETER_TYPE type) {
    NDIS_STATUS status;
    PNDIS_CONFIGURATION_PARAMETER value = nullptr;
    NDIS_STRING name = Keyword(keyword);
    NdisReadConfiguration(&status, &value, configuration, &name, type);
    return status == NDIS_STATUS_SUCCESS ? value : nullptr;
}

ULONG ReadInteger(NDIS_HANDLE configuration, const char16_t* keyword, NDIS_PARAMETER_TYPE type,
                  ULONG missing) {
    auto* value = Read(configuration, keyword, type);
    return value ? value->ParameterData.IntegerData : missing;
}

// Option flags set by a non-zero value.
struct OptionParameter {
    const char16_t* name;
    uint32_t flag;
    // The value assumed when the registry has none; TimeoutsOn is the one option that is then on.
    ULONG missing;
};
constexpr OptionParameter kOptions[] = {
    {u"TimeoutsOn", FLAG_TIMEOUTS, 1},
    {u"HintOnReset", FLAG_HINT_ON_RESET, 0},
    {u"HintOnBadRef", FLAG_HINT_ON_BAD_REF, 0},
    {u"DownloadFirmware", FLAG_DOWNLOAD, 0},
};

}  // namespace

ULONG ReadHexParameter(NDIS_HANDLE configuration, const char16_t* keyword, ULONG missing) {
    return ReadInteger(configuration, keyword, NdisParameterHexInteger, missing);
}

void ConvertFirmwareName(const NDIS_STRING& value, FirmwareName* name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.Buffer);
    // Length is tested first, so bytes[1] is read only when it exists. The name fw.bin has Length
    // 12 as 16-bit text and 7 as 8-bit text with its terminator; both give 6 characters.
    const bool wide = value.Length >= 2 && bytes[0] != 0 && bytes[1] == 0;
    const uint32_t characters = wide ? value.Length / 2u : (value.Length ? value.Length - 1u : 0u);
    // At most 239 characters fit beside the terminator. A longer name becomes an empty string with
    // Fits false, not a shortened name that could match another file.
    name->Fits = characters < kFirmwareNameUnits;
    const uint32_t kept = name->Fits ? characters : 0;
    for (uint32_t i = 0; i < kept; ++i)
        name->Units[i] = wide ? bytes[2 * i] : bytes[i];
    name->Units[kept] = 0;
    // String points into this same object, so a copied FirmwareName would still refer to the
    // original's Units.
    name->String = {static_cast<USHORT>(kept * 2), static_cast<USHORT>(sizeof(name->Units)),
                    name->Units};
}

void ReadRegistryParameters(Adapter* a, NDIS_HANDLE configuration, FirmwareName* name) {
    a->BusType = static_cast<uint8_t>(ReadHexParameter(configuration, u"BusType", 8));
    a->LinkSpeed = ReadInteger(configuration, u"LinkSpeed", NdisParameterInteger, 11000) * 1000;
    a->WaitDelay = ReadInteger(configuration, u"WaitDelay", NdisParameterInteger, 0);
    for (const auto& option : kOptions)
        if (ReadInteger(configuration, option.name, NdisParameterInteger, option.missing) != 0)
            a->ModeFlags |= option.flag;
    if (!(a->ModeFlags & FLAG_DOWNLOAD))
        return;
    auto* image = Read(configuration, u"FirmwareImage", NdisParameterString);
    if (image)
        ConvertFirmwareName(image->ParameterData.StringData, name);
    else
        a->ModeFlags &= ~FLAG_DOWNLOAD;
}
