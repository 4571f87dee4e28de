/*
 * Appends a six-byte address in colon-separated hex to the caller's string.
 */
#include <cstdio>
#include <cstring>

#include "outside/devlink/kran_comm.h"

void Print802Address(char* text, unsigned char* address) {
    char* end = text + std::strlen(text);
    // Six pairs and five colons make 17 characters, plus the terminator: text needs 18 bytes from
    // its present end.
    std::snprintf(end, 18, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
}
