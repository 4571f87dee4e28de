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
// The window the card decodes; offsets without a register read 0 and ignore writes.
constexpr uint32_t kWindowBytes = 16;

// Control register.
constexpr uint16_t kCtlHold = 0x8000;
constexpr uint16_t kCtlLoaderOp = 0x0700;
constexpr uint16_t kLoaderPoke = 0x0500;
constexpr uint16_t kLoaderBlock = 0x0600;
constexpr uint16_t kCtlResetPulse = 0x0040;
constexpr uint16_t kCtlAwake = 0x0020;
constexpr uint16_t kCtlHintMask = 0x001F;
// The hint field's value that draws the firmware's attention.
constexpr uint16_t kHintCode = 0x11;

// Status register events.
constexpr uint16_t kEvDone = 0x0001;
constexpr uint16_t kEvError = 0x0002;
constexpr uint16_t kEvBufferFree = 0x0004;
constexpr uint16_t kEvResponse0 = 0x0008;
constexpr uint16_t kEvReceive = 0x0010;
constexpr uint16_t kEvResponse2 = 0x0020;
constexpr uint16_t kEvResponse3 = 0x0040;
constexpr uint16_t kEvResponse4 = 0x0080;
constexpr uint16_t kEvInfo = 0x0100;
constexpr uint16_t kEvReady = 0x1000;
constexpr uint16_t kEvBlockDone = 0x2000;
constexpr uint16_t kEvFatal = 0xC000;

// Signature register: the low byte is the card's mark of presence.
constexpr uint16_t kCardSignature = 0x5A51;

// Command words. The low 12 bits of the data commands count the bytes the host writes once the
// command is accepted.
constexpr uint16_t kCmdAbort = 0x0000;
constexpr uint16_t kCmdBufferAck = 0x1000;
constexpr uint16_t kCmdGetShort = 0x2000;
constexpr uint16_t kCmdSetShort = 0x3000;
constexpr uint16_t kCmdTransmit = 0x8000;
constexpr uint16_t kCmdGetLong = 0x9006;
constexpr uint16_t kCmdSetLong = 0xA000;
constexpr uint16_t kCmdRaw = 0xB000;
constexpr uint16_t kCmdManagement = 0xC000;
constexpr uint16_t kCmdRetry = 0xE000;
constexpr uint16_t kCmdReadResponse = 0xF000;  // + kind * 0x100
constexpr uint16_t kCmdReadFrame = 0xF100;
constexpr uint16_t kCmdReadInfo = 0xF500;
constexpr uint16_t kCmdIdentify = 0xFFFF;
constexpr uint16_t kCmdIdMask = 0x0FFF;

// Error words answered with EV_DONE | EV_ERROR.
enum class CardError : uint16_t {
    None = 0,
    BuffersBusy = 1,
    UnknownCommand = 2,
    UnknownAttribute = 3,
    MissingValue = 4,
    NothingWaiting = 5,  // no response, frame or event waiting; no refused command to retry
    ShortHeader = 6,     // fewer data bytes announced than the command's header takes
};

// The information word of a transmit status: the rate index (0-3) in bits 13-14, a 12-bit value.
constexpr uint16_t transmitInfo(uint16_t rateIndex, uint16_t value) {
    return static_cast<uint16_t>((rateIndex & 3) << 13 | (value & 0xFFF));
}

// Loader register that selects what the processor boots when it is released.
constexpr uint16_t kBootSelectAddress = 0xFF81;
constexpr uint16_t kBootFromRam = 0x008B;

}  // namespace emulator
