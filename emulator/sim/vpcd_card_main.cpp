// w36xcard: an emulated card in a reader of pcscd's virtual reader driver (vpcd). It loads
// its card file, connects to the reader's port and serves it until the reader closes the
// link; whenever a command changed the card (tries, codes, records), the file is saved before
// the answer goes out.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emulator/sim/card_file.h"
#include "emulator/sim/vpcd_link.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: w36xcard --card FILE --port PORT [--host ADDRESS] [--wait-ms N]\n"
                 "  Serves the card of FILE to the vpcd reader at ADDRESS:PORT (default\n"
                 "  127.0.0.1), waiting up to N ms (default 10000) for the reader to listen.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cardPath, host = "127.0.0.1";
    long port = -1, waitMs = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (arg == "--card")
            cardPath = value;
        else if (arg == "--host")
            host = value;
        else if (arg == "--port")
            port = std::strtol(value, nullptr, 0);
        else if (arg == "--wait-ms")
            waitMs = std::strtol(value, nullptr, 0);
        else
            return usage();
    }
    if (cardPath.empty() || port <= 0 || port > 65535 || waitMs < 0)
        return usage();

    std::string error;
    auto description = emulator::sim::loadCardFile(cardPath, error);
    if (!description) {
        std::fprintf(stderr, "w36xcard: %s\n", error.c_str());
        return 1;
    }
    auto card = emulator::sim::makeCard(std::move(*description));
    auto link = emulator::sim::VpcdLink::connect(host, static_cast<uint16_t>(port),
                                                 static_cast<int>(waitMs));
    if (!link) {
        std::fprintf(stderr, "w36xcard: no reader listens at %s:%ld\n", host.c_str(), port);
        return 1;
    }
    bool saved = true;
    const bool served = link->serve(*card, [&] {
        if (card->takeChanged() && !emulator::sim::saveCardFile(card->description(), cardPath)) {
            std::fprintf(stderr, "w36xcard: %s cannot be saved\n", cardPath.c_str());
            saved = false;
        }
    });
    if (!served)
        std::fprintf(stderr, "w36xcard: the reader's link failed\n");
    return served && saved ? 0 : 1;
}
