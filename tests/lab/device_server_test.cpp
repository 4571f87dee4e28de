// The device channel across the lab's socket: a SocketChannel gets what the served channel
// answers; a question that does not decode closes only its own connection; an answer that
// does not decode fails the call and the next call connects again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "lab/device_server.h"
#include "outside/devlink/device_wire.h"
#include "outside/devlink/socket_channel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Answers by fixed rules, so a reply that crossed the socket can be checked byte for byte: code 7
// with input {1, 2} gives status 8 and output {7, 1, 2}. Code 0 is the question it leaves
// uncompleted. The state it reports never changes, so the calls in a test may come in any order.
class EchoChannel final : public devlink::DeviceChannel {
  public:
    std::optional<devlink::DeviceReply> request(uint32_t code, Bytes input, uint32_t) override {
        if (code == 0)
            return std::nullopt;
        // The room the caller asked for is ignored here: input {1, 2, 3} gives four bytes even for
        // room 2. The cut the test expects must therefore happen on the way back to the client.
        input.insert(input.begin(), static_cast<uint8_t>(code));
        return devlink::DeviceReply{code + 1, input};
    }
    devlink::StationState station() const override { return {true, "LabNet", {BssDescription{}}}; }
    bool leave() override { return true; }
    uint64_t changes() const override { return 42; }
};

// Serves on the test's thread while the call runs on another.
template <typename F>
auto served(lab::DeviceServer& server, F call) {
    // The client call blocks until serve() has run, so it needs a thread of its own. The async
    // policy forces one; a deferred call would never become ready and the loop below would not
    // end.
    auto answer = std::async(std::launch::async, call);
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        server.serve();
    return answer.get();
}

// A bare connection without SocketChannel, for sending bytes that the client would never encode.
// The caller closes the descriptor.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the field, so the path stays
    // terminated at full length too.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST(DeviceServer, ServesTheChannelOnAPrivateSocket) {
    EchoChannel adapter;
    std::string error;
    auto server = lab::DeviceServer::create(adapter, error);
    ASSERT_NE(server, nullptr) << error;
    const std::filesystem::path path = server->path();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also carries, and leaves the permissions:
    // the owner alone for the socket and for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    devlink::SocketChannel client(path);
    const auto reply = served(*server, [&] { return client.request(7, {1, 2}, 16); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 8u);
    EXPECT_EQ(reply->output, (Bytes{7, 1, 2}));
    EXPECT_FALSE(served(*server, [&] { return client.request(0, {}, 16); }))
        << "the adapter did not complete it";
    // The echo is {7, 1, 2, 3}; room for two bytes leaves {7, 1}, and the call still succeeds.
    const auto cut = served(*server, [&] { return client.request(7, {1, 2, 3}, 2); });
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->output, (Bytes{7, 1})) << "never more output than room was asked for";
    const auto station = served(*server, [&] { return client.station(); });
    EXPECT_TRUE(station.linkUp);
    EXPECT_EQ(station.networkName, "LabNet");
    EXPECT_EQ(station.scanTable.size(), 1u);
    EXPECT_TRUE(served(*server, [&] { return client.leave(); }));
    EXPECT_EQ(served(*server, [&] { return client.changes(); }), 42u);

    // A question that does not decode: that connection ends, the others go on.
    const int stranger = connectTo(path);
    const uint8_t garbage[] = {9, 9, 9};
    ASSERT_EQ(send(stranger, garbage, sizeof garbage, 0), 3);
    char buffer[16];
    // A recv of 0 is the end of the connection, not an empty answer. It runs under served()
    // because the server has to take its turns to accept the connection, read the garbage and
    // close.
    const auto closed = served(*server, [&] { return recv(stranger, buffer, sizeof buffer, 0); });
    EXPECT_EQ(closed, 0);
    close(stranger);
    EXPECT_EQ(served(*server, [&] { return client.changes(); }), 42u);

    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
    // Called without served(), as there is no server left to run. The failure shows as 0, where a
    // served call gave 42.
    EXPECT_EQ(client.changes(), 0u) << "the server went";
}

// A server that answers with bytes of no message, then properly.
TEST(SocketChannel, AnAnswerThatDoesNotDecodeFailsAndTheNextCallConnectsAgain) {
    std::string folder = ::testing::TempDir() + "socket-channel-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/device";
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Bound and listening before the peer thread and the client start, so that the first connect
    // cannot come too early.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    std::atomic<int> connections{0};
    std::thread peer([&] {
        // One answer for each connection: the first must be refused by the client, the second
        // decodes to 5.
        const Bytes answers[] = {{0x02, 0x01, 40}, devlink::EncodeChanges(5)};
        for (const Bytes& answer : answers) {
            const int c = accept(listener, nullptr, nullptr);
            ++connections;
            uint8_t question[64];
            recv(c, question, sizeof question, 0);
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            uint8_t rest[64];
            recv(c, rest, sizeof rest, 0);  // until the client lets go
            close(c);
        }
    });
    auto client = std::make_unique<devlink::SocketChannel>(path);
    EXPECT_EQ(client->changes(), 0u) << "a station answer to a changes question";
    EXPECT_EQ(client->changes(), 5u);
    // Two connections for two calls: the failed call did not retry by itself, and the second did
    // not reuse the first one's socket.
    EXPECT_EQ(connections, 2);
    // The peer sits in its last recv until the client closes, so the client has to go before the
    // join, which would otherwise wait forever.
    client.reset();
    peer.join();
    close(listener);
    std::filesystem::remove_all(folder);
}

}  // namespace
