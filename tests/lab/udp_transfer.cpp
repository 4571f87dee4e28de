// A UDP transfer of a given number of bytes, for the lab's integration test: the sender
// paces numbered datagrams of a known pattern, the receiver checks that every byte arrived
// intact.
//   udp_transfer send ADDRESS PORT BYTES
//   udp_transfer receive ADDRESS PORT BYTES SECONDS   (prints "listening" once bound)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 8;     // sequence number, datagram count
// With the 8-byte head, 8 bytes of UDP and 20 of IPv4 header a full datagram takes 1428 bytes, so
// IP need not split it.
constexpr size_t kDataBytes = 1392;  // so that a datagram fits one 1500-byte frame
// 100 Mbit/s, in bursts of 16 datagrams: well inside what the emulated link carries.
constexpr int kBurst = 16;
// 16 datagrams of 1400 bytes are 179200 bits; at 100 bits per microsecond that is 1792
// microseconds.
constexpr auto kBurstInterval = std::chrono::microseconds(16 * 1400 * 8 / 100);
constexpr int kReceiveBuffer = 16 << 20;

// The value depends on the offset in the whole transfer, so data under a wrong sequence number
// fails the check. The second term keeps the pattern from repeating every 256 bytes: offset 0
// gives 0, offset 256 gives 1.
uint8_t patternAt(uint64_t offset) {
    return static_cast<uint8_t>(offset * 7 + offset / 251);
}

// Network byte order, copied with memcpy so that the position in the buffer need not be aligned.
void put32(uint8_t* at, uint32_t v) {
    const uint32_t n = htonl(v);
    std::memcpy(at, &n, 4);
}

uint32_t get32(const uint8_t* at) {
    uint32_t n;
    std::memcpy(&n, at, 4);
    return ntohl(n);
}

// Takes a dotted IPv4 address and resolves no host names; false means that the address text was
// not one.
bool addressOf(const char* address, const char* port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(std::stoul(port)));
    return inet_pton(AF_INET, address, &out.sin_addr) == 1;
}

int send(const sockaddr_in& to, uint64_t bytes) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return 1;
    // Rounded up, so the last datagram may be short: 3000 bytes make 3 datagrams with 1392, 1392
    // and 216 bytes of data. The receiver computes the same count from its own BYTES argument, so
    // both sides must be given the same number.
    const uint32_t count = static_cast<uint32_t>((bytes + kDataBytes - 1) / kDataBytes);
    std::vector<uint8_t> datagram(kHeadBytes + kDataBytes);
    auto due = std::chrono::steady_clock::now();
    for (uint32_t seq = 0; seq < count; ++seq) {
        const uint64_t offset = uint64_t(seq) * kDataBytes;
        const size_t length = std::min<uint64_t>(kDataBytes, bytes - offset);
        put32(datagram.data(), seq);
        put32(datagram.data() + 4, count);
        for (size_t i = 0; i < length; ++i)
            datagram[kHeadBytes + i] = patternAt(offset + i);
        if (sendto(s, datagram.data(), kHeadBytes + length, 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            std::perror("udp_transfer: sendto");
            return 1;
        }
        if ((seq + 1) % kBurst == 0) {
            // The due time advances from the schedule and not from the clock, so a late wake-up
            // shortens the next sleep and the average rate holds.
            due += kBurstInterval;
            std::this_thread::sleep_until(due);
        }
    }
    std::printf("sent %llu bytes in %u datagrams\n", static_cast<unsigned long long>(bytes), count);
    return 0;
}

int receive(const sockaddr_in& at, uint64_t bytes, int seconds) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0) {
        std::perror("udp_transfer: bind");
        return 1;
    }
    // The forced size may exceed the system's limit but needs privilege; without it the plain
    // option asks for the same size and the kernel caps it.
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer) < 0)
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    std::printf("listening\n");
    // Into a pipe stdout is buffered in full, so without the flush a script waiting for the word
    // would not see it until the end. It comes after the bind, when datagrams are already queued
    // for the socket.
    std::fflush(stdout);
    const uint32_t count = static_cast<uint32_t>((bytes + kDataBytes - 1) / kDataBytes);
    std::vector<bool> seen(count);
    uint32_t distinct = 0, corrupt = 0;
    uint64_t received = 0;
    // Larger than any UDP payload, so recv cuts nothing off and the length compared below is the
    // true one.
    std::vector<uint8_t> datagram(65536);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (distinct < count && std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        // The short wait lets the loop look at the deadline even when nothing arrives.
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = recv(s, datagram.data(), datagram.size(), 0);
        if (n < ssize_t(kHeadBytes))
            continue;
        const uint32_t seq = get32(datagram.data());
        const uint64_t offset = uint64_t(seq) * kDataBytes;
        const size_t length = size_t(n) - kHeadBytes;
        // The range check must come first: it keeps bytes - offset from wrapping below zero and
        // makes seen[seq] a valid index further down.
        bool intact = seq < count && get32(datagram.data() + 4) == count &&
                      length == std::min<uint64_t>(kDataBytes, bytes - offset);
        for (size_t i = 0; intact && i < length; ++i)
            intact = datagram[kHeadBytes + i] == patternAt(offset + i);
        if (!intact) {
            ++corrupt;
        } else if (!seen[seq]) {
            seen[seq] = true;
            ++distinct;
            received += length;
        }
    }
    std::printf("received %llu of %llu bytes in %u of %u datagrams, %u corrupt\n",
                static_cast<unsigned long long>(received), static_cast<unsigned long long>(bytes),
                distinct, count, corrupt);
    // One corrupt datagram fails the run even if an intact copy of it came as well.
    return distinct == count && corrupt == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    sockaddr_in address;
    // The argument count is checked along with the mode, so a wrong count ends in the usage text.
    // Exit code 2 stands for bad arguments, 1 for a failed transfer.
    if ((mode == "send" && argc == 5) || (mode == "receive" && argc == 6)) {
        if (!addressOf(argv[2], argv[3], address)) {
            std::fprintf(stderr, "udp_transfer: bad address %s\n", argv[2]);
            return 2;
        }
        const uint64_t bytes = std::stoull(argv[4]);
        return mode == "send" ? send(address, bytes) : receive(address, bytes, std::stoi(argv[5]));
    }
    std::fprintf(stderr,
                 "usage: udp_transfer send ADDRESS PORT BYTES\n"
                 "       udp_transfer receive ADDRESS PORT BYTES SECONDS\n");
    return 2;
}
