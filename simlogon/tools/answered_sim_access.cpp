#include "simlogon/tools/answered_sim_access.h"

#include "simlogon/tools/pin_source.h"

namespace w36xsim {
namespace {

// The worker's own SIM, its Connect run with the PIN dialog answered.
class AnsweredSim : public CSimAccess {
  public:
    explicit AnsweredSim(PinOutcomes& outcomes) : outcomes_(outcomes) {}
    int Connect() override {
        PinDialogAnswerer answerer(
            [this](char* pin) { return ReadPin(outcomes_.FromStandardInput(), pin); });
        const int connected = sim_->Connect();
        if (answerer.outcome().asked || !answerer.outcome().messages.empty())
            outcomes_.Keep(answerer.outcome());
        return connected;
    }
    int GetIMSI(uint8_t imsi[8]) override { return sim_->GetIMSI(imsi); }
    int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) override {
        return sim_->GSMAlgorithm(rand, kc, sres);
    }
    void Close() override { sim_->Close(); }

  private:
    PinOutcomes& outcomes_;
    std::unique_ptr<CSimAccess> sim_ = MakeSimSupportAccess();
};

}  // namespace

void PinOutcomes::Keep(const PinOutcome& outcome) {
    std::lock_guard guard(lock_);
    last_ = outcome;
}

std::optional<PinOutcome> PinOutcomes::Last() const {
    std::lock_guard guard(lock_);
    return last_;
}

SimAccessFactory AnsweredSimAccess(PinOutcomes& outcomes) {
    return [&outcomes] { return std::make_unique<AnsweredSim>(outcomes); };
}

}  // namespace w36xsim
