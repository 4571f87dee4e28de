// A client of the web console for its tests (cpp-httplib's, in a file of its own: its
// socket headers and the platform's cannot meet in one file).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace web_test {

struct Answer {
    int status = -1;  // -1: no answer
    std::string body;
    std::multimap<std::string, std::string> headers;
    bool has(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string{} : found->second;
    }
};

using Headers = std::multimap<std::string, std::string>;

Answer Get(int port, const std::string& path, const Headers& headers = {});
Answer Post(int port, const std::string& path, const std::string& form);
// Reads the answer's body as it comes until take returns false or the answer ends.
void Stream(int port, const std::string& path,
            const std::function<bool(const char* data, size_t size)>& take);

}  // namespace web_test
