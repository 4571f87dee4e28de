// The card's host interface: register offsets, bits and the words the firmware answers with.
#pragma once

#include <cstdint>

namespace emulator {

// Byte offsets of the 16-bit registers inside the card's port window.
constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegCommand = 2;
constexpr uint32_t kRegData = 4;
constexpr uint32_t kRegStatus = 6;
constexpr uint32_t kRegIntMask = 8;
constexpr uint32_t kRegSignature = 10;

// Control register.
constexpr uint16_t kCtlHold = 0x8000;
constexpr uint16_t kCtlLoaderOp = 0x0700;
constexpr uint16_t kLoaderPoke = 0x0500;
constexpr uint16_t kLoaderBlock = 0x0600;
constexpr uint16_t kCtlResetPulse = 0x0040;

// Status register events.
constexpr uint16_t kEvDone = 0x0001;
constexpr uint16_t kEvError = 0x0002;
constexpr uint16_t kEvReady = 0x1000;
constexpr uint16_t kEvBlockDone = 0x2000;
constexpr uint16_t kEvFatal = 0xC000;

// Signature register: the low byte is the card's mark of presence.
constexpr uint16_t kCardSignature = 0x5A51;

// Command words.
constexpr uint16_t kCmdGetShort = 0x2000;
constexpr uint16_t kCmdSetShort = 0x3000;
constexpr uint16_t kCmdIdentify = 0xFFFF;
constexpr uint16_t kCmdIdMask = 0x0FFF;

// Error words answered with EV_DONE | EV_ERROR; 1 stands for "buffers busy".
enum class CardError : uint16_t {
    None = 0,
    UnknownCommand = 2,
    UnknownAttribute = 3,
    MissingValue = 4,
};

// Loader register that selects what the processor boots when it is released.
constexpr uint16_t kBootSelectAddress = 0xFF81;
constexpr uint16_t kBootFromRam = 0x008B;

}  // namespace emulator
