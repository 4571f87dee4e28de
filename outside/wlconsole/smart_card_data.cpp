// LoadScData and DropScData, and the "Sc*" keys of "Status" that follow them: the host takes
// the smart card's data into use by opening a card session (the card type and whether it asks
// for its PIN come from chipcard), and puts it away by closing the session. The card's record
// directory is not read here, so the counts of profiles and WEP keys sent are 0; chipcard does
// not yet export whether the card asks for its PIN, so a SIM counts as asking (as it is issued).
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

void Host::writeSmartCardKeys(bool present, bool locked) {
    status_.SetStr("ScType", !present ? "" : SCI_Type == SCI_TYPE_GSM ? "SIM" : "Smart card");
    status_.SetStr("ScStatus", !present ? "No smart card" : locked ? "Locked" : "Ready");
    status_.SetStr("ScPin", locked ? "Locked" : present ? "Unlocked" : "");
    status_.SetInt("ScLocked", locked ? 1 : 0);
    status_.SetInt("ScSIM", SimKind(present));
    status_.SetInt("ScPinEnables", present && SCI_Type == SCI_TYPE_GSM ? 1 : 0);
    if (!status_.GetStr("ScCreateDate"))
        status_.SetStr("ScCreateDate", "");
    if (!status_.GetStr("ScCreateUser"))
        status_.SetStr("ScCreateUser", "");
    if (!status_.GetStr("ScComment"))
        status_.SetStr("ScComment", "");
}

int Host::loadSmartCardData() {
    const bool opened = SCI_OpenSession() == 1;
    writeSmartCardKeys(opened, false);
    if (opened)
        notify(HN_SMART_CARD_OPENED, 0, 0);
    return opened ? 1 : 0;
}

int Host::dropSmartCardData() {
    SCI_CloseSession();
    writeSmartCardKeys(true, true);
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
