/*
 * Runs a SIM's authentication algorithm on a challenge through libosmocore. The key and the
 * algorithm go into a zeroed subscriber record, the library fills a vector from that record and
 * the challenge, and only the sres and kc parts are copied out for the caller.
 */
#include "emulator/sim/gsm_algorithm.h"

extern "C" {
#include <osmocom/crypt/auth.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace emulator::sim {

GsmTriplet runGsmAlgorithm(GsmAlgorithm algorithm, const std::array<uint8_t, 16>& ki,
                           const std::array<uint8_t, 16>& rand) {
    // Indexed by the enumerator's value, so the order must match GsmAlgorithm.
    static constexpr osmo_auth_algo kAlgorithms[] = {OSMO_AUTH_ALG_COMP128v1,
                                                     OSMO_AUTH_ALG_COMP128v2,
                                                     OSMO_AUTH_ALG_COMP128v3, OSMO_AUTH_ALG_XOR};
    osmo_sub_auth_data subscriber{};
    subscriber.type = OSMO_AUTH_TYPE_GSM;
    subscriber.algo = kAlgorithms[static_cast<int>(algorithm)];
    std::copy(ki.begin(), ki.end(), subscriber.u.gsm.ki);
    osmo_auth_vector vector{};
    // Every algorithm of the table computes GSM vectors; a failure is a broken library.
    if (osmo_auth_gen_vec(&vector, &subscriber, rand.data()) < 0)
        std::abort();
    GsmTriplet out;
    std::memcpy(out.sres.data(), vector.sres, out.sres.size());
    std::memcpy(out.kc.data(), vector.kc, out.kc.size());
    return out;
}

}  // namespace emulator::sim
