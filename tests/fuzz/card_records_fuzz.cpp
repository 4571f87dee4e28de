// The control application's records as the host reads them from the card: the input is a
// directory stream, its entries become the list Load would leave, and the host summarises
// it. The card's own record is taken only as three allowed texts that make up the whole
// record, each within its room; the counts never pass the number of records.
#include <algorithm>
#include <string>

#include "chipcard/directory.h"
#include "chipcard/directory_stream.h"
#include "outside/wlconsole/card_records.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Entry(int id, const std::string& data) {
    Bytes e{'F', uint8_t(id), uint8_t(id >> 8), uint8_t(data.size()), uint8_t(data.size() >> 8)};
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

void CheckCardRecord(std::span<const uint8_t> record) {
    const auto read = wlconsole::ParseCardRecord(record);
    if (!read)
        return;
    FuzzCheck(read->date.size() <= wlconsole::kCreatedDateRoom &&
                  read->user.size() <= wlconsole::kCreatedByRoom &&
                  read->comment.size() <= wlconsole::kCommentRoom,
              "every text within its room");
    std::string whole = read->date + '\0' + read->user + '\0' + read->comment + '\0';
    FuzzCheck(
        whole.size() == record.size() && std::equal(whole.begin(), whole.end(), record.begin()),
        "the three texts are the whole record");
    for (const std::string* text : {&read->date, &read->user})
        FuzzCheck(
            std::all_of(text->begin(), text->end(), [](char c) { return c >= 0x20 && c < 0x7F; }),
            "date and creator are printable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    CheckCardRecord(input);
    SCI_DIR directory;
    int records = 0;
    chipcard::ParseDirectoryStream(input, [&](int id, std::span<const uint8_t> bytes) {
        if (directory.AddFile(id, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                              int(bytes.size())) == SCI_DIR_OK)
            ++records;
        if ((id & 0xFFFF) == wlconsole::kCardRecordId)
            CheckCardRecord(bytes);
    });
    const wlconsole::CardSummary s = wlconsole::SummariseDirectory(directory.Head);
    FuzzCheck(s.profiles >= 0 && s.wepKeys >= 0 && s.profiles + s.wepKeys <= records,
              "the counts never pass the records");
    return 0;
}

std::vector<Bytes> FuzzSeeds() {
    using namespace std::string_literals;
    Bytes lab;
    for (const Bytes& e :
         {Entry(0x0001, "2026-11-02\0Lab administrator\0Two profiles\0"s), Entry(0x0101, "LabNet"),
          Entry(0x0102, "LabAdHoc"), Entry(0x0201, "LabKey")})
        lab.insert(lab.end(), e.begin(), e.end());
    lab.push_back('T');
    const std::string record = "d\0u\0line\r\nline\0"s;
    return {lab, Bytes(record.begin(), record.end()), Bytes{'T'}, Entry(0x0001, "\0\0\0"s)};
}
