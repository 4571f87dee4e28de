// LoadScData and DropScData, and the "Sc*" keys of "Status" that follow them. The host looks
// for a card when it starts (a session opened, the card type taken, nothing sent); LoadScData
// takes the card's data into use again, which needs the PIN (chipcard's PIN dialog when it is
// not known), and DropScData puts it away by closing the session. chipcard does not export
// whether the card asks for its PIN, so a card counts as asking until a PIN operation's
// outcome (`SC_PinStatus`) says otherwise: "not required" or "verified", whoever ran it (the
// Smart Card page's buttons too). The card's record directory is not read here, so the counts
// of profiles and WEP keys sent are 0. The keys are written at start, by these two calls and
// when a PIN outcome changed, so between those they keep what was written into them.
#include "chipcard/pin.h"
#include "chipcard/session.h"
#include "outside/wlconsole/host.h"
#include "outside/wlconsole/host_notifications.h"

namespace wlconsole {

namespace {

// "ScSIM": -1 no card; 0 a card whose PIN request cannot be switched; 1 a SIM, whose can.
int SimKind(bool present) {
    if (!present)
        return -1;
    return SCI_Type == SCI_TYPE_GSM ? 1 : 0;
}

}  // namespace

void Host::writeSmartCardKeys() {
    const bool present = cardPresent_, locked = cardLocked_;
    status_.SetStr("ScType", !present ? "" : SCI_Type == SCI_TYPE_GSM ? "SIM" : "Smart card");
    status_.SetStr("ScStatus", !present ? "No smart card" : locked ? "Locked" : "Ready");
    status_.SetStr("ScPin", locked ? "Locked" : present ? "Unlocked" : "");
    status_.SetInt("ScLocked", locked ? 1 : 0);
    status_.SetInt("ScSIM", SimKind(present));
    status_.SetInt("ScPinEnables", present && pinAsked_ ? 1 : 0);
    if (!status_.GetStr("ScCreateDate"))
        status_.SetStr("ScCreateDate", "");
    if (!status_.GetStr("ScCreateUser"))
        status_.SetStr("ScCreateUser", "");
    if (!status_.GetStr("ScComment"))
        status_.SetStr("ScComment", "");
}

void Host::findSmartCard() {
    cardPresent_ = SCI_OpenSession() == 1;
    cardLocked_ = false;
    pinAsked_ = true;
    pinOutcomeSeen_ = SC_PinStatus;
    writeSmartCardKeys();
}

bool Host::followPinOutcome() {
    if (SC_PinStatus == pinOutcomeSeen_)
        return false;
    pinOutcomeSeen_ = SC_PinStatus;
    if (SC_PinStatus == SC_PIN_NOT_REQUIRED)
        pinAsked_ = false;
    else if (SC_PinStatus == SC_PIN_VERIFIED)
        pinAsked_ = true;
    return true;
}

int Host::loadSmartCardData() {
    cardPresent_ = SCI_OpenSession() == 1;
    // Without the PIN (the dialog cancelled, the card blocked) the data stays locked.
    const bool given = cardPresent_ && SCPinUnlockPin() == 1;
    cardLocked_ = cardPresent_ && cardLocked_ && !given;
    followPinOutcome();
    writeSmartCardKeys();
    if (given)
        notify(HN_SMART_CARD_OPENED, 0, 0);
    return given ? 1 : 0;
}

int Host::dropSmartCardData() {
    SCI_CloseSession();
    // The data put away counts as a card's, locked.
    cardPresent_ = cardLocked_ = true;
    writeSmartCardKeys();
    notify(HN_SMART_CARD_CLOSED, 0, 0);
    return 1;
}

}  // namespace wlconsole

int LoadScData() {
    wlconsole::Host* host = wlconsole::Host::Current();
    return host ? host->loadSmartCardData() : 0;
}

int DropScData() {
    wlconsole::Host* host = wlconsole::Host::Current();
    return host ? host->dropSmartCardData() : 0;
}
