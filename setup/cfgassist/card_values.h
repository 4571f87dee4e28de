// What the library keeps for its lifetime: the values the resource dialog starts from, the
// texts the script reads, the firmware image name and the module instance.
#pragma once

#include "platform/win32/win32_types.h"

namespace cfgassist {

// The texts hold 20 bytes; the image name 15 characters and its terminator.
constexpr size_t kTextBytes = 20;
constexpr size_t kImageNameCharacters = 15;

struct CardValues {
    int ioBase = 768;
    int interrupt = 10;
    char ioBaseText[kTextBytes] = "768";
    char interruptText[kTextBytes] = "10";
    char firmwareImage[kImageNameCharacters + 1] = "kran.bin";
    HINSTANCE module = nullptr;
};

CardValues& Values();

// The result texts the exports hand back.
extern char kOne[];
extern char kZero[];
extern char kDummy[];

}  // namespace cfgassist
