// Modules: the user-mode libraries and the program, loaded and found by their Windows names.
//
// LoadLibraryA opens a library with dlopen, after the name is mapped (library_names.h); each of
// our libraries has declared itself with W32_DECLARE_MODULE (module_declaration.h), so it has its
// instance, its resources and its attach routine by then. GetProcAddress finds only what the
// module itself exports, as on Windows, not what its dependencies do.
#pragma once

#include "platform/win32/win32_types.h"

// The generic function pointer, so that callers cast it to the entry point's type.
using FARPROC = void (*)();

// Reasons given to a module's entry routine.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

// An integer resource or ordinal in place of a name.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

extern "C" {
// NULL with ERROR_MOD_NOT_FOUND when the library is missing, ERROR_DLL_INIT_FAILED when its
// attach routine refused.
W32API HMODULE LoadLibraryA(LPCSTR name);
// NULL with ERROR_PROC_NOT_FOUND when the module has no such export (ordinals included).
W32API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
W32API BOOL FreeLibrary(HMODULE module);
// A module already loaded, without a reference; NULL names the program.
W32API HMODULE GetModuleHandleA(LPCSTR name);
// The module's Windows path (module folder, then its Windows name); NULL names the program.
W32API DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
}

namespace w32 {
// The loaded module a file name names: its GetModuleFileNameA path or Windows name (without
// regard to case), or a Windows path that leads to its library; nullptr when none does.
W32API HMODULE FindModuleByFileName(const char* file);
}  // namespace w32
