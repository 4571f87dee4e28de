// What the control classes share: their state kept with the window, their font, and the
// classic look's pieces.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/user/user.h"
#include "platform/win32/user/window_table.h"

namespace w32::user {

// The control's own state, made at WM_NCCREATE and kept until the window goes.
template <typename State>
std::shared_ptr<State> StateOf(HWND window) {
    Guard guard(Lock());
    WindowPtr w = Find(window);
    if (!w)
        return nullptr;
    if (!w->control)
        w->control = std::make_shared<State>();
    return std::static_pointer_cast<State>(w->control);
}

DWORD StyleOf(HWND window);
std::string TextOf(HWND window);
HFONT FontOf(HWND window);

// A paint of the whole control: BeginPaint with the control's font selected and the
// background its parent chooses (WM_CTLCOLOR*) filled in.
class ControlPaint {
  public:
    // A group box leaves its inside alone (fill false): the controls in it show through.
    ControlPaint(HWND window, UINT color_message, bool fill = true);
    ~ControlPaint();
    ControlPaint(const ControlPaint&) = delete;
    ControlPaint& operator=(const ControlPaint&) = delete;
    HDC dc() const { return paint_.hdc; }
    const RECT& client() const { return client_; }
    HBRUSH background() const { return background_; }

  private:
    HWND window_;
    PAINTSTRUCT paint_;
    RECT client_;
    HBRUSH background_;
    HGDIOBJ old_font_;
};

// Text in the control's colours; disabled text is engraved (grey with a white shadow).
void DrawControlText(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled);
void DrawPushFace(HDC dc, RECT rect, bool pushed, bool is_default);
void DrawCheckBox(HDC dc, RECT box, UINT check, bool enabled);
void DrawRadio(HDC dc, RECT box, bool checked, bool enabled);
void DrawArrowButton(HDC dc, RECT rect, bool down, bool enabled);
void Fill(HDC dc, const RECT& rect, int system_color);

// The metrics of the font the control draws with (font, else its own).
TEXTMETRICA FontMetricsOf(HWND window, HFONT font = nullptr);

bool HasFocus(HWND window);
// Sends WM_NOTIFY with a bare NMHDR to the control's parent.
LRESULT NotifyCode(HWND control, UINT code);

}  // namespace w32::user
