/*
 * Carries out all register traffic with the card: control bits, commands, data transfer and the
 * interrupt mask. A command is finished in one of two ways. WaitCommandDone polls briefly and then
 * leaves the rest to the EV_DONE interrupt, while the synchronous readers turn the card's
 * interrupts off and poll to the end. The adapter keeps its own copy of the mask, which is written
 * to the card only while interrupts are not disabled.
 */
#include "driver/hostif/hostif.h"

#include <algorithm>
#include <cstring>

namespace {

// Polls for the synchronous commands: 1 us apart, at most this many.
constexpr uint32_t kSyncPolls = 65534;
// Words moved per port-buffer call when bytes off word alignment go through REG_DATA;
// aligned bytes move in one call.
constexpr uint32_t kChunkWords = 256;

// Bundles the arguments, since a routine synchronized with the interrupt receives a single
// pointer.
struct MaskChange {
    Adapter* adapter;
    uint32_t mask;
};

BOOLEAN ApplyMask(PVOID context) {
    auto* change = static_cast<MaskChange*>(context);
    Adapter* a = change->adapter;
    switch (change->mask) {
        // These two values change the EV_READY bit alone and keep the rest of the mask; other
        // values replace the whole mask.
        case MASK_READY_ON:
            a->InterruptMask |= EV_READY;
            break;
        case MASK_READY_OFF:
            a->InterruptMask &= static_cast<uint16_t>(~EV_READY);
            break;
        default:
            a->InterruptMask = static_cast<uint16_t>(change->mask);
            break;
    }
    // While the deferred handler runs, only the copy changes. MiniportEnableInterrupt writes it to
    // the card afterwards.
    if (a->InterruptsDisabled == 0)
        WriteRegister(a, REG_INT_MASK, a->InterruptMask);
    return TRUE;
}

BOOLEAN ApplyProbe(PVOID context) {
    auto* change = static_cast<MaskChange*>(context);
    // Status check and mask change happen in one synchronized call, so the interrupt cannot come
    // between them.
    const bool ready = ReadRegister(change->adapter, REG_STATUS) & EV_READY;
    change->mask = ready ? MASK_NORMAL : MASK_WAKING;
    ApplyMask(context);
    return ready;
}

// Polls REG_STATUS with 1 us waits for EV_DONE; answers the status, or 0 on timeout.
uint16_t PollCommandDone(Adapter* a) {
    for (uint32_t i = 0; i < kSyncPolls; ++i) {
        const uint16_t status = ReadRegister(a, REG_STATUS);
        if (status & EV_DONE)
            return status;
        KeStallExecutionProcessor(1);
    }
    return 0;
}

}  // namespace

void UpdateControl(Adapter* a, uint16_t (*update)(uint16_t)) {
    LockAdapter(a);
    WriteRegister(a, REG_CONTROL, update(ReadRegister(a, REG_CONTROL)));
    UnlockAdapter(a);
}

void IssueCardCommand(Adapter* a, uint16_t command) {
    // Old command events are acknowledged first; otherwise a leftover EV_DONE would pass for the
    // completion of the new command.
    WriteRegister(a, REG_STATUS, ACK_COMMAND);
    WriteRegister(a, REG_COMMAND, command);
}

void WriteDataBytes(Adapter* a, const uint8_t* bytes, uint32_t length, uint16_t oddFill) {
    const uint32_t even = length & ~1u;
    // The port routine takes 16-bit words, so bytes at an odd address go through an aligned local
    // buffer.
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint16_t) == 0) {
        WRITE_PORT_BUFFER_USHORT(CardPort(a, REG_DATA),
                                 reinterpret_cast<PUSHORT>(const_cast<uint8_t*>(bytes)), even / 2);
    } else {
        uint16_t words[kChunkWords];
        for (uint32_t done = 0; done < even;) {
            const uint32_t n = std::min(kChunkWords, (even - done) / 2);
            std::memcpy(words, bytes + done, n * 2);
            WRITE_PORT_BUFFER_USHORT(CardPort(a, REG_DATA), words, n);
            done += n * 2;
        }
    }
    // The last odd byte takes the low half of a word and oddFill the high half. For length 5, two
    // words are moved first and bytes[4] goes out in the third.
    if (length & 1)
        WriteRegister(a, REG_DATA, static_cast<uint16_t>(bytes[even] | (oddFill << 8)));
}

void ReadDataBytes(Adapter* a, uint8_t* bytes, uint32_t length) {
    const uint32_t even = length & ~1u;
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint16_t) == 0) {
        READ_PORT_BUFFER_USHORT(CardPort(a, REG_DATA), reinterpret_cast<PUSHORT>(bytes), even / 2);
    } else {
        uint16_t words[kChunkWords];
        for (uint32_t done = 0; done < even;) {
            const uint32_t n = std::min(kChunkWords, (even - done) / 2);
            READ_PORT_BUFFER_USHORT(CardPort(a, REG_DATA), words, n);
            std::memcpy(bytes + done, words, n * 2);
            done += n * 2;
        }
    }
    // The card delivers whole words; the high half of the last one is dropped so that nothing is
    // written past length.
    if (length & 1)
        bytes[even] = static_cast<uint8_t>(ReadRegister(a, REG_DATA));
}

// Reads and discards words so that the data port is left empty. 600 words take three reads of 256,
// 256 and 88.
void DrainData(Adapter* a, uint32_t words) {
    uint16_t scratch[kChunkWords];
    while (words) {
        const uint32_t n = std::min(kChunkWords, words);
        READ_PORT_BUFFER_USHORT(CardPort(a, REG_DATA), scratch, n);
        words -= n;
    }
}

void SetInterruptMask(Adapter* a, uint32_t mask) {
    MaskChange change{a, mask};
    NdisMSynchronizeWithInterrupt(&a->Interrupt, reinterpret_cast<PVOID>(&ApplyMask), &change);
}

void SetNormalMask(Adapter* a) {
    // The mask depends on whether a request waits for a buffer, so BufferWaitRequest must be up to
    // date before this call.
    SetInterruptMask(a, a->BufferWaitRequest ? MASK_NORMAL_BUFWAIT : MASK_NORMAL);
}

BOOLEAN ProbeReady(Adapter* a) {
    MaskChange change{a, 0};
    return NdisMSynchronizeWithInterrupt(&a->Interrupt, reinterpret_cast<PVOID>(&ApplyProbe),
                                         &change);
}

// The interrupt is registered without an ISR request: NDIS itself brackets the
// deferred handler with the two handlers below.
void MiniportISR(PBOOLEAN InterruptRecognized, PBOOLEAN QueueMiniportHandleInterrupt, NDIS_HANDLE) {
    *InterruptRecognized = TRUE;
    *QueueMiniportHandleInterrupt = TRUE;
}

void MiniportDisableInterrupt(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    a->DisableCount += 1;
    // Only the first disable writes the register; nested ones just count.
    if (a->InterruptsDisabled++ == 0)
        WriteRegister(a, REG_INT_MASK, 0);
}

void MiniportEnableInterrupt(NDIS_HANDLE MiniportAdapterContext) {
    auto* a = static_cast<Adapter*>(MiniportAdapterContext);
    a->EnableCount += 1;
    // One enable ends any number of disables. The mask written is the latest one set, including
    // changes made while interrupts were off.
    a->InterruptsDisabled = 0;
    WriteRegister(a, REG_INT_MASK, a->InterruptMask);
}

// Polls up to WaitDelay times, 1 us apart. On WAIT_DEFERRED the caller must stop, and its next
// step must already be stored in the current request, because the interrupt handler calls it at
// EV_DONE.
uint32_t WaitCommandDone(Adapter* a) {
    for (uint32_t i = 0; i < a->WaitDelay; ++i) {
        const uint16_t status = ReadRegister(a, REG_STATUS);
        if (status & EV_DONE)
            return (status & EV_ERROR) ? WAIT_ERROR : WAIT_DONE;
        KeStallExecutionProcessor(1);
    }
    a->State = STATE_WAIT_DONE;
    SetInterruptMask(a, MASK_WAIT_DONE);
    return WAIT_DEFERRED;
}

uint32_t ReadCardIdentity(Adapter* a, uint8_t* buffer, uint32_t capacity) {
    if (!buffer)
        return 0;
    // With the card's interrupts masked, the deferred handler is not triggered by the EV_DONE that
    // this function polls for.
    const uint16_t savedMask = ReadRegister(a, REG_INT_MASK);
    WriteRegister(a, REG_INT_MASK, 0);
    IssueCardCommand(a, CMD_IDENTIFY);
    uint32_t length = 0;
    const uint16_t status = PollCommandDone(a);
    // An error is followed by one error word, which must be read off the data port. On a timeout
    // the status is 0, neither branch runs and the length stays 0.
    if (status & EV_ERROR) {
        DrainData(a, 1);
    } else if (status & EV_DONE) {
        length = ReadRegister(a, REG_DATA);
        // An answer larger than the buffer is drained completely and reported as 0, not cut short.
        if (length > capacity) {
            DrainData(a, (length + 1) / 2);
            length = 0;
        } else {
            ReadDataBytes(a, buffer, length);
        }
    }
    WriteRegister(a, REG_INT_MASK, savedMask);
    return length;
}

uint32_t GetShortAttributeSync(Adapter* a, uint16_t id, uint16_t* value) {
    if (!value)
        return SYNC_NO_OUTPUT;
    const uint16_t savedMask = ReadRegister(a, REG_INT_MASK);
    WriteRegister(a, REG_INT_MASK, 0);
    IssueCardCommand(a, static_cast<uint16_t>(CMD_GET_SHORT + id));
    const uint16_t status = PollCommandDone(a);
    uint32_t result = SYNC_FAILED;
    if (status & EV_ERROR) {
        DrainData(a, 1);
    } else if (status & EV_DONE) {
        *value = ReadRegister(a, REG_DATA);
        result = SYNC_OK;
    }
    WriteRegister(a, REG_INT_MASK, savedMask);
    return result;
}

// The value is read in two commands: the first, with id, gives the high word, and a second with id
// 0 gives the low word. High 0x0001 and low 0x0002 give 0x00010002. The output is written only
// when both succeed.
uint32_t GetDwordAttributeSync(Adapter* a, uint16_t id, uint32_t* value) {
    if (!value)
        return SYNC_NO_OUTPUT;
    uint16_t high = 0, low = 0;
    if (GetShortAttributeSync(a, id, &high) != SYNC_OK)
        return SYNC_FAILED;
    if (GetShortAttributeSync(a, 0, &low) != SYNC_OK)
        return SYNC_FAILED;
    *value = (uint32_t{high} << 16) | low;
    return SYNC_OK;
}
