/*
 * Turns a Windows library name into the Linux library to open, and an entry point into the name
 * exported there. A name is split into folder and file, and the file is lower-cased and completed
 * with ".dll". A file without a folder is looked up in a table under its lock; if it is not there,
 * or a folder was given, the libNAME.so rule applies. The table starts from the defaults and can
 * be changed while the program runs.
 */
#include "platform/win32/kernel/library_names.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/win32/kernel/folders.h"

namespace w32 {
namespace {

// Where a Windows name leads when it is not an explicit mapping.
enum class Target { ThisLayer, WindowSystem, Pcsc };

struct DefaultName {
    const char* windows_name;
    Target target;
};

constexpr DefaultName kDefaultNames[] = {
    {"kernel32.dll", Target::ThisLayer},    {"advapi32.dll", Target::ThisLayer},
    {"iphlpapi.dll", Target::ThisLayer},    {"ws2_32.dll", Target::ThisLayer},
    {"wsock32.dll", Target::ThisLayer},     {"version.dll", Target::ThisLayer},
    {"user32.dll", Target::WindowSystem},   {"gdi32.dll", Target::WindowSystem},
    {"comctl32.dll", Target::WindowSystem}, {"comdlg32.dll", Target::WindowSystem},
    {"shell32.dll", Target::WindowSystem},  {"winscard.dll", Target::Pcsc},
};

// Asks dladdr which file holds one of this library's own functions, so the layer finds itself
// wherever it is installed. Empty when the lookup fails.
std::string ThisLibraryPath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info);
    return info.dli_fname ? info.dli_fname : "";
}

std::string TargetLibrary(Target target) {
    switch (target) {
        case Target::ThisLayer:
            return ThisLibraryPath();
        case Target::WindowSystem:
            return LibraryDirectory() + "/libwin32ui.so";
        case Target::Pcsc:
            return "libpcsclite.so.1";
    }
    return "";
}

std::map<std::string, std::string> DefaultMappings() {
    std::map<std::string, std::string> mappings;
    for (const DefaultName& name : kDefaultNames)
        mappings.emplace(name.windows_name, TargetLibrary(name.target));
    return mappings;
}

// Entry points of PC/SC whose Windows name carries the "A" of their 8-bit text form.
constexpr const char* kPcscTextEntryPoints[] = {
    "SCardListReadersA", "SCardConnectA",          "SCardGetStatusChangeA",
    "SCardStatusA",      "SCardListReaderGroupsA",
};

struct Mappings {
    std::mutex lock;
    std::map<std::string, std::string> names = DefaultMappings();
};

// Built on first use, so names can already be looked up while other libraries run their static
// initialisation.
Mappings& Table() {
    static Mappings table;
    return table;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "dir\name.dll" gives "name.dll"; a folder path has the folder kept in *folder.
std::string FilePart(const std::string& name, std::string* folder) {
    // A colon stays with the folder and a slash does not: "C:x.dll" gives "C:",
    // "C:\W36x\linkview.dll" gives "C:\W36x".
    size_t separator = name.find_last_of("\\/:");
    if (separator == std::string::npos)
        return name;
    *folder = name.substr(0, name[separator] == ':' ? separator + 1 : separator);
    return name.substr(separator + 1);
}

}  // namespace

std::string LibraryDirectory() {
    std::string path = ThisLibraryPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string CanonicalLibraryName(const char* windows_name) {
    std::string folder;
    std::string file = Lower(FilePart(windows_name ? windows_name : "", &folder));
    // Any dot counts as an extension, so "foo.drv" stays as it is.
    if (file.find('.') == std::string::npos)
        file += ".dll";
    return file;
}

std::optional<std::string> LinuxLibraryFor(const char* windows_name) {
    if (!windows_name || !*windows_name)
        return std::nullopt;
    std::string name = windows_name;
    if (name.front() == '/')
        return name;
    std::string folder;
    FilePart(name, &folder);
    std::string file = CanonicalLibraryName(windows_name);
    if (folder.empty()) {
        Mappings& m = Table();
        std::lock_guard guard(m.lock);
        if (auto found = m.names.find(file); found != m.names.end()) {
            // An empty mapping ends the search here; falling through would let the libNAME.so rule
            // find the library after all.
            if (found->second.empty())
                return std::nullopt;
            return found->second;
        }
    }
    // Needs at least one character before ".dll". "chipcard.dll" has 12 characters, so the first 8
    // are kept and give "libchipcard.so".
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".dll") != 0)
        return std::nullopt;
    std::string library = "lib" + file.substr(0, file.size() - 4) + ".so";
    if (folder.empty())
        return LibraryDirectory() + "/" + library;
    std::optional<std::string> directory = RealPath(folder.c_str());
    if (!directory)
        return std::nullopt;
    return *directory + "/" + library;
}

std::string LinuxEntryPointFor(const std::string& windows_name, const char* entry_point) {
    std::string name = entry_point;
    // An exact comparison, so the caller must pass the canonical name; "WINSCARD" would leave the
    // entry point unchanged.
    if (windows_name != "winscard.dll")
        return name;
    for (const char* text_form : kPcscTextEntryPoints) {
        if (name == text_form)
            return name.substr(0, name.size() - 1);
    }
    return name;
}

void SetLibraryMapping(const std::string& windows_name, const std::string& library) {
    Mappings& m = Table();
    std::lock_guard guard(m.lock);
    // The key is made canonical as in LinuxLibraryFor, so "WINSCARD" and "winscard.dll" set the
    // same entry.
    m.names.insert_or_assign(CanonicalLibraryName(windows_name.c_str()), library);
}

void ResetLibraryMappings() {
    Mappings& m = Table();
    std::lock_guard guard(m.lock);
    m.names = DefaultMappings();
}

}  // namespace w32
