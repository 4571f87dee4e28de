// Requests that change the adapter's BSS and its stations: join, start, leave,
// authentication, association and their undoing, and management frames.
#pragma once

#include "driver/adapter/adapter.h"

// Each answers true when the request was answered at once (an input too short for it).
bool PrepareJoin(Adapter* a, CardRequest* r);
bool PrepareStartBss(Adapter* a, CardRequest* r);
bool PrepareLeave(Adapter* a, CardRequest* r);
bool PrepareStationRequest(Adapter* a, CardRequest* r);
bool PrepareSendFrame(Adapter* a, CardRequest* r);
