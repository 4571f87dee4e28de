// The scan and the scan list it leaves: REQ_SCAN, REQ_READ_SCAN_LIST, REQ_FIND_SSID and the
// choice of a BSS to join.
#pragma once

#include "driver/adapter/adapter.h"

void PrepareScan(Adapter* a, CardRequest* r);
uint32_t ReadScanList(Adapter* a, CardRequest* r);
uint32_t FindSsid(Adapter* a, CardRequest* r);

// The scan entry the criteria choose: same SSID, the entry's basic rates among the
// criteria's, same channel, same BSSID (unless the option bits 0, 2, 1 skip those tests or
// the criteria's BSSID is all ones); the strongest signal, the earlier on a tie.
const uint8_t* SelectBss(Adapter* a, const BssDescription& criteria);
