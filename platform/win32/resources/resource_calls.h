// The resource calls over the tables each module carries: strings, icons, bitmaps and the
// version block. Resources are found by number (MAKEINTRESOURCEA); a NULL instance names the
// program.
//
// An icon handle is shared: each LoadIconA of one module's icon gives the same handle, valid
// while the module is loaded. Each LoadBitmapA gives a new bitmap handle, which DeleteObject
// ends (through DeleteBitmapHandle). The version block is copied whole or not at all: a buffer
// too small fails with ERROR_INSUFFICIENT_BUFFER rather than holding a cut block.
#pragma once

#include "platform/win32/kernel/modules.h"
#include "platform/win32/resources/resources.h"
#include "platform/win32/win32_types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;

// The window system's icons, for LoadIconA with a NULL instance (a program's own icon of the
// same number comes first).
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

extern "C" {
// The number of characters copied (without the terminator, cut to size - 1); 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such string.
W32API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
W32API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
W32API HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

// file: a module's file name (see w32::FindModuleByFileName). 0 with ERROR_FILE_NOT_FOUND for
// no loaded module, ERROR_RESOURCE_TYPE_NOT_FOUND for a module without a version block.
W32API DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
W32API BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the language and code page (one
// DWORD, language in the low word), "\StringFileInfo\080904b0\CompanyName" a value with its
// length in characters, terminator included. Names compare without regard to case.
W32API BOOL VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* buffer, UINT* length);
}

namespace w32 {
// The picture behind an icon or bitmap handle; nullptr when the handle is not live or its
// module was unloaded.
W32API const ImageResource* IconImage(HICON icon);
W32API const ImageResource* BitmapImage(HBITMAP bitmap);
// Ends a bitmap handle of LoadBitmapA; false for any other number.
W32API bool DeleteBitmapHandle(HBITMAP bitmap);
}  // namespace w32
