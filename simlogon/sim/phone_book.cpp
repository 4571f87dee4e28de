// The phone book of EF_ADN (under DF_TELECOM): the file's records and reading one entry.
#include "simlogon/sim/contact_record.h"
#include "simlogon/sim/sim_bytes.h"
#include "simlogon/sim/sim_support.h"

using namespace simlogon::sim;

unsigned long CSimSupport::SelectContactFile(int* recordLength, int* count) {
    return SelectRecordFile(kEfAdn, recordLength, count);
}

// A record length outside the layout of EF_ADN (14 to 255) is refused without an exchange,
// as an index outside 1 to 255 is.
unsigned long CSimSupport::ReadContact(int index, int recordLength, char* name, char* number) {
    name[0] = '\0';
    number[0] = '\0';
    if (index < 1 || index > kContactRecordAtMost || !ContactLengthFits(recordLength))
        return kSimRefused;
    uint8_t answer[kAnswerRoom] = {};
    int length = 0;
    if (const unsigned long result = ReadRecord(index, recordLength, answer, &length))
        return result;
    DecodeContact(answer, recordLength, name, number);
    return 0;
}
