/*
 * Builds a linked list of countries from the subkeys of "Countries", loading the settings of each.
 * The list owns its entries, and build frees the old ones first, so entry pointers and identifiers
 * taken earlier do not survive it.
 */
#include "modules/tuneview/country_table.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/corekit/registry_search.h"

namespace tuneview {
namespace {

constexpr int kCountryArea = 5;
// Room for the "Countries\" prefix and the terminator, 11 bytes together.
constexpr size_t kPathReserve = 32;

// The strings come from malloc and strdup and so need free, while the settings and the entry come
// from new. An entry half filled by MakeEntry is fine here, as its remaining pointers are null.
void Release(CountryEntry* entry) {
    delete entry->settings;
    std::free(entry->path);
    std::free(entry->keyName);
    std::free(entry->displayName);
    delete entry;
}

CountryEntry* MakeEntry(const char* name) {
    auto* entry = new CountryEntry;
    const size_t size = std::strlen(name) + kPathReserve;
    entry->path = static_cast<char*>(std::malloc(size));
    std::snprintf(entry->path, size, "Countries\\%s", name);
    entry->keyName = strdup(name);
    entry->settings = new TDBASE(entry->path);
    if (!entry->settings->Load(1, 0, kCountryArea, entry->path)) {
        Release(entry);
        return nullptr;
    }
    if (const char* shown = entry->settings->GetStr("CountryDisplayName"))
        entry->displayName = strdup(shown);
    // Live entries have distinct addresses, so these serve as identifiers; 0 is no entry's address
    // and marks "Default".
    entry->identifier = strcasecmp(name, "Default") == 0 ? 0 : reinterpret_cast<uintptr_t>(entry);
    return entry;
}

}  // namespace

void CountryList::build() {
    clear();
    REGFS* search = RegFindFirstDir(kCountryArea, "Countries");
    if (!search)
        return;
    for (; search->Valid; RegFindNext(search)) {
        CountryEntry* entry = MakeEntry(search->Name);
        if (!entry)
            continue;
        // Entries go in at the front, so the list runs in the reverse of the search order.
        entry->next = head_;
        head_ = entry;
    }
    RegFindClose(search);
}

void CountryList::clear() {
    while (head_) {
        CountryEntry* next = head_->next;
        Release(head_);
        head_ = next;
    }
}

const CountryEntry* CountryList::find(uintptr_t identifier) const {
    for (const CountryEntry* e = head_; e; e = e->next)
        if (e->identifier == identifier)
            return e;
    return nullptr;
}

const char* CountryList::Shown(const CountryEntry& entry) {
    return entry.displayName ? entry.displayName : entry.keyName;
}

}  // namespace tuneview
