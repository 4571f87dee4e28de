/*
 * Tests a fixed set of registry values and puts default values in place of bad ones.
 * CheckGeneralSettings stops at the first fault and returns a code that names it;
 * RepairGeneralSetting turns such a code back into a write, and RepairGeneralSettings alternates
 * the two until the check passes or a repair does not help.
 */
#include "modules/probeview/general_settings.h"

#include <algorithm>
#include <iterator>

#include "outside/corekit/registry_areas.h"

namespace probeview {
namespace {

constexpr int kArea = 1;
constexpr char kPath[] = "";

struct Setting {
    const char* name;
    int lowest;
    int highest;
    int repair;
};

// A row's position goes into the fault codes, and kMinChannel and kMaxChannel rely on the first
// two rows, so reordering changes both.
constexpr Setting kSettings[] = {
    {"MINCHANNEL", 1, 13, 1},
    {"MAXCHANNEL", 1, 13, 11},
    {"POWER/MODE", 0, 3, 2},
    {"PROFILES/CONTROLLOGON", 0, 1, 1},
    {"PROFILES/CONTROLTCPIP", 0, 1, 1},
    {"PROFILE/HIDEWIZARDCOUNTRY", 0, 1, 0},
    {"PROFILE/HIDEWIZARDWELCOME", 0, 1, 0},
    {"TRAYICON/ALWAYS", 0, 1, 0},
    {"MONITOR/ONTOP", 0, 1, 1},
    {"MONITOR/SAVEPOS", 0, 1, 1},
    {"MONITOR/START", 0, 1, 1},
};
constexpr int kSettingCount = static_cast<int>(std::size(kSettings));
constexpr int kMinChannel = 0;
constexpr int kMaxChannel = 1;

constexpr int kRegDomains[] = {0x10, 0x20, 0x30, 0x31, 0x32};
constexpr int kRegDomainRepair = 0x30;
constexpr int kCountryChars = 40;
constexpr char kCountryRepair[] = "USA";

// The low byte is left free for the row index: 0x203 is row 3, PROFILES/CONTROLLOGON, out of
// range.
enum : int {
    kValid = 1,
    kMissing = 0x100,
    kOutOfRange = 0x200,
    kBadRegDomain = 0x300,
    kChannelOrder = 0x400,
    kNoCountry = 0x500,
};

bool ReadInt(const char* name, int& value) {
    return GetRegistrySubInt(kArea, kPath, name, &value) != 0;
}

bool WriteInt(const char* name, int value) {
    return SetRegistrySubInt(kArea, kPath, name, value) != 0;
}

}  // namespace

int CheckGeneralSettings() {
    int values[kSettingCount] = {};
    for (int i = 0; i < kSettingCount; ++i) {
        const Setting& s = kSettings[i];
        if (!ReadInt(s.name, values[i]))
            return kMissing + i;
        if (values[i] < s.lowest || values[i] > s.highest)
            return kOutOfRange + i;
    }
    int domain = 0;
    if (!ReadInt("RegDomain", domain) ||
        std::find(std::begin(kRegDomains), std::end(kRegDomains), domain) == std::end(kRegDomains))
        return kBadRegDomain;
    // Each channel is already known to be within 1 to 13; equal ones pass.
    if (values[kMaxChannel] < values[kMinChannel])
        return kChannelOrder;
    char country[kCountryChars + 1] = {};
    if (!GetRegistrySubStr(kArea, kPath, "COUNTRY/ACTUAL", country, sizeof country) || !*country)
        return kNoCountry;
    return kValid;
}

bool RepairGeneralSetting(int code) {
    const int index = code & 0xFF;
    switch (code & ~0xFF) {
        case kMissing:
        case kOutOfRange:
            return index < kSettingCount &&
                   WriteInt(kSettings[index].name, kSettings[index].repair);
        case kBadRegDomain:
            // This fault has no index, so a code with a low byte other than 0 is refused.
            return code == kBadRegDomain && WriteInt("RegDomain", kRegDomainRepair);
        case kChannelOrder:
            return code == kChannelOrder &&
                   WriteInt(kSettings[kMinChannel].name, kSettings[kMinChannel].repair) &&
                   WriteInt(kSettings[kMaxChannel].name, kSettings[kMaxChannel].repair);
        case kNoCountry:
            return code == kNoCountry &&
                   SetRegistrySubStr(kArea, kPath, "Country/Actual", kCountryRepair) != 0;
    }
    return false;
}

bool RepairGeneralSettings(int lastResult, int& lastRepaired) {
    int result = lastResult;
    while (result != kValid) {
        // The same code twice running means the write did not help, so the loop gives up. With
        // MAXCHANNEL missing and MINCHANNEL 12, 0x101 writes 11, the check gives 0x400, that
        // writes 1 and 11, and the next check passes if the rest is in order.
        if (!RepairGeneralSetting(result) || result == lastRepaired)
            return false;
        lastRepaired = result;
        result = CheckGeneralSettings();
    }
    return true;
}

}  // namespace probeview
