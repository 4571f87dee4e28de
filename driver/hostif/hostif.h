// The card host interface: register access, the data FIFO, interrupt gating, the polled
// command wait and the synchronous commands used at start-up.
#pragma once

#include <cstdint>

#include "driver/adapter/adapter.h"
#include "driver/hostif/registers.h"

// Register access relative to PortBase.
inline PUSHORT CardPort(const Adapter* a, uint32_t reg) {
    return reinterpret_cast<PUSHORT>(static_cast<uintptr_t>(a->PortBase + reg));
}
inline uint16_t ReadRegister(const Adapter* a, uint32_t reg) {
    return READ_PORT_USHORT(CardPort(a, reg));
}
inline void WriteRegister(const Adapter* a, uint32_t reg, uint16_t value) {
    WRITE_PORT_USHORT(CardPort(a, reg), value);
}

// The card is present and alive: its signature register's low byte reads CARD_SIGNATURE.
inline bool CardPresent(const Adapter* a) {
    return (ReadRegister(a, REG_SIGNATURE) & 0xFF) == CARD_SIGNATURE;
}

// Read-modify-write of REG_CONTROL under the adapter lock.
void UpdateControl(Adapter* a, uint16_t (*update)(uint16_t));

// Writes the status acknowledgement and a command word.
void IssueCardCommand(Adapter* a, uint16_t command);

// Byte strings through REG_DATA: the first byte of each pair in the low half. An odd
// last byte goes out with OddFill in the high half (0 for headers and payloads,
// 0x01 at the end of a data frame).
constexpr uint16_t kOddFillHeader = 0x00;
constexpr uint16_t kOddFillFrameEnd = 0x01;
void WriteDataBytes(Adapter* a, const uint8_t* bytes, uint32_t length, uint16_t oddFill);
void ReadDataBytes(Adapter* a, uint8_t* bytes, uint32_t length);
void DrainData(Adapter* a, uint32_t words);

// Interrupt mask: a value of the mask table, MASK_READY_ON or MASK_READY_OFF.
void SetInterruptMask(Adapter* a, uint32_t mask);
// The normal mask: MASK_NORMAL_BUFWAIT while an operation waits for a buffer.
void SetNormalMask(Adapter* a);
BOOLEAN ProbeReady(Adapter* a);

void MiniportISR(PBOOLEAN InterruptRecognized, PBOOLEAN QueueMiniportHandleInterrupt,
                 NDIS_HANDLE MiniportAdapterContext);
void MiniportDisableInterrupt(NDIS_HANDLE MiniportAdapterContext);
void MiniportEnableInterrupt(NDIS_HANDLE MiniportAdapterContext);

// Command completion results.
constexpr uint32_t WAIT_DONE = 0;
constexpr uint32_t WAIT_DEFERRED = 1;
constexpr uint32_t WAIT_ERROR = 2;
uint32_t WaitCommandDone(Adapter* a);

// Synchronous commands.
uint32_t ReadCardIdentity(Adapter* a, uint8_t* buffer, uint32_t capacity);
constexpr uint32_t SYNC_OK = 0;
constexpr uint32_t SYNC_FAILED = 2;
constexpr uint32_t SYNC_NO_OUTPUT = 4;
uint32_t GetShortAttributeSync(Adapter* a, uint16_t id, uint16_t* value);
// A 32-bit attribute (ids 0x200..0x3FF): the high half, then the low half staged in
// attribute 0.
uint32_t GetDwordAttributeSync(Adapter* a, uint16_t id, uint32_t* value);
