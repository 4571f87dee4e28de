// The countries of "Countries" in settings area 5, each with its settings, and the merge of
// one of them (after "Default") into the global settings.
#pragma once

#include <cstdint>

#include "outside/corekit/tdbase.h"

namespace tuneview {

struct CountryEntry {
    char* path = nullptr;        // "Countries\<key name>"
    TDBASE* settings = nullptr;  // loaded from area 5, owned
    uintptr_t identifier = 0;    // the entry's address; 0 for "Default"
    CountryEntry* next = nullptr;
    char* keyName = nullptr;
    char* displayName = nullptr;  // "CountryDisplayName"; nullptr when the country has none
};

class CountryList {
  public:
    CountryList() = default;
    ~CountryList() { clear(); }
    CountryList(const CountryList&) = delete;
    CountryList& operator=(const CountryList&) = delete;

    // Reads the table anew; a missing "Countries" key leaves it empty.
    void build();
    void clear();

    const CountryEntry* head() const { return head_; }
    const CountryEntry* find(uintptr_t identifier) const;

    // The text the country box shows: the display name, else the key name.
    static const char* Shown(const CountryEntry& entry);

  private:
    CountryEntry* head_ = nullptr;
};

}  // namespace tuneview
