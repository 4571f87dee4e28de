// A TCP transfer of a given number of bytes of a known pattern, for the lab's integration
// test: the receiver checks that every byte arrived intact and in order. The address is IPv4
// or IPv6 (a link-local one with its interface: fe80::1%kran2).
//   tcp_transfer send ADDRESS PORT BYTES
//   tcp_transfer receive ADDRESS PORT BYTES SECONDS   (prints "listening" once bound)
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 256 * 1024;

// The cast keeps the low eight bits. offset * 7 alone would repeat every 256 bytes; the added
// offset / 251 shifts it, so that offset 0 gives 0 but offset 256 gives 1793, which is 1 as a
// byte. Lost or swapped blocks thus tend to show, and both ends can work out any byte from its
// offset.
uint8_t patternAt(uint64_t offset) {
    return static_cast<uint8_t>(offset * 7 + offset / 251);
}

// Resolves literal addresses and numeric ports without asking a name server. Returns null on
// failure; otherwise the caller has to release the list with freeaddrinfo.
addrinfo* addressOf(const char* address, const char* port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    return getaddrinfo(address, port, &hints, &found) == 0 ? found : nullptr;
}

int send(const addrinfo& to, uint64_t bytes) {
    const int s = socket(to.ai_family, SOCK_STREAM, 0);
    if (s < 0 || connect(s, to.ai_addr, to.ai_addrlen) < 0) {
        std::perror("tcp_transfer: connect");
        return 1;
    }
    std::vector<uint8_t> chunk(kChunk);
    for (uint64_t offset = 0; offset < bytes;) {
        const size_t length = std::min<uint64_t>(kChunk, bytes - offset);
        for (size_t i = 0; i < length; ++i)
            chunk[i] = patternAt(offset + i);
        // A send may take less than it was given, so the rest is offered again until the chunk is
        // gone. MSG_NOSIGNAL makes a broken connection come back as an error here instead of
        // ending the process with SIGPIPE.
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::send(s, chunk.data() + done, length - done, MSG_NOSIGNAL);
            if (n <= 0) {
                std::perror("tcp_transfer: send");
                return 1;
            }
            done += size_t(n);
        }
        offset += length;
    }
    // Closing the sending side tells the receiver that the data has ended, while the socket can
    // still be read. The recv then blocks until the other end closes or the connection fails.
    shutdown(s, SHUT_WR);
    char end;
    [[maybe_unused]] const ssize_t closed = recv(s, &end, 1, 0);
    close(s);
    std::printf("sent %llu bytes\n", static_cast<unsigned long long>(bytes));
    return 0;
}

int receive(const addrinfo& at, uint64_t bytes, int seconds) {
    const int listener = socket(at.ai_family, SOCK_STREAM, 0);
    const int on = 1;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
        bind(listener, at.ai_addr, at.ai_addrlen) < 0 || listen(listener, 1) < 0) {
        std::perror("tcp_transfer: bind");
        return 1;
    }
    std::printf("listening\n");
    // Flushed at once, since output to a pipe is buffered and a script waiting for this word
    // before it starts the sender would wait in vain.
    std::fflush(stdout);
    // One deadline covers the wait for the connection and the whole transfer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto left = [&] {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       end - std::chrono::steady_clock::now())
                       .count());
    };
    pollfd p{listener, POLLIN, 0};
    // The time left can be negative, which poll would take as no limit, hence the floor of zero.
    // On a timeout s is -1, the loop is skipped and the report shows nothing received.
    const int s = poll(&p, 1, std::max(left(), 0)) == 1 ? accept(listener, nullptr, nullptr) : -1;
    uint64_t received = 0, wrong = 0;
    std::vector<uint8_t> chunk(kChunk);
    for (bool open = s >= 0; open && left() > 0;) {
        pollfd q{s, POLLIN, 0};
        if (poll(&q, 1, std::max(left(), 0)) != 1)
            break;
        const ssize_t n = recv(s, chunk.data(), chunk.size(), 0);
        // Zero means the sender closed and a negative value an error; both end the loop and add
        // nothing to the counts. Reaching the expected number does not end it, so surplus bytes
        // are counted too and make the totals differ.
        open = n > 0;
        for (ssize_t i = 0; i < n; ++i)
            wrong += chunk[size_t(i)] != patternAt(received + uint64_t(i));
        received += uint64_t(std::max<ssize_t>(n, 0));
    }
    std::printf("received %llu of %llu bytes, %llu wrong\n",
                static_cast<unsigned long long>(received), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(wrong));
    return received == bytes && wrong == 0 ? 0 : 1;
}

}  // namespace

// Exits with 0 on success, 1 when the transfer fails and 2 for a bad address or wrong usage. argc
// counts the program's name, so send with its three arguments makes 5 and receive with its four
// makes 6.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "send" && argc == 5) || (mode == "receive" && argc == 6)) {
        addrinfo* address = addressOf(argv[2], argv[3]);
        if (!address) {
            std::fprintf(stderr, "tcp_transfer: bad address %s\n", argv[2]);
            return 2;
        }
        const uint64_t bytes = std::stoull(argv[4]);
        const int status =
            mode == "send" ? send(*address, bytes) : receive(*address, bytes, std::stoi(argv[5]));
        freeaddrinfo(address);
        return status;
    }
    std::fprintf(stderr,
                 "usage: tcp_transfer send ADDRESS PORT BYTES\n"
                 "       tcp_transfer receive ADDRESS PORT BYTES SECONDS\n");
    return 2;
}
