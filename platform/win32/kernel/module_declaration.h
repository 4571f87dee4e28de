// How a user-mode library, or a program, declares itself as a module: its resources and its
// entry routine, which runs with DLL_PROCESS_ATTACH and the module's instance when the library
// is loaded and with DLL_PROCESS_DETACH when it is unloaded (at FreeLibrary's last reference,
// or at the end of the program for libraries loaded with it), as a Windows library's does.
//
// Write W32_DECLARE_MODULE once per library, at the end of the file that holds the state the
// entry routine touches: the routine runs during the library's static initialisation, so it may
// use that file's objects, the module's resources and the libraries the module links against.
// The routine's lpReserved is NULL for a load by LoadLibraryA and non-NULL for a library loaded
// with the program. An attach routine that answers FALSE makes LoadLibraryA fail with
// ERROR_DLL_INIT_FAILED (the detach still runs); for a library loaded with the program it ends
// the program, as a failed start does.
#pragma once

#include "platform/win32/resources/resources.h"
#include "platform/win32/win32_types.h"

using DllEntryRoutine = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace w32 {

class W32API ModuleRegistration {
  public:
    ModuleRegistration(const ModuleResources* resources, DllEntryRoutine entry);
    ~ModuleRegistration();
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;

  private:
    HINSTANCE instance_;
    DllEntryRoutine entry_;
};

}  // namespace w32

// resources: const ModuleResources* (or nullptr); entry: DllEntryRoutine (or nullptr).
#define W32_DECLARE_MODULE(resources, entry)                    \
    static ::w32::ModuleRegistration w32_module_registration_ { \
        resources, entry                                        \
    }
