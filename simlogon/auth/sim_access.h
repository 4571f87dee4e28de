// The SIM worker's way to the card: the operations of CSimSupport it calls. Each job opens a
// CSimSupport of its own, unless a factory given to UseSimAccess makes the SIM (tests play a
// scripted card that way).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "simlogon/sim/sim_support.h"

class CSimAccess {
  public:
    virtual ~CSimAccess() = default;
    // kSimReady when a session is open; kSimNoCardSession when none could be opened (then Close
    // is not called); another of Connect's results otherwise.
    virtual int Connect() = 0;
    // 0 and the 8 IMSI bytes, or a transport result.
    virtual int GetIMSI(uint8_t imsi[8]) = 0;
    // 0 with Kc and SRES for the RAND, or a transport result.
    virtual int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) = 0;
    virtual void Close() = 0;
};

using SimAccessFactory = std::function<std::unique_ptr<CSimAccess>()>;
// The factory every later job uses; an empty one brings back CSimSupport.
void UseSimAccess(SimAccessFactory factory);
// The product's way, which jobs use without a factory: a CSimSupport of the job's own. A
// factory that only adds to it (answering the PIN dialog, timing the card) wraps this one.
std::unique_ptr<CSimAccess> MakeSimSupportAccess();
