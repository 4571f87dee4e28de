// Registry values as the service manager and the device list meet them: a service key and a
// device instance whose values anyone with access to the registry may have written. A start
// never hands the kernel a file outside the mapped drive, and nothing crashes.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/kernel/folders.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/kernel_drivers.h"
#include "platform/win32/services/services.h"
#include "platform/win32/setupapi/setupapi.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Sets up the C: drive once per process and returns its root on later calls. The process id in the
// directory name keeps fuzzers running side by side out of each other's files.
const fs::path& drive() {
    static const fs::path root = [] {
        const fs::path p =
            fs::temp_directory_path() / ("service_registry_fuzz." + std::to_string(getpid()));
        fs::create_directories(p / "WINNT" / "system32" / "drivers");
        // The image is an empty file: the kernel below looks only at its path, and the path in the
        // first seed then names a file that exists.
        std::FILE* image = std::fopen((p / "WINNT/system32/drivers/kran.sys").c_str(), "w");
        if (image)
            std::fclose(image);
        w32::SetFolderMappings({{"C:\\", p.string()}});
        w32::SetWindowsDirectory("C:\\WINNT");
        return p;
    }();
    // Made after the drive, so gone before it: the drive is removed at exit.
    static const struct Remover {
        ~Remover() { fs::remove_all(root); }
    } remover;
    return root;
}

// Refuses every load, after checking where the image is.
class CheckingKernel : public w32::KernelDriverHost {
  public:
    // Both paths are resolved before they are compared, so ".." steps and symbolic links in an
    // image path count for where they lead, and a temporary directory that is itself a link still
    // matches. weakly_canonical also takes a path whose last parts do not exist.
    DWORD load(const w32::DriverImage& image) override {
        const std::string file = fs::weakly_canonical(image.file).string();
        FuzzCheck(file.rfind(fs::weakly_canonical(drive()).string(), 0) == 0,
                  "the image lies on the mapped drive");
        return ERROR_BAD_EXE_FORMAT;
    }
    void unload(const std::string&) override {}
};

// Stores the bytes just as they are, with no terminator added, so a text value may lack its final
// zero or hold zeros in the middle.
void setValue(const char* path, const char* name, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, data.data(), DWORD(data.size()));
    RegCloseKey(key);
}

// The input's fields, separated by 0xFF: ImagePath, Type, ClassGUID, Driver.
std::vector<Bytes> fields(const uint8_t* data, size_t size) {
    std::vector<Bytes> out(1);
    for (size_t i = 0; i < size; ++i) {
        // Only the first three 0xFF bytes separate; later ones are data of the Driver field. An
        // input of 41 FF 42 gives "A", "B" and, through the resize below, two empty fields.
        if (data[i] == 0xFF && out.size() < 4)
            out.emplace_back();
        else
            out.back().push_back(data[i]);
    }
    out.resize(4);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The mapping has to stand before a service path is resolved, and the kernel's check compares
    // against the same root.
    drive();
    // Static, because the host is registered by address and that registration is not undone when
    // the input ends.
    static CheckingKernel kernel;
    w32::SetKernelDriverHost(&kernel);
    RegistryUseDatabase(":memory:");
    const auto f = fields(data, size);
    const char* service = "SYSTEM\\CurrentControlSet\\Services\\Fuzzed";
    setValue(service, "ImagePath", REG_EXPAND_SZ, f[0]);
    Bytes type = f[1];
    // A REG_DWORD is four bytes, low byte first: a short field is filled with zeros and a long one
    // cut. The single byte 10 becomes 0x10, a Win32 service instead of a driver.
    type.resize(4);
    setValue(service, "Type", REG_DWORD, type);
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (SC_HANDLE s = OpenServiceA(scm, "Fuzzed", SERVICE_ALL_ACCESS)) {
        StartServiceA(s, 0, nullptr);
        // The start may still be under way when StartServiceA returns; waiting lets the query and
        // the stop meet its outcome.
        w32::WaitForServiceOperations();
        SERVICE_STATUS status{};
        QueryServiceStatus(s, &status);
        ControlService(s, SERVICE_CONTROL_STOP, &status);
        DeleteService(s);
        CloseServiceHandle(s);
    }
    CloseServiceHandle(scm);
    w32::WaitForServiceOperations();

    const char* device = "SYSTEM\\CurrentControlSet\\Enum\\Root\\FUZZ\\0000";
    setValue(device, "ClassGUID", REG_SZ, f[2]);
    setValue(device, "Driver", REG_SZ, f[3]);
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, u"Root", nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        WCHAR id[64];
        CM_Get_Device_IDW(info.DevInst, id, 63, 0);
        // The driver key is found through the device's Driver value, so this is where a text such
        // as "..\..\Services" is used as a key path. It comes before the removal, which takes the
        // device's own key away.
        SetupDiDeleteDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_BOTH);
        SetupDiRemoveDevice(set, &info);
    }
    SetupDiDestroyDeviceInfoList(set);
    GUID guid;
    // The parser also gets the ClassGUID text directly, whether or not a device was listed.
    // c_str() shows it the text up to the first zero byte.
    std::string text(f[2].begin(), f[2].end());
    w32::GuidFromText(text.c_str(), guid);
    return 0;
}

std::vector<Bytes> FuzzSeeds() {
    using namespace std::string_literals;
    // Taking a std::string keeps the zeros inside the seeds, whose literals carry the s suffix;
    // read as a C string, the first seed would end after "kran.sys".
    auto seed = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    return {
        seed("System32\\drivers\\kran.sys\0\xFF\x01\0\0\0\xFF"
             "{8ECC055D-047F-11D1-A537-0000F8753ED1}\0\xFF"
             "{8ECC055D-047F-11D1-A537-0000F8753ED1}\\0000"s),
        seed("\\SystemRoot\\..\\..\\..\\etc\\passwd\xFF\x01\0\0\0\xFF{}\xFF..\\..\\Services"s),
        seed("\"C:\\Program Files\\x.exe\" -a\xFF\x10\0\0\0\xFF\xFF"s),
        seed("%SystemRoot%\\system32\\DRIVERS\\KRAN.SYS\xFF\x01\0\0\0"s),
    };
}
