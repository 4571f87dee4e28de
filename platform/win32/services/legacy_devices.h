// The device Windows makes for a driver service that is not Plug and Play once it has started:
// Enum\Root\LEGACY_<NAME>\0000 of the legacy driver class, gone with the service.
#pragma once

#include <string>

#include "platform/win32/services/service_keys.h"

namespace w32 {

void AddLegacyDevice(const ServiceConfig& config);
void RemoveLegacyDevice(const std::string& service);

}  // namespace w32
