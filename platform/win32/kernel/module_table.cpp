// The loaded modules, found by the base address of their library; each has a handle number as
// its instance. Our own libraries enter the table when they declare themselves; other
// libraries (pcsc-lite, the layer itself) when they are first loaded or found by name.
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <strings.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/kernel/modules.h"

namespace w32 {
namespace {

// A module's entry has one of two owners. A declared module is entered and removed by its
// ModuleRegistration; any other is entered by LoadLibraryA or FindOrEnter and removed by
// FreeLibrary.
struct Module : KernelObject {
    static constexpr HandleType kType = HandleType::Module;
    Module() : KernelObject(kType) {}

    // The library's load address as dladdr reports it, and its key in by_base.
    const void* base = nullptr;
    std::string path;  // the library's file; empty for the program
    std::string windows_name;
    bool declared = false;
    // Set when the attach routine refuses during a dynamic load. A constructor cannot make dlopen
    // fail, so LoadLibraryA reads this mark afterwards.
    bool attach_failed = false;
    // One dlopen handle per LoadLibraryA reference.
    std::vector<void*> references;
};

// The lock guards by_base and the modules' references. It is not recursive, and loading or
// unloading a library can run a ModuleRegistration that takes it, so it must not be held across
// dlopen or dlclose.
struct ModuleTable {
    std::mutex lock;
    std::map<const void*, HINSTANCE> by_base;
};

ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

// Set while LoadLibraryA runs dlopen, so that a declaring library knows it is loaded
// dynamically.
thread_local bool loading_dynamically = false;

const void* BaseOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info))
        return nullptr;
    return info.dli_fbase;
}

// The dynamic section lies inside the library, so dladdr on its address gives the same base a
// registration gets from its own address. Both routes therefore meet at one table key.
const void* BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    return BaseOfAddress(map->l_ld);
}

// AT_PHDR is the address of the program's own headers in memory, which lies in the program's image
// and not in a library's.
const void* ProgramBase() {
    return BaseOfAddress(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
}

std::string ProgramName() {
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = length > 0 ? std::string(path, static_cast<size_t>(length)) : "program";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    return name.substr(name.rfind('/') + 1);
}

// "libchipcard.so" gives "chipcard.dll"; the layer itself is "kernel32.dll".
std::string WindowsNameOfLibrary(const std::string& path) {
    std::string file = path.substr(path.rfind('/') + 1);
    if (path == *LinuxLibraryFor("kernel32.dll"))
        return "kernel32.dll";
    if (file.rfind("lib", 0) == 0)
        file = file.substr(3);
    // Cutting at the first ".so" drops a version suffix too: "libpcsclite.so.1" becomes "pcsclite"
    // and then "pcsclite.dll".
    file = file.substr(0, file.find(".so"));
    return CanonicalLibraryName(file.c_str());
}

std::shared_ptr<Module> FindByBase(ModuleTable& t, const void* base) {
    auto found = t.by_base.find(base);
    return found == t.by_base.end() ? nullptr : FindObject<Module>(AsHandle(found->second));
}

HINSTANCE Enter(ModuleTable& t, std::shared_ptr<Module> module) {
    // Read before the module is moved into the handle table. The caller holds the table's lock,
    // here and in FindByBase and Leave.
    const void* base = module->base;
    HINSTANCE instance = HandleAs<HINSTANCE>(IssueHandle(std::move(module)));
    t.by_base[base] = instance;
    return instance;
}

void Leave(ModuleTable& t, HINSTANCE instance) {
    // The handle number goes first and its object tells which base to erase. A number that is no
    // longer live changes nothing, so leaving twice does no harm.
    if (std::shared_ptr<Module> module = RemoveObject<Module>(AsHandle(instance)))
        t.by_base.erase(module->base);
}

// The entry of a library loaded by other means than LoadLibraryA, made when first asked for.
HINSTANCE FindOrEnter(const void* base, const std::string& path, const std::string& name) {
    ModuleTable& t = Table();
    // Lookup and entry share one hold of the lock, so two threads asking for the same library get
    // the same instance.
    std::lock_guard guard(t.lock);
    if (auto found = t.by_base.find(base); found != t.by_base.end())
        return found->second;
    auto module = std::make_shared<Module>();
    module->base = base;
    module->path = path;
    module->windows_name = name;
    return Enter(t, std::move(module));
}

HINSTANCE ProgramInstance() {
    // The empty path marks the program: GetProcAddress then opens the program itself, and
    // FindModuleByFileName matches it by name alone.
    return FindOrEnter(ProgramBase(), "", ProgramName() + ".exe");
}

std::shared_ptr<Module> ModuleOf(HMODULE module) {
    return FindObject<Module>(AsHandle(module ? module : ProgramInstance()));
}

}  // namespace

ModuleRegistration::ModuleRegistration(const ModuleResources* resources, DllEntryRoutine entry)
    : entry_(entry) {
    // The registration is a static object of the declaring library, so its own address tells which
    // library is being declared.
    const void* base = BaseOfAddress(this);
    bool program = base == ProgramBase();
    Dl_info info{};
    dladdr(this, &info);
    char real[PATH_MAX] = {};
    std::string path = program ? "" : (realpath(info.dli_fname, real) ? real : info.dli_fname);
    {
        ModuleTable& t = Table();
        std::lock_guard guard(t.lock);
        auto module = std::make_shared<Module>();
        module->base = base;
        module->path = path;
        module->windows_name = program ? ProgramName() + ".exe" : WindowsNameOfLibrary(path);
        module->declared = true;
        // The base may already have an entry, made when someone asked for the module before its
        // declaration ran. That entry is replaced, and its old instance number is no longer live.
        if (auto earlier = t.by_base.find(base); earlier != t.by_base.end())
            Leave(t, earlier->second);
        instance_ = Enter(t, std::move(module));
    }
    // Done before the attach routine runs, because the routine may use the module's resources. The
    // table's lock is released by now, so the routine may also call the module functions.
    SetModuleResources(instance_, resources);
    if (!entry_)
        return;
    // Copied before the routine runs: if it calls LoadLibraryA itself, that call leaves the flag
    // false on return.
    bool dynamic = loading_dynamically;
    if (entry_(instance_, DLL_PROCESS_ATTACH, dynamic ? nullptr : this))
        return;
    if (!dynamic) {
        std::fprintf(stderr, "%s: the attach routine of %s failed\n", ProgramName().c_str(),
                     path.empty() ? "the program" : path.c_str());
        std::abort();
    }
    // The module stays in the table with its mark until LoadLibraryA closes the library, which
    // runs the destructor below.
    if (std::shared_ptr<Module> module = FindObject<Module>(AsHandle(instance_)))
        module->attach_failed = true;
}

ModuleRegistration::~ModuleRegistration() {
    // The detach routine runs while the instance and resources are still valid, and before the
    // lock is taken, so that it can still look up its own module.
    if (entry_)
        entry_(instance_, DLL_PROCESS_DETACH, nullptr);
    SetModuleResources(instance_, nullptr);
    ModuleTable& t = Table();
    std::lock_guard guard(t.lock);
    Leave(t, instance_);
}

HMODULE FindModuleByFileName(const char* file) {
    if (!file)
        return nullptr;
    std::optional<std::string> real = RealPath(file);
    ModuleTable& t = Table();
    std::lock_guard guard(t.lock);
    for (const auto& [base, instance] : t.by_base) {
        std::shared_ptr<Module> module = FindObject<Module>(AsHandle(instance));
        if (!module)
            continue;
        std::string windows_path = ModuleFolder() + "\\" + module->windows_name;
        // Three ways to match: the full Windows path, the bare Windows name, or the real Linux
        // file behind the path given. The last is left out for the program, whose path is empty.
        if (strcasecmp(file, windows_path.c_str()) == 0 ||
            strcasecmp(file, module->windows_name.c_str()) == 0 ||
            (real && !module->path.empty() && *real == module->path))
            return instance;
    }
    return nullptr;
}

}  // namespace w32

using namespace w32;

HMODULE LoadLibraryA(LPCSTR name) {
    std::optional<std::string> library = LinuxLibraryFor(name);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    loading_dynamically = true;
    // A library that declares itself has entered the table and run its attach routine by the time
    // this returns.
    void* handle = dlopen(library->c_str(), RTLD_NOW | RTLD_LOCAL);
    loading_dynamically = false;
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const void* base = BaseOfHandle(handle);
    ModuleTable& t = Table();
    std::unique_lock guard(t.lock);
    // A repeated load finds the entry of the first one and only adds a reference to it.
    std::shared_ptr<Module> module = FindByBase(t, base);
    if (module && module->attach_failed) {
        // Unlocked first, because dlclose can run the registration's destructor, which takes the
        // same lock.
        guard.unlock();
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    if (!module) {
        module = std::make_shared<Module>();
        module->base = base;
        char real[PATH_MAX] = {};
        link_map* map = nullptr;
        dlinfo(handle, RTLD_DI_LINKMAP, &map);
        module->path = realpath(map->l_name, real) ? real : map->l_name;
        // The name asked for is kept, not one derived from the file: GetProcAddress needs
        // "winscard.dll" to drop the "A" suffix, while the file would give "pcsclite.dll".
        module->windows_name = CanonicalLibraryName(name);
        Enter(t, module);
    }
    module->references.push_back(handle);
    return t.by_base[base];
}

BOOL FreeLibrary(HMODULE instance) {
    std::shared_ptr<Module> module = FindObject<Module>(AsHandle(instance));
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ModuleTable& t = Table();
    void* handle = nullptr;
    {
        std::lock_guard guard(t.lock);
        if (module->references.empty())
            return TRUE;  // loaded with the program: it stays
        // The reference is taken out under the lock but closed after it is released, since the
        // last dlclose may run the registration's destructor.
        handle = module->references.back();
        module->references.pop_back();
    }
    dlclose(handle);
    if (module->declared)
        return TRUE;  // its registration leaves the table when the library is unloaded
    // A library of others keeps its instance while it stays loaded.
    void* still = dlopen(module->path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    // A successful RTLD_NOLOAD open adds a reference of its own, which must be given back or the
    // library would never unload.
    if (still)
        dlclose(still);
    std::lock_guard guard(t.lock);
    // The lock was free in between, so another thread may have loaded the library again; its new
    // reference keeps the entry.
    if (!still && module->references.empty())
        Leave(t, instance);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE instance, LPCSTR name) {
    std::shared_ptr<Module> module = ModuleOf(instance);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!name || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD gets a handle to what is already loaded and loads nothing; a null path stands
    // for the program.
    void* handle =
        dlopen(module->path.empty() ? nullptr : module->path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, LinuxEntryPointFor(module->windows_name, name).c_str());
    dlclose(handle);
    // dlsym also searches the module's dependencies; Windows looks at the module's own exports.
    if (!symbol || BaseOfAddress(symbol) != module->base) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name)
        return ProgramInstance();
    std::optional<std::string> library = LinuxLibraryFor(name);
    void* handle = library ? dlopen(library->c_str(), RTLD_NOLOAD | RTLD_LAZY) : nullptr;
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const void* base = BaseOfHandle(handle);
    link_map* map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    char real[PATH_MAX] = {};
    // The link map belongs to the loaded library, so its path is copied before the handle is
    // closed.
    std::string path = realpath(map->l_name, real) ? real : map->l_name;
    dlclose(handle);
    // Also enters a library that came in as a dependency and was never loaded by name.
    return FindOrEnter(base, path, CanonicalLibraryName(name));
}

DWORD GetModuleFileNameA(HMODULE instance, LPSTR path, DWORD size) {
    std::shared_ptr<Module> module = ModuleOf(instance);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!path || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string name = ModuleFolder() + "\\" + module->windows_name;
    // The size includes the terminator: a 20-character name needs 21 bytes. With 20, the caller
    // gets 19 characters, a terminator and the result 20, so a result equal to size means the name
    // was cut.
    if (name.size() >= size) {
        std::memcpy(path, name.data(), size - 1);
        path[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(path, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}
