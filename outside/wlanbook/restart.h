// The host's restart: asked for by the settings repair. It is recorded for the host to act
// on; nothing here restarts the machine.
#pragma once

#include "outside/wlanbook/wlanbook_api.h"

struct RestartRequests {
    int count = 0;
    int lastMode = 0;
};

// Records the request; always nonzero.
WLANBOOK_API int RestartWindows(int mode);
WLANBOOK_API RestartRequests RestartsRequested();
