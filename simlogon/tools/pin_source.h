// Where w36xsim takes the PIN from: the terminal, asked without echo, or one line of standard
// input. Never an argument, so that other users cannot read it from the process list.
#pragma once

#include <cstddef>

namespace w36xsim {

constexpr size_t kPinRoom = 64;

// Reads the PIN into pin (kPinRoom bytes, NUL-terminated, without the line's end); false when
// none can be read (no terminal, end of input). The caller overwrites pin after use.
bool ReadPin(bool fromStandardInput, char* pin);

// Whether the text is a PIN a GSM SIM takes: 4 to 8 digits.
bool PinFits(const char* pin);

}  // namespace w36xsim
