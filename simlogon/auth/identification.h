// The identification of requests: a time word (seconds since 1900 plus the clock offset) and a
// fraction word (the microseconds within the second), from the UTC clock when a request is
// built. The clock offset is process-wide, 0 when the library is loaded, kept across engine
// resets and changed only by a resynchronisation.
#pragma once

#include <cstdint>

struct Identification {
    uint32_t time = 0;
    uint32_t fraction = 0;
};

inline bool operator==(const Identification& a, const Identification& b) {
    return a.time == b.time && a.fraction == b.fraction;
}

Identification IdentificationNow();
int32_t ClockOffset();
// Adds the agent's time word less ours (as it would be written now) to the clock offset.
void AdoptAgentTime(uint32_t agentTimeWord);
