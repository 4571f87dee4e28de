// The device channel to an adapter that another process serves on a Unix socket (the lab
// does, see device_wire.h). It connects on first use and again after the server went, and
// is used from any thread, one question at a time. What arrives is outside input: an
// answer that does not decode, or none within the timeout, fails the call and drops the
// connection.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "outside/devlink/device_channel.h"
#include "outside/devlink/device_wire.h"
#include "outside/devlink/devlink_api.h"

namespace devlink {

class DEVLINK_API SocketChannel final : public DeviceChannel {
  public:
    explicit SocketChannel(std::string path,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SocketChannel() override;
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    std::optional<DeviceReply> request(uint32_t code, std::vector<uint8_t> input,
                                       uint32_t outputCapacity) override;
    StationState station() const override;
    bool leave() override;
    uint64_t changes() const override;

  private:
    // The question's answer as the decoder reads it; none when there was no answer or it did
    // not decode, and the connection is dropped then.
    template <typename Decoded>
    std::optional<Decoded> ask(const std::vector<uint8_t>& question,
                               std::optional<Decoded> (*decode)(std::span<const uint8_t>)) const;
    // With mutex_ held: the answer; empty when there was none.
    std::vector<uint8_t> exchange(const std::vector<uint8_t>& question) const;
    bool connectOnce() const;
    void disconnect() const;

    const std::string path_;
    const std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;
    mutable int fd_ = -1;
};

}  // namespace devlink
