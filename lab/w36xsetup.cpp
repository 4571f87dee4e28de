// w36xsetup: the lab's installer. For a chosen Windows family it installs the driver, the
// management driver and the service through deployaid and cfgassist as the product's installer
// and the NT 4 setup script would, and writes the entries the installation check reads and the
// country table the settings module offers (lab/countries.ini); it
// starts the driver service on an emulated card in the slot at I/O 0x300, IRQ 10 (the lab's
// first adapter), shows what the card started with, stops it and uninstalls again, checking
// that nothing is left.
//
// The files the product ships but this system does not deliver are stood for by the project's
// own: libkran.so is kran.sys, the management driver's stand-in is kranman.sys, and the NW362
// service program is a short text naming what it stands for (a service start of it fails, as
// a program that cannot run does).
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/card/card.h"
#include "lab/country_table.h"
#include "outside/corekit/registry_areas.h"
#include "outside/corekit/tdbase.h"
#include "outside/kranman/kranman.h"
#include "platform/win32/devices/kernel_devices.h"
#include "platform/win32/devices/ndis_kernel.h"
#include "platform/win32/files/device_files.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/version.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"
#include "platform/win32/services/services.h"
#include "platform/win32/setupapi/setupapi.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/messages.h"

namespace fs = std::filesystem;

namespace {

// Decides the registry layout, the folder the driver goes to and the way it is started: through
// the service manager on the two NT families, directly through the lab's kernel on 9x.
enum class Family { Windows9x, WindowsNT4, Windows2000 };

// What the command line chose. An empty drive stands for a temporary directory that main deletes
// at the end, so steps spread over several runs need a drive of their own, and the same firmware
// name each time.
struct Options {
    Family family = Family::WindowsNT4;
    std::string drive;
    std::string registry = ":memory:";
    // 768 is 0x300, the port of the lab's slot. parse reads numbers as decimal, so the port is
    // given as 768: atoi would stop at the x of 0x300 and return 0.
    int ioBase = 768;
    int irq = 10;
    std::string firmware = "kran.bin";
    std::vector<std::string> steps;
};

// The card sits here whatever --io-base and --irq say. Those change only the settings written for
// the driver, so other values show how it starts when they do not match the card.
constexpr uint32_t kSlotPort = 0x300;
constexpr uint32_t kSlotIrq = 10;
constexpr char kBaseDirectory[] = "C:\\Program Files\\Orvek\\W36x";
constexpr char kCardDescription[] = "Orvek W362/W363 Wireless LAN Card";
constexpr char kCardDriverDescription[] = "Orvek W362/W363 Wireless LAN Card Driver";
constexpr char kNetClass[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Ends in a backslash, so a service's name is appended directly.
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kNetworkCard = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1";
const std::string kPnpDevice =
    "SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E";
const std::string k9xDevice = "Enum\\PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E";
const std::string k9xDriverKey = "System\\CurrentControlSet\\Services\\Class\\Net\\0000";
// The same place that the device's Driver value names relative to Control\Class: the class, then
// 0000. The two must agree.
const std::string k2000DriverKey =
    std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\") + kNetClass + "\\0000";
// The installation data of settings area 0, which the diagnostics read.
const std::string kCoreInstallation = "SOFTWARE\\Orvek\\W36x WLAN Card";
const std::string kScriptInstallation = "SOFTWARE\\Orvek\\W36x WLAN Card\\Installation";
// The global settings of settings area 1 and the country data of area 5, where the country
// table goes.
constexpr int kGlobalSettingsArea = 1;
constexpr int kCountryArea = 5;
const std::string kCountryData = RegistryAreaKey(kCountryArea);
constexpr char kCountryKey[] = "Country/Actual";
constexpr char kFirstCountry[] = "USA";
// Written only into a store that has no country yet, and before the country's own values, which
// may replace them.
constexpr std::pair<const char*, int> kGlobalDefaults[] = {
    {"Power/Mode", 2},
    {"Monitor/SavePos", 1},
    {"Monitor/OnTop", 1},
    {"Monitor/Start", 1},
    {"TrayIcon/Always", 0},
    {"Profiles/ControlTcpIp", 1},
    {"Profiles/ControlLogon", 1},
    {"Profile/HideWizardCountry", 0},
    {"Profile/HideWizardWelcome", 0},
};

// Every key the installer writes, for the check after uninstalling.
const std::vector<std::string> kInstalledKeys = {
    kServices + "W36x",
    kServices + "W36x1",
    kServices + "KRAN",
    kServices + "kranman",
    kServices + "NW362",
    kNetworkCard,
    kPnpDevice,
    k9xDevice,
    k9xDriverKey,
    k2000DriverKey,
    "SOFTWARE\\ORVEK",
    "SOFTWARE\\Orvek",
    kCoreInstallation,
    RegistryAreaKey(kGlobalSettingsArea),
    kCountryData,
    "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KRAN",
    "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KRANMAN",
    "SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_W36X",
};

// ---- registry writing

class Key {
  public:
    // Opens the key if it is there and creates it with its missing parents if not, so repeated
    // installs write over the same keys. On failure key_ stays null, which the bool conversion
    // reports and the destructor respects.
    explicit Key(const std::string& path) {
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }

    // The terminating zero is part of the stored data: "1" is written as 2 bytes. Like the other
    // setters it returns the key, so one temporary can write a chain of values and is closed at
    // the end of the statement.
    Key& text(const char* name, const std::string& value) {
        return raw(name, REG_SZ, value + '\0');
    }
    // Each string keeps its own zero and one more ends the list: a single "ab" becomes a, b, 0, 0,
    // which is 4 bytes.
    Key& multi(const char* name, const std::vector<std::string>& values) {
        std::string data;
        for (const std::string& v : values)
            data += v + '\0';
        return raw(name, REG_MULTI_SZ, data + '\0');
    }
    Key& dword(const char* name, DWORD value) {
        RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        return *this;
    }

  private:
    // The length comes from the string's size, not from a search for a zero, so the zeros inside a
    // REG_MULTI_SZ list survive.
    Key& raw(const char* name, DWORD type, const std::string& data) {
        RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       DWORD(data.size()));
        return *this;
    }
    HKEY key_ = nullptr;
};

bool keyExists(const std::string& path) {
    return w32::KeyExists(HKEY_LOCAL_MACHINE, path);
}

// Gives no result: uninstalling also names keys that the chosen family never wrote, and
// leftovers() looks afterwards for what stayed.
void deleteTree(const std::string& path) {
    w32::DeleteKeyTree(HKEY_LOCAL_MACHINE, path);
}

// ---- the helper libraries, called by export name

class Helpers {
  public:
    // Loads both libraries for as long as the object lives. loaded() has to be asked before the
    // first call, as install() does, because the calls look up their exports in these handles.
    Helpers()
        : deployaid_(LoadLibraryA("deployaid.dll")), cfgassist_(LoadLibraryA("cfgassist.dll")) {}
    ~Helpers() {
        if (cfgassist_)
            FreeLibrary(cfgassist_);
        if (deployaid_)
            FreeLibrary(deployaid_);
    }
    bool loaded() const { return deployaid_ && cfgassist_; }

    // The argument also picks the signature the export is called with: none, or one string.
    // Leaving it out is therefore not the same as passing an empty string, and each name must be
    // used with the form its export has.
    int deployaid(const char* name, const char* argument = nullptr) {
        if (argument)
            return reinterpret_cast<int (*)(const char*)>(GetProcAddress(deployaid_, name))(
                argument);
        return reinterpret_cast<int (*)()>(GetProcAddress(deployaid_, name))();
    }
    // The integer result; text receives the result text.
    int script(const char* name, std::vector<std::string> arguments, std::string* text = nullptr) {
        // The exports take writable strings. arguments is this call's own copy, so the pointers
        // lead into storage that lasts until the entry returns and the caller's strings stay as
        // they were.
        std::vector<LPSTR> pointers;
        for (std::string& a : arguments)
            pointers.push_back(a.data());
        LPSTR result = nullptr;
        const auto entry =
            reinterpret_cast<int (*)(DWORD, LPSTR[], LPSTR*)>(GetProcAddress(cfgassist_, name));
        const int integer = entry(DWORD(pointers.size()), pointers.data(), &result);
        // The text is copied into the caller's string, and a null result becomes an empty one, so
        // callers can print it without a test.
        if (text)
            *text = result ? result : "";
        return integer;
    }

  private:
    HMODULE deployaid_;
    HMODULE cfgassist_;
};

// ---- files

std::string realPath(const std::string& windowsPath) {
    // A path that cannot be mapped gives an empty string; leftovers() tests for that before it
    // looks for the base folder.
    return w32::RealPath(windowsPath.c_str()).value_or("");
}

std::string driversFolder() {
    return w32::SystemDirectory() + "\\drivers";
}

// The CRC-32 of the whole file, read into memory at once. A file that cannot be opened counts as
// one without bytes and gives 0.
uint32_t fileCrc(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Makes the missing folders first and replaces a file already there, so an install can be
// repeated. The copy sets error anew, so a folder that could not be made shows up as the copy's
// failure.
bool copyTo(const std::string& from, const std::string& windowsPath) {
    const std::string to = realPath(windowsPath);
    std::error_code error;
    fs::create_directories(fs::path(to).parent_path(), error);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        std::fprintf(stderr, "w36xsetup: cannot copy %s to %s: %s\n", from.c_str(), to.c_str(),
                     error.message().c_str());
    return !error;
}

// ---- installing

struct Installer {
    Options options;
    Helpers helpers;

    // The values the card is set to: on NT 4 through cfgassist's dialog, accepted as shown.
    struct CardSettings {
        // Kept as text because cfgassist takes and returns strings; writeParameters() turns the
        // two numbers into DWORDs.
        std::string ioBase, irq, firmware;
    };
    CardSettings chooseSettings() {
        if (options.family != Family::WindowsNT4)
            return {std::to_string(options.ioBase), std::to_string(options.irq), options.firmware};
        helpers.script("SetCurrentValues", {std::to_string(options.ioBase),
                                            std::to_string(options.irq), options.firmware});
        // Pressed before the dialog is opened, because the next call comes back only with the
        // dialog's answer and nobody else is there to give it.
        w32::PressKey(VK_RETURN);  // the person accepts what the dialog shows
        std::string answer;
        helpers.script("DisplayConfigDlg", {}, &answer);
        CardSettings s;
        // Read back from cfgassist rather than taken from the options, so what is installed is
        // what the dialog was left with.
        helpers.script("GetIoBase", {}, &s.ioBase);
        helpers.script("GetIrq", {}, &s.irq);
        helpers.script("GetFirmwareImage", {}, &s.firmware);
        std::printf("resource dialog: %s, I/O base %s, interrupt %s, firmware image %s\n",
                    answer.c_str(), s.ioBase.c_str(), s.irq.c_str(), s.firmware.c_str());
        return s;
    }

    // Writes the card's settings under the key the driver is started with, which must be the one
    // LabKernel names for the same family. With textFlags, as on 9x, DownloadFirmware is the
    // string "1" and the bus values are left out; otherwise it is a DWORD and they are added. An
    // I/O base of "768" is stored as 0x300.
    void writeParameters(const std::string& key, const CardSettings& s, bool textFlags) {
        Key k(key);
        k.dword("IoBaseAddress", DWORD(std::atoi(s.ioBase.c_str())))
            .dword("InterruptNumber", DWORD(std::atoi(s.irq.c_str())))
            .text("FirmwareImage", s.firmware);
        if (textFlags)
            k.text("DownloadFirmware", "1");
        else
            k.dword("DownloadFirmware", 1)
                .dword("IoLength", 16)
                .dword("BusType", 1)
                .dword("BusNumber", 0)
                .dword("PCMCIA", 1);
    }

    // The program files, with their checksums for the software check.
    bool installProgramFiles() {
        const std::string base = kBaseDirectory;
        const std::string lib = w32::LibraryDirectory();
        const std::pair<std::string, std::string> files[] = {
            {lib + "/libdeployaid.so", "deployaid.dll"},
            {lib + "/libcfgassist.so", "cfgassist.dll"},
        };
        Key list(kCoreInstallation + "\\Files");
        for (const auto& [from, name] : files) {
            if (!copyTo(from, base + "\\" + name))
                return false;
            // The checksum is taken from the copy in the base folder, not from the source, so it
            // describes the file that a later check will read.
            list.dword(name.c_str(), fileCrc(realPath(base + "\\" + name)));
        }
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the next line takes its checksum. A named stream might still hold it in its
        // buffer.
        std::ofstream(realPath(base + "\\nw362.exe"))
            << "Stands for the product's NW362 service program, which this system does not "
               "deliver.\n";
        list.dword("nw362.exe", fileCrc(realPath(base + "\\nw362.exe")));
        Key(kCoreInstallation + "\\Installation").text("BaseDirectory", base);
        Key(kScriptInstallation).text("BaseDirectory", base);
        return true;
    }

    // The country table the settings module offers.
    static bool installCountries() {
        std::string error;
        if (!InstallCountryTable(ShippedCountryTable(), error)) {
            std::fprintf(stderr, "w36xsetup: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    // The global settings the product starts with: the values the diagnostics repair to, and
    // the country "USA" applied over "Default" from the country table, as the settings page
    // applies a country. A store that holds global settings already keeps them.
    static bool installGlobalSettings() {
        TDBASE global("Global Settings");
        global.Load(0, 0, kGlobalSettingsArea, "");
        // This one value decides whether the store counts as filled. With a country present
        // nothing below runs, so neither defaults nor country values replace a user's settings.
        if (global.GetStr(kCountryKey))
            return true;
        for (const auto& [name, value] : kGlobalDefaults)
            global.SetInt(name, value);
        global.SetStr(kCountryKey, kFirstCountry);
        for (const std::string country : {"Default", kFirstCountry}) {
            TDBASE values(("Countries\\" + country).c_str());
            // An entry the table does not have is passed over without an error, so the settings
            // are then saved without its values.
            if (values.Load(1, 0, kCountryArea, ("Countries\\" + country).c_str()))
                global.Add(&values);
        }
        if (!global.Save()) {
            std::fprintf(stderr, "w36xsetup: cannot write the global settings\n");
            return false;
        }
        return true;
    }

    // The firmware always comes from the same file; only its name on the drive follows
    // chosen.firmware, so chosen must be set first. The first copy that fails ends the row, and
    // files already copied stay.
    bool installDriverFiles(const std::string& folder) {
        return copyTo(W36X_DRIVER_PATH, folder + "\\kran.sys") &&
               copyTo(W36X_KRANMAN_PATH, folder + "\\kranman.sys") &&
               copyTo(W36X_FIRMWARE_FILE, folder + "\\" + chosen.firmware);
    }

    // The settings in force. main fills them from the options, so that an uninstall without an
    // install before it knows the firmware's file name; install() replaces them with the dialog's
    // answer.
    CardSettings chosen;

    bool install() {
        if (!helpers.loaded()) {
            std::fprintf(stderr, "w36xsetup: deployaid.dll or cfgassist.dll is missing\n");
            return false;
        }
        // Comes before any file is copied, since the driver files include the firmware under the
        // chosen name.
        chosen = chooseSettings();
        // The country table has to be in the registry before the global settings, which load
        // "Default" and the first country from it. A failure stops the install but takes nothing
        // back; that is left to the uninstall step.
        if (!installProgramFiles() || !installCountries() || !installGlobalSettings())
            return false;
        switch (options.family) {
            case Family::WindowsNT4:
                return installNt4();
            case Family::Windows2000:
                return install2000();
            case Family::Windows9x:
                return install9x();
        }
        return false;
    }

    bool installNt4() {
        if (!installDriverFiles(driversFolder()))
            return false;
        // The result is kept for the last line, so the driver's service and the registry entries
        // are written even when it is not 1.
        const int management = helpers.deployaid("InstallMyServiceKRAN");
        // The driver's service as the NT 4 setup script makes it, and the adapter's entries
        // as the network setup keeps them.
        SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // Started on demand, so it stays stopped until startDriver() asks for it. The image path
        // is relative to the Windows directory and must lead to the drivers folder that the files
        // were just copied to.
        SC_HANDLE driver =
            CreateServiceA(scm, "W36x", "Orvek W362/W363 NDIS3 Driver", SERVICE_ALL_ACCESS,
                           SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           "System32\\drivers\\kran.sys", "NDIS", nullptr, "", nullptr, nullptr);
        CloseServiceHandle(driver);
        CloseServiceHandle(scm);
        Key(kServices + "W36x\\Linkage")
            .multi("Route", {"\"W36x1\""})
            .multi("Bind", {"\\Device\\W36x1"})
            .multi("Export", {"\\Device\\W36x1"});
        // The adapter W36x1 has a key beside that of the driver W36x, written directly and not
        // through the service manager. The Linkage values of both name it, and its Parameters key
        // holds the card's settings, which LabKernel hands to the driver.
        Key(kServices + "W36x1").dword("Type", 4).dword("Start", 3).dword("ErrorControl", 1);
        Key(kServices + "W36x1\\Linkage")
            .multi("Route", {"\"W36x1\""})
            .multi("Bind", {"\\Device\\W36x1"})
            .multi("Export", {"\\Device\\W36x1"});
        writeParameters(kServices + "W36x1\\Parameters", chosen, false);
        // ServiceName is the adapter's W36x1 here, not the driver's W36x; Windows 2000 has no
        // separate adapter key and names the driver's service KRAN.
        Key(kNetworkCard)
            .text("Description", kCardDescription)
            .text("ServiceName", "W36x1")
            .text("Manufacturer", "ORVEK")
            .text("ProductName", "W36x")
            .dword("InstallDate", 0x3A000000);
        Key(kNetworkCard + "\\NetRules")
            .text("InfName", "oemnad0.inf")
            .text("Type", "W36x W36xAdapter")
            .text("class", "W36xAdapter basic")
            .text("InfOption", "W36x");
        Key("SOFTWARE\\ORVEK\\W36x\\CurrentVersion")
            .text("ServiceName", "W36x")
            .text("SoftwareType", "driver")
            .text("Title", "Orvek W362/W363 NDIS3 Driver")
            .dword("RefCount", 0)
            .dword("MajorVersion", 1)
            .dword("MinorVersion", 0)
            .dword("InstallDate", 0x3A000000);
        Key("SOFTWARE\\ORVEK\\W36x\\CurrentVersion\\NetRules")
            .text("InfName", "oemnad0.inf")
            .text("type", "W36xSys ndisDriver W36xDriver")
            .text("class", "W36xDriver basic")
            .text("InfOption", "W36x")
            .text("use", "driver")
            .text("Bindable", "W36xDriver W36xAdapter non exclusive 100")
            .text("Bindform", "\"W36xSys\" yes no container");
        // The NW362 service is installed only when the management call returned 1, so a failure
        // there also leaves that service out.
        return management == 1 && installService();
    }

    bool install2000() {
        if (!installDriverFiles(driversFolder()))
            return false;
        // The second service is tried only if the first was installed. The registry entries below
        // are written in either case, and the result counts again at the end.
        const bool services = helpers.deployaid("InstallMyServiceKRAN") == 1 &&
                              helpers.deployaid("InstallMyServicekranman") == 1;
        Key(kNetworkCard).text("Description", kCardDriverDescription).text("ServiceName", "KRAN");
        // The card's device as Plug and Play finds it, with its driver key.
        Key(kPnpDevice + "\\1")
            .text("Class", "Net")
            .text("ClassGUID", kNetClass)
            .text("Mfg", "Orvek")
            .text("DeviceDesc", kCardDriverDescription)
            .multi("HardwareID", {"PCMCIA\\Orvek-W362/W363_Wireless_LAN_Card-4A7E"})
            .text("Service", "KRAN")
            .text("Driver", std::string(kNetClass) + "\\0000");
        // Goes to the key that the device's Driver value above names, so removing the device
        // together with its driver key takes the settings out too.
        writeParameters(k2000DriverKey, chosen, false);
        return services && installService();
    }

    bool install9x() {
        // On 9x the files go into the system folder itself, not into its drivers folder;
        // startDriver() and uninstall() choose the same place.
        if (!installDriverFiles(w32::SystemDirectory()))
            return false;
        Key(k9xDevice + "\\0")
            .text("Class", "Net")
            .text("Mfg", "Orvek")
            .text("CompatibleIDs", "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E")
            .text("DeviceDesc", kCardDescription)
            .text("HardwareID",
                  "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-4A7E,"
                  "PCMCIA\\ORVEK-W362/W363_WIRELESS_LAN_CARD-0319-2207")
            .text("Driver", "Net\\0000");
        // Making the temporary is the whole effect: it creates the key, without values.
        Key(k9xDevice + "\\0\\Bindings");
        writeParameters(k9xDriverKey, chosen, true);
        // DeviceVxDs joins the settings in the driver key that the device's Driver value,
        // Net\0000, leads to.
        Key(k9xDriverKey).text("DeviceVxDs", "kran.sys").text("DriverDesc", kCardDescription);
        return true;
    }

    bool installService() {
        std::string text;
        return helpers.script("InstallSystemService",
                              {"NW362", "Orvek W362/W363 Service", "nw362.exe"}, &text) == 1;
    }

    // ---- uninstalling

    void uninstall() {
        // What only one family has goes first, with its services ahead of the files they run from;
        // the keys and files common to the families follow. The steps report nothing themselves,
        // so leftovers() has to be asked for the outcome.
        switch (options.family) {
            case Family::WindowsNT4:
                helpers.deployaid("UninstallService", "W36x");
                helpers.deployaid("UninstallService", "kranman");
                helpers.script("RemoveSystemService", {"NW362"});
                // W36x1 was written straight into the registry, so it is deleted there too and not
                // through the service manager.
                deleteTree(kServices + "W36x1");
                deleteTree("SOFTWARE\\ORVEK");
                break;
            case Family::Windows2000:
                helpers.deployaid("RemoveDevice", "LEGACY_KRAN");
                helpers.deployaid("UninstallService", "KRAN");
                helpers.deployaid("UninstallService", "kranman");
                helpers.script("RemoveSystemService", {"NW362"});
                // Takes the card's device out together with the driver key that holds its
                // settings.
                removePnpDevice();
                break;
            case Family::Windows9x:
                // The installer's removal library is not part of this system: the lab takes
                // out what it would.
                deleteTree(k9xDevice);
                deleteTree(k9xDriverKey);
                break;
        }
        deleteTree(kNetworkCard);
        deleteTree("SOFTWARE\\Orvek");
        deleteTree(kCoreInstallation);
        deleteTree(RegistryAreaKey(kGlobalSettingsArea));
        deleteTree(kCountryData);
        helpers.deployaid("ChangeFileAttrs", kBaseDirectory);
        // Collects the errors of the removals below so that none of them throws: a file may never
        // have been installed, and one that stays is found by leftovers().
        std::error_code error;
        fs::remove_all(realPath(kBaseDirectory), error);
        // Has to be the folder the install used for this family, or the driver files would be left
        // behind.
        const std::string folder =
            options.family == Family::Windows9x ? w32::SystemDirectory() : driversFolder();
        for (const std::string& name :
             {std::string("kran.sys"), std::string("kranman.sys"), chosen.firmware})
            fs::remove(realPath(folder + "\\" + name), error);
    }

    // The card's Plug and Play device, with its driver key.
    void removePnpDevice() {
        HMODULE setupapi = LoadLibraryA("setupapi.dll");
        GUID net{};
        w32::GuidFromText(kNetClass, net);
        // Without the flag for present devices the set also holds ones that are not plugged in,
        // limited to the network class and the PCMCIA enumerator.
        const HDEVINFO set = SetupDiGetClassDevsW(&net, u"PCMCIA", nullptr, 0);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        // Asks for index 0 each time, because a removed device makes way for the next. For the
        // same reason a failed removal ends the loop: the same device would come up without end.
        while (set != INVALID_HANDLE_VALUE && SetupDiEnumDeviceInfo(set, 0, &device)) {
            // Goes before the removal, since the driver key is found through the device.
            SetupDiDeleteDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
            if (!SetupDiRemoveDevice(set, &device))
                break;
        }
        if (set != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set);
        FreeLibrary(setupapi);
    }

    // What is left of the installation; empty when nothing.
    std::vector<std::string> leftovers() {
        std::vector<std::string> left;
        // Looks for the keys of all families, not just the chosen one, so something written for
        // the wrong family shows up as well.
        for (const std::string& key : kInstalledKeys)
            if (keyExists(key))
                left.push_back("key HKLM\\" + key);
        const std::string base = realPath(kBaseDirectory);
        if (!base.empty() && fs::exists(base))
            left.push_back("folder " + base);
        // Both folders are searched whatever the family, as 9x keeps the driver files in the
        // system folder and the others in drivers. The firmware is looked for under the chosen
        // name only.
        for (const std::string& folder : {driversFolder(), w32::SystemDirectory()})
            for (const std::string& name :
                 {std::string("kran.sys"), std::string("kranman.sys"), chosen.firmware})
                if (fs::exists(realPath(folder + "\\" + name)))
                    left.push_back("file " + realPath(folder + "\\" + name));
        return left;
    }
};

// ---- the lab's kernel: one card in the slot, the management driver's stand-in

struct LabKernel {
    // Members are destroyed from the last to the first, so the kernel goes while the card and the
    // management object, which its callbacks reach through this, still exist. A new member that
    // those callbacks use belongs above kernel.
    Family family;
    emulator::Card card;
    std::unique_ptr<kranman::Kranman> kranman;
    std::unique_ptr<w32::NdisKernel> kernel;

    // The callbacks hold this, so the object has to stay where it was built; main makes it in
    // place and passes it by reference.
    explicit LabKernel(Family f) : family(f) {
        w32::NdisKernel::Board board;
        board.attach = [this](ndis::Host& host) {
            host.bus().attach(kSlotPort, 16, kSlotIrq, card);
        };
        board.adapters = [this](const w32::DriverImage&) {
            ndis::AdapterSetup setup;
            // These are the keys that writeParameters() fills for each family. If one side
            // changes, the driver starts without the card's settings.
            setup.parametersKey = family == Family::WindowsNT4    ? kServices + "W36x1\\Parameters"
                                  : family == Family::Windows2000 ? k2000DriverKey
                                                                  : k9xDriverKey;
            return std::vector{setup};
        };
        board.options.ansiConfigurationStrings = family == Family::Windows9x;
        kernel = std::make_unique<w32::NdisKernel>(board);
        kernel->addComponent("kranman", [this](const w32::DriverImage&, DWORD&) {
            kranman = std::make_unique<kranman::Kranman>();
            return std::function<void()>([this] { kranman.reset(); });
        });
        w32::SetKernelDriverHost(kernel.get());
        w32::OpenDevicesInKernel();
    }
    ~LabKernel() {
        // Service operations may still use the kernel, so they are waited for before the opener
        // and the host are withdrawn; only then does the kernel itself go.
        w32::WaitForServiceOperations();
        w32::SetDeviceOpener(nullptr);
        w32::SetKernelDriverHost(nullptr);
    }

    // Shows the first adapter only, as the lab has one card. Without an adapter it prints the
    // codes of the error log, the trace a driver that gave up may have left.
    void report() {
        const auto adapters = kernel->adapters();
        if (adapters.empty()) {
            std::printf("no adapter runs");
            for (const auto& entry : kernel->lastErrorLog())
                std::printf("; error log 0x%08X", unsigned(entry.code));
            std::printf("\n");
            return;
        }
        const ndis::MiniportAdapter& a = *adapters[0];
        const auto& mac = card.stationAddress();
        std::printf(
            "adapter runs at I/O 0x%X, IRQ %u; card firmware %s; station "
            "%02X:%02X:%02X:%02X:%02X:%02X\n",
            a.portBase(), a.interruptVector(),
            card.firmware() == emulator::Firmware::Ram ? "downloaded (RAM)" : "ROM", mac[0], mac[1],
            mac[2], mac[3], mac[4], mac[5]);
    }
};

// 9x has no service manager: its network setup loads the driver named by the device's driver
// key from the system folder.
bool startDriver(LabKernel& lab, Helpers& helpers, Family family) {
    // The management driver is loaded first and the card's driver only if that worked. A missing
    // file counts as ERROR_FILE_NOT_FOUND without a load being tried, and the line printed says
    // "not loaded" whichever of the two failed.
    if (family == Family::Windows9x) {
        const std::string manager = realPath(w32::SystemDirectory() + "\\kranman.sys");
        const std::string image = realPath(w32::SystemDirectory() + "\\kran.sys");
        DWORD error = fs::exists(manager) ? lab.kernel->load({"kranman", "", manager})
                                          : DWORD(ERROR_FILE_NOT_FOUND);
        if (error == ERROR_SUCCESS)
            error = fs::exists(image) ? lab.kernel->load({"kran", k9xDriverKey, image})
                                      : DWORD(ERROR_FILE_NOT_FOUND);
        std::printf("driver kran.sys from %s: %s\n", image.c_str(),
                    error == ERROR_SUCCESS ? "loaded" : "not loaded");
        return error == ERROR_SUCCESS;
    }
    const char* driver = family == Family::WindowsNT4 ? "W36x" : "KRAN";
    const int managementRefused = helpers.deployaid("StartMyService", "kranman");
    // Tried even when the management driver was refused, so the output shows both results. A
    // result other than 0 means refused.
    const int driverRefused = helpers.deployaid("StartMyService", driver);
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(scm, driver, SERVICE_QUERY_STATUS);
    // Zeroed first: if the service cannot be opened or asked, the state stays 0, which is not
    // SERVICE_RUNNING, and it counts as stopped.
    SERVICE_STATUS status{};
    QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(scm);
    const bool running = status.dwCurrentState == SERVICE_RUNNING;
    std::printf("service kranman: start %s; service %s: start %s, %s (exit code %u), image %s\n",
                managementRefused ? "refused" : "accepted", driver,
                driverRefused ? "refused" : "accepted", running ? "running" : "stopped",
                unsigned(status.dwWin32ExitCode), realPath(driversFolder() + "\\kran.sys").c_str());
    // Only printed. The step's success rests on the driver's service running, whatever the
    // management driver reports.
    const int ready = helpers.deployaid("CheckDriver");
    std::printf("CheckDriver: %d%s\n", ready,
                ready ? "" : " (the management driver did not report itself ready)");
    return running;
}

void stopDriver(LabKernel& lab, Family family) {
    if (family == Family::Windows9x) {
        // Unloaded in the reverse of the order in which startDriver() loaded them.
        lab.kernel->unload("kran");
        lab.kernel->unload("kranman");
    }
    // On the NT family the uninstall stops the services.
}

// Asked-for help goes to standard output with code 0, a wrong argument to standard error with code
// 2. It runs only while arguments are parsed, before main has made the drive or the kernel, so
// leaving through exit skips no cleanup of theirs.
[[noreturn]] void usage(int code) {
    std::fprintf(code ? stderr : stdout,
                 "usage: w36xsetup [--family 9x|nt4|2000] [--drive DIR] [--registry FILE]\n"
                 "                 [--io-base N] [--irq N] [--firmware NAME] [STEP...]\n"
                 "steps: install, start, uninstall (default: all three, in that order)\n");
    std::exit(code);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value, so the loop does not read it again as an argument. An
        // option at the end of the line has none and ends in usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(2);
            return argv[++i];
        };
        if (a == "--help")
            usage(0);
        else if (a == "--family") {
            const std::string f = value();
            if (f == "9x")
                o.family = Family::Windows9x;
            else if (f == "nt4")
                o.family = Family::WindowsNT4;
            else if (f == "2000")
                o.family = Family::Windows2000;
            else
                usage(2);
        } else if (a == "--drive")
            o.drive = value();
        else if (a == "--registry")
            o.registry = value();
        else if (a == "--io-base")
            o.ioBase = std::atoi(value().c_str());
        else if (a == "--irq")
            o.irq = std::atoi(value().c_str());
        else if (a == "--firmware")
            o.firmware = value();
        else if (a == "install" || a == "start" || a == "uninstall")
            o.steps.push_back(a);
        else
            usage(2);
    }
    // Named steps run in the order given, and one may come more than once; the default applies
    // only when none was named.
    if (o.steps.empty())
        o.steps = {"install", "start", "uninstall"};
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (RegistryUseDatabase(options.registry) != ERROR_SUCCESS) {
        std::fprintf(stderr, "w36xsetup: cannot open the registry %s\n", options.registry.c_str());
        return 1;
    }
    // The process id in the name keeps the temporary drives of runs at the same time apart.
    const fs::path drive = options.drive.empty() ? fs::temp_directory_path() /
                                                       ("w36xsetup." + std::to_string(getpid()))
                                                 : fs::path(options.drive);
    fs::create_directories(drive);
    // The mapping comes before anything that turns a C: path into a real one, and the version
    // before the kernel and the helper libraries, which are set up for the chosen Windows.
    w32::SetFolderMappings({{"C:\\", drive.string()}});
    w32::SetWindowsVersion(options.family == Family::Windows9x    ? w32::Windows98()
                           : options.family == Family::WindowsNT4 ? w32::WindowsNT4()
                                                                  : w32::Windows2000());
    std::printf("drive C: is %s; Windows directory %s\n", drive.c_str(),
                w32::WindowsDirectory().c_str());

    // One bit for each kind of failure: 1 for install, 2 for start, 4 for uninstall. A failed
    // install followed by an incomplete uninstall gives 1 | 4 = 5 if the driver ran in between,
    // and 7 if it did not.
    int status = 0;
    {
        // The inner block ends the installer with its libraries, then the kernel, before the
        // drive's folder is deleted below.
        LabKernel lab(options.family);
        Installer installer{options, {}, {}};
        installer.chosen = {std::to_string(options.ioBase), std::to_string(options.irq),
                            options.firmware};
        // A failed step does not stop the ones after it, so an uninstall still clears up after a
        // broken install.
        for (const std::string& step : options.steps) {
            if (step == "install") {
                const bool done = installer.install();
                std::printf("install: %s\n", done ? "done" : "failed");
                status |= done ? 0 : 1;
            } else if (step == "start") {
                const bool running = startDriver(lab, installer.helpers, options.family);
                // Reported before stopDriver(), which on 9x unloads the driver and its adapter
                // with it.
                lab.report();
                status |= running ? 0 : 2;
                stopDriver(lab, options.family);
            } else if (step == "uninstall") {
                installer.uninstall();
                // Removing a service may still be under way when uninstall() returns; looking at
                // once could report keys that are about to go.
                w32::WaitForServiceOperations();
                const auto left = installer.leftovers();
                for (const std::string& l : left)
                    std::printf("left behind: %s\n", l.c_str());
                std::printf("uninstall: %s\n", left.empty() ? "nothing left" : "incomplete");
                status |= left.empty() ? 0 : 4;
            }
        }
    }
    // Only the temporary drive is deleted; one named with --drive keeps its contents for the next
    // run.
    if (options.drive.empty())
        fs::remove_all(drive);
    return status;
}
