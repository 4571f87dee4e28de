// The card's side of the virtual reader of pcscd (vpcd): the card connects to the reader's
// TCP port; every message either way is a 2-byte big-endian length and then its bytes. A
// 1-byte message from the reader is a control (power off, power on, reset, the answer to
// reset asked for); any longer one is a command unit, answered with the response unit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "emulator/sim/smart_card.h"

namespace emulator::sim {

namespace vpcd {
constexpr uint8_t kPowerOff = 0;
constexpr uint8_t kPowerOn = 1;
constexpr uint8_t kReset = 2;
constexpr uint8_t kGetAtr = 4;
}  // namespace vpcd

class VpcdLink {
  public:
    // Connects to the reader at host:port, trying again for up to waitMs while it is not
    // listening yet; none when it never answered.
    static std::optional<VpcdLink> connect(const std::string& host, uint16_t port, int waitMs);
    VpcdLink(VpcdLink&& other) noexcept;
    ~VpcdLink();

    // Serves the reader until it closes the link; afterCommand runs after each message, before
    // its answer goes out (so a reader that has the answer can rely on what afterCommand did).
    // False when the link failed or the reader sent what the protocol does not know.
    bool serve(SmartCard& card, const std::function<void()>& afterCommand);

  private:
    explicit VpcdLink(int fd) : fd_(fd) {}
    bool send(std::span<const uint8_t> message);

    int fd_ = -1;
};

}  // namespace emulator::sim
