// The text form of a network name or key: quoted characters or hexadecimal pairs.
//
// Accepted text, surrounding blanks ignored:
//   "abc"          the characters between the first and the last double quote, taken as they are
//   0A1B2C         hexadecimal pairs, either case, optionally separated by ':', '-' or ' '
// Anything else is refused. At most SsidMaxBytes bytes either way.
#pragma once

#include "outside/corekit/corekit_api.h"

constexpr int SsidMaxBytes = 32;

// Forms of ConvertSsidToString.
constexpr int SsidFormHex = 0;        // 0A1B2C
constexpr int SsidFormHexColons = 1;  // 0A:1B:2C
constexpr int SsidFormReadable = 2;   // "abc" when every byte is printable ASCII, else 0A:1B:2C

// Reads text into ssid (room for SsidMaxBytes) and *length; nonzero when the text was
// understood. On failure ssid and *length are unchanged.
COREKIT_API int ConvertStringToSsid(const char* text, unsigned char* ssid, int* length);

// Writes the text of length bytes in the given form into text (size chars, terminator
// included); nonzero on success. 128 chars always suffice.
COREKIT_API int ConvertSsidToString(const unsigned char* ssid, int length, char* text, int size,
                                    int form);
