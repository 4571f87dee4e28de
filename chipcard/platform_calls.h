// The platform's calls chipcard makes: modules loaded by their Windows library name and the
// thread's last error.
#pragma once

#include <cstdint>

using HMODULE = void*;
using FARPROC = void (*)();

HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
int FreeLibrary(HMODULE module);
void SetLastError(uint32_t code);
uint32_t GetLastError();

constexpr uint32_t ERROR_OUTOFMEMORY = 14;
