// The SIM worker's way to the card: the operations of CSimSupport it calls. CSimSupport (the SIM
// commands) is built apart; until it is, a SIM comes from the factory given to
// UseSimAccess, and without one every job fails as a SIM that cannot be reached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CSimAccess {
  public:
    virtual ~CSimAccess() = default;
    // 1 when a session is open; -6 when none could be opened (then Close is not called).
    virtual int Connect() = 0;
    // 0 and the 8 IMSI bytes, or a transport result.
    virtual int GetIMSI(uint8_t imsi[8]) = 0;
    // 0 with Kc and SRES for the RAND, or a transport result.
    virtual int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) = 0;
    virtual void Close() = 0;
};

constexpr int kSimNoSession = -6;

using SimAccessFactory = std::function<std::unique_ptr<CSimAccess>()>;
// The factory every later job uses.
void UseSimAccess(SimAccessFactory factory);
