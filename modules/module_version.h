// The version block every plug-in module carries: the product's company and file version and
// the module's own description, under the translation ReadVersion looks up (080904b0).
#pragma once

#include "platform/win32/windows.h"

namespace plugin {

// A module's version block with its texts; one static object a module, since the block points
// at the texts beside it.
class ModuleVersion {
  public:
    explicit constexpr ModuleVersion(const char* description)
        : strings_{{"CompanyName", "Orvek"},
                   {"FileDescription", description},
                   {"FileVersion", "5.8.0.228"}},
          block_{{5, 8, 0, 228}, {5, 8, 0, 228}, 0x0809, 0x04B0, strings_} {}
    ModuleVersion(const ModuleVersion&) = delete;
    ModuleVersion& operator=(const ModuleVersion&) = delete;

    constexpr const VersionResource* block() const { return &block_; }

  private:
    VersionStringResource strings_[3];
    VersionResource block_;
};

}  // namespace plugin
