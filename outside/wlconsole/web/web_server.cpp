/*
 * Serves the page and passes between it and the web view. One handler checks each request before
 * routing; the routes then answer from the compiled-in page, from what the view last published, or
 * by handing an input event to the view and turning its answer into a status. Event streams stay
 * open and are counted in streams_, and stopping_ tells them to end. The handlers run on the
 * library's threads, so address_ and token_ must not change once the listener runs.
 */
#include "outside/wlconsole/web/web_server.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "outside/wlconsole/web/input_event.h"
#include "outside/wlconsole/web/web_page.h"
#include "outside/wlconsole/web/web_token.h"

namespace wlconsole::web {
namespace {

// The library refuses a longer body, so ParseInputEvent gets at most 4096 bytes.
constexpr size_t kMaxBody = 4096;
// The longest an idle stream waits before it looks again at stopping_ and at whether its page is
// still there, and so roughly how long it can hold up stop().
constexpr std::chrono::seconds kStreamSlice{1};

// The page's own address carries the token, and no-referrer keeps it out of Referer headers. The
// policy allows script and style only from this server's addresses, so inline ones in the page
// would not work.
const httplib::Headers kHeaders = {
    {"Referrer-Policy", "no-referrer"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
};

// The page with the token in the addresses of its script and style.
std::string PageWithToken(const std::string& token) {
    std::string page(kConsoleHtml);
    const std::string mark = "TOKEN";
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at)) {
        page.replace(at, mark.size(), token);
        at += token.size();
    }
    return page;
}

}  // namespace

WebServer::WebServer(WebView& view, WebAddress address, std::string token)
    : view_(view), address_(std::move(address)), token_(std::move(token)) {}

WebServer::~WebServer() {
    stop();
}

bool WebServer::start(std::string& error) {
    server_ = std::make_unique<httplib::Server>();
    server_->set_default_headers(kHeaders);
    server_->set_payload_max_length(kMaxBody);
    route();
    if (address_.port == 0) {
        const int port = server_->bind_to_any_port(address_.host);
        if (port <= 0) {
            error = "cannot listen on " + address_.host;
            return false;
        }
        // Stored before the listener thread exists: handlers read the port without a lock and
        // compare each Host with it, and url() needs the real number too.
        address_.port = static_cast<uint16_t>(port);
    } else if (!server_->bind_to_port(address_.host, address_.port)) {
        error = "cannot listen on " + Authority(address_) + ": " + std::strerror(errno);
        return false;
    }
    stopping_ = false;
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void WebServer::stop() {
    if (!server_)
        return;
    // Set before the join, so that open streams end at their next look instead of keeping the
    // listener's thread waiting.
    stopping_ = true;
    server_->stop();
    // After a failed bind there is a server_ but no thread, and joining that would throw.
    if (listener_.joinable())
        listener_.join();
    server_.reset();
}

std::string WebServer::url() const {
    return "http://" + Authority(address_) + "/?token=" + token_;
}

void WebServer::route() {
    using httplib::Request;
    using httplib::Response;
    server_->set_pre_routing_handler([this](const Request& req, Response& res) {
        // A picture's address names its bytes, so it never changes; nothing else is kept.
        res.set_header("Cache-Control",
                       PictureKey(req.path) ? "private, max-age=86400, immutable" : "no-store");
        const bool allowed = HostAllowed(req.get_header_value("Host"), address_) &&
                             OriginAllowed(req.get_header_value("Origin"), address_) &&
                             SameToken(req.get_param_value("token"), token_);
        // Unhandled lets the library go on to the routes below; Handled ends the request with the
        // 403 set here.
        if (allowed)
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("refused\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server_->Get("/", [this](const Request&, Response& res) {
        res.set_content(PageWithToken(token_), "text/html; charset=utf-8");
    });
    server_->Get("/console.js", [](const Request&, Response& res) {
        res.set_content(std::string(kConsoleScript), "text/javascript; charset=utf-8");
    });
    server_->Get("/console.css", [](const Request&, Response& res) {
        res.set_content(std::string(kConsoleStyle), "text/css; charset=utf-8");
    });
    server_->Get("/tree", [this](const Request&, Response& res) {
        // current() waits for the window thread to read the windows afresh; when that takes too
        // long, the page gets the last published update.
        res.set_content(view_.current().json, "application/json");
    });
    server_->Get(R"(/picture/[0-9a-f]+\.png)", [this](const Request& req, Response& res) {
        const auto key = PictureKey(req.path);
        // The view holds the pictures of its last two updates only, so an older key ends in 404.
        const auto png = key ? view_.picture(*key) : std::nullopt;
        if (!png) {
            res.status = 404;
            return;
        }
        res.set_content(*png, "image/png");
    });
    server_->Post("/input", [this](const Request& req, Response& res) {
        std::string error;
        const auto event = ParseInputEvent(req.body, error);
        if (!event) {
            res.status = 400;
            res.set_content(error + "\n", "text/plain");
            return;
        }
        switch (view_.deliver(*event)) {
            case Delivery::Done:
                res.status = 204;
                return;
            case Delivery::UnknownWindow:
                res.status = 404;
                res.set_content("no such window on the page\n", "text/plain");
                return;
            case Delivery::Refused:
                res.status = 400;
                res.set_content("not for that window\n", "text/plain");
                return;
            case Delivery::Busy:
                res.status = 503;
                res.set_content("the console did not answer in time\n", "text/plain");
                return;
        }
    });
    server_->Get("/events", [this](const Request&, Response& res) {
        // Counting before testing keeps two requests from both taking the last place: with 4
        // streams open, a fifth makes 5, puts the count back to 4 and gets 503.
        if (++streams_ > kMaxStreams) {
            --streams_;
            res.status = 503;
            res.set_content("too many pages open\n", "text/plain");
            return;
        }
        // Paired with the unfollow() in the release function below, which the library calls when
        // the stream ends, whether it succeeded or not. A return added between the two would leave
        // the count too high.
        view_.follow();
        auto seen = std::make_shared<uint64_t>(0);
        auto started = std::make_shared<bool>(false);
        auto quiet = std::make_shared<std::chrono::seconds>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, seen, started, quiet](size_t, httplib::DataSink& sink) {
                if (stopping_ || view_.stopping())
                    return false;
                // The first event shows the windows as they are when the page comes.
                const Update u = std::exchange(*started, true)
                                     ? view_.waitBeyond(*seen, kStreamSlice)
                                     : view_.current();
                if (stopping_ || !sink.is_writable())
                    return false;
                std::string event;
                // An update holds the whole state, so a stream that fell behind skips ahead: with
                // seen at 3 and the view at 6, only 6 is sent.
                if (u.revision > *seen) {
                    *seen = u.revision;
                    *quiet = {};
                    // The JSON must have no raw newline, because that would end the data field
                    // early.
                    event = "event: tree\nid: " + std::to_string(u.revision) + "\ndata: " + u.json +
                            "\n\n";
                } else if ((*quiet += kStreamSlice) >= kKeepAlive) {
                    *quiet = {};
                    // Reached after 15 one-second slices without news. A line that starts with a
                    // colon is a comment to the page's event reader.
                    event = ":\n\n";
                }
                // With nothing to send, true keeps the stream open and the library calls again; a
                // failed write ends it.
                return event.empty() || sink.write(event.data(), event.size());
            },
            [this](bool) {
                view_.unfollow();
                --streams_;
            });
    });
}

}  // namespace wlconsole::web
