/*
 * Reads the profile subkeys of one settings area into memory and serves them by index. The
 * accessors load the list on first use and then work from the kept copy until Load() is called
 * again.
 */
#include "outside/wlanbook/profile_list.h"

#include "outside/corekit/registry_search.h"

PROFILELIST ProfilesG;

namespace {

constexpr int kProfilesArea = 2;

}  // namespace

int PROFILELIST::Load() {
    // Set before the area is opened, so a failed read is not repeated on every access.
    loaded_ = true;
    // Destroys the old settings objects, so pointers from Get() end with a reload.
    profiles_.clear();
    REGFS* search = RegFindFirstDir(kProfilesArea, "");
    if (!search)
        return 0;
    for (int valid = search->Valid; valid; valid = RegFindNext(search)) {
        auto profile = std::make_unique<TDBASE>(search->Name);
        if (profile->Load(0, 0, kProfilesArea, search->Name))
            profiles_.push_back(std::move(profile));
    }
    RegFindClose(search);
    return 1;
}

void PROFILELIST::loadOnce() {
    if (!loaded_)
        Load();
}

int PROFILELIST::GetCount() {
    loadOnce();
    return static_cast<int>(profiles_.size());
}

TDBASE* PROFILELIST::Get(int index) {
    return index >= 0 && index < GetCount() ? profiles_[index].get() : nullptr;
}

const char* PROFILELIST::GetName(int index) {
    const TDBASE* profile = Get(index);
    return profile ? profile->Name() : nullptr;
}
