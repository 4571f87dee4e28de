// VendorRing: received frames of the maker's own protocol, kept for the management driver.
#pragma once

#include "driver/adapter/adapter.h"

// A body starting AA AA 03 with the maker's OUI 00:5B:D2.
bool IsVendorFrame(const uint8_t* body);
// Appends the 802.11 frame of length bytes as a record (u16 length, the bytes), wrapping at
// the ring's end, and tells the management driver; a record that does not fit is counted
// as an overflow.
void StoreVendorFrame(Adapter* a, const uint8_t* frame, uint32_t length);
