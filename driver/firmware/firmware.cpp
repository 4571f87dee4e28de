/*
 * Brings the card from a firmware file to a running state. LoadFirmwareImage copies the file into
 * memory owned by the adapter, DownloadFirmware resets the card and feeds it that copy block by
 * block, and StartCard starts the firmware and checks the identity it reports. They must run in
 * that order. The copy stays after a download, so it can be used again until FreeFirmwareImage
 * releases it.
 */
#include "driver/firmware/firmware.h"

#include <algorithm>

#include "driver/hostif/hostif.h"

namespace {

constexpr uint32_t kMaxBlockBytes = 32768;
// The loader's 16-bit word offsets reach 65536 words of card memory.
constexpr uint32_t kMaxImageBytes = 65536 * 2;
// The loader and ready polls run without waits, bounded by count.
constexpr uint32_t kLoaderPolls = 16777215;
constexpr uint32_t kIdentityCapacity = 32;
constexpr uint32_t kIdentityMinimum = 8;

constexpr uint16_t kBootPokeAddress = 0xFF81;
constexpr uint16_t kBootPokeValue = 0x008B;

bool PollStatus(Adapter* a, uint16_t bit) {
    for (uint32_t i = 0; i < kLoaderPolls; ++i)
        if (ReadRegister(a, REG_STATUS) & bit)
            return true;
    return false;
}

}  // namespace

NDIS_STATUS LoadFirmwareImage(Adapter* a, PNDIS_STRING fileName) {
    NDIS_STATUS status;
    NDIS_HANDLE file;
    UINT length = 0;
    NdisOpenFile(&status, &file, &length, fileName, HighestAcceptableMax);
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    PVOID mapped;
    NdisMapFile(&status, &mapped, file);
    if (status != NDIS_STATUS_SUCCESS) {
        NdisCloseFile(file);
        return status;
    }
    // The image is copied so that the mapping and the file can be closed here. If the allocation
    // fails, both are still closed and the adapter's image fields keep their values.
    PVOID image;
    status = NdisAllocateMemory(&image, length, 0, HighestAcceptableMax);
    if (status == NDIS_STATUS_SUCCESS) {
        NdisMoveMemory(image, mapped, length);
        a->FirmwareImage = static_cast<uint8_t*>(image);
        a->FirmwareLength = length;
    }
    NdisUnmapFile(file);
    NdisCloseFile(file);
    return status;
}

void FreeFirmwareImage(Adapter* a) {
    if (!a->FirmwareImage)
        return;
    // NdisFreeMemory needs the length used for the allocation, so pointer and length are set and
    // cleared together.
    NdisFreeMemory(a->FirmwareImage, a->FirmwareLength, 0);
    a->FirmwareImage = nullptr;
    a->FirmwareLength = 0;
}

// Blocks of at most 32768 bytes at growing word offsets. An odd image ends in a word
// whose high half (the padding byte) is 0. An image larger than card memory would wrap
// the offset over its own start: it fails as a download that did not take.
NDIS_STATUS DownloadFirmware(Adapter* a) {
    if (!a->FirmwareImage || a->FirmwareLength == 0 || a->FirmwareLength > kMaxImageBytes)
        return NDIS_STATUS_FAILURE;
    // The lock is held for the whole download, so the control register is written directly;
    // UpdateControl would take the lock again.
    LockAdapter(a);
    WriteRegister(a, REG_CONTROL, CTL_HOLD | CTL_RESET_PULSE);
    KeStallExecutionProcessor(10);
    WriteRegister(a, REG_CONTROL, CTL_HOLD);
    KeStallExecutionProcessor(10);
    WriteRegister(a, REG_COMMAND, kBootPokeAddress);
    WriteRegister(a, REG_DATA, kBootPokeValue);
    WriteRegister(a, REG_CONTROL, LOADER_POKE);
    WriteRegister(a, REG_CONTROL, CTL_HOLD);
    KeStallExecutionProcessor(20000);

    uint16_t wordOffset = 0;
    uint32_t remaining = a->FirmwareLength;
    const uint8_t* source = a->FirmwareImage;
    bool lastBlockTaken = false;
    while (remaining != 0) {
        // The last block is rounded up to whole words. An image of 70001 bytes goes out as 32768,
        // 32768 and 4466 bytes at word offsets 0, 16384 and 32768, with 4465 image bytes in the
        // last block.
        const uint32_t block = remaining > kMaxBlockBytes ? kMaxBlockBytes : (remaining + 1) & ~1u;
        const uint32_t bytes = std::min(block, remaining);
        remaining -= bytes;
        // Clears the event of the previous block, so that the poll below sees the one for this
        // block.
        WriteRegister(a, REG_STATUS, EV_BLOCK_DONE);
        // The count is given as two less than the block size: 32766 for a full block.
        WriteRegister(a, REG_DATA, static_cast<uint16_t>(block - 2));
        WriteRegister(a, REG_COMMAND, wordOffset);
        WriteRegister(a, REG_CONTROL, LOADER_BLOCK);
        WriteDataBytes(a, source, bytes, kOddFillHeader);
        source += bytes;
        // A full 131072-byte image brings the offset to 65536, which wraps to 0, but only after
        // its last block.
        wordOffset = static_cast<uint16_t>(wordOffset + block / 2);
        lastBlockTaken = PollStatus(a, EV_BLOCK_DONE);
    }

    // The awake bit is set while the card is still held; the second write then releases the hold.
    WriteRegister(a, REG_CONTROL, CTL_HOLD | CTL_AWAKE);
    WriteRegister(a, REG_CONTROL, CTL_AWAKE);
    UnlockAdapter(a);
    return lastBlockTaken ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
}

NDIS_STATUS StartCard(Adapter* a) {
    UpdateControl(a, StartFirmware);
    if (!PollStatus(a, EV_READY))
        return NDIS_STATUS_FAILURE;
    // An array of words keeps the buffer aligned, and the first word can be compared directly.
    uint16_t identity[kIdentityCapacity / 2] = {};
    const uint32_t length =
        ReadCardIdentity(a, reinterpret_cast<uint8_t*>(identity), kIdentityCapacity);
    // The length is in bytes, and 0 also stands for a failed or oversized answer, so this test
    // covers those cases too.
    if (length < kIdentityMinimum || identity[0] != 2)
        return NDIS_STATUS_FAILURE;
    std::copy_n(identity, kIdentityWords, a->CardIdentity);
    // The card is left dozing, so the state machine wakes it before the first request.
    a->State = STATE_DOZE;
    SetInterruptMask(a, MASK_DOZE);
    return NDIS_STATUS_SUCCESS;
}
