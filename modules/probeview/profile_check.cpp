/*
 * Reads one stored profile after another and passes it through groups of rules, numbers first and
 * name servers last, until one returns a nonzero code. The hundreds of a code tell the group; in
 * the three table groups the last digits are the table index. An unreadable value counts as
 * absent, which is a fault for some values and fine for others. Wired profiles are let off the
 * required values and the DNS rule.
 */
#include "modules/probeview/profile_check.h"

#include <cstring>
#include <iterator>

#include "modules/probeview/ip_list_rule.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/registry_search.h"

namespace probeview {
namespace {

constexpr int kArea = 2;
// Above the 255 characters that kTexts allows, so that an overlong text can still be seen as one.
constexpr int kTextLimit = 260;
constexpr int kNameLimit = 1024;
constexpr int kServerLimit = 26;

struct Number {
    const char* name;
    int lowest;
    int highest;
    bool required;
};
// The position is part of the fault code: WinsMode, at index 5, gives 0x205 for a value of 3. A
// new entry anywhere but at the end renumbers those after it.
constexpr Number kNumbers[] = {
    {"Channel", 0, 13, false},          {"DHCP", 0, 1, false},
    {"OperatingMode", 0, 1, false},     {"Domain", 0, 1, false},
    {"DisableAutoParams", 0, 1, false}, {"WinsMode", 0, 2, false},
};

// A pair of values: the setting and the flag that must be 1 when the setting is stored.
struct Advanced {
    const char* value;
    const char* flag;
    int lowest;
    int highest;
};
// Stored profiles name the RTS threshold's flag "SET_RTSTRESH".
constexpr Advanced kAdvanced[] = {
    {"ADV_ATIMWND", "SET_ATIMWND", 0, 100},
    {"ADV_DTIM", "SET_DTIM", 1, 255},
    {"ADV_FRAGTHRESH", "SET_FRAGTHRESH", 256, 2346},
    {"ADV_LISTENINT", "SET_LISTENINT", 1, 200},
    {"ADV_SHORTRETRY", "SET_SHORTRETRY", 1, 256},
    {"ADV_LONGRETRY", "SET_LONGRETRY", 1, 256},
    {"ADV_RTSTHRESH", "SET_RTSTRESH", 0, 2347},
    {"ADV_BEACONPER", "SET_BEACONPER", 50, 65535},
    {"ADV_ASCANTIME", "SET_ASCANTIME", 5, 1000},
    {"ADV_PSCANTIME", "SET_PSCANTIME", 5, 1000},
    {"ADV_HSCANPERIOD", "SET_HSCANPERIOD", 15, 600},
    {"ADV_ANTDIV", "SET_ANTDIV", 0, 1},
    {"ADV_TXPOWER", "SET_TXPOWER", 1, 4},
};

struct Text {
    const char* name;
    size_t longest;
    bool emptyAllowed;
    bool required;
};
constexpr Text kTexts[] = {
    {"Desc", 255, true, false},
    {"Name", 255, false, true},
    {"DomainName", 255, true, false},
    {"Network", 255, true, false},
};

// One profile's values; an unreadable value is an absent one.
class Profile {
  public:
    explicit Profile(const std::string& name) : path_(name) {}

    std::optional<int> number(const char* name) const {
        int value = 0;
        if (!GetRegistrySubInt(kArea, path_.c_str(), name, &value))
            return std::nullopt;
        return value;
    }
    std::optional<std::string> text(const char* name, int limit) const {
        std::string buffer(static_cast<size_t>(limit), '\0');
        if (!GetRegistrySubStr(kArea, path_.c_str(), name, buffer.data(), limit))
            return std::nullopt;
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }
    // A stored number 0 counts as present, because the optionals are tested and not what they
    // hold.
    bool has(const char* name) const { return number(name) || text(name, 2); }
    // False for an absent text but true for an empty one; where absence is allowed, the caller
    // asks has() first.
    bool isAddressList(const char* name) const {
        const std::optional<std::string> t = text(name, kTextLimit);
        return t && IsAddressList(t->c_str());
    }

  private:
    std::string path_;
};

int CheckNumbers(const Profile& p, bool wired) {
    for (int i = 0; i < static_cast<int>(std::size(kNumbers)); ++i) {
        const Number& n = kNumbers[i];
        // The range holds for wired profiles too; wired only excuses a missing required value.
        const std::optional<int> v = p.number(n.name);
        if (v && (*v < n.lowest || *v > n.highest))
            return 0x200 + i;
        if (!v && n.required && !wired)
            return 0x100 + i;
    }
    return 0;
}

int CheckAdvanced(const Profile& p) {
    for (int i = 0; i < static_cast<int>(std::size(kAdvanced)); ++i) {
        const Advanced& a = kAdvanced[i];
        const std::optional<int> v = p.number(a.value);
        if (!v)
            continue;
        // The flag is read only for a stored value, and its absence is reported before the range:
        // ADV_DTIM 0 gives 0x401 without SET_DTIM and 0x301 with it.
        const std::optional<int> set = p.number(a.flag);
        if (!set)
            return 0x400 + i;
        if (*v < a.lowest || *v > a.highest || *set != 1)
            return 0x300 + i;
    }
    return 0;
}

int CheckTexts(const Profile& p, bool wired) {
    for (int i = 0; i < static_cast<int>(std::size(kTexts)); ++i) {
        const Text& t = kTexts[i];
        // Name is the entry that may be neither empty nor missing: empty gives 0x501 for any
        // profile, missing gives 0x601 unless it is wired.
        const std::optional<std::string> v = p.text(t.name, kTextLimit);
        if (v && (v->size() > t.longest || (v->empty() && !t.emptyAllowed)))
            return 0x500 + i;
        if (!v && t.required && !wired)
            return 0x600 + i;
    }
    return 0;
}

// With a fixed address the address and mask must be there and valid (an absent one is a
// fault, not the end of the check), the gateway valid when present.
int CheckAddresses(const Profile& p) {
    // A missing DHCP value counts as 0, a fixed address, so the address and mask are then
    // required, in a wired profile as well.
    if (p.number("DHCP").value_or(0) != 0)
        return 0;
    if (!p.isAddressList("IP"))
        return 0x701;
    if (!p.isAddressList("NetworkMask"))
        return 0x702;
    if (p.has("Gateway") && !p.isAddressList("Gateway"))
        return 0x703;
    return 0;
}

// On NT 4 and 2000 an overlong host or domain name has a code of its own.
int CheckNames(const Profile& p, Family family) {
    const std::optional<std::string> host = p.text("DnsHostName", kNameLimit);
    const std::optional<std::string> domain = p.text("DnsDomainName", kNameLimit);
    if (family == Family::Windows9x) {
        // The host name matters only with DnsEnable set, the domain's length in either case. 99
        // characters are the longest accepted.
        if (p.number("DnsEnable").value_or(0) != 0) {
            if (!host)
                return 0x801;
            if (host->size() >= 100)
                return 0x802;
        }
        if (domain && domain->size() >= 100)
            return 0x803;
        return 0;
    }
    if (host && host->size() >= 804)
        return 0x804;
    if (domain && domain->size() >= 805)
        return 0x805;
    return 0;
}

int CheckNameServers(const Profile& p, Family family) {
    // Absent texts become empty ones, which pass as address lists.
    const std::string primary = p.text("PrimaryWins", kServerLimit).value_or("");
    const std::string secondary = p.text("SecondaryWins", kServerLimit).value_or("");
    switch (family) {
        case Family::Windows9x: {
            // Only mode 1 has its addresses checked. A mode outside 0 to 2 is normally caught
            // earlier, as 0x205 by CheckNumbers.
            const std::optional<int> mode = p.number("WinsMode");
            if (!mode || *mode == 0 || *mode == 2)
                return 0;
            if (*mode != 1)
                return 0xA04;
            // Here a missing PrimaryWins ends the check whatever SecondaryWins holds; on NT 4 a
            // secondary server without a primary is a fault even then.
            if (!p.has("PrimaryWins"))
                return 0;
            if (primary.empty() && !secondary.empty())
                return 0xA01;
            if (!IsAddressList(primary.c_str()))
                return 0xA01;
            if (!IsAddressList(secondary.c_str()))
                return 0xA02;
            return 0;
        }
        case Family::WindowsNT4:
            if ((primary.empty() && !secondary.empty()) || !IsAddressList(primary.c_str()) ||
                !IsAddressList(secondary.c_str()))
                return 0xA05;
            return 0;
        case Family::Windows2000: {
            const std::optional<int> netBt = p.number("NetBtMode");
            if (netBt && (*netBt < 0 || *netBt > 2))
                return 0xA06;
            const std::optional<int> lmHosts = p.number("EnableLMHosts");
            if (lmHosts && *lmHosts != 0 && *lmHosts != 1)
                return 0xA07;
            const std::optional<std::string> servers = p.text("WinsServers", kServerLimit);
            if (servers && !IsAddressList(servers->c_str()))
                return 0xA08;
            return 0;
        }
    }
    return 0;
}

}  // namespace

int CheckProfile(const std::string& name, Family family) {
    const Profile p(name);
    // The presence of the value makes a profile wired; what it holds is not looked at.
    const bool wired = p.has("Wiredprofile");
    if (int code = CheckNumbers(p, wired))
        return code;
    if (int code = CheckAdvanced(p))
        return code;
    if (int code = CheckTexts(p, wired))
        return code;
    if (int code = CheckAddresses(p))
        return code;
    if (int code = CheckNames(p, family))
        return code;
    if (!wired && p.has("DNS") && !p.isAddressList("DNS"))
        return 0x901;
    return CheckNameServers(p, family);
}

std::optional<ProfileFault> CheckProfiles(Family family) {
    REGFS* search = RegFindFirstDir(kArea, "");
    if (!search)
        return std::nullopt;
    std::optional<ProfileFault> fault;
    // The loop ends at a fault instead of returning, so that RegFindClose below is reached with or
    // without one.
    for (bool more = search->Valid; more && !fault; more = RegFindNext(search)) {
        const std::string name = search->Name;
        if (int code = CheckProfile(name, family))
            fault = ProfileFault{name, code};
    }
    RegFindClose(search);
    return fault;
}

}  // namespace probeview
