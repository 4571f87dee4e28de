// The device channel on a Unix socket: the lab serves the adapter's DeviceChannel, a
// process beside it reaches it through a SocketChannel. A SOCK_SEQPACKET socket carries one
// message per packet; each starts with its kind, and an answer carries its question's kind.
// Little-endian throughout:
//
//   question                        answer
//   1 request: u32 code,             1: u8 answered (0: the adapter did not complete it),
//     u32 output capacity, input        u32 status, the output
//   2 station                        2: u8 link up, u8 name length (at most 32), the name,
//                                       u32 entries (at most 128), 153-byte BssDescriptions
//   3 leave                          3: u8 left
//   4 changes                        4: u64 changes
//
// Both sides read what arrives as outside input: a message that is short, long or
// inconsistent decodes to nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "outside/devlink/device_channel.h"
#include "outside/devlink/devlink_api.h"

namespace devlink {

enum class WireKind : uint8_t { Request = 1, Station = 2, Leave = 3, Changes = 4 };

// The largest message either side sends or takes.
constexpr size_t kWireMessageMost = 64 * 1024;
constexpr size_t kWireScanEntriesMost = 128;
constexpr uint32_t kWireOutputMost = 32 * 1024;

struct WireRequest {
    uint32_t code = 0;
    uint32_t outputCapacity = 0;
    std::vector<uint8_t> input;
};

struct WireQuestion {
    WireKind kind;
    WireRequest request;  // for WireKind::Request
};

DEVLINK_API std::vector<uint8_t> EncodeQuestion(WireKind kind, const WireRequest& request = {});
DEVLINK_API std::optional<WireQuestion> DecodeQuestion(std::span<const uint8_t> message);

DEVLINK_API std::vector<uint8_t> EncodeReply(const std::optional<DeviceReply>& reply);
DEVLINK_API std::vector<uint8_t> EncodeStation(const StationState& station);
DEVLINK_API std::vector<uint8_t> EncodeLeft(bool left);
DEVLINK_API std::vector<uint8_t> EncodeChanges(uint64_t changes);

// The outer optional is empty for a message that does not decode.
DEVLINK_API std::optional<std::optional<DeviceReply>> DecodeReply(std::span<const uint8_t> message);
DEVLINK_API std::optional<StationState> DecodeStation(std::span<const uint8_t> message);
DEVLINK_API std::optional<bool> DecodeLeft(std::span<const uint8_t> message);
DEVLINK_API std::optional<uint64_t> DecodeChanges(std::span<const uint8_t> message);

}  // namespace devlink
