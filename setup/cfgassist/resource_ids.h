// The numbers of the library's resources.
#pragma once

namespace cfgassist {

constexpr int kConfigDialog = 101;
constexpr int kIoBaseBox = 1001;
constexpr int kInterruptBox = 1002;
constexpr int kIoBaseLabel = 1003;
constexpr int kInterruptLabel = 1004;

}  // namespace cfgassist
