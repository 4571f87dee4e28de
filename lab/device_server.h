// The device channel of one adapter served on a Unix socket, for programs started beside
// the lab: a private folder (mode 0700) holds the socket "device" (mode 0600).
// The lab's thread calls serve() in its loop, so the adapter is reached only from that
// thread. Only peers of the lab's own user (or root) are served. Questions are outside
// input: one that does not decode closes its connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lab/private_folder.h"
#include "outside/devlink/device_channel.h"

namespace lab {

class DeviceServer {
  public:
    // Listens in a private folder of its own; null with the reason.
    static std::unique_ptr<DeviceServer> create(devlink::DeviceChannel& channel,
                                                std::string& error);
    // Listens in the lab's folder, which outlives the server.
    static std::unique_ptr<DeviceServer> create(devlink::DeviceChannel& channel,
                                                const PrivateFolder& folder, std::string& error);
    // Removes the socket, and the folder when it is the server's own.
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    const std::string& path() const { return path_; }
    // Takes new connections and answers every question waiting, without waiting itself.
    void serve();

  private:
    DeviceServer(devlink::DeviceChannel& channel, int listener, std::string path)
        : channel_(channel), listener_(listener), path_(std::move(path)) {}
    // False when the connection is to be closed.
    bool answer(int client);

    devlink::DeviceChannel& channel_;
    int listener_;
    std::string path_;
    std::unique_ptr<PrivateFolder> ownFolder_;
    std::vector<int> clients_;
};

}  // namespace lab
