/*
 * Keeps one ordered list of simulated input for the whole process and hands it to the threads that
 * own the target windows. Push appends events and wakes the message queues; TakeInput, run for one
 * queue, looks at the front event alone, decides whose it is and turns it into a posted message.
 * Key states and the cursor change when an event is taken, not when it is pushed. Where both locks
 * are needed, the window table's comes before the input lock.
 */
#include "platform/win32/user/input_queue.h"

#include <array>
#include <atomic>
#include <cctype>

#include "platform/win32/user/input.h"
#include "platform/win32/user/window_table.h"

namespace w32::user {
namespace {

struct InputEvent {
    enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, DoubleClick, MouseMove } kind;
    UINT key = 0;
    unsigned char character = 0;  // the typed character, carried as the key's scan code
    HWND window = nullptr;
    // The middle is worked out when the event is taken, so a resize in between still counts.
    bool centre = false;
    POINT client{0, 0};
};

struct Input {
    std::mutex lock;
    std::deque<InputEvent> events;
    std::array<bool, 256> down{};
    POINT cursor{0, 0};
    HWND foreground = nullptr;  // under the window table's lock
};

Input& TheInput() {
    static Input input;
    return input;
}

// The events go in as one block, so another thread cannot slip input between a press and its
// release. All queues are woken because an event's owner is settled only when it is taken.
void Push(std::initializer_list<InputEvent> events) {
    Input& in = TheInput();
    {
        std::lock_guard guard(in.lock);
        in.events.insert(in.events.end(), events);
    }
    for (auto& q : AllQueues())
        Wake(*q);
}

// Letters give their upper-case code, 0x41 for both 'a' and 'A'; the character sent along keeps
// the case.
UINT KeyOf(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
        return UINT(std::toupper(u));
    if (std::isdigit(u) || c == ' ')
        return u;
    if (c == '\r' || c == '\n')
        return VK_RETURN;
    if (c == '\t')
        return VK_TAB;
    if (c == '\b')
        return VK_BACK;
    return 0xFF;  // a key the layout has no name for; the character rides along
}

// Where a key goes: the focus of the foreground window's thread, else its active window.
HWND KeyTarget(DWORD& thread) {
    HWND fg = TheInput().foreground;
    WindowPtr w = Find(fg);
    if (!w)
        return nullptr;
    thread = w->thread;
    auto q = QueueOf(thread);
    if (!q)
        return nullptr;
    if (Find(q->focus))
        return q->focus;
    return Find(q->active) ? q->active : fg;
}

// A disabled window anywhere on the way up to the desktop refuses, so an enabled button in a
// disabled dialog loses its click. Mouse moves pass this test too.
bool AcceptsClick(HWND window) {
    if (!ReallyVisible(window))
        return false;
    for (WindowPtr w = Find(window); w && w->handle != Desktop(); w = Find(w->parent)) {
        if (w->style & WS_DISABLED)
            return false;
    }
    return true;
}

}  // namespace

POINT CursorPosition() {
    Input& in = TheInput();
    std::lock_guard guard(in.lock);
    return in.cursor;
}

// The record can outlive its window, so a handle the table no longer knows reads as none.
// MakeForeground calls this with the table's lock held, so that lock has to be re-entrant.
HWND Foreground() {
    Guard guard(Lock());
    return Find(TheInput().foreground) ? TheInput().foreground : nullptr;
}

void SetForegroundRecord(HWND top_level) {
    Guard guard(Lock());
    TheInput().foreground = top_level;
}

// True means an event left the list, even one dropped without a message. False leaves it at the
// front, where it holds back everything behind it; that keeps the order across threads.
bool TakeInput(ThreadQueue& q) {
    MSG msg{};
    HWND activate = nullptr;
    {
        Guard window_guard(Lock());
        Input& in = TheInput();
        std::lock_guard guard(in.lock);
        if (in.events.empty())
            return false;
        const InputEvent e = in.events.front();
        bool key = e.kind == InputEvent::KeyDown || e.kind == InputEvent::KeyUp;
        DWORD thread = 0;
        HWND target = nullptr;
        if (key) {
            target = KeyTarget(thread);
            if (!target)
                return false;  // keys wait for a foreground window
        } else if (WindowPtr w = Find(e.window)) {
            thread = w->thread;
            target = e.window;
        }
        // A click whose window is gone has no target and passes here, so whichever thread looks
        // first discards it.
        if (target && thread != q.thread)
            return false;
        in.events.pop_front();
        if (!target || (!key && !AcceptsClick(target)))
            return true;  // the window is gone or refuses the click: the event is lost
        msg = MSG{target, 0, 0, 0, DWORD(ClockTicks()), in.cursor};
        if (key) {
            bool down = e.kind == InputEvent::KeyDown;
            in.down[e.key & 0xFF] = down;
            msg.message = down ? WM_KEYDOWN : WM_KEYUP;
            msg.wParam = e.key;
            // Repeat count 1 in the low word, the character in bits 16 to 23, bits 30 and 31 set
            // on release: 'a' gives 0x00610001 going down and 0xC0610001 coming up. CharacterOf
            // reads the character back.
            msg.lParam = LPARAM(1 | (LPARAM(e.character) << 16) | (down ? 0 : 0xC0000000));
        } else {
            RECT client = ClientRectOnScreen(*Find(target));
            POINT p =
                e.centre ? POINT{(client.right - client.left) / 2, (client.bottom - client.top) / 2}
                         : e.client;
            in.cursor = {client.left + p.x, client.top + p.y};
            msg.pt = in.cursor;
            msg.lParam = MAKELPARAM(WORD(p.x), WORD(p.y));
            // A window whose class takes no double clicks gets a second press as such.
            const bool takesDoubleClicks = Find(target)->window_class->style & CS_DBLCLKS;
            msg.message = e.kind == InputEvent::ButtonDown ? WM_LBUTTONDOWN
                          : e.kind == InputEvent::ButtonUp ? WM_LBUTTONUP
                          : e.kind == InputEvent::DoubleClick
                              ? (takesDoubleClicks ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                              : WM_MOUSEMOVE;
            bool pressed = e.kind == InputEvent::ButtonDown || e.kind == InputEvent::DoubleClick;
            in.down[VK_LBUTTON] = pressed;
            msg.wParam = pressed ? MK_LBUTTON : 0;
            // Only noted here: MakeForeground sends messages, and a window procedure asking for a
            // key state would block on the input lock held in this scope.
            if (e.kind == InputEvent::ButtonDown && TopLevelOf(target) != in.foreground)
                activate = TopLevelOf(target);
        }
    }
    // A click brings its window to the front first, as the platform's mouse activation does.
    if (activate)
        MakeForeground(activate);
    // Posted after the activation, so WM_ACTIVATE is sent before the click can be read.
    std::lock_guard queue_guard(q.lock);
    q.posted.push_back(msg);
    return true;
}

short KeyState(int key) {
    Input& in = TheInput();
    std::lock_guard guard(in.lock);
    // The high bit makes the short negative, which is what TranslateMessage tests; no toggle bit
    // is kept.
    return in.down[key & 0xFF] ? short(0x8000) : 0;
}

}  // namespace w32::user

using namespace w32::user;

short GetKeyState(int key) {
    return KeyState(key);
}

void keybd_event(BYTE key, BYTE, DWORD flags, ULONG_PTR) {
    Push({InputEvent{(flags & KEYEVENTF_KEYUP) ? InputEvent::KeyUp : InputEvent::KeyDown, key}});
}

namespace w32 {

void Click(HWND window) {
    InputEvent down{InputEvent::ButtonDown, 0, 0, window, true};
    InputEvent up{InputEvent::ButtonUp, 0, 0, window, true};
    Push({down, up});
}

void ClickAt(HWND window, POINT client) {
    Push({InputEvent{InputEvent::ButtonDown, 0, 0, window, false, client},
          InputEvent{InputEvent::ButtonUp, 0, 0, window, false, client}});
}

void SecondClickAt(HWND window, POINT client) {
    Push({InputEvent{InputEvent::DoubleClick, 0, 0, window, false, client},
          InputEvent{InputEvent::ButtonUp, 0, 0, window, false, client}});
}

// The platform's order: down, up, double-click, up.
void DoubleClick(HWND window) {
    InputEvent down{InputEvent::ButtonDown, 0, 0, window, true};
    InputEvent up{InputEvent::ButtonUp, 0, 0, window, true};
    InputEvent twice{InputEvent::DoubleClick, 0, 0, window, true};
    Push({down, up, twice, up});
}

void MoveMouse(HWND window, POINT client) {
    Push({InputEvent{InputEvent::MouseMove, 0, 0, window, false, client}});
}

// "Ab" pushes six events: Shift down, A down, A up, Shift up, B down, B up. Symbols get no Shift,
// as their character is carried anyway.
void TypeText(std::string_view text) {
    for (char c : text) {
        UINT key = KeyOf(c);
        auto ch = static_cast<unsigned char>(c == '\n' ? '\r' : c);
        bool shifted = std::isupper(static_cast<unsigned char>(c));
        if (shifted)
            Push({InputEvent{InputEvent::KeyDown, VK_SHIFT}});
        Push({InputEvent{InputEvent::KeyDown, key, ch}, InputEvent{InputEvent::KeyUp, key, ch}});
        if (shifted)
            Push({InputEvent{InputEvent::KeyUp, VK_SHIFT}});
    }
}

// Modifiers go down first so that they are recorded before the key's press is taken; while Control
// is down TranslateMessage makes no WM_CHAR.
void PressKey(UINT key, UINT modifiers) {
    const std::pair<UINT, UINT> mods[] = {
        {kShift, VK_SHIFT}, {kControl, VK_CONTROL}, {kAlt, VK_MENU}};
    for (auto [flag, vk] : mods) {
        if (modifiers & flag)
            Push({InputEvent{InputEvent::KeyDown, vk}});
    }
    Push({InputEvent{InputEvent::KeyDown, key}, InputEvent{InputEvent::KeyUp, key}});
    for (auto [flag, vk] : mods) {
        if (modifiers & flag)
            Push({InputEvent{InputEvent::KeyUp, vk}});
    }
}

size_t PendingInput() {
    Input& in = TheInput();
    std::lock_guard guard(in.lock);
    return in.events.size();
}

// The key states go too, since dropping a pending release would otherwise leave its key down.
// Cursor, foreground and messages already posted stay.
void ClearInput() {
    Input& in = TheInput();
    std::lock_guard guard(in.lock);
    in.events.clear();
    in.down.fill(false);
}

}  // namespace w32
