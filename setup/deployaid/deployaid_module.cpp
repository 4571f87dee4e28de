// deployaid as a module: no resources, no attach work.
#include "platform/win32/kernel/module_declaration.h"

W32_DECLARE_MODULE(nullptr, nullptr);
