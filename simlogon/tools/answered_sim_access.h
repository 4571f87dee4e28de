// The SIM worker's way to the card for a person at a shell: the worker's own, with chipcard's PIN
// dialog answered by PinDialogAnswerer while a job connects. The dialogs run modal on the SIM
// worker's thread, so the answerer is made there, around each Connect. chipcard keeps a PIN
// that verified, so only the first job asks for one. The outcome of the last PIN dialog is
// kept for the program to tell why a logon failed.
#pragma once

#include <memory>
#include <mutex>

#include "simlogon/auth/sim_access.h"
#include "simlogon/tools/pin_dialog_answerer.h"

namespace w36xsim {

class PinOutcomes {
  public:
    explicit PinOutcomes(bool pinFromStandardInput) : fromStandardInput_(pinFromStandardInput) {}
    bool FromStandardInput() const { return fromStandardInput_; }
    void Keep(const PinOutcome& outcome);
    // The outcome of the last PIN dialog that came; none when none came.
    std::optional<PinOutcome> Last() const;

  private:
    const bool fromStandardInput_;
    mutable std::mutex lock_;
    std::optional<PinOutcome> last_;
};

// The factory for UseSimAccess; outcomes must outlive every job.
SimAccessFactory AnsweredSimAccess(PinOutcomes& outcomes);

}  // namespace w36xsim
