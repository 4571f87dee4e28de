// The current values and the texts the setup script reads.
#include "setup/cfgassist/card_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "setup/cfgassist/cfgassist.h"

namespace cfgassist {

char kOne[] = "1";
char kZero[] = "0";
char kDummy[] = "Dummy";

CardValues& Values() {
    static CardValues values;
    return values;
}

}  // namespace cfgassist

using cfgassist::Values;

// A firmware image name that does not fit the 15 characters kept is refused: the old name
// stays, the other values are taken, and the result is "0".
int SetCurrentValues(DWORD count, LPSTR arguments[], LPSTR* result) {
    auto& v = Values();
    bool refused = false;
    if (count == 3) {
        if (std::strlen(arguments[2]) <= cfgassist::kImageNameCharacters)
            std::strcpy(v.firmwareImage, arguments[2]);
        else
            refused = true;
    }
    if (count == 2 || count == 3)
        v.interrupt = std::atoi(arguments[1]);
    if (count >= 1 && count <= 3)
        v.ioBase = std::atoi(arguments[0]);
    *result = refused ? cfgassist::kZero : cfgassist::kOne;
    return refused ? 0 : 1;
}

int GetIoBase(DWORD, LPSTR[], LPSTR* result) {
    *result = Values().ioBaseText;
    return 1;
}

int GetIrq(DWORD, LPSTR[], LPSTR* result) {
    *result = Values().interruptText;
    return 1;
}

int GetFirmwareImage(DWORD, LPSTR[], LPSTR* result) {
    *result = Values().firmwareImage;
    return 1;
}

int DebugPause(DWORD, LPSTR[], LPSTR* result) {
    *result = cfgassist::kOne;
    return 1;
}
