#include "modules/module_records.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "outside/corekit/string_table.h"

namespace plugin {
namespace {

char kEmpty[] = "";

char* CopyText(const void* text) {
    return strdup(static_cast<const char*>(text));
}

// Major, Minor, Company and FileDescription from the module's version block; what is missing
// keeps its default.
void ReadVersion(HINSTANCE instance, MODULEVERSION& version) {
    char file[260] = {};
    if (!GetModuleFileNameA(instance, file, sizeof file))
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (!size)
        return;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file, handle, size, block.data()))
        return;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        version.Major = static_cast<int32_t>(fixed->dwFileVersionMS >> 16);
        version.Minor = static_cast<int32_t>(fixed->dwFileVersionMS & 0xFFFF);
    }
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\CompanyName", &value, &length))
        version.Company = CopyText(value);
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileDescription", &value,
                       &length))
        version.FileDescription = CopyText(value);
}

void CreateFonts(ModuleRecords& records) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTA font = metrics.lfMessageFont;
    HDC screen = GetDC(nullptr);
    font.lfHeight = -(GetDeviceCaps(screen, LOGPIXELSY) * 8 / 72);
    ReleaseDC(nullptr, screen);
    std::strncpy(font.lfFaceName, "MS Sans Serif", sizeof font.lfFaceName - 1);
    font.lfWeight = FW_NORMAL;
    records.normalFont = CreateFontIndirectA(&font);
    font.lfWeight = FW_BOLD;
    records.boldFont = CreateFontIndirectA(&font);
}

}  // namespace

void FillRecords(ModuleRecords& records, HINSTANCE instance, const ModuleIdentity& identity) {
    records.version = {0, 0, kEmpty, kEmpty, nullptr, instance};
    ReadVersion(instance, records.version);
    records.face.HostFlags = 0;
    records.base = {1, identity.init, identity.exit, 0};
    records.face.Create = identity.create;
    records.face.Hide = identity.hide;
    records.face.HostState = 0;
    std::strncpy(records.hint, StringTblG.Get(instance, identity.hintString),
                 sizeof records.hint - 1);
    std::strncpy(records.name, StringTblG.Get(instance, identity.nameString),
                 sizeof records.name - 1);
    records.version.Hint = records.hint;
    records.face.Name = records.name;
    records.face.Order = identity.order;
    records.face.Icon = LoadIconA(instance, MAKEINTRESOURCEA(identity.icon));
    CreateFonts(records);
}

void ReleaseRecords(ModuleRecords& records) {
    if (records.version.Company != kEmpty)
        std::free(const_cast<char*>(records.version.Company));
    if (records.version.FileDescription != kEmpty)
        std::free(const_cast<char*>(records.version.FileDescription));
    records.version.Company = records.version.FileDescription = kEmpty;
    DeleteObject(records.normalFont);
    DeleteObject(records.boldFont);
    records.normalFont = records.boldFont = nullptr;
}

HWND ShowModuleWindow(ModuleRecords& records, HWND (*make)(HWND parent), HWND parent) {
    if (!records.face.Window)
        records.face.Window = make(parent);
    if (records.face.Window)
        ShowWindow(records.face.Window, SW_SHOW);
    return records.face.Window;
}

int HideModuleWindow(ModuleRecords& records) {
    if (records.face.Window)
        ShowWindow(records.face.Window, SW_HIDE);
    return 1;
}

int DestroyModuleWindow(ModuleRecords& records) {
    if (records.face.Window)
        DestroyWindow(records.face.Window);
    return 1;
}

// The names compare as the platform's multibyte comparison without case does; for the
// 7-bit names given that is strcasecmp.
void* FindRecord(ModuleRecords& records, const char* name) {
    if (!name)
        return nullptr;
    if (strcasecmp(name, "version") == 0)
        return &records.version;
    if (strcasecmp(name, "base") == 0)
        return &records.base;
    if (strcasecmp(name, "interface") == 0)
        return &records.face;
    return nullptr;
}

}  // namespace plugin
