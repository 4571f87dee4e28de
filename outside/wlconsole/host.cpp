/*
 * Runs the application on one thread: start attaches the channel, registers the two databases,
 * loads the modules and builds the window; run pumps messages, and stop takes things down. On a
 * timer tick for which the refresher reports a refresh, readAdapter rereads CommG, writes "Status"
 * and returns the differences from the previous reading, which notify publishes to the modules. A
 * tab's index is also its module's position in modules_, so that order must not change once the
 * tabs exist.
 */
#include "outside/wlconsole/host.h"

#include <algorithm>

#include "outside/corekit/message_manager.h"
#include "outside/devlink/socket_channel.h"
#include "outside/wlconsole/host_notifications.h"
#include "outside/wlconsole/window_object.h"
#include "platform/win32/kernel/clock.h"

namespace wlconsole {

namespace {

constexpr const char* kMainClass = "wlconsole";
constexpr const char* kPagesClass = "wlconsole_pages";
constexpr const char* kCaption = "Orvek W362/W363 Control";
constexpr UINT_PTR kPollTimer = 1;
// Global settings live in settings area 1.
constexpr int kGlobalSettingsArea = 1;

// Set by start and cleared by stop; while it is set, start refuses any further host in the
// process.
Host* current = nullptr;

std::chrono::steady_clock::time_point LayerTime() {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(w32::ClockTicks()));
}

LRESULT PagesProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

void RegisterClasses() {
    WNDCLASSA c{};
    c.lpfnWndProc = PagesProc;
    c.lpszClassName = kPagesClass;
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&c);
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)) {}

Host::~Host() {
    stop();
}

Host* Host::Current() {
    return current;
}

bool Host::start(std::string& error) {
    if (current) {
        error = "another host runs in this process";
        return false;
    }
    if (options_.channel) {
        CommG.attach(options_.channel);
    } else if (!options_.devicePath.empty()) {
        socketChannel_ = std::make_unique<devlink::SocketChannel>(options_.devicePath);
        CommG.attach(socketChannel_.get());
    }
    refresher_.emplace(CommG, LayerTime);
    global_.Load(0, 0, kGlobalSettingsArea, "");
    pTDBMan->RegisterTDBase(&status_);
    pTDBMan->RegisterTDBase(&global_);
    // Lets stop unregister only what this host registered: a host refused at the top of start
    // never gets here.
    registered_ = true;
    findSmartCard();
    // Set before any module is opened, so that a LoadScData call made from a module's Init already
    // reaches this host.
    current = this;

    for (const std::string& path : options_.modules) {
        auto m = LoadedModule::Open(path, error);
        if (!m) {
            stop();
            return false;
        }
        modules_.push_back(std::move(m));
    }
    // Modules of equal Order keep their order from the options. Sorting comes before the tabs are
    // inserted, because showTab uses the tab index directly in modules_.
    std::stable_sort(modules_.begin(), modules_.end(), [](const auto& a, const auto& b) {
        return a->face().Order > b->face().Order;
    });
    for (const auto& m : modules_)
        m->base().Init();

    RegisterClasses();
    WNDCLASSA c{};
    c.lpfnWndProc = MainProc;
    c.lpszClassName = kMainClass;
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, kMainClass, kCaption, WS_OVERLAPPEDWINDOW, 40, 40, 620, 520,
                              nullptr, nullptr, nullptr, this);
    // Before the modules' own timers, so that in each second the pages read what the host
    // wrote in it.
    SetTimer(window_, kPollTimer, kPollMilliseconds, nullptr);
    tabs_ = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabControlId)), nullptr,
                            nullptr);
    pages_ = CreateWindowExA(WS_EX_CONTROLPARENT, kPagesClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                             0, window_, nullptr, nullptr, nullptr);
    // Above the tab control, whose display area it fills.
    SetWindowPos(pages_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (const auto& m : modules_) {
        TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(m->face().Name), 0, 0, 0};
        // Index 99 lies past the existing tabs, so each new tab is appended and the tabs follow
        // modules_.
        SendMessageA(tabs_, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&item));
    }
    layout();
    ShowWindow(window_, SW_SHOW);
    // The pages open on the first reading; what it found is told once they exist.
    const std::vector<Notification> found = readAdapter();
    if (!modules_.empty())
        showTab(0);
    notify(HN_ADVANCED_INFO);
    for (const Notification& n : found)
        notify(n.code, n.wParam, n.lParam);
    return true;
}

void Host::stop() {
    // Every Exit runs while all the libraries are still loaded and the window and databases still
    // exist; clearing modules_ then unloads the libraries.
    for (const auto& m : modules_)
        m->base().Exit();
    modules_.clear();
    // Closed by the host itself, the window does not end the message loop.
    HWND window = window_;
    window_ = tabs_ = pages_ = nullptr;
    if (window && IsWindow(window)) {
        KillTimer(window, kPollTimer);
        DestroyWindow(window);
    }
    shown_ = -1;
    if (current == this)
        current = nullptr;
    if (registered_) {
        pTDBMan->UnregisterTDBase(&status_);
        pTDBMan->UnregisterTDBase(&global_);
        registered_ = false;
    }
    refresher_.reset();
    // A channel that CommG had without these options stays attached. The socket channel is
    // detached before it is destroyed, since CommG was given a plain pointer to it.
    if (options_.channel || socketChannel_)
        CommG.attach(nullptr);
    socketChannel_.reset();
}

int Host::run() {
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void Host::refreshNow() {
    for (const Notification& n : readAdapter())
        notify(n.code, n.wParam, n.lParam);
}

std::vector<Notification> Host::readAdapter() {
    CommG.refresh();
    StatusInputs in;
    in.now = ReadComm(CommG);
    in.profile = options_.profile;
    in.accessPointAddresses = options_.accessPointAddresses;
    const uint64_t tick = w32::ClockTicks();
    // The rate needs an earlier reading, a clock that has moved (else the division is by zero) and
    // a count that did not fall. From 200 to 260 commands in 500 ms it is 60 * 1000 / 500 = 120 a
    // second.
    if (lastCommandsTick_ && tick > lastCommandsTick_ && in.now.commands >= lastCommands_)
        in.commandsPerSecond = static_cast<uint32_t>((in.now.commands - lastCommands_) * 1000 /
                                                     (tick - lastCommandsTick_));
    lastCommands_ = in.now.commands;
    lastCommandsTick_ = tick;
    WriteStatus(status_, in);
    if (followPinOutcome())
        writeSmartCardKeys();
    // Compared before last_ is overwritten. The changes are returned rather than sent, so that
    // start can create the first page before it publishes them.
    std::vector<Notification> changes = ChangesBetween(last_, in.now);
    last_ = in.now;
    return changes;
}

int Host::notify(uint32_t code, int wParam, int lParam) {
    const int answer =
        MsgManG.Publish(kHostTopic, kStatusModuleMessage, static_cast<int>(code), wParam, lParam);
    MsgManG.Publish(kHostTopic, kKeyPageMessage, static_cast<int>(code), wParam, lParam);
    return answer;
}

void Host::showTab(int index) {
    if (index < 0 || index >= static_cast<int>(modules_.size()))
        return;
    // Showing the current tab again skips Hide but still calls Create.
    if (shown_ >= 0 && shown_ != index)
        modules_[shown_]->face().Hide();
    shown_ = index;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not call showTab again through MainProc.
    SendMessageA(tabs_, TCM_SETCURSEL, index, 0);
    HWND page = modules_[index]->face().Create(pages_);
    if (page) {
        RECT r;
        GetClientRect(pages_, &r);
        MoveWindow(page, 0, 0, r.right, r.bottom, TRUE);
    }
}

void Host::layout() {
    RECT client;
    GetClientRect(window_, &client);
    MoveWindow(tabs_, 0, 0, client.right, client.bottom, TRUE);
    RECT display = client;
    // With FALSE the control turns its window rectangle into the display area below the tabs. The
    // tab control sits at (0, 0) of the same parent as pages_, so the result serves as pages_'
    // position unchanged.
    SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    MoveWindow(pages_, display.left, display.top, display.right - display.left,
               display.bottom - display.top, TRUE);
}

LRESULT Host::MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Host* host = WindowObject<Host>(window, message, lparam);
    switch (message) {
        case WM_TIMER:
            if (host && wparam == kPollTimer && host->refresher_ && host->refresher_->poll())
                host->refreshNow();
            return 0;
        case WM_SIZE:
            // WM_SIZE can arrive while the main window is being created, before there is a tab
            // control to lay out.
            if (host && host->tabs_)
                host->layout();
            return 0;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMHDR*>(lparam);
            // The control has already changed its selection when it sends this, so the new index
            // is read back from it.
            if (host && n->code == TCN_SELCHANGE)
                host->showTab(static_cast<int>(SendMessageA(host->tabs_, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        case WM_DESTROY:
            // stop clears window_ before it destroys the window, so the comparison fails there and
            // only a window closed otherwise posts WM_QUIT.
            if (host && host->window_ == window)
                PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace wlconsole
