/*
 * Records the media state and tells NDIS only when it changes; a connect clears both link-watch
 * flags even when the state is unchanged.
 */
#include "driver/oids/media_state.h"

void SetMediaState(Adapter* a, uint32_t s) {
    if (s == MEDIA_CONNECTED)
        a->ModeFlags &= ~(FLAG_LINK_WATCH | FLAG_LINK_WATCH_ARMED);
    if (s == a->MediaState)
        return;
    a->MediaState = s;
    NdisMIndicateStatus(
        a->MiniportHandle,
        s == MEDIA_DISCONNECTED ? NDIS_STATUS_MEDIA_DISCONNECT : NDIS_STATUS_MEDIA_CONNECT, nullptr,
        0);
    NdisMIndicateStatusComplete(a->MiniportHandle);
}
