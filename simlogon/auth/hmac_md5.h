// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104) as published, from the field's cryptographic library.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "simlogon/auth/byte_view.h"

using Md5Digest = std::array<uint8_t, 16>;

// None only when the library fails (memory short).
std::optional<Md5Digest> Md5(ByteView message);
// The message is the buffers concatenated in the order given.
std::optional<Md5Digest> HmacMd5(ByteView key, std::initializer_list<ByteView> message);

// Compares two digests in time that does not depend on where they differ.
bool SameDigest(const uint8_t* a, const uint8_t* b);
