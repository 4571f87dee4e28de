// wlconsole --web: the windows of this process served as a web page. Started on the thread
// that runs the windows, after they are made; message boxes become windows while it runs.
#pragma once

#include <memory>
#include <string>

#include "outside/wlconsole/web/message_box_window.h"
#include "outside/wlconsole/web/web_address.h"
#include "outside/wlconsole/web/web_server.h"
#include "outside/wlconsole/web/web_view.h"

namespace wlconsole::web {

class WebConsole {
  public:
    explicit WebConsole(WebAddress address) : address_(std::move(address)) {}
    ~WebConsole();
    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;

    // A fresh token, the view, the server and the responder; false with the reason.
    bool start(std::string& error);
    void stop();
    // The one address a person opens, the token in it.
    std::string url() const { return server_ ? server_->url() : std::string{}; }
    const WebServer* server() const { return server_.get(); }

  private:
    WebAddress address_;
    WebView view_;
    WindowResponder responder_;
    w32::Responder* before_ = nullptr;
    std::unique_ptr<WebServer> server_;
};

}  // namespace wlconsole::web
