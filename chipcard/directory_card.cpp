// SCI_DIR and the card: the session around the directory, and the whole list moved to and
// from the card under the progress window. Decisions of our own: Open forgets what the SIM's
// records held (another card, or messages stored since, may be in them now) and counts Used
// from the list it keeps; Load takes the card's block count before it parses, so Capacity
// and Free are the card's; a stream that does not fit the card is not written at all
// (ERROR_NOT_ENOUGH_MEMORY); a stream that ends before its 'T' or names a size below zero or
// past its end is SCERR_BAD_DIRECTORY, a stream announced with more blocks than 8192 bytes
// need is SCERR_NO_DIRECTORY.
#include <algorithm>

#include "chipcard/block_commands.h"
#include "chipcard/directory.h"
#include "chipcard/directory_blocks.h"
#include "chipcard/directory_room.h"
#include "chipcard/directory_stream.h"
#include "chipcard/message_boxes.h"
#include "chipcard/pin.h"
#include "chipcard/resources.h"
#include "chipcard/session.h"
#include "chipcard/status_window.h"
#include "outside/corekit/log.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/kernel/last_error.h"

namespace chipcard {
namespace {

bool isGsmSim() {
    return SCI_Type == SCI_TYPE_GSM;
}

void showProgress(int percent, int text) {
    SCStatusProgress(percent);
    std::string shown = Text(text);
    SCStatusShow(nullptr, shown.data());
}

// Hides the window and answers result.
unsigned long finish(unsigned long result) {
    SCStatusHide();
    return result;
}

int usedBy(const SCI_FILE* head) {
    int used = 0;
    for (const SCI_FILE* f = head; f; f = f->Next)
        used += int(kEntryHeader) + f->Size;
    return used;
}

}  // namespace
}  // namespace chipcard

using namespace chipcard;

unsigned long SCI_DIR::Open() {
    CommG.SmartCardInUse = 1;
    errlog << "SCI_DIR::Open\n";
    if (!SCI_OpenSession()) {
        CommG.SmartCardInUse = 0;
        return SCI_DIR_NO_SESSION;
    }
    showProgress(30, kTextOpening);
    auto fail = [](unsigned long result, uint32_t lastError) {
        SCStatusHide();
        SCI_CloseSession();
        CommG.SmartCardInUse = 0;
        if (lastError)
            SetLastError(lastError);
        return result;
    };
    if (!SCPinUnlockPin())
        return fail(SCI_DIR_NO_PIN, 0);
    if (isGsmSim()) {
        std::fill_n(SC_SmsSlots, kSmsSlots, SLOT_UNKNOWN);
        SCStatusProgress(60);
        BlockCount = SimBlockCount();
        if (BlockCount < 0)
            return fail(SCI_DIR_NO_DIRECTORY, SCERR_NO_DIRECTORY);
    } else {
        SCStatusProgress(50);
        uint8_t block[iso::kBlockBytes];
        const bool read = SCI_ReadBlock(1, block, sizeof block);
        SCStatusProgress(90);
        if (!read || block[iso::kMark] != kBlockMark)
            return fail(SCI_DIR_NO_DIRECTORY, SCERR_NO_DIRECTORY);
        BlockCount = int8_t(block[iso::kCardBlocks]);
    }
    Used = usedBy(Head);
    Capacity = CapacityOf(BlockCount);
    Free = Capacity - Used;
    IsOpen = 1;
    SCStatusProgress(100);
    return finish(SCI_DIR_OK);
}

unsigned long SCI_DIR::Close() {
    CommG.SmartCardInUse = 0;
    errlog << "SCI_DIR::Close\n";
    if (!SCI_CloseSession())
        return SCI_DIR_FAILED;
    IsOpen = 0;
    return SCI_DIR_OK;
}

unsigned long SCI_DIR::Load() {
    Clear();
    if (!IsOpen)
        return SCI_DIR_NOT_OPEN;
    showProgress(10, kTextReading);
    std::vector<uint8_t> stream;
    if (!(isGsmSim() ? LoadSimStream(stream) : LoadIsoStream(BlockCount, stream)))
        return finish(SCI_DIR_FAILED);
    if (stream.empty())
        return finish(SCI_DIR_OK);
    Capacity = Free = CapacityOf(BlockCount);
    SCStatusProgress(90);
    const StreamVerdict verdict =
        ParseDirectoryStream(stream, [this](int id, std::span<const uint8_t> data) {
            AddRecord(*this, id, reinterpret_cast<const char*>(data.data()), int(data.size()));
        });
    if (verdict != StreamVerdict::Complete) {
        SetLastError(SCERR_BAD_DIRECTORY);
        return finish(SCI_DIR_FAILED);
    }
    SCStatusProgress(100);
    return finish(SCI_DIR_OK);
}

unsigned long SCI_DIR::Save() {
    if (!IsOpen)
        return SCI_DIR_NOT_OPEN;
    showProgress(0, kTextWriting);
    const std::vector<uint8_t> stream = SerialiseDirectory(Head);
    SCStatusProgress(20);
    if (!StreamFits(*this, stream.size())) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return finish(SCI_DIR_FAILED);
    }
    const bool saved =
        isGsmSim() ? SaveSimStream(BlockCount, stream) : SaveIsoStream(BlockCount, stream);
    return finish(saved ? SCI_DIR_OK : SCI_DIR_FAILED);
}
