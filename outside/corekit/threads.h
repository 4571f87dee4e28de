// Registration of the process's worker threads.
#pragma once

#include "outside/corekit/corekit_api.h"

// Names the calling thread (the system keeps the first 15 characters) and logs its start
// with the description.
COREKIT_API void RegisterThread(const char* name, const char* description);
// Logs the end of the calling thread's registration; nothing when it is not registered.
COREKIT_API void UnRegisterThread();
