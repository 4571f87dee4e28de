// The responder of the web console: a message box becomes a window of its own (the window
// system's icon it names, text and buttons, on the asking thread, in a modal loop of its own), so
// that it shows on the page and a person answers it there. Enter presses the focused button (else
// the default one), Escape and closing give Cancel where the box has it, Tab moves between the
// buttons. Decisions: the open and save dialogs are cancelled and help is not shown (the page has
// neither), and the shell opens nothing (the console's user sits at another screen, the browser's).
#pragma once

#include "platform/win32/user/responder.h"

namespace wlconsole::web {

class WindowResponder : public w32::Responder {
  public:
    int MessageBox(const w32::MessageBoxRequest& request) override;
    std::optional<std::string> FileDialog(const w32::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool Help(const w32::HelpRequest&) override { return false; }
    bool ShellOpen(const w32::ShellOpenRequest&) override { return false; }
};

}  // namespace wlconsole::web
