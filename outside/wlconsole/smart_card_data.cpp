// LoadScData and DropScData, and the "Sc*" keys of "Status" that follow them. The host looks
// for a card when it starts (a session opened, the card type taken, nothing read that needs
// the PIN). LoadScData takes the card's data into use again: it opens the card's record
// directory (SCI_DIR::Open, which asks for the PIN when it is not known), reads it, and sends
// HN_SMART_CARD_OPENED with the numbers of profiles and WEP keys it holds; the creation data
// and comment come from the card's own record (card_records.h). Without the PIN the data
// stays locked. DropScData puts the data away: it forgets what was read, closes the session
// and tells the pages in two notifications, because each page empties on only one of them:
// HN_SMART_CARD_CHANGED (0x4406), on which the Smart Card page reads its card fields again
// (now empty) and which the Personal Keys page answers by filling its list, then
// HN_SMART_CARD_CLOSED (0x4407), on which the Personal Keys page empties its list and which
// the Smart Card page ignores.
//
// Whether the card asks for its PIN: a SIM is asked itself (CHV1 enabled, CSimSupport's
// GetStatus) in the sessions the host opens, and, after a PIN operation's outcome
// (SC_PinStatus) changed, in a session of its own as soon as nobody holds the card
// (CommG.SmartCardInUse): an outcome alone does not say it, since enabling the request can end
// "verified" with the card's request still off. Until then, and on the ISO card (whose
// request cannot be switched), "not required" and "verified" are taken as off and on. The
// keys are written at start, by these two calls and when that changed, so between those they
// keep what was written into them.
#include <optional>

#include "chipcard/directory.h"
#include "chipcard/pin.h"
#include "chipcard/session.h"
#include "outside/corekit/log.h"
#include "outside/wlconsole/host.h"
#include "outside/wlconsole/host_notifications.h"
#include "simlogon/sim/sim_support.h"

namespace wlconsole {

namespace {

// "ScSIM": -1 no card; 0 a card whose PIN request cannot be switched; 1 a SIM, whose can.
int SimKind(bool present) {
    if (!present)
        return -1;
    return SCI_Type == SCI_TYPE_GSM ? 1 : 0;
}

// A SIM's own word on its PIN request, in the session open now; none for another card or a
// SIM that did not answer.
std::optional<bool> SimAsksForPin() {
    if (SCI_Type != SCI_TYPE_GSM)
        return std::nullopt;
    CSimSupport sim;
    SIMSTATUS status{};
    if (sim.GetStatus(&status) != 0)
        return std::nullopt;
    return status.Chv1Disabled == 0;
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
    status_.SetStr("ScCreateDate", cardData_.creation.date.c_str());
    status_.SetStr("ScCreateUser", cardData_.creation.user.c_str());
    status_.SetStr("ScComment", cardData_.creation.comment.c_str());
}

void Host::askCardForPin() {
    if (const std::optional<bool> asks = SimAsksForPin())
        pinAsked_ = *asks;
    pinRequestUnsure_ = false;
}

void Host::findSmartCard() {
    cardPresent_ = SCI_OpenSession() == 1;
    cardLocked_ = false;
    pinAsked_ = true;
    if (cardPresent_)
        askCardForPin();
    pinOutcomeSeen_ = SC_PinStatus;
    writeSmartCardKeys();
}

bool Host::followPinOutcome() {
    bool changed = false;
    if (SC_PinStatus != pinOutcomeSeen_) {
        pinOutcomeSeen_ = SC_PinStatus;
        if (SC_PinStatus == SC_PIN_NOT_REQUIRED)
            pinAsked_ = false;
        else if (SC_PinStatus == SC_PIN_VERIFIED)
            pinAsked_ = true;
        pinRequestUnsure_ = cardPresent_ && SCI_Type == SCI_TYPE_GSM;
        changed = true;
    }
    if (pinRequestUnsure_ && !CommG.SmartCardInUse) {
        if (SCI_OpenSession() == 1) {
            askCardForPin();
            SCI_CloseSession();
        }
        pinRequestUnsure_ = false;
        changed = true;
    }
    return changed;
}

int Host::loadSmartCardData() {
    cardData_ = {};
    bool given = false;
    {
        SCI_DIR directory;
        const unsigned long opened = directory.Open();
        cardPresent_ = opened != SCI_DIR_NO_SESSION;
        // Without the PIN (the dialog cancelled, the card blocked) the data stays locked; a
        // card without a directory has no data to read, but its PIN was given.
        given = opened == SCI_DIR_OK || opened == SCI_DIR_NO_DIRECTORY;
        followPinOutcome();
        if (opened == SCI_DIR_OK) {
            askCardForPin();
            // Only a directory read to its end is shown: a damaged one shows nothing.
            if (directory.Load() == SCI_DIR_OK)
                cardData_ = SummariseDirectory(directory.Head);
            else
                errlog << "LoadScData: the card's directory cannot be read\n";
        }
    }
    cardLocked_ = cardPresent_ && cardLocked_ && !given;
    writeSmartCardKeys();
    if (given)
        notify(HN_SMART_CARD_OPENED, cardData_.profiles, cardData_.wepKeys);
    return given ? 1 : 0;
}

int Host::dropSmartCardData() {
    SCI_CloseSession();
    // The data put away counts as a card's, locked.
    cardPresent_ = cardLocked_ = true;
    cardData_ = {};
    writeSmartCardKeys();
    notify(HN_SMART_CARD_CHANGED);
    notify(HN_SMART_CARD_CLOSED);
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
