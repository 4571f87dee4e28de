// The web console's server over windows of this thread: the refusals before any routing, the
// page's input reaching the controls, the updates as server-sent events, a message box shown
// (with its icon) and answered through the page while its modal loop runs, a report view as a
// table whose rows a click selects, a double click as the window system gives it, and a
// password field whose text never leaves the process.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "outside/wlconsole/web/web_console.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/window_tree.h"
#include "platform/win32/windows.h"
#include "tests/outside/web_client.h"

namespace {

using namespace std::chrono_literals;
using wlconsole::web::WebAddress;
using wlconsole::web::WebConsole;

// The ids go in with control() and come back out through GetDlgItem; kStations is also what
// FormProc looks for in WM_COMMAND.
constexpr int kLabel = 10, kName = 11, kPin = 12, kCheck = 13, kCombo = 14, kHistory = 15,
              kStations = 16;
// Four digits, because the password test waits for "length":4 in the updates.
constexpr const char* kPinDigits = "1234";

// Counted by FormProc as the list box notifies its parent, and set back to zero at the end of the
// form's setup.
std::atomic<int> stationDoubleClicks{0}, stationClicks{0};

LRESULT FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_COMMAND carries the control's id in the low word of wparam and the notification code in
    // the high word. The message goes on to the default procedure after it was counted.
    if (message == WM_COMMAND && LOWORD(wparam) == kStations) {
        if (HIWORD(wparam) == LBN_DBLCLK)
            ++stationDoubleClicks;
        if (HIWORD(wparam) == LBN_SELCHANGE)
            ++stationClicks;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The boxes a node of the tree gives its rows, from the node named by its handle on.
std::vector<std::array<int, 4>> RowBoxes(const std::string& tree, uint32_t handle) {
    std::vector<std::array<int, 4>> boxes;
    // The comma after the number keeps handle 12 from matching a node whose handle is 123.
    const size_t node = tree.find("{\"handle\":" + std::to_string(handle) + ",");
    // Takes the first itemBoxes at or after the node, so the caller must name a control that has
    // rows; otherwise a later node's boxes would be returned.
    const size_t at = tree.find("\"itemBoxes\":[", node);
    if (node == std::string::npos || at == std::string::npos)
        return boxes;
    // The first "]]" closes both the last box and the list, so the cut ends inside the last box,
    // after its numbers.
    const std::string list = tree.substr(at, tree.find("]]", at) - at);
    // Takes the first four numbers of each box: left, top, width and height. For example
    // [[1,20,180,16],[1,36,180,16]] gives two boxes, the second starting at 20 + 16 = 36.
    const std::regex box("\\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)");
    for (std::sregex_iterator m(list.begin(), list.end(), box), end; m != end; ++m)
        boxes.push_back(
            {std::stoi((*m)[1]), std::stoi((*m)[2]), std::stoi((*m)[3]), std::stoi((*m)[4])});
    return boxes;
}

// Runs the call on a thread of its own while this thread, the windows' thread, runs its
// messages, as the console's loop would.
template <class F>
auto WhilePumping(F call) {
    // launch::async is needed: a deferred call would never become ready, and the loop below would
    // never end.
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(1ms) != std::future_status::ready)
        w32::RunMessagesUntilIdle();
    // Once more after the call has ended, for messages it caused just before returning.
    w32::RunMessagesUntilIdle();
    // Also passes on an exception thrown by the call.
    return result.get();
}

class WebConsoleTest : public ::testing::Test {
  protected:
    // Builds a form with one control of each kind the tests use, lets its messages run out, and
    // then starts the console and takes the port and token from its address.
    void SetUp() override {
        WNDCLASSA c{};
        c.lpfnWndProc = FormProc;
        c.lpszClassName = "web_console_test_form";
        c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClassA(&c);
        form = CreateWindowExA(0, c.lpszClassName, "Form", WS_OVERLAPPEDWINDOW, 50, 50, 300, 360,
                               nullptr, nullptr, nullptr, nullptr);
        control(WC_STATICA, "Waiting", SS_LEFT, kLabel, 10, 10);
        control(WC_EDITA, "", WS_BORDER | ES_AUTOHSCROLL, kName, 10, 40);
        control(WC_EDITA, "", WS_BORDER | ES_PASSWORD, kPin, 10, 70);
        control(WC_BUTTONA, "&Remember", BS_AUTOCHECKBOX, kCheck, 10, 100);
        HWND combo = control(WC_COMBOBOXA, "", CBS_DROPDOWNLIST, kCombo, 10, 130);
        for (const char* item : {"North", "South", "East"})
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        // Starts on the first item, so that choosing item 2 later is a real change.
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        HWND history = control(WC_LISTVIEWA, "", WS_BORDER | LVS_REPORT | LVS_SINGLESEL, kHistory,
                               10, 160, 90);
        const std::pair<const char*, int> columns[] = {{"Time", 60}, {"Event", 120}};
        for (int i = 0; i < 2; ++i) {
            LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH,
                             LVCFMT_LEFT,
                             columns[i].second,
                             const_cast<char*>(columns[i].first),
                             0,
                             i};
            SendMessageA(history, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        }
        // The quotation marks in the first event are there to be escaped in the tree's JSON.
        const std::pair<const char*, const char*> rows[] = {
            {"12:00:01", "Joined \"LabNet\""}, {"12:00:07", "Logged on"}, {"12:03:30", "Left"}};
        for (int i = 0; i < 3; ++i) {
            // A list view inserts a row by its first column alone, with subitem 0; the second
            // column's text has to be set in a separate message afterwards.
            LVITEMA row{LVIF_TEXT, i, 0, 0, 0, const_cast<char*>(rows[i].first), 0, 0, 0};
            SendMessageA(history, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
            LVITEMA event{LVIF_TEXT, i, 1, 0, 0, const_cast<char*>(rows[i].second), 0, 0, 0};
            SendMessageA(history, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&event));
        }
        // LBS_NOTIFY makes the list box tell its parent about selections and double clicks;
        // without it FormProc would count nothing.
        HWND stations = control(WC_LISTBOXA, "", WS_BORDER | LBS_NOTIFY, kStations, 10, 260, 60);
        for (const char* station : {"lab-1", "lab-2"})
            SendMessageA(stations, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(station));
        stationDoubleClicks = stationClicks = 0;
        ShowWindow(form, SW_SHOW);
        w32::RunMessagesUntilIdle();

        std::string error;
        ASSERT_TRUE(console.start(error)) << error;
        // The port is read back from the running server, since the console was made with a default
        // address and the tests need the one really bound.
        const WebAddress& bound = console.server()->address();
        port = bound.port;
        const std::string url = console.url();
        // "token=" has six characters, so the token is everything after them; the assertion below
        // then checks the whole shape of the address.
        token = url.substr(url.find("token=") + 6);
        ASSERT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token);
    }
    void TearDown() override {
        // The console stops before the form is destroyed, and input still waiting is cleared so
        // that it cannot reach the next test's windows.
        console.stop();
        if (IsWindow(form))
            DestroyWindow(form);
        w32::ClearInput();
    }

    HWND control(const char* kind, const char* text, DWORD style, int id, int x, int y,
                 int height = 22) {
        // For a child window the menu argument holds the control's id.
        return CreateWindowExA(0, kind, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, 200,
                               height, form, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                               nullptr, nullptr);
    }
    HWND item(int id) const { return GetDlgItem(form, id); }
    // The number by which the tree and the input forms name a window.
    uint32_t handle(int id) const {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item(id)));
    }
    std::string withToken(const std::string& path) const {
        // Extends a query that is already there: "/tree" becomes "/tree?token=...", while "/a?b=1"
        // would become "/a?b=1&token=...".
        return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token;
    }
    // Sends the path as it is, unlike get() and post(), which add the token; the refusal cases
    // depend on choosing it themselves.
    int status(const std::string& path, const web_test::Headers& headers = {}) {
        return WhilePumping([&] { return web_test::Get(port, path, headers).status; });
    }
    std::string get(const std::string& path) {
        return WhilePumping([&] {
            const web_test::Answer a = web_test::Get(port, withToken(path));
            // A refused or missing answer becomes a text of its own, so it cannot pass for an
            // empty page.
            return a.status == 200 ? a.body : std::string("(failed)");
        });
    }
    int post(const std::string& form) {
        return WhilePumping([&] { return web_test::Post(port, withToken("/input"), form).status; });
    }
    // Waits, running this thread's messages, until the latest update holds the text.
    bool treeShows(const std::string& text) {
        // At most 200 tries with 10 ms between them, so at least two seconds before it gives up.
        // Each get() also runs this thread's messages, which lets pending changes of the windows
        // take effect.
        for (int i = 0; i < 200; ++i) {
            if (get("/tree").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string text(int id) const {
        char buffer[64] = {};
        // The text as the control itself has it, asked on the windows' thread and cut to 63
        // characters.
        GetWindowTextA(item(id), buffer, sizeof buffer);
        return buffer;
    }

    HWND form = nullptr;
    WebConsole console{WebAddress{}};
    int port = 0;
    std::string token;
};

TEST_F(WebConsoleTest, EveryRequestWithoutTheTokenOrFromElsewhereIsRefused) {
    const std::string self = "127.0.0.1:" + std::to_string(port);
    // As long as the real token but different from its first character on, so it is the content
    // and not the length that has to be refused.
    const std::string wrong = std::string(token.size(), token[0] == 'a' ? 'b' : 'a');
    struct Case {
        const char* what;
        std::string path;
        web_test::Headers headers;
        int status;
    } cases[] = {
        {"the page", withToken("/"), {}, 200},
        {"the page named by localhost",
         withToken("/"),
         {{"Host", "localhost:" + std::to_string(port)}},
         200},
        {"the page from its own origin", withToken("/tree"), {{"Origin", "http://" + self}}, 200},
        {"no token", "/", {}, 403},
        {"no token for the events", "/events", {}, 403},
        {"no token for a picture", "/picture/0123456789abcdef.png", {}, 403},
        {"a wrong token", "/tree?token=" + wrong, {}, 403},
        {"a token cut short", "/tree?token=" + token.substr(1), {}, 403},
        {"the token twice over", "/tree?token=" + token + token, {}, 403},
        {"another host name",
         withToken("/"),
         {{"Host", "evil.example:" + std::to_string(port)}},
         403},
        {"another port", withToken("/"), {{"Host", "127.0.0.1:" + std::to_string(port + 1)}}, 403},
        {"another origin", withToken("/tree"), {{"Origin", "http://evil.example"}}, 403},
        {"an opaque origin", withToken("/tree"), {{"Origin", "null"}}, 403},
        {"an unknown picture", withToken("/picture/0123456789abcdef.png"), {}, 404},
        {"an unknown path", withToken("/etc/passwd"), {}, 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status(c.path, c.headers), c.status) << c.what;
    // Nothing invites another origin to read the answers.
    const auto answer = WhilePumping([&] { return web_test::Get(port, withToken("/tree")); });
    EXPECT_FALSE(answer.has("Access-Control-Allow-Origin"));
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
}

TEST_F(WebConsoleTest, ThePagesInputReachesTheControlsAsAPersonsWould) {
    // The page may act on windows it was shown, so the test first waits until the tree holds the
    // form.
    ASSERT_TRUE(treeShows("\"Waiting\""));
    // Typed into the edit clicked, with a key that takes one character back.
    EXPECT_EQ(post("kind=click&window=" + std::to_string(handle(kName)) + "&x=5&y=5"), 204);
    // "Labx" loses its last character to the Backspace and gains "Net", which gives "LabNet". No
    // window is named for text and keys: they go to the edit that the click gave the focus.
    EXPECT_EQ(post("kind=text&text=Labx"), 204);
    EXPECT_EQ(post("kind=key&key=Backspace"), 204);
    EXPECT_EQ(post("kind=text&text=Net"), 204);
    // The 204 says that the input was accepted; its messages must have run before the control is
    // asked.
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(text(kName), "LabNet");
    EXPECT_TRUE(treeShows("\"LabNet\""));

    EXPECT_EQ(post("kind=click&window=" + std::to_string(handle(kCheck)) + "&x=5&y=10"), 204);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(SendMessageA(item(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);

    // Items count from 0, so 2 is "East", the last one; further down, 3 is the first number the
    // list lacks.
    EXPECT_EQ(post("kind=choose&window=" + std::to_string(handle(kCombo)) + "&item=2"), 204);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(SendMessageA(item(kCombo), CB_GETCURSEL, 0, 0), 2);

    // What the page may not do: a window it was not shown, a choice the list lacks, a form
    // that is not one.
    EXPECT_EQ(post("kind=click&window=999999&x=1&y=1"), 404);
    EXPECT_EQ(post("kind=choose&window=" + std::to_string(handle(kCombo)) + "&item=3"), 400);
    // An existing window that was shown, but an edit, which has no list to choose from.
    EXPECT_EQ(post("kind=choose&window=" + std::to_string(handle(kName)) + "&item=0"), 400);
    EXPECT_EQ(post("kind=fly"), 400);
    EXPECT_EQ(post(std::string(5000, 'a')), 413);
}

TEST_F(WebConsoleTest, APasswordFieldsTextNeverReachesThePage) {
    std::promise<void> done;
    std::string events;
    std::atomic<bool> shown{false};
    // The event stream, read as the page reads it, the whole time.
    std::thread reader([&] {
        web_test::Stream(port, withToken("/events"), [&](const char* data, size_t size) {
            events.append(data, size);
            // A blank line ends a server-sent event, so the first one means that the page has been
            // shown the windows.
            shown = events.find("\n\n") != std::string::npos;
            // The stream is read until an update reports four characters in the field, so the
            // updates made while typing are all in events.
            return events.find("\"length\":4") == std::string::npos;
        });
        // Signals the end through a promise, because a plain join would block this thread, whose
        // messages must run for the updates to come.
        done.set_value();
    });
    auto finished = done.get_future();
    // The page clicks the field once it was shown it.
    for (int i = 0; i < 5000 && !shown; ++i) {
        w32::RunMessagesUntilIdle();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(post("kind=click&window=" + std::to_string(handle(kPin)) + "&x=5&y=5"), 204);
    EXPECT_EQ(post(std::string("kind=text&text=") + kPinDigits), 204);
    while (finished.wait_for(1ms) != std::future_status::ready)
        w32::RunMessagesUntilIdle();
    // Joined before events is searched, since the reader thread appends to it.
    reader.join();
    char typed[16] = {};
    // Asks the field from inside the process, where its text may be read; this shows that the
    // digits were really typed and the searches below are not passing on an empty field.
    GetWindowTextA(item(kPin), typed, sizeof typed);
    EXPECT_STREQ(typed, kPinDigits) << "the field took the keys";
    const std::string tree = get("/tree");
    // The page and its script are searched as well as the tree and the events.
    const std::string page = get("/") + get("/console.js");
    for (const std::string* seen : {&std::as_const(events), &tree, &page}) {
        EXPECT_EQ(seen->find(kPinDigits), std::string::npos);
        EXPECT_EQ(seen->find("****"), std::string::npos) << "not even its mask";
    }
    // Kind and length are what the tree may tell about the field.
    EXPECT_NE(tree.find("\"kind\":\"password\""), std::string::npos);
    EXPECT_NE(tree.find("\"length\":4"), std::string::npos);
}

TEST_F(WebConsoleTest, AChangeOfAWindowArrivesAsAnEventWithTheNextRevision) {
    std::string events;
    std::atomic<bool> seen{false};
    std::thread reader([&] {
        web_test::Stream(port, withToken("/events"), [&](const char* data, size_t size) {
            events.append(data, size);
            seen = events.find("Connected") != std::string::npos;
            return !seen;
        });
    });
    // The first event is the windows as they are.
    for (int i = 0; i < 500 && events.find("\n\n") == std::string::npos; ++i) {
        w32::RunMessagesUntilIdle();
        std::this_thread::sleep_for(2ms);
    }
    const std::smatch first = [&] {
        std::smatch m;
        std::regex_search(events, m,
                          std::regex("event: tree\nid: (\\d+)\ndata: \\{\"revision\":(\\d+)"));
        return m;
    }();
    ASSERT_FALSE(first.empty()) << events;
    const int revision = std::stoi(first[1]);
    // The event's id and the revision inside its data are the same number.
    EXPECT_EQ(first[1], first[2]);
    EXPECT_NE(events.find("\"Waiting\""), std::string::npos);

    // One change of one window, so the next event must carry exactly the first revision plus one.
    SetWindowTextA(item(kLabel), "Connected");
    for (int i = 0; i < 2000 && !seen; ++i) {
        w32::RunMessagesUntilIdle();
        std::this_thread::sleep_for(1ms);
    }
    reader.join();
    ASSERT_TRUE(seen) << events;
    EXPECT_NE(events.find("id: " + std::to_string(revision + 1) + "\n"), std::string::npos)
        << events;
}

TEST_F(WebConsoleTest, AReportViewIsATableWhoseRowAClickSelects) {
    ASSERT_TRUE(treeShows("\"kind\":\"table\""));
    const std::string tree = get("/tree");
    // Each column is given as its heading and its width, as inserted in SetUp.
    EXPECT_NE(tree.find("\"columns\":[[\"Time\",60],[\"Event\",120]]"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"rows\":[[\"12:00:01\",\"Joined \\\"LabNet\\\"\"],[\"12:00:07\",\"Logged "
                        "on\"],[\"12:03:30\",\"Left\"]]"),
              std::string::npos)
        << tree;
    const auto boxes = RowBoxes(tree, handle(kHistory));
    ASSERT_EQ(boxes.size(), 3u) << tree;
    EXPECT_GT(boxes[0][1], 1) << "the rows begin below the headings";
    // Rows lie directly under one another: the second begins at the first one's top plus its
    // height.
    EXPECT_EQ(boxes[1][1], boxes[0][1] + boxes[0][3]);

    // A click on the second row, where the page's table has it, selects it.
    const auto& second = boxes[1];
    // Five pixels in from the row's left edge and halfway down it, in the coordinates the tree
    // gave the page.
    EXPECT_EQ(post("kind=click&window=" + std::to_string(handle(kHistory)) +
                   "&x=" + std::to_string(second[0] + 5) +
                   "&y=" + std::to_string(second[1] + second[3] / 2)),
              204);
    w32::RunMessagesUntilIdle();
    // Searching from -1 starts before the first row, so the answer is the first selected one,
    // index 1.
    EXPECT_EQ(SendMessageA(item(kHistory), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    EXPECT_TRUE(treeShows("\"rows\":[[\"12:00:01\""));
    EXPECT_NE(get("/tree").find("]],\"selection\":1"), std::string::npos);
}

TEST_F(WebConsoleTest, ADoubleClickFromThePageIsOneClickAndItsSecondPress) {
    ASSERT_TRUE(treeShows("\"lab-2\""));
    const auto boxes = RowBoxes(get("/tree"), handle(kStations));
    ASSERT_EQ(boxes.size(), 2u);
    // Both presses use the same point, since the window system counts two presses as a double
    // click only when they fall close together.
    const std::string at = "&window=" + std::to_string(handle(kStations)) +
                           "&x=" + std::to_string(boxes[1][0] + 5) +
                           "&y=" + std::to_string(boxes[1][1] + boxes[1][3] / 2);
    // As the page sends a double click: the first press as a click, the second as itself.
    EXPECT_EQ(post("kind=click" + at), 204);
    EXPECT_EQ(post("kind=doubleclick" + at), 204);
    w32::RunMessagesUntilIdle();
    // The first press selects the row and gives one LBN_SELCHANGE; the second gives the one
    // LBN_DBLCLK.
    EXPECT_EQ(stationDoubleClicks, 1);
    EXPECT_EQ(stationClicks, 1) << "the second press is no second click";
    EXPECT_EQ(SendMessageA(item(kStations), LB_GETCURSEL, 0, 0), 1) << "on the row clicked";
}

TEST_F(WebConsoleTest, AMessageBoxShowsItsIconOnThePageAsTheWindowSystemDrawsIt) {
    struct Case {
        UINT icon;
        const char* name;
    } cases[] = {{MB_ICONERROR, "error"},
                 {MB_ICONWARNING, "warning"},
                 {MB_ICONINFORMATION, "information"},
                 {MB_ICONQUESTION, "question"},
                 {MB_OK, "none"}};
    std::set<std::string> pictures;
    for (const Case& c : cases) {
        // The window system's picture of the box, saved from inside its loop for a person.
        static std::string path;
        // Static, because a timer procedure is a plain function pointer and its lambda can capture
        // nothing; for the same reason both are set anew in each round.
        static std::atomic<bool> pictured;
        path = std::string(W36X_PICTURE_DIR) + "/web_message_box_" + c.name + ".png";
        pictured = false;
        std::filesystem::create_directories(W36X_PICTURE_DIR);
        // MessageBoxA below blocks this thread in its own message loop, and that loop dispatches
        // the timer, so the picture is taken from inside it. The timer tries every 20 ms until one
        // is saved.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND box = FindWindowA(nullptr, "PIN");
            if (box && !pictured && w32::SaveWindowPicture(box, path))
                pictured = true;
        });
        // The picture the page shows in the box (the part of the tree after its caption), and
        // its bytes; then, once the box's picture is saved, Enter answers the box.
        auto person = std::async(std::launch::async, [&] {
            std::string tree;
            // Asks the server directly instead of through get(), which would run messages on this
            // thread rather than on the one that owns the windows. 500 tries 10 ms apart bound the
            // wait to about five seconds.
            for (int i = 0; i < 500 && tree.find("Card blocked") == std::string::npos; ++i) {
                std::this_thread::sleep_for(10ms);
                tree = web_test::Get(port, withToken("/tree")).body;
            }
            std::smatch m;
            // When the caption is not there, find gives npos, and substr would throw; the smaller
            // of the two positions gives an empty text instead.
            const std::string box = tree.substr(std::min(tree.size(), tree.find("\"PIN\"")));
            std::string picture, png;
            // A picture is named by sixteen hexadecimal digits. A box without an icon gives no
            // match and leaves both strings empty.
            if (std::regex_search(box, m, std::regex("\"picture\":\"([0-9a-f]{16})\""))) {
                picture = m[1];
                png = web_test::Get(port, withToken("/picture/" + picture + ".png")).body;
            }
            // Enter closes the box, so it has to wait until the timer has saved the picture; the
            // wait is bounded, so Enter is sent in any case and MessageBoxA can return.
            for (int i = 0; i < 500 && !pictured; ++i)
                std::this_thread::sleep_for(10ms);
            web_test::Post(port, withToken("/input"), "kind=key&key=Enter");
            return std::make_pair(picture, png);
        });
        EXPECT_EQ(MessageBoxA(form, "Card blocked: enter the PUK.", "PIN", MB_OK | c.icon), IDOK);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(pictured) << "no picture of the " << c.name << " box";
        const auto [picture, png] = person.get();
        // MB_OK stands in the table for the case without an icon, as it adds no icon flag to the
        // style.
        if (c.icon == MB_OK) {
            EXPECT_TRUE(picture.empty()) << "a box without an icon shows none";
            continue;
        }
        ASSERT_FALSE(picture.empty()) << c.name;
        // A PNG file has these three letters after its first byte.
        EXPECT_EQ(png.substr(1, 3), "PNG") << c.name;
        // Insertion fails for a name that is already in the set, so each icon must have a picture
        // different from the earlier ones.
        EXPECT_TRUE(pictures.insert(picture).second) << c.name << " looks like another icon";
    }
}

TEST_F(WebConsoleTest, AMessageBoxShowsOnThePageAndIsAnsweredThereWhileItsLoopRuns) {
    auto person = std::async(std::launch::async, [&] {
        // The box's No button, once the page shows it.
        const std::regex no("\\{\"handle\":(\\d+),\"kind\":\"button\"[^{}]*\"text\":\"&No\"");
        // The pattern above stays inside one node, because it crosses no brace, so the handle it
        // takes belongs to the button labelled No. The tree keeps the ampersand that marks the
        // access key.
        for (int i = 0; i < 500; ++i) {
            const web_test::Answer tree = web_test::Get(port, withToken("/tree"));
            std::smatch m;
            if (std::regex_search(tree.body, m, no))
                return web_test::Post(port, withToken("/input"),
                                      "kind=click&window=" + m[1].str() + "&x=10&y=10")
                    .status;
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    });
    // Blocks here in the box's modal loop while the other thread finds and clicks the button; that
    // the click gets through shows that the console is served from inside this loop.
    const int answer = MessageBoxA(form, "Close the connection?", "Settings", MB_YESNO);
    EXPECT_EQ(person.get(), 204);
    EXPECT_EQ(answer, IDNO);
    // A message box disables its owner while it is open.
    EXPECT_TRUE(IsWindowEnabled(form)) << "the owner is enabled again";
    // Waits for a tree with the form in it before looking for the box's text, which must have left
    // the tree with the box.
    EXPECT_TRUE(treeShows("\"Form\""));
    EXPECT_EQ(get("/tree").find("Close the connection?"), std::string::npos) << "the box is gone";
}

}  // namespace
