// The channel to the management driver: binding, unbinding and its events.
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t kInterfaceVersionHigh = 0x11570000;

// Answers 0 when bound, 2 when the management driver is absent, refuses, or answers with
// a non-zero status.
uint32_t BindKranman(Adapter* a);
void UnbindKranman(Adapter* a);
// Cancelling is not supported: always 2.
uint32_t CancelRequest(Adapter* a, CardRequest* r);
// Hands an event to the management driver when it asked for events.
void NotifyKranman(Adapter* a, const KranmanEventRecord& event);
void NotifyKranman(Adapter* a, uint32_t code);
