// What libwlconsole exports: the host itself, and the two calls its modules make back.
#pragma once

#define WLCONSOLE_API __attribute__((visibility("default")))

// The smart card's data is taken into use: the card's record directory is opened, which makes
// sure of the PIN (chipcard's PIN dialog when it is not known), and read; the "Sc*" keys of
// "Status" are set from it and HN_SMART_CARD_OPENED is sent with the numbers of profiles and
// WEP keys. 1 when the data is in use; 0 without a card or the PIN.
extern "C" WLCONSOLE_API int LoadScData();
// The card's data is put away (locked): the session is closed, what was read is forgotten,
// "ScLocked" set, and HN_SMART_CARD_CHANGED then HN_SMART_CARD_CLOSED are sent. Always 1.
extern "C" WLCONSOLE_API int DropScData();
