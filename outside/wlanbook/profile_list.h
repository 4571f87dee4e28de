// The network profiles: one subkey each in settings area 2, read into a settings database
// per profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/corekit/tdbase.h"
#include "outside/wlanbook/wlanbook_api.h"

class WLANBOOK_API PROFILELIST {
  public:
    // Reads every profile anew; 0 when the profiles' area cannot be opened (the list is
    // then empty).
    int Load();
    int GetCount() const { return static_cast<int>(profiles_.size()); }
    // The profile's settings and its subkey name; nullptr outside 0 to GetCount() - 1.
    TDBASE* Get(int index) const;
    const char* GetName(int index) const;

  private:
    std::vector<std::unique_ptr<TDBASE>> profiles_;
};

extern WLANBOOK_API PROFILELIST ProfilesG;
