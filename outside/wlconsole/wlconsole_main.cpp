// wlconsole: the control application as a program. It reaches the adapter that the device
// socket serves (--device, else W36X_DEVICE), loads the modules given (--module, repeated;
// the build's status, settings and diagnostics modules by default), runs its message loop for
// --seconds (or until its window is closed), then prints the "Status" database and, with
// --picture, saves its window. With --web it serves its windows as a web page (web/) and prints
// the page's address; then it runs until the window is closed, --seconds pass, or it is sent
// SIGINT or SIGTERM.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "outside/wlconsole/host.h"
#include "outside/wlconsole/web/web_console.h"
#include "platform/win32/user/window_tree.h"

namespace {

constexpr const char* kUsage =
    "usage: wlconsole [--device SOCKET] [--module LIBRARY]... [--access-point BSSID=ADDRESS]... "
    "[--profile NAME] [--seconds N] [--picture FILE] [--web [ADDRESS][:PORT]]";
constexpr const char* kPrintedKeys[] = {"Profile", "Status", "Network", "OpMode",  "AP",
                                        "Channel", "Speed",  "MAC",     "Signal",  "Throughput",
                                        "APIP",    "Mode",   "ScSIM",   "ScLocked"};

constexpr const char* kBuiltModules[] = {"liblinkview.so", "libtuneview.so", "libprobeview.so"};

// The module library beside this build's libwlconsole.
std::string BuiltModule(const char* library) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadScData), &info) || !info.dli_fname)
        return library;
    std::string path = info.dli_fname;
    return path.substr(0, path.rfind('/') + 1) + library;
}

// Runs inside the message loop when the timer fires; the WM_QUIT it posts makes run return.
void EndOfRun(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(0);
}

// SIGINT and SIGTERM end the message loop: they are taken by a thread of their own, which
// posts WM_QUIT to the windows' thread.
void QuitOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The thread's message queue exists before a signal can come, so that the quit posted for
    // a signal during the start is not lost.
    MSG none;
    PeekMessageA(&none, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD ui = GetCurrentThreadId();
    std::thread([signals, ui] {
        int taken = 0;
        sigwait(&signals, &taken);
        PostThreadMessageA(ui, WM_QUIT, 0, 0);
    }).detach();
}

// Exit code 2 marks a wrong command line; 1 is kept for a host that does not start or a picture
// that cannot be written.
int Fail(const std::string& message) {
    std::fprintf(stderr, "wlconsole: %s\n%s\n", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    wlconsole::HostOptions options;
    int seconds = -1;
    std::string picture;
    std::optional<wlconsole::web::WebAddress> web;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--web") {
            // The address is optional: 127.0.0.1 on a free port without it.
            const bool given = i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--";
            std::string error;
            web = wlconsole::web::ParseWebAddress(given ? argv[++i] : "", error);
            if (!web)
                return Fail("--web: " + error);
            continue;
        }
        if (i + 1 >= argc)
            return Fail(std::string(arg) + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--device") {
            options.devicePath = value;
        } else if (arg == "--module") {
            options.modules.push_back(value);
        } else if (arg == "--profile") {
            options.profile = value;
        } else if (arg == "--picture") {
            picture = value;
        } else if (arg == "--access-point") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos)
                return Fail("--access-point takes BSSID=ADDRESS");
            options.accessPointAddresses[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (arg == "--seconds") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (*end || n < 0 || n > 86400)
                return Fail("--seconds takes 0 to 86400");
            seconds = static_cast<int>(n);
        } else {
            return Fail("unknown option " + std::string(arg));
        }
    }
    if (options.modules.empty())
        for (const char* library : kBuiltModules)
            options.modules.push_back(BuiltModule(library));

    QuitOnSignals();
    wlconsole::Host host(options);
    std::string error;
    if (!host.start(error)) {
        std::fprintf(stderr, "wlconsole: %s\n", error.c_str());
        return 1;
    }
    std::optional<wlconsole::web::WebConsole> console;
    if (web) {
        console.emplace(*web);
        if (!console->start(error)) {
            std::fprintf(stderr, "wlconsole: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", console->url().c_str());
        std::fflush(stdout);
    }
    if (seconds >= 0)
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndOfRun);
    host.run();
    if (console)
        console->stop();
    for (const char* key : kPrintedKeys) {
        const char* value = host.status().GetStr(key);
        std::printf("%s: %s\n", key, value ? value : "");
    }
    if (!picture.empty() && IsWindow(host.window()) &&
        !w32::SaveWindowPicture(host.window(), picture)) {
        std::fprintf(stderr, "wlconsole: cannot write %s\n", picture.c_str());
        return 1;
    }
    host.stop();
    return 0;
}
