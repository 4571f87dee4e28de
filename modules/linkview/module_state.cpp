#include "modules/linkview/module_state.h"

#include "outside/corekit/string_table.h"

namespace linkview {

ModuleState module;

const char* Text(int id) {
    return StringTblG.Get(module.instance, id);
}

int StatusInt(const char* key) {
    return module.status ? module.status->GetInt(key) : 0;
}

const char* StatusStr(const char* key) {
    const char* text = module.status ? module.status->GetStr(key) : nullptr;
    return text ? text : "";
}

int GlobalInt(const char* key) {
    return module.globalSettings ? module.globalSettings->GetInt(key) : 0;
}

}  // namespace linkview
