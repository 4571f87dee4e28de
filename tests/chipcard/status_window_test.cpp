// The progress window: shown centred with its text, moved at once from the caller's thread,
// one window at a time, its progress kept while none is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chipcard/message_boxes.h"
#include "chipcard/resources.h"
#include "chipcard/status_window.h"
#include "platform/win32/user/window_tree.h"

namespace {

// Finds the progress window by its exact caption among all top-level windows. A caption that
// cannot be read stays empty and does not match.
std::vector<HWND> statusWindows() {
    std::vector<HWND> found;
    for (HWND top : w32::TopLevelWindows()) {
        char caption[64] = "";
        GetWindowTextA(top, caption, sizeof caption);
        if (std::string(caption) == "Smart Card Status")
            found.push_back(top);
    }
    return found;
}

class StatusWindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SCStatusHide();
        // The progress outlives the window and the test, so it is set back to 0; otherwise the
        // next window would open with this test's last value.
        SCStatusProgress(0);
        EXPECT_TRUE(statusWindows().empty());
    }
};

TEST_F(StatusWindowTest, ShownTwiceItIsOneWindowWithTheSecondText) {
    char first[] = "Reading card...";
    char second[] = "Writing record 3...";
    SCStatusShow(nullptr, first);
    SCStatusShow(nullptr, second);
    const auto shown = statusWindows();
    ASSERT_EQ(shown.size(), 1u);
    const w32::WindowNode tree = w32::ReadWindowTree(shown[0]);
    ASSERT_NE(tree.FindId(chipcard::kStatusText), nullptr);
    EXPECT_EQ(tree.FindId(chipcard::kStatusText)->text, second);
    EXPECT_TRUE(tree.visible);
    EXPECT_EQ(GetParent(shown[0]), nullptr);  // owned by the desktop
    EXPECT_EQ(chipcard::RecordedOwner(), GetDesktopWindow());
    // Centred on the screen's work area.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const RECT r = tree.rect;
    // One pixel of tolerance, because halving an odd sum drops the half: edges at 100 and 351 give
    // 225, not 225.5.
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

TEST_F(StatusWindowTest, TheBarMovesAtOnceWhileTheCallerRunsNoMessageLoop) {
    SCStatusProgress(30);  // kept for the next window
    char text[] = "Reading card...";
    SCStatusShow(nullptr, text);
    HWND window = statusWindows().at(0);
    HWND bar = GetDlgItem(window, chipcard::kStatusProgress);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 30);
    SCStatusProgress(60);
    // Read straight after the call, with no message loop run in between, so the bar must already
    // have moved when SCStatusProgress returns.
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 60);
    EXPECT_EQ(w32::ReadWindowTree(window).FindId(chipcard::kStatusProgress)->position, 60);
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    EXPECT_TRUE(w32::SaveWindowPicture(window, W36X_PICTURE_DIR "/status_window.png"));
    SCStatusHide();
    // Hiding destroys the window, which is why the bar's handle is fetched anew for the next one.
    EXPECT_FALSE(IsWindow(window));
    SCStatusProgress(80);  // no window: only kept
    // The new window must start at 80, the value set while none was shown, not at the 60 of the
    // window before it.
    SCStatusShow(nullptr, text);
    bar = GetDlgItem(statusWindows().at(0), chipcard::kStatusProgress);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 80);
}

TEST_F(StatusWindowTest, ALongTextIsCutAt255Characters) {
    std::string text(300, 'x');
    // The function takes a pointer to writable characters, hence data() here and the local arrays
    // in the other tests.
    SCStatusShow(nullptr, text.data());
    const auto tree = w32::ReadWindowTree(statusWindows().at(0));
    EXPECT_EQ(tree.FindId(chipcard::kStatusText)->text, std::string(255, 'x'));
    SCStatusShow(nullptr, nullptr);  // no text: an empty line
    EXPECT_EQ(w32::ReadWindowTree(statusWindows().at(0)).FindId(chipcard::kStatusText)->text, "");
}

TEST_F(StatusWindowTest, TheRecordedOwnerIsTheOneSetLast) {
    // Created without WS_VISIBLE, so it never appears; only its handle is needed.
    HWND page = CreateWindowExA(0, WC_DIALOG, "Page", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    SCStatusSetParent(page);
    EXPECT_EQ(chipcard::RecordedOwner(), page);
    char text[] = "Reading card...";
    SCStatusShow(page, text);  // the window given is not used
    // Showing the window records the desktop as owner in place of the page set before, even though
    // the page was passed in. The record therefore no longer names the page when it is destroyed
    // below.
    EXPECT_EQ(chipcard::RecordedOwner(), GetDesktopWindow());
    DestroyWindow(page);
}

}  // namespace
