// The short messages of EF_SMS (under DF_TELECOM): the file's records, reading, writing and
// deleting one, and the order of two messages by their time stamps.
#include <cstring>

#include "simlogon/sim/sim_bytes.h"
#include "simlogon/sim/sim_support.h"
#include "simlogon/sim/sms_record.h"

using namespace simlogon::sim;

namespace {

constexpr int kFileSizeAt = 2;  // big-endian, in the answer to GET RESPONSE of an EF
constexpr int kRecordIndexAtMost = 0xFF;

bool neverUsed(const uint8_t* record) {
    return record[0] == 0 && record[1] == 0xFF && record[2] == 0xFF;
}

bool validIndex(int index) {
    return index >= 1 && index <= kRecordIndexAtMost;
}

}  // namespace

// An answer too short to hold the file size and the record length is a failure.
unsigned long CSimSupport::SelectRecordFile(uint16_t fileId, int* recordLength, int* count) {
    *recordLength = 0;
    *count = 0;
    int waiting = 0;
    if (SelectFile(kMasterFile) || SelectFile(kDfTelecom) || SelectFileLength(fileId, &waiting))
        return kSimRefused;
    uint8_t answer[kAnswerRoom] = {};
    int length = 0;
    if (GetResponse(waiting, answer, &length) || length != waiting + 2 || waiting < kFileSizeAt + 2)
        return kSimRefused;
    const int record = answer[waiting - 1];
    if (record == 0)
        return kSimRefused;
    *recordLength = record;
    *count = (answer[kFileSizeAt] << 8 | answer[kFileSizeAt + 1]) / record;
    return 0;
}

unsigned long CSimSupport::SelectSMSFile(int* count) {
    int recordLength;
    return SelectRecordFile(kEfSms, &recordLength, count);
}

// Record numbers are one byte: an index beyond 255 is refused as one below 1 is.
unsigned long CSimSupport::ReadSMS(int index, SMS* sms) {
    if (!validIndex(index))
        return kSimRefused;
    uint8_t answer[kAnswerRoom] = {};
    int length = 0;
    const unsigned long result = ReadRecord(index, kSmsRecordBytes, answer, &length);
    if (result == 0 && neverUsed(answer))
        return 0;
    if (result)
        return result;
    DecodeSmsRecord(answer, *sms);
    return 0;
}

unsigned long CSimSupport::ReadSMS(int index, unsigned char* text) {
    SMS sms{};
    const unsigned long result = ReadSMS(index, &sms);
    if (result)
        text[0] = '\0';
    else
        std::memcpy(text, sms.Text, sizeof sms.Text);
    return result;
}

unsigned long CSimSupport::WriteSMS(int index, SMS* sms) {
    if (!validIndex(index))
        return kSimRefused;
    EncodeSmsRecord(*sms, sms->Raw);
    return UpdateRecord(index, sms->Raw, kSmsRecordBytes);
}

// The record goes back as it was read, marked free; a never-used record is free already and
// is not written.
unsigned long CSimSupport::DeleteSMS(int index) {
    if (!validIndex(index))
        return kSimRefused;
    uint8_t record[kAnswerRoom] = {};
    int length = 0;
    if (const unsigned long result = ReadRecord(index, kSmsRecordBytes, record, &length))
        return result;
    if (neverUsed(record))
        return 0;
    record[0] = 0;
    return UpdateRecord(index, record, kSmsRecordBytes);
}

int CSimSupport::IsNewerSMS(SMS* a, SMS* b) {
    return TimeStampLater(a->TimeStamp, b->TimeStamp) ? 1 : 0;
}
