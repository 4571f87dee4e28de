/*
 * Holds the process-wide responder pointer and a responder that logs requests and replays prepared
 * answers. Its request methods first store the request; message boxes and file dialogs then take
 * the oldest queued answer or fall back to a default. One mutex guards the queues and logs, so
 * threads may ask while another inspects.
 */
#include "platform/win32/user/responder.h"

#include <atomic>

namespace w32 {
namespace {

std::atomic<Responder*> current{nullptr};

}  // namespace

int MessageBoxRequest::default_answer() const {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},             // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},            // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
    };
    UINT kind = buttons() <= MB_RETRYCANCEL ? buttons() : MB_OK;
    // The default-button field becomes a column, capped at the third. MB_YESNO | MB_DEFBUTTON2 is
    // 0x104: row 4, column 1, IDNO. Rows with fewer than three buttons repeat their last one, so
    // each column has an answer, and an unknown button set is read as MB_OK.
    UINT which = std::min<UINT>((type & MB_DEFMASK) >> 8, 2);
    return kButtons[kind][which];
}

// The atomic makes the exchange of the pointer whole but does not keep the object alive; the
// caller must do that while a thread may still be using it.
void SetResponder(Responder* responder) {
    current = responder;
}
Responder* CurrentResponder() {
    return current;
}

void RecordingResponder::QueueMessageBoxAnswer(int answer) {
    std::lock_guard guard(lock_);
    box_answers_.push_back(answer);
}

void RecordingResponder::QueueFileDialogAnswer(std::optional<std::string> path) {
    std::lock_guard guard(lock_);
    file_answers_.push_back(std::move(path));
}

int RecordingResponder::MessageBox(const MessageBoxRequest& request) {
    std::lock_guard guard(lock_);
    boxes_.push_back(request);
    if (box_answers_.empty())
        return request.default_answer();
    int answer = box_answers_.front();
    box_answers_.pop_front();
    return answer;
}

std::optional<std::string> RecordingResponder::FileDialog(const FileDialogRequest& request) {
    std::lock_guard guard(lock_);
    files_.push_back(request);
    // An empty queue and a queued nullopt both read as a cancelled dialog.
    if (file_answers_.empty())
        return std::nullopt;
    auto answer = file_answers_.front();
    file_answers_.pop_front();
    return answer;
}

bool RecordingResponder::Help(const HelpRequest& request) {
    std::lock_guard guard(lock_);
    helps_.push_back(request);
    return true;
}

bool RecordingResponder::ShellOpen(const ShellOpenRequest& request) {
    std::lock_guard guard(lock_);
    opens_.push_back(request);
    return true;
}

// The getters return copies made under the lock, so a caller can walk one while new requests
// arrive.
#define RECORDED(Name, Type, field)                      \
    std::vector<Type> RecordingResponder::Name() const { \
        std::lock_guard guard(lock_);                    \
        return field;                                    \
    }
RECORDED(message_boxes, MessageBoxRequest, boxes_)
RECORDED(file_dialogs, FileDialogRequest, files_)
RECORDED(help_requests, HelpRequest, helps_)
RECORDED(shell_opens, ShellOpenRequest, opens_)
#undef RECORDED

}  // namespace w32
