/*
 * Sorts the running Windows into one of three families and gives each family its marker bits.
 */
#include "modules/probeview/windows_family.h"

#include "platform/win32/windows.h"

namespace probeview {

Family CurrentFamily() {
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return Family::Windows9x;
    return version.dwMajorVersion == 5 ? Family::Windows2000 : Family::WindowsNT4;
}

uint32_t FamilyMarker(Family family) {
    switch (family) {
        case Family::WindowsNT4:
            return 0x40000000;
        case Family::Windows2000:
            return 0x20000000;
        case Family::Windows9x:
            break;
    }
    // Windows9x leaves the switch to get this value, as would a value outside the enumeration.
    return 0x90000000;
}

}  // namespace probeview
