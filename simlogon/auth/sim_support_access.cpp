#include <algorithm>

#include "simlogon/auth/sim_access.h"

namespace {

// The SIM through CSimSupport and chipcard's session.
class SimSupportAccess : public CSimAccess {
  public:
    int Connect() override { return sim_.Connect(); }
    int GetIMSI(uint8_t imsi[8]) override { return static_cast<int>(sim_.GetIMSI(imsi)); }
    int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) override {
        uint8_t challenge[16];
        std::copy_n(rand, sizeof challenge, challenge);
        return static_cast<int>(sim_.GSMAlgorithm(challenge, kc, sres));
    }
    void Close() override { sim_.Close(); }

  private:
    CSimSupport sim_;
};

}  // namespace

std::unique_ptr<CSimAccess> MakeSimSupportAccess() {
    return std::make_unique<SimSupportAccess>();
}
