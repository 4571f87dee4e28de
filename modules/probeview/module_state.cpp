/*
 * Holds the module's one state object and fetches texts through its instance.
 */
#include "modules/probeview/module_state.h"

#include "outside/corekit/string_table.h"

namespace probeview {

ModuleState module;

const char* Text(int id) {
    return StringTblG.Get(module.instance, id);
}

}  // namespace probeview
