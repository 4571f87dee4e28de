/*
 * Brings up the view before the server that reads it, sets the responder last, and takes them down
 * in reverse order; a failed start leaves nothing running.
 */
#include "outside/wlconsole/web/web_console.h"

#include "outside/wlconsole/web/web_token.h"

namespace wlconsole::web {

WebConsole::~WebConsole() {
    stop();
}

bool WebConsole::start(std::string& error) {
    const auto token = NewToken();
    if (!token) {
        error = "no random bytes for the console's token";
        return false;
    }
    if (!view_.start(error))
        return false;
    server_ = std::make_unique<WebServer>(view_, address_, *token);
    if (!server_->start(error)) {
        server_.reset();
        view_.stop();
        return false;
    }
    before_ = w32::CurrentResponder();
    w32::SetResponder(&responder_);
    return true;
}

void WebConsole::stop() {
    if (!server_)
        return;
    w32::SetResponder(before_);
    // The server's threads call into view_, so they must end before it stops.
    server_->stop();
    server_.reset();
    view_.stop();
}

}  // namespace wlconsole::web
