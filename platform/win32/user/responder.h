// Who answers what a person would answer: message boxes, the open and save dialogs, and what
// the help viewer and the shell would be asked to open. Tests and the lab set a responder;
// without one, a message box takes its default button (as Enter would), a file dialog is
// cancelled, help is not shown (there is no viewer) and the shell opens what it may.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/user/user.h"

namespace w32 {

struct W32API MessageBoxRequest {
    HWND owner;
    std::string caption;
    std::string text;
    UINT type;  // as given: buttons, icon, default button, modality, flags

    UINT buttons() const { return type & MB_TYPEMASK; }
    UINT icon() const { return type & MB_ICONMASK; }
    UINT modality() const { return type & MB_MODEMASK; }
    bool topmost() const { return type & MB_TOPMOST; }
    // The identifier Enter would give: the default button's.
    int default_answer() const;
};

struct FileDialogRequest {
    bool save;
    HWND owner;
    std::string title;
    std::string filter;  // pairs of description and pattern, as given
    std::string initial_directory;
    std::string initial_file;
    std::string default_extension;
    DWORD flags;
};

struct HelpRequest {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};

struct ShellOpenRequest {
    HWND owner;
    std::string verb;
    std::string target;
    std::string parameters;
    std::string directory;
    int show;
};

class W32API Responder {
  public:
    virtual ~Responder() = default;
    // The identifier of the button pressed (IDOK, IDCANCEL, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path, or nothing when the person cancels.
    virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
    // Whether the help viewer showed the help.
    virtual bool Help(const HelpRequest& request) = 0;
    // Whether the shell opened the target.
    virtual bool ShellOpen(const ShellOpenRequest& request) = 0;
};

// The responder for the whole process (nullptr: the defaults above); not owned.
W32API void SetResponder(Responder* responder);
W32API Responder* CurrentResponder();

// A responder that records every request and answers from queues given in advance: the next
// queued answer, else the default button, a cancelled file dialog, help shown, shell opened.
class W32API RecordingResponder : public Responder {
  public:
    void QueueMessageBoxAnswer(int answer);
    void QueueFileDialogAnswer(std::optional<std::string> path);

    int MessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
    bool Help(const HelpRequest& request) override;
    bool ShellOpen(const ShellOpenRequest& request) override;

    std::vector<MessageBoxRequest> message_boxes() const;
    std::vector<FileDialogRequest> file_dialogs() const;
    std::vector<HelpRequest> help_requests() const;
    std::vector<ShellOpenRequest> shell_opens() const;

  private:
    mutable std::mutex lock_;
    std::deque<int> box_answers_;
    std::deque<std::optional<std::string>> file_answers_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<FileDialogRequest> files_;
    std::vector<HelpRequest> helps_;
    std::vector<ShellOpenRequest> opens_;
};

}  // namespace w32
