// Why the calling thread's last registry call failed, in words (the store's own message, or
// the system's), beside the error code the call answered.
#pragma once

#include <string>

namespace win32 {

void noteRegistryFailure(std::string reason);
const std::string& lastRegistryFailure();

}  // namespace win32
