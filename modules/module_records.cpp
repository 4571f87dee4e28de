/*
 * Fills in a module's version details from its own file and makes its two dialog fonts. The two
 * functions share nothing, and each hands its results back through reference parameters.
 */
#include "modules/module_records.h"

#include <cstring>
#include <vector>

void ReadModuleVersion(HINSTANCE instance, MODULEVERSION& version, char*& company,
                       char*& fileDescription) {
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
        // The upper half holds the major number and the lower half the minor: 0x00020005 gives 2
        // and 5.
        version.Major = static_cast<int32_t>(fixed->dwFileVersionMS >> 16);
        version.Minor = static_cast<int32_t>(fixed->dwFileVersionMS & 0xFFFF);
    }
    // The value points into block, which goes at return, so the text must be copied.
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\CompanyName", &value, &length))
        company = strdup(static_cast<const char*>(value));
    if (VerQueryValueA(block.data(), "\\StringFileInfo\\080904b0\\FileDescription", &value,
                       &length))
        fileDescription = strdup(static_cast<const char*>(value));
}

void CreateModuleFonts(HFONT& normal, HFONT& bold) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTA font = metrics.lfMessageFont;
    HDC screen = GetDC(nullptr);
    // A negative height asks for character height without internal leading; at 96 dpi, 96 * 8 / 72
    // is 10 in integers, so -10.
    font.lfHeight = -(GetDeviceCaps(screen, LOGPIXELSY) * 8 / 72);
    ReleaseDC(nullptr, screen);
    std::strncpy(font.lfFaceName, "MS Sans Serif", sizeof font.lfFaceName - 1);
    font.lfWeight = FW_NORMAL;
    normal = CreateFontIndirectA(&font);
    font.lfWeight = FW_BOLD;
    bold = CreateFontIndirectA(&font);
}
