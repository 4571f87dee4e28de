/*
 * Looks up the library's texts, shows them in message boxes and keeps one owner window for the
 * process.
 */
#include "chipcard/message_boxes.h"

#include "chipcard/resources.h"
#include "outside/corekit/string_table.h"

namespace chipcard {
namespace {

HWND owner = nullptr;

}  // namespace

HWND RecordedOwner() {
    return owner;
}

void RecordOwner(HWND window) {
    owner = window;
}

std::string Text(int id) {
    return StringTblG.Get(Module(), id);
}

// The recorded owner is not used here; a caller that wants it passes RecordedOwner().
int ShowMessage(HWND window, int id, UINT type) {
    return MessageBoxA(window, Text(id).c_str(), Text(kTextCaption).c_str(), MB_OK | type);
}

}  // namespace chipcard
