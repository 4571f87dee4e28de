// A SIM behind the SIM worker's seam: the subscriber's IMSI, and GSM answers computed from its
// Ki by the emulated SIM's algorithm.
#pragma once

#include <algorithm>
#include <array>

#include "emulator/agent/subscribers.h"
#include "emulator/sim/gsm_algorithm.h"
#include "simlogon/auth/sim_access.h"

inline const emulator::agent::Subscriber kScriptedSubscriber = {
    "262011234567890",
    {0x46, 0x5B, 0x5C, 0xE8, 0xB1, 0x99, 0xB4, 0x9F, 0xAA, 0x5F, 0x0A, 0x2E, 0xE2, 0x38, 0xA6,
     0xBC},
    emulator::sim::GsmAlgorithm::Comp128v1};

class ScriptedSim : public CSimAccess {
  public:
    int Connect() override { return 1; }
    // The IMSI packed as the card file holds it: digits two a byte, the first in the high half.
    int GetIMSI(uint8_t imsi[8]) override {
        const uint8_t packed[8] = {0x26, 0x20, 0x11, 0x23, 0x45, 0x67, 0x89, 0x0F};
        std::copy(packed, packed + 8, imsi);
        return 0;
    }
    int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) override {
        std::array<uint8_t, 16> r{};
        std::copy(rand, rand + 16, r.begin());
        const auto triplet = emulator::sim::runGsmAlgorithm(kScriptedSubscriber.algorithm,
                                                            kScriptedSubscriber.ki, r);
        std::copy(triplet.kc.begin(), triplet.kc.end(), kc);
        std::copy(triplet.sres.begin(), triplet.sres.end(), sres);
        return 0;
    }
    void Close() override {}
};
