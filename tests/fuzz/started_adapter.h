// A started adapter under the miniport host against an emulated card, kept across inputs:
// one machine that many inputs are fed to in turn.
#pragma once

#include <memory>

#include "driver/adapter/adapter.h"
#include "emulator/card/card.h"
#include "outside/kranman/kranman.h"
#include "platform/ndis/host.h"

namespace fuzz {

struct StartedAdapter {
    StartedAdapter();
    ~StartedAdapter();

    // Submits a management request and serves the interrupts it raises.
    std::shared_ptr<kranman::Request> submit(uint32_t code, std::vector<uint8_t> input,
                                             uint32_t capacity);
    size_t eventCount() const;
    // Stops the run unless the adapter still takes requests and events.
    void checkAlive();

    // The management driver outlives the host, whose halt unbinds from it.
    kranman::Kranman kranman;
    emulator::Card card;
    std::unique_ptr<ndis::Host> host;
    ndis::MiniportAdapter* miniport = nullptr;
    Adapter* a = nullptr;
};

// Bytes as the 16-bit words the card hands over, low byte first; an odd last byte fills the
// low half of the last word.
std::vector<uint16_t> Words(const uint8_t* bytes, size_t size);

// The adapter for the next input, started on first use and renewed now and then.
StartedAdapter& TheAdapter();

}  // namespace fuzz
