/*
 * Maps each module instance to its resource table for the whole process, behind one lock. The
 * typed lookups fetch the table first and then search it by number. The map holds plain pointers
 * and the lock covers only the map, so a table must outlive every use of what was found in it.
 */
#include <map>
#include <mutex>

#include "platform/win32/resources/resources.h"

namespace {

struct ResourceDirectory {
    std::mutex lock;
    std::map<HINSTANCE, const ModuleResources*> modules;
};

ResourceDirectory& Directory() {
    // Built on first use, so modules may register during static initialisation.
    static ResourceDirectory directory;
    return directory;
}

// A linear search that returns a pointer into the table; for duplicate ids the first wins.
template <typename Item, typename Id>
const Item* FindById(std::span<const Item> items, Id id) {
    for (const Item& item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

}  // namespace

void SetModuleResources(HINSTANCE module, const ModuleResources* resources) {
    ResourceDirectory& d = Directory();
    std::lock_guard guard(d.lock);
    // A second table for the same module replaces the first; null removes the entry.
    if (resources)
        d.modules.insert_or_assign(module, resources);
    else
        d.modules.erase(module);
}

const ModuleResources* FindModuleResources(HINSTANCE module) {
    ResourceDirectory& d = Directory();
    std::lock_guard guard(d.lock);
    auto found = d.modules.find(module);
    return found == d.modules.end() ? nullptr : found->second;
}

const StringResource* FindStringResource(HINSTANCE module, UINT id) {
    const ModuleResources* r = FindModuleResources(module);
    return r ? FindById(r->strings, id) : nullptr;
}

const DialogResource* FindDialogResource(HINSTANCE module, int id) {
    const ModuleResources* r = FindModuleResources(module);
    return r ? FindById(r->dialogs, id) : nullptr;
}

const ImageResource* FindIconResource(HINSTANCE module, int id) {
    const ModuleResources* r = FindModuleResources(module);
    return r ? FindById(r->icons, id) : nullptr;
}

const ImageResource* FindBitmapResource(HINSTANCE module, int id) {
    const ModuleResources* r = FindModuleResources(module);
    return r ? FindById(r->bitmaps, id) : nullptr;
}
