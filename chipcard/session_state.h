// The process's session: the PC/SC handles and the chosen reader's record.
#pragma once

#include <string>

#include "chipcard/pcsc.h"

namespace chipcard {

struct Session {
    const pcsc::EntryPoints* pcsc = nullptr;
    pcsc::SCARDCONTEXT context = 0;
    pcsc::SCARDHANDLE card = 0;
    pcsc::SCARD_READERSTATE chosen{};  // its reader name points to chosenName
    std::string chosenName;
};

extern Session session;

}  // namespace chipcard
