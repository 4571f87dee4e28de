/*
 * Answers a reader's commands as a card with one file: SELECT records in selected_ whether the
 * master file was named, and GET RESPONSE works only while it is.
 */
#include "lab/lab_smart_card.h"

#include <algorithm>

namespace lab {

namespace {

constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kResponseBytes = 0x16;
// The master file's description: file id 3F00, type "master file", the rest zero.
constexpr uint8_t kMasterFile[kResponseBytes] = {0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x01};

}  // namespace

std::vector<uint8_t> LabSmartCard::transmit(std::span<const uint8_t> command) {
    if (command.size() < 5)
        return {0x67, 0x00};
    const uint8_t ins = command[1], p3 = command[4];
    if (ins == kSelect) {
        // A SELECT of anything else also drops the earlier selection.
        selected_ = command.size() == 7 && command[5] == 0x3F && command[6] == 0x00;
        return selected_ ? std::vector<uint8_t>{0x9F, kResponseBytes}
                         : std::vector<uint8_t>{0x94, 0x04};
    }
    if (ins == kGetResponse && selected_) {
        // p3 is the length asked for: 10 gives ten bytes and the status 90 00, more than 22 gives
        // just the 22.
        std::vector<uint8_t> answer(kMasterFile,
                                    kMasterFile + std::min<uint8_t>(p3, kResponseBytes));
        answer.insert(answer.end(), {0x90, 0x00});
        return answer;
    }
    return {0x6D, 0x00};
}

}  // namespace lab
