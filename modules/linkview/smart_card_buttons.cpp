/*
 * Chooses text and enabled state for three buttons by testing the card's keys in a fixed order:
 * locked data, then no card, then the PIN setting.
 */
#include "modules/linkview/smart_card_buttons.h"

#include "modules/linkview/resource_ids.h"

namespace linkview {

SmartCardButtons ButtonsFor(const SmartCardKeys& k) {
    const bool noCard = k.sim == -1;
    // Without a card the data counts as unlocked.
    if (k.locked && !noCard)
        return {{IDS_UNLOCK, true}, {0, false}, {0, false}};
    if (noCard)
        return {{IDS_LOCK, false}, {0, false}, {0, false}};
    if (k.pinEnables)
        return {{IDS_LOCK, true}, {IDS_DISABLE_PIN, k.sim != 0}, {0, true}};
    // With sim 0, text 0 keeps the old caption and the button is greyed.
    return {{IDS_LOCK, false}, {k.sim != 0 ? IDS_ENABLE_PIN : 0, k.sim != 0}, {0, false}};
}

}  // namespace linkview
