/*
 * Wraps httplib's client in plain types: each call opens a client to a port on this machine, and
 * Get and Post copy the outcome into an Answer.
 */
#include "tests/outside/web_client.h"

#include <httplib.h>

namespace web_test {
namespace {

httplib::Client Client(int port) {
    httplib::Client c("127.0.0.1", port);
    // Ten seconds without data end a read, also in Stream.
    c.set_read_timeout(10, 0);
    return c;
}

Answer From(const httplib::Result& r) {
    Answer a;
    // Without a response the status stays -1.
    if (!r)
        return a;
    a.status = r->status;
    a.body = r->body;
    for (const auto& [name, value] : r->headers)
        a.headers.emplace(name, value);
    return a;
}

}  // namespace

Answer Get(int port, const std::string& path, const Headers& headers) {
    httplib::Headers h(headers.begin(), headers.end());
    return From(Client(port).Get(path, h));
}

Answer Post(int port, const std::string& path, const std::string& form) {
    return From(Client(port).Post(path, form, "application/x-www-form-urlencoded"));
}

void Stream(int port, const std::string& path,
            const std::function<bool(const char* data, size_t size)>& take) {
    // Returning false from the receiver makes httplib stop reading.
    Client(port).Get(path, [&](const char* data, size_t size) { return take(data, size); });
}

}  // namespace web_test
