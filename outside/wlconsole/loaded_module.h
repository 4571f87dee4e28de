// One plug-in module as the host holds it: the library opened with dlopen, bound through its
// GetInfo export, its records checked before any of their calls is made.
#pragma once

#include <memory>
#include <string>

#include "modules/plugin.h"
#include "outside/wlconsole/wlconsole_api.h"

namespace wlconsole {

class WLCONSOLE_API LoadedModule {
  public:
    // The module at path, or null with the reason in error: the library does not open, has
    // no GetInfo, or a record is missing or incomplete.
    static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string& error);
    // Unloads the library; Exit must have run before.
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const MODULEVERSION& version() const { return *version_; }
    const MODULEBASE& base() const { return *base_; }
    MODULEINTERFACE& face() const { return *face_; }
    const std::string& path() const { return path_; }

  private:
    LoadedModule() = default;

    void* library_ = nullptr;
    std::string path_;
    const MODULEVERSION* version_ = nullptr;
    const MODULEBASE* base_ = nullptr;
    MODULEINTERFACE* face_ = nullptr;
};

}  // namespace wlconsole
