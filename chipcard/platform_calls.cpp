/*
 * Maps the Windows-style module calls onto the dynamic loader, so a handle from LoadLibraryA
 * serves GetProcAddress until FreeLibrary gives it back, and keeps a separate last error for each
 * thread.
 */
#include "chipcard/platform_calls.h"

#include <dlfcn.h>

#include <cstring>

namespace {

thread_local uint32_t lastError = 0;

// The Linux library that plays a Windows one.
const char* linuxName(const char* name) {
    return strcasecmp(name, "winscard.dll") == 0 ? "libpcsclite.so.1" : name;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    return name ? dlopen(linuxName(name), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    return module && name ? reinterpret_cast<FARPROC>(dlsym(module, name)) : nullptr;
}

int FreeLibrary(HMODULE module) {
    // dlclose reports success as 0, the reverse of the answer given here.
    return module && dlclose(module) == 0 ? 1 : 0;
}

void SetLastError(uint32_t code) {
    lastError = code;
}

uint32_t GetLastError() {
    return lastError;
}
