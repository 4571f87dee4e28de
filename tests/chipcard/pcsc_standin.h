// A scripted stand-in of the PC/SC client library, built as a library of the real one's name
// (libpcsclite.so.1), for the cases a real daemon cannot produce: many readers, failing
// calls, answers of any shape. A test links it, so chipcard's run-time binding finds it
// loaded already.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#define STANDIN_API __attribute__((visibility("default")))

namespace standin {

using Bytes = std::vector<uint8_t>;

struct Reader {
    std::string name;
    bool card = false;
};

struct Script {
    std::vector<Reader> readers;
    // The size the list's first call names, when set, instead of the list's own.
    std::optional<unsigned long> listSize;
    // An entry point's name and the result it gives instead of doing its work.
    std::map<std::string, long> failures;
    // The card behind every reader: the answer to what was sent, given the room the caller
    // named. An answer longer than the room is refused as the library does.
    std::function<Bytes(const Bytes& sent)> card = [](const Bytes&) { return Bytes{0x90, 0x00}; };

    // What the library saw.
    std::vector<Bytes> sent;
    std::vector<unsigned long> rooms;  // the answer room of each transmit
    bool everySendWithT0Pci = true;
    std::string connectedReader;
    unsigned long statusCount = 0;  // readers asked about in the last status change
    int openContexts = 0;
    int connectedCards = 0;
};

// The script of the process, reset to its defaults.
STANDIN_API Script& reset();
STANDIN_API Script& script();

}  // namespace standin
