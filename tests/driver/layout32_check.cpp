// Compiled for a 32-bit target by the record layout test: the records shared with the
// management driver and the platform check their documented offsets and sizes there.
#include "driver/adapter/adapter.h"

static_assert(sizeof(void*) == 4, "compile with -m32");
static_assert(sizeof(NDIS_MINIPORT_CHARACTERISTICS) == NDIS30_MINIPORT_CHARACTERISTICS_SIZE);
static_assert(sizeof(CardRequest) == 278);
static_assert(sizeof(StationEntry) == 68);
static_assert(sizeof(BssDescription) == 153);
