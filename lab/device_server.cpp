#include "lab/device_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outside/devlink/device_wire.h"

namespace lab {

namespace {

// More would only mean a client that forgot to close.
constexpr size_t kClientsMost = 32;

// Besides the folder's mode: only the lab's own user (or root) is served.
bool trustedPeer(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           (peer.uid == geteuid() || peer.uid == 0);
}

// The zero timeout makes this a look, not a wait. A hang-up or an error counts as readable too, so
// that answer() gets to run recv and the connection is closed.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

std::unique_ptr<DeviceServer> DeviceServer::create(devlink::DeviceChannel& channel,
                                                   std::string& error) {
    auto folder = PrivateFolder::create("w36x-lab", error);
    auto server = folder ? create(channel, *folder, error) : nullptr;
    if (server)
        server->ownFolder_ = std::move(folder);
    return server;
}

std::unique_ptr<DeviceServer> DeviceServer::create(devlink::DeviceChannel& channel,
                                                   const PrivateFolder& folder,
                                                   std::string& error) {
    const std::string path = folder.file("device");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool fits = path.size() < sizeof(address.sun_path);
    if (fits)
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The folder is the owner's alone (mkdtemp makes it 0700); the socket is narrowed too.
    if (fd < 0 || !fits ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        error = "cannot serve the device channel on " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<DeviceServer>(new DeviceServer(channel, fd, path));
}

DeviceServer::~DeviceServer() {
    for (int c : clients_)
        close(c);
    close(listener_);
    unlink(path_.c_str());
}

void DeviceServer::serve() {
    // At the limit accepting stops, and further peers stay in the listen queue until a client
    // goes.
    for (int c; clients_.size() < kClientsMost &&
                (c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        if (trustedPeer(c))
            clients_.push_back(c);
        else
            close(c);
    }
    // One message is taken from a client per call; others it has queued wait for the next serve().
    // The predicate closes the descriptor itself, since erase_if only drops the number.
    std::erase_if(clients_, [this](int c) {
        if (!readable(c) || answer(c))
            return false;
        close(c);
        return true;
    });
}

bool DeviceServer::answer(int client) {
    std::vector<uint8_t> message(devlink::kWireMessageMost + 1);
    // With MSG_TRUNC recv returns the message's full length even when the buffer cut it, so an
    // oversized question shows up as n above the limit.
    const ssize_t n = recv(client, message.data(), message.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0 || static_cast<size_t>(n) > devlink::kWireMessageMost)
        return false;
    message.resize(static_cast<size_t>(n));
    const auto question = devlink::DecodeQuestion(message);
    if (!question)
        return false;
    std::vector<uint8_t> reply;
    switch (question->kind) {
        case devlink::WireKind::Request: {
            const devlink::WireRequest& r = question->request;
            auto answered = channel_.request(r.code, r.input, r.outputCapacity);
            if (answered && answered->output.size() > r.outputCapacity)
                answered->output.resize(r.outputCapacity);
            reply = devlink::EncodeReply(answered);
            break;
        }
        case devlink::WireKind::Station:
            reply = devlink::EncodeStation(channel_.station());
            break;
        case devlink::WireKind::Leave:
            reply = devlink::EncodeLeft(channel_.leave());
            break;
        case devlink::WireKind::Changes:
            reply = devlink::EncodeChanges(channel_.changes());
            break;
    }
    return send(client, reply.data(), reply.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(reply.size());
}

}  // namespace lab
