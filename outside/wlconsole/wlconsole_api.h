// What libwlconsole exports: the host itself, and the two calls its modules make back.
#pragma once

#define WLCONSOLE_API __attribute__((visibility("default")))

// The smart card's data is taken into use: a card session is opened and the PIN made sure of
// (chipcard's PIN dialog when it is not known), the "Sc*" keys of "Status" are set from it and
// HN_SMART_CARD_OPENED is sent. 1 when the data is in use; 0 without a card or the PIN.
extern "C" WLCONSOLE_API int LoadScData();
// The card's data is put away (locked): the session is closed, "ScLocked" set and
// HN_SMART_CARD_CLOSED sent. Always 1.
extern "C" WLCONSOLE_API int DropScData();
