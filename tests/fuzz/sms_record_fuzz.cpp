// Records of EF_SMS as CSimSupport decodes them: any 176 bytes decode without reading or
// writing past the record or the fields, the texts stay terminated, and what decoded encodes
// into one record again.
#include <cstring>

#include "simlogon/sim/sms_record.h"
#include "tests/fuzz/fuzz_target.h"

using namespace simlogon::sim;

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<uint8_t> deliver = {
        0x03, 0x07, 0x91, 0x72, 0x83, 0x01, 0x00, 0x10, 0xF5, 0x04, 0x0B, 0xC8, 0x72,
        0x38, 0x88, 0x09, 0x00, 0xF1, 0x00, 0x00, 0x99, 0x30, 0x92, 0x51, 0x61, 0x95,
        0x80, 0x0A, 0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37};
    return {deliver, {0x00, 0xFF, 0xFF}, {0x01, 0xFF, 0x91}, {0x01, 0x01, 0x91, 0x04, 0xFF}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t record[kSmsRecordBytes];
    std::memset(record, 0xFF, sizeof record);
    std::memcpy(record, data, std::min(size, sizeof record));
    SMS sms;
    DecodeSmsRecord(record, sms);
    FuzzCheck(std::memcmp(sms.Raw, record, sizeof record) == 0, "the raw record is kept");
    FuzzCheck(strnlen(sms.Text, kSmsText) < size_t(kSmsText), "the text is terminated");
    FuzzCheck(strnlen(sms.TimeStamp, kSmsTimeStampText) < size_t(kSmsTimeStampText),
              "the time stamp is terminated");
    uint8_t again[kSmsRecordBytes + 1];
    again[kSmsRecordBytes] = 0xA5;
    EncodeSmsRecord(sms, again);
    FuzzCheck(again[kSmsRecordBytes] == 0xA5, "encoding stays inside the record");
    SMS second;
    DecodeSmsRecord(again, second);
    FuzzCheck(!TimeStampLater(second.TimeStamp, second.TimeStamp),
              "a stamp is not later than itself");
    return 0;
}
