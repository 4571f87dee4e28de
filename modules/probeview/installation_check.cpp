/*
 * Walks a fixed list of steps for one Windows family and stops at the first that fails, so a code
 * names the earliest fault and says nothing about later ones. The steps are lambdas over local
 * keys and strings of their check: one step opens a key or finds a name, and the following ones
 * read through it. Moving a step ahead of the one that fills its key or name can make it fail on a
 * correct installation. The families number their steps independently, so a code has a meaning
 * only together with its family.
 */
#include "modules/probeview/installation_check.h"

#include <strings.h>

#include <functional>
#include <string>

#include "modules/probeview/registry_key.h"
#include "modules/probeview/system_files.h"

namespace probeview {
namespace {

using Step = std::function<int()>;

// The steps in order; the first failing one's code ends the check.
int Run(std::initializer_list<Step> steps) {
    for (const Step& step : steps)
        if (int code = step())
            return code;
    // Success is 1, not 0 as in the single steps; the codes in the three checks begin at 0x10, so
    // none of them can be mistaken for it.
    return 1;
}

const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kNetworkCards = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
const std::string kDescription = "Orvek W362/W363 Wireless LAN Card";
const std::string kDescription2000 = "Orvek W362/W363 Wireless LAN Card Driver";
const std::string k9xId = "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E";
const std::string k9xSecondId = "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-0319-2207";
const std::string k2000Id = "PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E";

// Finds the subkey of NetworkCards whose "Description" is description and opens it in card;
// its path goes to cardPath.
// The codes: enumeration error, subkey not opened, no match, matching key not reopened.
struct CardSearchCodes {
    int enumeration, subkey, noMatch, reopen;
};
// Returns 0 with card open and cardPath set. The first match in enumeration order wins; an entry
// without a readable Description is passed over, but one that cannot be opened ends the search,
// even if a later one would match.
int FindNetworkCard(const RegistryKey& cards, const std::string& description,
                    const CardSearchCodes& codes, RegistryKey& card, std::string& cardPath) {
    for (DWORD index = 0;; ++index) {
        std::string name;
        const LONG error = cards.subkey(index, name);
        // The end of the list is an error value too, so it is tested first; otherwise a missing
        // card would be reported as a failed enumeration.
        if (error == ERROR_NO_MORE_ITEMS)
            return codes.noMatch;
        if (error != ERROR_SUCCESS)
            return codes.enumeration;
        const std::string path = kNetworkCards + "\\" + name;
        RegistryKey entry;
        if (!entry.open(path))
            return codes.subkey;
        const std::optional<std::string> found = entry.text("Description");
        if (found && strcasecmp(found->c_str(), description.c_str()) == 0) {
            cardPath = path;
            // entry closes at the end of this pass and a RegistryKey cannot be copied, so the
            // caller's key is opened anew from the path.
            return card.open(path) ? 0 : codes.reopen;
        }
    }
}

// "oemnad" followed by anything, then from the first "." exactly ".inf" (any case).
int InfNameForm(const RegistryKey& key, int code, int suffixCode) {
    // An unreadable name is reported 0x10 below the given code: 0x350 for the card's rules, called
    // with 0x360, and 0x450 for the software's, called with 0x460.
    const std::optional<std::string> name = key.text("InfName");
    if (!name)
        return code - 0x10;
    if (strncasecmp(name->c_str(), "oemnad", 6) != 0)
        return code;
    // The search is for the first dot, so "OEMNAD3.INF" passes while "oemnad3.old.inf" leaves
    // ".old.inf" to compare and gives suffixCode, as does a name with no dot.
    const size_t dot = name->find('.');
    return dot != std::string::npos && strcasecmp(name->c_str() + dot, ".inf") == 0 ? 0
                                                                                    : suffixCode;
}

// Steps lie 0x10 apart to leave room for the +1 and +2 of TextIs: an unreadable Mfg gives 0x31, a
// different one 0x32. Instance "0" of the device is the only one looked at.
int Check9x() {
    const std::string device = "Enum\\" + k9xId + "\\0";
    RegistryKey key, bindings, driver;
    std::string driverName;
    return Run({
        [&] { return Opens(key, device, 0x10, KEY_ALL_ACCESS); },
        [&] { return TextIs(key, "Class", "Net", 0x20); },
        [&] { return TextIs(key, "Mfg", "Orvek", 0x30); },
        [&] { return TextIs(key, "CompatibleIDs", k9xId, 0x40); },
        [&] { return TextIs(key, "DeviceDesc", kDescription, 0x50); },
        [&] { return TextIs(key, "HardwareID", k9xId + "," + k9xSecondId, 0x60); },
        [&] { return Opens(bindings, device + "\\Bindings", 0x70, KEY_ALL_ACCESS); },
        [&] {
            // Driver holds the rest of the path to the driver's key below Services\Class. When it
            // cannot be read, the empty driverName is not used, because 0x80 ends the run.
            const std::optional<std::string> value = key.text("Driver");
            driverName = value.value_or("");
            return value ? 0 : 0x80;
        },
        [&] {
            // The capture is by reference and the path is joined when the step runs; joined while
            // the list was being built, it would still lack driverName.
            return Opens(driver, "System\\CurrentControlSet\\Services\\Class\\" + driverName, 0x90,
                         KEY_ALL_ACCESS);
        },
        [&] { return TextIs(driver, "DeviceVxDs", "kran.sys", 0xA0); },
        [&] { return Exists(InSystemDirectory("\\kran.sys"), 0xB0); },
        [&] { return TextIs(driver, "DriverDesc", kDescription, 0xC0); },
        [&] { return TextIs(driver, "FirmwareImage", "kran.bin", 0xD0); },
        [&] { return TextIs(driver, "DownloadFirmware", "1", 0xE0); },
    });
}

// A text that must be "\Device\" and the adapter's service name: code when unreadable
// (readCode) or different (code).
int DeviceOfAdapter(const RegistryKey& key, const char* name, const std::string& adapter,
                    int readCode, int code) {
    const std::optional<std::string> value = key.text(name);
    if (!value)
        return readCode;
    return strcasecmp(value->c_str(), ("\\Device\\" + adapter).c_str()) == 0 ? 0 : code;
}

std::optional<std::string> Unquoted(const std::optional<std::string>& route) {
    // A text shorter than two characters has no pair of quotes to drop, and size() - 2 would wrap
    // around. The two outer characters are cut without a look at what they are.
    if (!route || route->size() < 2)
        return std::nullopt;
    return route->substr(1, route->size() - 2);
}

// Without the adapter's "\Parameters" key the adapter's settings are unknown: a fault.
constexpr int kNoParameters = 0x1A8;

// The adapter's service name is not fixed: it comes from the Route of the W36x linkage, goes to n,
// and then leads to the adapter's service, its Linkage and its Parameters. The network card found
// later by description must name the same n, which ties the card to that adapter.
int CheckNT4() {
    RegistryKey service, linkage, adapter, adapterLinkage, parameters, kranman, cards, card,
        netRules, software, softwareRules, nw362;
    std::string n, cardPath;
    return Run({
        [&] { return Opens(service, kServices + "W36x", 0x10); },
        [&] { return NumberIn(service, "Type", {1}, 0x20); },
        [&] {
            // 4, the Windows start type for a disabled service, is left out here and gives 0x32;
            // the adapter's own Start further down may be 4.
            return NumberIn(service, "Start", {1, 2, 3}, 0x30);
        },
        [&] { return NumberIn(service, "ErrorControl", {1}, 0x40); },
        [&] { return Readable(service, "ImagePath", 0x50); },
        [&] { return Exists(InSystemDirectory("\\drivers\\kran.sys"), 0x60); },
        [&] { return TextIs(service, "Group", "NDIS", 0x80); },
        [&] { return Opens(linkage, kServices + "W36x\\Linkage", 0x90); },
        [&] {
            // Route carries the name in quotes, so the seven characters of "W36x1" with its quotes
            // become the five of the name. Later steps build their paths from n.
            const std::optional<std::string> name = Unquoted(linkage.text("Route"));
            n = name.value_or("");
            return name ? 0 : 0xA0;
        },
        [&] { return Opens(adapter, kServices + n, 0xB0); },
        [&] { return DeviceOfAdapter(linkage, "Bind", n, 0xC0, 0xD0); },
        [&] { return DeviceOfAdapter(linkage, "Export", n, 0xE0, 0xF0); },
        [&] { return Opens(adapter, kServices + n, 0x100); },
        [&] { return NumberIn(adapter, "Type", {4}, 0x110); },
        [&] {
            return NumberIn(adapter, "Start", {1, 2, 3, 4}, 0x120);
        },
        [&] { return NumberIn(adapter, "ErrorControl", {1}, 0x130); },
        [&] { return Opens(adapterLinkage, kServices + n + "\\Linkage", 0x140); },
        [&] {
            // A text too short for Unquoted is compared as it stands. The comparison with n is
            // exact, upper and lower case included, unlike that of TextIs.
            const std::optional<std::string> route = adapterLinkage.text("Route");
            if (!route)
                return 0x150;
            return Unquoted(route).value_or(*route) == n ? 0 : 0x160;
        },
        [&] { return DeviceOfAdapter(adapterLinkage, "Bind", n, 0x170, 0x180); },
        [&] { return DeviceOfAdapter(adapterLinkage, "Export", n, 0x190, 0x1A0); },
        [&] { return Opens(parameters, kServices + n + "\\Parameters", kNoParameters); },
        [&] {
            return NumberIn(parameters, "InterruptNumber", {3, 4, 5, 7, 9, 10, 11, 12, 14, 15},
                            0x1B0);
        },
        [&] {
            // Both bounds belong to the range: 0x240 and 0x600 pass, 0x230 gives 0x1D0. The
            // IoLength and BusType steps reuse the two codes, but NumberIn adds 1 or 2 to them, so
            // the results stay apart.
            const std::optional<DWORD> base = parameters.number("IoBaseAddress");
            if (!base)
                return 0x1C0;
            return *base >= 0x240 && *base <= 0x600 ? 0 : 0x1D0;
        },
        [&] { return NumberIn(parameters, "IoLength", {16}, 0x1C0); },
        [&] { return NumberIn(parameters, "BusType", {1}, 0x1D0); },
        [&] { return NumberIn(parameters, "BusNumber", {0}, 0x1E0); },
        [&] { return NumberIn(parameters, "PCMCIA", {1}, 0x1F0); },
        [&] { return NumberIn(parameters, "DownloadFirmware", {1}, 0x210); },
        [&] { return TextIs(parameters, "FirmwareImage", "kran.bin", 0x220); },
        [&] { return Opens(kranman, kServices + "Kranman", 0x230); },
        [&] { return NumberIn(kranman, "ERRORCONTROL", {1}, 0x240); },
        [&] { return NumberIn(kranman, "TYPE", {1}, 0x250); },
        [&] {
            return NumberIn(kranman, "START", {0, 1, 2, 3, 4}, 0x260);
        },
        [&] { return Readable(kranman, "IMAGEPATH", 0x270); },
        [&] { return Exists(InSystemDirectory("\\drivers\\kranman.sys"), 0x280); },
        [&] { return Opens(cards, kNetworkCards + "\\", 0x2A0); },
        [&] {
            return FindNetworkCard(cards, kDescription, {0x2B0, 0x2C0, 0x2D0, 0x2E0}, card,
                                   cardPath);
        },
        [&] { return TextIs(card, "ServiceName", n, 0x2F0); },
        [&] { return TextIs(card, "Manufacturer", "ORVEK", 0x310); },
        [&] { return TextIs(card, "ProductName", "W36x", 0x320); },
        [&] { return Readable(card, "InstallDate", 0x330); },
        [&] { return Opens(netRules, cardPath + "\\NetRules", 0x340); },
        [&] { return InfNameForm(netRules, 0x360, 0x361); },
        [&] { return TextIs(netRules, "Type", "W36x W36xAdapter", 0x370); },
        [&] { return TextIs(netRules, "class", "W36xAdapter basic", 0x380); },
        [&] { return TextIs(netRules, "InfOption", "W36x", 0x390); },
        [&] { return Opens(software, "SOFTWARE\\ORVEK\\W36x\\CurrentVersion", 0x3A0); },
        [&] { return TextIs(software, "ServiceName", "W36x", 0x3B0); },
        [&] { return TextIs(software, "SoftwareType", "driver", 0x3C0); },
        [&] { return TextIs(software, "Title", "Orvek W362/W363 NDIS3 Driver", 0x3D0); },
        [&] { return NumberIn(software, "RefCount", {0}, 0x3F0); },
        [&] { return NumberIn(software, "MajorVersion", {1}, 0x410); },
        [&] { return NumberIn(software, "MinorVersion", {0}, 0x420); },
        [&] { return Readable(software, "InstallDate", 0x430); },
        [&] {
            return Opens(softwareRules, "SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules", 0x440);
        },
        [&] { return InfNameForm(softwareRules, 0x460, 0x470); },
        [&] { return TextIs(softwareRules, "type", "W36xSys ndisDriver W36xDriver", 0x480); },
        [&] { return TextIs(softwareRules, "class", "W36xDriver basic", 0x490); },
        [&] { return TextIs(softwareRules, "InfOption", "W36x", 0x4A0); },
        [&] { return TextIs(softwareRules, "use", "driver", 0x4B0); },
        [&] {
            return TextIs(softwareRules, "Bindable", "W36xDriver W36xAdapter non exclusive 100",
                          0x4C0);
        },
        [&] { return TextIs(softwareRules, "Bindform", "\"W36xSys\" yes no container", 0x4D0); },
        [&] { return Opens(nw362, kServices + "NW362", 0x4E0); },
        [&] { return TextIs(nw362, "ObjectName", "LocalSystem", 0x4F0); },
        [&] { return NumberIn(nw362, "ErrorControl", {1}, 0x520); },
        [&] {
            return NumberIn(nw362, "Start", {1, 2, 3, 4}, 0x530);
        },
        [&] { return NumberIn(nw362, "Type", {0x110}, 0x540); },
        [&] { return Readable(nw362, "ImagePath", 0x550); },
        [&] { return Exists(nw362.text("ImagePath").value_or(""), 0x560); },
    });
}

// No adapter name is looked up here: drivers and services are opened under fixed names, and the
// device is found through the Enum key. The network card is matched by its description alone.
int Check2000() {
    const std::string device = "SYSTEM\\CurrentControlSet\\Enum\\" + k2000Id;
    RegistryKey nw362, kranman, kran, cards, card, devices, instance;
    std::string cardPath;
    return Run({
        [&] { return Opens(nw362, kServices + "NW362", 0x10); },
        [&] { return TextIs(nw362, "ObjectName", "LocalSystem", 0x20); },
        [&] { return NumberIn(nw362, "ErrorControl", {1}, 0x40); },
        [&] {
            return NumberIn(nw362, "Start", {1, 2, 3, 4}, 0x50);
        },
        [&] { return NumberIn(nw362, "Type", {272}, 0x60); },
        [&] { return Readable(nw362, "ImagePath", 0x70); },
        [&] { return Exists(nw362.text("ImagePath").value_or(""), 0x80); },
        [&] { return Opens(kranman, kServices + "kranman", 0x90); },
        [&] { return NumberIn(kranman, "ERRORCONTROL", {1}, 0xA0); },
        [&] { return NumberIn(kranman, "TYPE", {1}, 0xB0); },
        [&] {
            return NumberIn(kranman, "START", {0, 1, 2, 3, 4}, 0xC0);
        },
        [&] { return Readable(kranman, "IMAGEPATH", 0xD0); },
        [&] { return Exists(InSystemDirectory("\\drivers\\kranman.sys"), 0xE0); },
        [&] { return Opens(kran, kServices + "KRAN", 0x110); },
        [&] { return NumberIn(kran, "Type", {1}, 0x120); },
        [&] {
            // Unlike the W36x driver on NT 4, KRAN may also start at 0; 4, disabled, gives 0x132.
            return NumberIn(kran, "Start", {0, 1, 2, 3}, 0x130);
        },
        [&] { return NumberIn(kran, "ErrorControl", {1}, 0x140); },
        [&] { return Readable(kran, "ImagePath", 0x150); },
        [&] { return Exists(InSystemDirectory("\\DRIVERS\\kran.sys"), 0x160); },
        [&] { return TextIs(kran, "Group", "NDIS", 0x180); },
        [&] { return Opens(cards, kNetworkCards, 0x190); },
        [&] {
            return FindNetworkCard(cards, kDescription2000, {0x1A0, 0x1B0, 0x1C0, 0x1D0}, card,
                                   cardPath);
        },
        [&] { return Opens(devices, device, 0x1E0); },
        [&] {
            // The instance's key name is not known beforehand, so the first subkey is taken and
            // further ones are not looked at. A device key with no subkey gives 0x210, the same
            // code as an instance that cannot be opened; other enumeration errors give 0x1F0.
            std::string first;
            const LONG error = devices.subkey(0, first);
            if (error != ERROR_SUCCESS && error != ERROR_NO_MORE_ITEMS)
                return 0x1F0;
            return error == ERROR_SUCCESS ? Opens(instance, device + "\\" + first, 0x210) : 0x210;
        },
        [&] { return TextIs(instance, "Class", "Net", 0x220); },
        [&] { return TextIs(instance, "Mfg", "Orvek", 0x230); },
        [&] { return TextIs(instance, "DeviceDesc", kDescription2000, 0x240); },
        [&] { return TextIs(instance, "HardwareID", k2000Id, 0x250); },
    });
}

}  // namespace

int CheckInstallation(Family family) {
    switch (family) {
        case Family::WindowsNT4:
            return CheckNT4();
        case Family::Windows2000:
            return Check2000();
        case Family::Windows9x:
            break;
    }
    return Check9x();
}

}  // namespace probeview
