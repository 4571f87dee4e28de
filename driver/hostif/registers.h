// The card's registers, their bits, the interrupt masks and the command words.
#pragma once

#include <cstdint>

// Register offsets from PortBase; every access is 16-bit.
constexpr uint32_t REG_CONTROL = 0;
constexpr uint32_t REG_COMMAND = 2;
constexpr uint32_t REG_DATA = 4;
constexpr uint32_t REG_STATUS = 6;
constexpr uint32_t REG_INT_MASK = 8;
constexpr uint32_t REG_SIGNATURE = 10;

constexpr uint16_t CARD_SIGNATURE = 0x51;

// The card decodes 16 consecutive ports.
constexpr uint32_t kCardPortCount = 16;

// REG_CONTROL bits.
constexpr uint16_t CTL_HOLD = 0x8000;
constexpr uint16_t LOADER_POKE = 0x8500;
constexpr uint16_t LOADER_BLOCK = 0x8600;
constexpr uint16_t CTL_RESET_PULSE = 0x0040;
constexpr uint16_t CTL_AWAKE = 0x0020;
constexpr uint16_t CTL_HINT_MASK = 0x001F;

constexpr uint16_t HINT_CODE = 0x11;

// REG_STATUS bits.
constexpr uint16_t EV_DONE = 0x0001;
constexpr uint16_t EV_ERROR = 0x0002;
constexpr uint16_t EV_BUFFER_FREE = 0x0004;
constexpr uint16_t EV_RESPONSE0 = 0x0008;
constexpr uint16_t EV_RECEIVE = 0x0010;
constexpr uint16_t EV_RESPONSE2 = 0x0020;
constexpr uint16_t EV_RESPONSE3 = 0x0040;
constexpr uint16_t EV_RESPONSE4 = 0x0080;
constexpr uint16_t EV_INFO = 0x0100;
constexpr uint16_t EV_READY = 0x1000;
constexpr uint16_t EV_BLOCK_DONE = 0x2000;
constexpr uint16_t EV_FATAL = 0xC000;

// Acknowledges EV_DONE and EV_ERROR before every command.
constexpr uint16_t ACK_COMMAND = EV_DONE | EV_ERROR;

// Interrupt-mask values.
constexpr uint16_t MASK_NORMAL = 0xC1F8;
constexpr uint16_t MASK_NORMAL_BUFWAIT = 0xC1FC;
constexpr uint16_t MASK_WAKING = 0xD000;
constexpr uint16_t MASK_DOZE = 0xC000 | 0x0100 | 0x0010;
constexpr uint16_t MASK_BUSY = 0xC000;
constexpr uint16_t MASK_WAIT_DONE = 0xC001;
constexpr uint16_t MASK_OFF = 0;

// The two mask changes that add or remove EV_READY from the current mask; they lie
// outside the 16-bit range of real mask values.
constexpr uint32_t MASK_READY_ON = 0x10000;
constexpr uint32_t MASK_READY_OFF = 0x20000;

// Command words.
constexpr uint16_t CMD_ABORT = 0x0000;
constexpr uint16_t CMD_BUFFER_ACK = 0x1000;
constexpr uint16_t CMD_GET_SHORT = 0x2000;
constexpr uint16_t CMD_SET_SHORT = 0x3000;
constexpr uint16_t CMD_TRANSMIT = 0x8000;
constexpr uint16_t CMD_GET_LONG = 0x9006;
constexpr uint16_t CMD_SET_LONG = 0xA000;
constexpr uint16_t CMD_RAW = 0xB000;
constexpr uint16_t CMD_MANAGEMENT = 0xC000;
constexpr uint16_t CMD_RETRY = 0xE000;
constexpr uint16_t CMD_READ_RESPONSE = 0xF000;
constexpr uint16_t CMD_READ_FRAME = 0xF100;
constexpr uint16_t CMD_READ_INFO = 0xF500;
constexpr uint16_t CMD_IDENTIFY = 0xFFFF;
// The data bytes a command word's low 12 bits can name.
constexpr uint32_t CMD_LENGTH_MAX = 0x0FFF;

// Control-register updates, each a read-modify-write under the adapter lock.
constexpr uint16_t WakeRequest(uint16_t old) {
    return (old | CTL_AWAKE) & 0xFFE0;
}
constexpr uint16_t DozePermission(uint16_t old) {
    return old & 0xFFC0;
}
constexpr uint16_t Hint(uint16_t old) {
    return (old & 0xFFE0) | HINT_CODE;
}
constexpr uint16_t HaltCard(uint16_t old) {
    return (old | 0x8020) & 0xFFE0;
}
constexpr uint16_t StartFirmware(uint16_t old) {
    return (old | CTL_AWAKE) & 0x7FE0;
}
