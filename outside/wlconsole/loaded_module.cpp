/*
 * Opens a plug-in library and returns it only once its three records are found and their required
 * functions are set, so that callers need not test those for null. Nothing of the module is run
 * here except GetInfo. Each failed check drops the half-built object, whose destructor unloads the
 * library again.
 */
#include "outside/wlconsole/loaded_module.h"

#include <dlfcn.h>

namespace wlconsole {

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
    std::unique_ptr<LoadedModule> m(new LoadedModule);
    m->path_ = path;
    m->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->library_) {
        // Kept in a variable because dlerror clears its message: a second call would return null.
        const char* reason = dlerror();
        error = path + ": " + (reason ? reason : "does not load");
        return nullptr;
    }
    auto getInfo = reinterpret_cast<GetInfoFunction>(dlsym(m->library_, kGetInfoExport));
    if (!getInfo) {
        error = path + ": no " + kGetInfoExport;
        return nullptr;
    }
    m->version_ = static_cast<const MODULEVERSION*>(getInfo("version"));
    m->base_ = static_cast<const MODULEBASE*>(getInfo("base"));
    m->face_ = static_cast<MODULEINTERFACE*>(getInfo("interface"));
    if (!m->version_ || !m->base_ || !m->face_) {
        error = path + ": GetInfo does not give the version, base and interface records";
        return nullptr;
    }
    // Revision is compared first, so a record of another revision is refused before its function
    // pointers are looked at.
    if (m->base_->Revision != 1 || !m->base_->Init || !m->base_->Exit || !m->face_->Create ||
        !m->face_->Hide || !m->face_->Name) {
        error = path + ": the module's records are incomplete";
        return nullptr;
    }
    return m;
}

LoadedModule::~LoadedModule() {
    if (library_)
        dlclose(library_);
}

}  // namespace wlconsole
