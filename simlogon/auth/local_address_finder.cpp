#include "simlogon/auth/local_address_finder.h"

std::unique_ptr<CLocalAddressFinder> MakeLocalAddressFinder(OsFamily family) {
    if (family == OS_FAMILY_WINDOWS_95)
        return std::make_unique<CRegistryAddressFinder>();
    return std::make_unique<CIpHelperAddressFinder>();
}
