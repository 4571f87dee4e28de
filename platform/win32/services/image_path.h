// The file a service's "ImagePath" names.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/win32/services/service_keys.h"

namespace w32 {

// A driver's image path is a file name: relative to the Windows directory, or beginning
// with "\SystemRoot\", "%SystemRoot%\" or "\??\", or absolute; an empty one means
// "System32\drivers\<name>.sys". An own-process service's is a command line whose first
// word, in quotation marks or up to the first space, is the program. None when the path
// leaves the mapped drive.
std::optional<std::filesystem::path> ServiceImageFile(const ServiceConfig& config);

}  // namespace w32
