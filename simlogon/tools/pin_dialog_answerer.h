// Plays the person at chipcard's PIN dialogs while w36xsim connects: the first PIN dialog is
// answered once with the PIN (read only when the dialog asks), a PIN dialog that comes back
// (the card refused the PIN) is cancelled with its count of tries noted, and the unblock and
// change dialogs are cancelled, never answered, so that the tool cannot use up the card's
// tries. Message boxes are taken down with their texts. The dialogs run modal on the thread
// that connects; a thread timer finds them there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/user/responder.h"

namespace w36xsim {

struct PinOutcome {
    bool asked = false;                 // a PIN dialog came
    bool notGiven = false;              // no PIN could be read, or it was not 4 to 8 digits
    bool refused = false;               // the PIN dialog came back: the card refused the PIN
    std::optional<int> triesLeft;       // the count the returning PIN dialog showed
    bool unblockAsked = false;          // the unblock dialog came (and was cancelled)
    std::vector<std::string> messages;  // the texts of the message boxes, in order
};

class PinDialogAnswerer : private w32::Responder {
  public:
    // Reads the PIN into its argument (kPinRoom bytes) when the PIN dialog first asks; false
    // when there is none.
    using PinReader = std::function<bool(char* pin)>;

    explicit PinDialogAnswerer(PinReader readPin);
    ~PinDialogAnswerer() override;
    PinDialogAnswerer(const PinDialogAnswerer&) = delete;
    PinDialogAnswerer& operator=(const PinDialogAnswerer&) = delete;

    const PinOutcome& outcome() const { return outcome_; }

  private:
    static void onTimer(HWND, UINT, UINT_PTR, DWORD);
    static BOOL onWindow(HWND window, LPARAM self);
    // True when the window was one of the dialogs and is answered.
    bool answer(HWND window);
    void answerPin(HWND dialog);

    int MessageBox(const w32::MessageBoxRequest& request) override;
    std::optional<std::string> FileDialog(const w32::FileDialogRequest&) override;
    bool Help(const w32::HelpRequest&) override;
    bool ShellOpen(const w32::ShellOpenRequest&) override;

    PinReader readPin_;
    UINT_PTR timer_ = 0;
    w32::Responder* previous_ = nullptr;
    PinOutcome outcome_;
};

}  // namespace w36xsim
