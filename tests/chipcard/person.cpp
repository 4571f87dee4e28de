/*
 * Plays the user at the program's windows: it waits for windows and message boxes, sends keys, and
 * reads controls back from a fresh window tree on each query. Every wait polls through awaitThat,
 * which records a test failure on timeout but lets the test run on, so callers must check for a
 * null window, false or an empty request.
 */
#include "tests/chipcard/person.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace test {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// Gives at most 127 characters, so awaitWindow can only match captions up to that length.
std::string captionOf(HWND window) {
    char caption[128] = "";
    GetWindowTextA(window, caption, sizeof caption);
    return caption;
}

// Searches depth first; the result points into the caller's tree and is valid only as long as that
// tree.
const w32::WindowNode* focusedIn(const w32::WindowNode& node) {
    if (node.focused)
        return &node;
    for (const auto& child : node.children)
        if (const auto* found = focusedIn(child))
            return found;
    return nullptr;
}

}  // namespace

Person::Person() {
    w32::ClearInput();
    w32::SetResponder(&responder);
}

// The responder is unhooked before the member it points to is destroyed, and unused input is
// dropped so that it can't reach a later window.
Person::~Person() {
    w32::SetResponder(nullptr);
    w32::ClearInput();
}

bool Person::awaitThat(const std::function<bool()>& condition, const std::string& what) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            ADD_FAILURE() << "never saw: " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HWND Person::awaitWindow(const std::string& caption, HWND other) {
    HWND found = nullptr;
    awaitThat(
        [&] {
            for (HWND top : w32::TopLevelWindows()) {
                // Being visible isn't enough: the window must also be enabled and in the
                // foreground. Passing other skips a window that has the same caption.
                if (top != other && IsWindowVisible(top) && IsWindowEnabled(top) &&
                    captionOf(top) == caption && GetForegroundWindow() == top) {
                    found = top;
                    return true;
                }
            }
            return false;
        },
        "the window \"" + caption + "\"");
    return found;
}

bool Person::awaitGone(HWND window) {
    return awaitThat([&] { return !IsWindow(window); }, "the window closing");
}

// Counts from 1: n = 2 waits for two recorded requests and returns the one at index 1.
w32::MessageBoxRequest Person::awaitMessageBox(size_t n) {
    if (!awaitThat([&] { return responder.message_boxes().size() >= n; },
                   "message box " + std::to_string(n)))
        return {};
    return responder.message_boxes()[n - 1];
}

std::string Person::textOf(HWND window, int id) const {
    const w32::WindowNode tree = look(window);
    const w32::WindowNode* node = tree.FindId(id);
    return node ? node->text : "(no control " + std::to_string(id) + ")";
}

bool Person::enabled(HWND window, int id) const {
    const w32::WindowNode tree = look(window);
    const w32::WindowNode* node = tree.FindId(id);
    return node && node->enabled;
}

// Gives 0 when nothing in the window has the focus.
int Person::focusedControl(HWND window) const {
    const w32::WindowNode tree = look(window);
    const w32::WindowNode* node = focusedIn(tree);
    return node ? node->id : 0;
}

void Person::settle() {
    awaitThat([] { return w32::PendingInput() == 0; }, "the input taken");
    // A message to the keyboard's window returns once its thread is done with the input.
    if (HWND foreground = GetForegroundWindow())
        SendMessageA(foreground, WM_NULL, 0, 0);
}

// Enter and Escape may end the window; their release then waits for the next one, so they are
// not waited for.
void Person::press(UINT key, UINT modifiers) {
    w32::PressKey(key, modifiers);
    if (key != VK_RETURN && key != VK_ESCAPE)
        settle();
}

void Person::type(HWND window, std::string_view text) {
    settle();
    const int field = focusedControl(window);
    // Measured after settle, so earlier keys are already in the text. The wait expects pure
    // growth: 2 characters plus "1234" must reach 6, so typing over a selection would time out.
    const size_t before = textOf(window, field).size();
    w32::TypeText(text);
    if (!awaitThat([&] { return textOf(window, field).size() == before + text.size(); },
                   "the typed characters in control " + std::to_string(field)))
        ADD_FAILURE() << w32::DescribeWindowTree(look(window));
}

}  // namespace test
