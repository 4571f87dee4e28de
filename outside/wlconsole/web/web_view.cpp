/*
 * Lets other threads see and drive windows that only their own thread may touch. Requests reach
 * that thread as messages to a hidden window, whose procedure reads the windows or applies queued
 * input. A watcher thread asks for a reading when something changed and a page follows.
 * changeLock_ guards the change marks and the follower count; lock_ guards the published update,
 * its pictures, the tasks and the reading counters. What publish() keeps for comparing, and
 * shown_, belong to the window thread and take no lock.
 */
#include "outside/wlconsole/web/web_view.h"

#include <strings.h>

#include "outside/wlconsole/web/tree_json.h"
#include "outside/wlconsole/web/view_reader.h"
#include "outside/wlconsole/window_object.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/window_tree.h"
#include "platform/win32/windows.h"

namespace wlconsole::web {
namespace {

constexpr const char* kPumpClass = "wlconsole_web_pump";
constexpr UINT kRefreshMessage = WM_APP + 1;
constexpr UINT kTasksMessage = WM_APP + 2;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Collect(const ViewNode& v, std::set<uint32_t>& handles) {
    handles.insert(v.handle);
    for (const ViewNode& child : v.children)
        Collect(child, handles);
}

}  // namespace

WebView::~WebView() {
    stop();
}

bool WebView::start(std::string& error) {
    WNDCLASSA c{};
    c.lpfnWndProc = PumpProc;
    c.lpszClassName = kPumpClass;
    // On a later start the class exists already and this call fails, but the earlier registration
    // still serves.
    RegisterClassA(&c);
    // Never shown: a top-level window of this thread, reached in any of its message loops.
    pump_ =
        CreateWindowExA(0, kPumpClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (!pump_) {
        error = "cannot make the web view's window";
        return false;
    }
    // Must be false before the watcher starts, or watch() would return at once.
    stopping_ = false;
    w32::SetWindowTreeListener([this] {
        std::lock_guard guard(changeLock_);
        if (!dirty_) {
            dirty_ = true;
            // Only the first change since the last reading sets the time: changes at 1000, 1020
            // and 1035 ms leave 1000.
            changedAtMs_ = NowMs();
        }
        changed_.notify_one();
    });
    {
        // What shows now is new to the first page.
        std::lock_guard guard(changeLock_);
        dirty_ = true;
        changedAtMs_ = NowMs();
    }
    watcher_ = std::thread([this] { watch(); });
    return true;
}

// Runs on the thread that called start(), since a window can be destroyed only by the thread that
// made it. The window goes last, after the watcher that posts to it has ended.
void WebView::stop() {
    if (!pump_)
        return;
    w32::SetWindowTreeListener({});
    {
        std::lock_guard guard(changeLock_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (watcher_.joinable())
        watcher_.join();
    {
        // stopping_ is already set, so a deliver() that takes the lock after this adds no task,
        // and those already waiting get their answer now rather than at their timeout.
        std::lock_guard guard(lock_);
        for (auto& task : tasks_)
            task->answer.set_value(Delivery::Busy);
        tasks_.clear();
        published_.notify_all();
    }
    DestroyWindow(pump_);
    pump_ = nullptr;
}

void WebView::follow() {
    std::lock_guard guard(changeLock_);
    ++followers_;
    // A change made while nobody followed left dirty_ set, so the watcher may have work as soon as
    // a page comes.
    changed_.notify_one();
}

void WebView::unfollow() {
    std::lock_guard guard(changeLock_);
    --followers_;
}

void WebView::watch() {
    std::unique_lock guard(changeLock_);
    while (!stopping_) {
        changed_.wait(guard, [this] { return (dirty_ && followers_ > 0) || stopping_; });
        if (stopping_)
            break;
        guard.unlock();
        askForReading();
        // Changes during this sleep only set dirty_, so a burst of them leads to one more reading.
        // The lock is released meanwhile, or the change listener would block.
        std::this_thread::sleep_for(kCoalesceTime);
        guard.lock();
    }
}

void WebView::askForReading() {
    // At most one refresh message waits in the queue; refresh() clears the flag before it reads,
    // so a later request posts a new one.
    if (!refreshPosted_.exchange(true))
        PostMessageA(pump_, kRefreshMessage, 0, 0);
}

// Must not be called on the window thread, which would wait here for its own reading until
// kAnswerTime ran out. After that time the last published update is returned.
Update WebView::current() {
    std::unique_lock guard(lock_);
    if (stopping_)
        return update_;
    // A reading asked before this one may have begun already: wait for the next.
    const uint64_t wanted = refreshesBegun_ + 1;
    guard.unlock();
    askForReading();
    guard.lock();
    // If reading 5 is under way, wanted is 6, and the end of 5 does not satisfy the wait.
    published_.wait_for(guard, kAnswerTime, [&] { return refreshesDone_ >= wanted || stopping_; });
    return update_;
}

void WebView::refresh() {
    refreshPosted_ = false;
    uint64_t ticket;
    {
        std::lock_guard guard(lock_);
        ticket = ++refreshesBegun_;
    }
    int64_t changedAt;
    {
        std::lock_guard guard(changeLock_);
        // Cleared before the reading, so a change that comes during it marks the view dirty again
        // and is not lost.
        dirty_ = false;
        changedAt = changedAtMs_;
    }
    publish(changedAt);
    std::lock_guard guard(lock_);
    // Counted even when publish() found nothing new, because current() waits for a finished
    // reading and not for a new revision.
    refreshesDone_ = ticket;
    published_.notify_all();
}

void WebView::publish(int64_t changedAt) {
    // Taken before the windows are read, so a change during the reading differs from seenRevision_
    // next time.
    const uint64_t revision = w32::WindowTreeRevision();
    if (revision == seenRevision_)
        return;
    seenRevision_ = revision;
    std::map<std::string, std::string> pictures;
    const std::vector<ViewNode> views = ReadViews(pictures);
    ++readings_;
    std::string json = WindowsJson(views);
    // A change that does not alter the JSON makes no new revision, and the pages hear nothing.
    if (json == windowsJson_)
        return;
    windowsJson_ = std::move(json);
    shown_.clear();
    for (const ViewNode& v : views)
        Collect(v, shown_);
    std::lock_guard guard(lock_);
    // The pictures of the update before stay, for a page still loading them.
    previousPictures_ = std::move(pictures_);
    pictures_ = std::move(pictures);
    update_.revision += 1;
    update_.json = UpdateJson(update_.revision, changedAt, windowsJson_);
    published_.notify_all();
}

Update WebView::waitBeyond(uint64_t seen, std::chrono::milliseconds time) const {
    std::unique_lock guard(lock_);
    // Returns the current update on a timeout too, so the caller compares revisions to learn
    // whether there is news.
    published_.wait_for(guard, time, [&] { return update_.revision > seen || stopping_; });
    return update_;
}

std::optional<std::string> WebView::picture(const std::string& key) const {
    std::lock_guard guard(lock_);
    for (const auto* store : {&pictures_, &previousPictures_}) {
        auto found = store->find(key);
        if (found != store->end())
            return found->second;
    }
    return std::nullopt;
}

Delivery WebView::deliver(const InputEvent& event) {
    // Shared with the queue, so the task and its promise outlive this call when it gives up
    // waiting before runTasks() gets to them.
    auto task = std::make_shared<Task>();
    task->event = event;
    std::future<Delivery> answer = task->answer.get_future();
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return Delivery::Busy;
        tasks_.push_back(task);
    }
    PostMessageA(pump_, kTasksMessage, 0, 0);
    if (answer.wait_for(kAnswerTime) != std::future_status::ready)
        return Delivery::Busy;
    return answer.get();
}

void WebView::runTasks() {
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard guard(lock_);
            if (tasks_.empty())
                return;
            task = tasks_.front();
            // Taken off the queue and the lock released before it is applied: input can start a
            // nested message loop, such as a message box's, in which this function runs again for
            // later tasks.
            tasks_.pop_front();
        }
        task->answer.set_value(apply(task->event));
    }
}

HWND WebView::shownWindow(uint32_t handle) const {
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
    // The page can be behind, so a handle must be among those last published and still be a living
    // window.
    return shown_.count(handle) && IsWindow(window) ? window : nullptr;
}

Delivery WebView::apply(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    // Text and keys name no window here, so they are applied before the window lookup.
    if (event.kind == Kind::Text) {
        w32::TypeText(event.text);
        return Delivery::Done;
    }
    if (event.kind == Kind::Key) {
        w32::PressKey(event.key, event.modifiers);
        return Delivery::Done;
    }
    HWND window = shownWindow(event.window);
    if (!window)
        return Delivery::UnknownWindow;
    switch (event.kind) {
        case Kind::Click:
        case Kind::DoubleClick: {
            RECT r{};
            GetWindowRect(window, &r);
            // The event's place counts from the window's outer corner. With the window at (100,50)
            // and its client area at (104,73), (10,30) becomes (110,80) on the screen and (6,7) in
            // the client area.
            POINT point{r.left + event.x, r.top + event.y};
            ScreenToClient(window, &point);
            if (event.kind == Kind::Click)
                w32::ClickAt(window, point);
            else
                w32::SecondClickAt(window, point);
            return Delivery::Done;
        }
        case Kind::Choose: {
            // As a person chooses from a drop-down list: open it, go to the item, close it.
            char name[32] = {};
            GetClassNameA(window, name, sizeof name);
            const LRESULT count = SendMessageA(window, CB_GETCOUNT, 0, 0);
            // Class names ignore case, hence strcasecmp. An empty list has a count of 0, so each
            // item from 0 up is refused.
            if (strcasecmp(name, WC_COMBOBOXA) != 0 || event.item >= count)
                return Delivery::Refused;
            w32::Click(window);
            // Home gives a known start whatever was selected: item 2 is Home, Down, Down, Return.
            w32::PressKey(VK_HOME);
            for (int i = 0; i < event.item; ++i)
                w32::PressKey(VK_DOWN);
            w32::PressKey(VK_RETURN);
            return Delivery::Done;
        }
        default:
            return Delivery::Refused;
    }
}

LRESULT WebView::PumpProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* view = WindowObject<WebView>(window, message, lparam);
    switch (message) {
        case kRefreshMessage:
            if (view)
                view->refresh();
            return 0;
        case kTasksMessage:
            if (view)
                view->runTasks();
            return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace wlconsole::web
