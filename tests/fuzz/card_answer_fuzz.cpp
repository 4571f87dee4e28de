// Card answers as chipcard receives them over PC/SC (the scripted stand-in of the client
// library): any number of readers with or without cards, then answers of any length and
// content to the opening's recognition, to selections and to commands.
#include <algorithm>

#include "chipcard/card_commands.h"
#include "chipcard/session.h"
#include "tests/chipcard/pcsc_standin.h"
#include "tests/fuzz/answer_stream.h"
#include "tests/fuzz/fuzz_target.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {
        // one reader with a card; a GSM SIM's answers: 9F 16, the directory record, 90 00
        {0x01, 0x01, 0x02, 0x9F, 0x16, 0x18, 0, 0,    2,    0, 0x7F, 0x20, 2,    0,    0,    0,   0,
         0,    9,    0x80, 0,    1,    4,    0, 0x83, 0x8A, 0, 0,    0x90, 0x00, 0x02, 0x90, 0x00},
        // three readers, cards in the first and third; an ISO card refusing class 00
        {0x03, 0x05, 0x02, 0x6E, 0x00, 0x02, 0x6E, 0x00, 0x02, 0x90, 0x00, 0x03, 0x01, 0x90, 0x00},
        // eleven readers, short answers
        {0x0B, 0xFF, 0x01, 0x9F, 0x00, 0x01, 0x61},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    standin::Script& s = standin::reset();
    const size_t readers = data[0] % 13;
    for (size_t i = 0; i < readers; ++i)
        s.readers.push_back({"Reader " + std::to_string(i), ((data[1] >> (i % 8)) & 1) != 0});
    const std::vector<uint8_t> rest(data + 2, data + size);
    s.card = AnswersFrom(rest);
    if (SCI_OpenSession()) {
        SCI_SelectFile(0x3F00, 0x00);
        SCI_SelectFile(0x0700, 0x01);
        SCI_CHVINFO info;
        SCI_GetChvInfo(&info);
        for (unsigned long room : {2ul, 9ul, 24ul, 258ul}) {
            uint8_t command[] = {0xA0, 0xB0, 0x00, 0x00, static_cast<uint8_t>(room - 2)};
            uint8_t* answer = new uint8_t[room];
            unsigned long length = room;
            if (SCI_Transmit(command, sizeof(command), answer, &length) == 0)
                FuzzCheck(length <= room, "an answer within its room");
            delete[] answer;
        }
        SCI_CloseSession();
    }
    return 0;
}
