// The family of the running Windows, from GetVersionExA.
#pragma once

enum OsFamily {
    OS_FAMILY_UNKNOWN = 0,
    OS_FAMILY_WINDOWS_95 = 1,
    OS_FAMILY_WINDOWS_98_ME = 2,
    OS_FAMILY_NT4 = 3,
    OS_FAMILY_WINDOWS_2000 = 4,
};

// Asks with the extended version record first and with the basic one when that fails.
OsFamily ClassifyOs();
