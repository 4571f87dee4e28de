// The Win32 calls of the user-mode side, one header per family.
#pragma once

#include "platform/win32/win32_types.h"

#include "platform/win32/crypt/wincrypt.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/iphlpapi/iphlpapi.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/system_time.h"
#include "platform/win32/kernel/thread_id.h"
#include "platform/win32/kernel/version.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resources/resource_calls.h"
#include "platform/win32/resources/resources.h"
#include "platform/win32/shell/shell.h"
#include "platform/win32/user/user.h"
#include "platform/win32/winsock/winsock2.h"
