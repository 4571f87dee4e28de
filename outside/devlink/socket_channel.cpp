/*
 * Carries each device call as one question and one answer over a Unix socket. The public calls
 * encode a question and pass it with its decoder to ask(), which holds the mutex across
 * connecting, sending, receiving and decoding, so threads cannot take each other's answers. A
 * failed exchange leaves the socket closed, and the next question connects anew.
 */
#include "outside/devlink/socket_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace devlink {

SocketChannel::SocketChannel(std::string path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

SocketChannel::~SocketChannel() {
    disconnect();
}

bool SocketChannel::connectOnce() const {
    if (fd_ >= 0)
        return true;
    sockaddr_un address{};
    // The path must fit together with its terminating zero, which the copy below includes, so a
    // path of exactly the array's size is already too long.
    if (path_.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // Sequenced packets keep message boundaries, so a single recv takes one whole answer and no
    // framing is needed.
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        disconnect();
        return false;
    }
    return true;
}

void SocketChannel::disconnect() const {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

template <typename Decoded>
std::optional<Decoded> SocketChannel::ask(
    const std::vector<uint8_t>& question,
    std::optional<Decoded> (*decode)(std::span<const uint8_t>)) const {
    std::lock_guard guard(mutex_);
    const std::vector<uint8_t> answer = exchange(question);
    auto decoded = answer.empty() ? std::nullopt : decode(answer);
    // A connection that carried something else than the answer is not trusted with the next.
    if (!decoded)
        disconnect();
    return decoded;
}

std::vector<uint8_t> SocketChannel::exchange(const std::vector<uint8_t>& question) const {
    if (!connectOnce())
        return {};
    // MSG_NOSIGNAL makes a vanished server an error return here; otherwise SIGPIPE would by
    // default end the process.
    if (send(fd_, question.data(), question.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(question.size())) {
        disconnect();
        return {};
    }
    pollfd ready{fd_, POLLIN, 0};
    // MSG_TRUNC makes recv return the message's real length even when it exceeds the buffer, which
    // lets the check below recognise an overlong answer instead of decoding a cut one.
    std::vector<uint8_t> answer(kWireMessageMost + 1);
    ssize_t n = -1;
    if (poll(&ready, 1, static_cast<int>(timeout_.count())) == 1 && (ready.revents & POLLIN))
        n = recv(fd_, answer.data(), answer.size(), MSG_DONTWAIT | MSG_TRUNC);
    // Nothing in time, the server gone, or a message longer than any answer: a connection
    // whose next answer could belong to this question is not kept.
    if (n <= 0 || static_cast<size_t>(n) > kWireMessageMost) {
        disconnect();
        return {};
    }
    answer.resize(static_cast<size_t>(n));
    return answer;
}

std::optional<DeviceReply> SocketChannel::request(uint32_t code, std::vector<uint8_t> input,
                                                  uint32_t outputCapacity) {
    // Refused before anything is sent, so the connection stays as it was.
    if (outputCapacity > kWireOutputMost)
        return std::nullopt;
    // Two optionals are nested: the outer is empty when no answer decoded, the inner when the
    // decoded answer carries no reply. Both reach the caller as nullopt.
    const auto reply = ask(
        EncodeQuestion(WireKind::Request, {code, outputCapacity, std::move(input)}), DecodeReply);
    // Never more output than asked room for.
    if (!reply || (*reply && (*reply)->output.size() > outputCapacity))
        return std::nullopt;
    return *reply;
}

StationState SocketChannel::station() const {
    return ask(EncodeQuestion(WireKind::Station), DecodeStation).value_or(StationState{});
}

bool SocketChannel::leave() {
    return ask(EncodeQuestion(WireKind::Leave), DecodeLeft).value_or(false);
}

uint64_t SocketChannel::changes() const {
    // No answer reads as 0, so losing the server also moves a nonzero number.
    return ask(EncodeQuestion(WireKind::Changes), DecodeChanges).value_or(0);
}

}  // namespace devlink
