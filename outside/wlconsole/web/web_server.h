// The console's HTTP server (cpp-httplib): the page, its script and style, the windows as
// JSON, their updates as server-sent events, the pictures, and the input the page sends
// back. Every request must name the bound address and port as its Host, come from the page's
// own origin (or name none) and carry the token; anything else is refused with 403 before it
// is routed. Its threads read only what the web view published and hand input to it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "outside/wlconsole/web/web_address.h"
#include "outside/wlconsole/web/web_view.h"

namespace httplib {
class Server;
}

namespace wlconsole::web {

class WebServer {
  public:
    // At most this many event streams at once (each holds one of the server's threads).
    static constexpr int kMaxStreams = 4;
    // An event stream sends a comment this often when nothing changed, to notice a page gone.
    static constexpr std::chrono::seconds kKeepAlive{15};

    WebServer(WebView& view, WebAddress address, std::string token);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds (port 0: a free one) and serves on a thread of its own; false with the reason.
    bool start(std::string& error);
    void stop();

    // The address a person opens: http://ADDRESS:PORT/?token=TOKEN
    std::string url() const;
    const WebAddress& address() const { return address_; }

  private:
    void route();

    WebView& view_;
    WebAddress address_;
    std::string token_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> streams_{0};
};

}  // namespace wlconsole::web
