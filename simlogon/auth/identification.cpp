/*
 * Stamps requests with the UTC time shifted by one process-wide atomic offset, which
 * AdoptAgentTime corrects from the agent's clock.
 */
#include "simlogon/auth/identification.h"

#include <atomic>

#include "interface/logon/auth_wire.h"
#include "simlogon/auth/utc_time.h"

namespace {

std::atomic<int32_t> clockOffset{0};

}  // namespace

Identification IdentificationNow() {
    const UtcTime now = UtcTime::Now();
    // The time word is taken modulo 2^32, as it is written.
    const uint32_t seconds = static_cast<uint32_t>(now.seconds) + kSecondsFrom1900To1970 +
                             static_cast<uint32_t>(clockOffset.load());
    return {seconds, now.microseconds};
}

int32_t ClockOffset() {
    return clockOffset.load();
}

void AdoptAgentTime(uint32_t agentTimeWord) {
    // Our word already contains the present offset, so the difference is added to it: with offset
    // 10, ours 1010 and the agent's 1000, the new offset is 0.
    const uint32_t ours = IdentificationNow().time;
    clockOffset.store(
        static_cast<int32_t>(static_cast<uint32_t>(clockOffset.load()) + (agentTimeWord - ours)));
}
