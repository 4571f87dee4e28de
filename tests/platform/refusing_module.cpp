// A library whose attach routine refuses to start.
#include "platform/win32/windows.h"

namespace {

BOOL Entry(HINSTANCE, DWORD reason, LPVOID) {
    return reason != DLL_PROCESS_ATTACH;
}

}  // namespace

W32_DECLARE_MODULE(nullptr, Entry);
