// What the running firmware answers to the commands that carry data. The card moves the words;
// a model decides the answers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

// One answer: the result word and the reply bytes after it.
struct Reply {
    uint16_t result = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const Reply&) const = default;
};

class FirmwareModel {
  public:
    virtual ~FirmwareModel() = default;

    // A management command; each reply becomes one response carrying the command's tag.
    virtual std::vector<Reply> management(uint32_t tag, uint16_t subcommand,
                                          std::span<const uint8_t> fields) = 0;
    virtual Reply getLong(uint16_t id) = 0;
    virtual Reply setLong(uint16_t id, std::span<const uint8_t> value) = 0;
    // A caller-built command block; it has no response, and unless a model acts on it, no effect.
    virtual void raw(std::span<const uint8_t>) {}
    // A management frame the card's radio heard while running, with its signal.
    virtual void heard(std::span<const uint8_t> /*frame*/, uint16_t /*signal*/) {}
    // A beacon time the model asked the card's medium for.
    virtual void beaconDue() {}
};

}  // namespace emulator
