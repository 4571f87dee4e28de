// The hang check (the driver's only clock), request ageing, and the reset.
#pragma once

#include "driver/adapter/adapter.h"

constexpr uint32_t LINK_WATCH_TICKS = 8;
constexpr uint32_t RESET_ATTEMPTS = 10;

BOOLEAN MiniportCheckForHang(NDIS_HANDLE MiniportAdapterContext);
NDIS_STATUS MiniportReset(PBOOLEAN AddressingReset, NDIS_HANDLE MiniportAdapterContext);

// With FLAG_TIMEOUTS: ages the waiting requests; a management request that ran out of
// ticks kills the adapter (packets only complete with 28).
void AgeRequests(Adapter* a);
// The card is gone: every outstanding request fails (packets with 28, others with 2).
void FailAllRequests(Adapter* a);
