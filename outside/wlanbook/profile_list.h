// The network profiles: one subkey each in settings area 2, read into a settings database
// per profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/corekit/tdbase.h"
#include "outside/wlanbook/wlanbook_api.h"

// The list reads the registry on its first use, as PersonalWepG does; Load reads it anew.
class WLANBOOK_API PROFILELIST {
  public:
    // Reads every profile anew; 0 when the profiles' area cannot be opened (the list is
    // then empty).
    int Load();
    int GetCount();
    // The profile's settings and its subkey name; nullptr outside 0 to GetCount() - 1.
    TDBASE* Get(int index);
    const char* GetName(int index);

  private:
    void loadOnce();

    bool loaded_ = false;
    std::vector<std::unique_ptr<TDBASE>> profiles_;
};

extern WLANBOOK_API PROFILELIST ProfilesG;
