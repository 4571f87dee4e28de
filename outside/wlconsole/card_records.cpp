/*
 * Turns the card's record list into the counts and creation texts that the host shows.
 * SummariseDirectory classifies the records by identifier and hands the card's own record to
 * ParseCardRecord, which cuts three texts off its front with TakeText. A refused text refuses the
 * whole record, which then ends as empty creation data.
 */
#include "outside/wlconsole/card_records.h"

#include <algorithm>

#include "chipcard/directory.h"

namespace wlconsole {

namespace {

bool Printable(uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

bool LineByte(uint8_t c) {
    return Printable(c) || c == '\t' || c == '\r' || c == '\n';
}

// The text up to the next zero byte, taken from record; none when there is no zero within
// room + 1 bytes or a byte is not allowed.
std::optional<std::string> TakeText(std::span<const uint8_t>& record, size_t room,
                                    bool (*allowed)(uint8_t)) {
    const auto end = std::find(record.begin(), record.end(), uint8_t{0});
    if (end == record.end())
        return std::nullopt;
    const size_t length = static_cast<size_t>(end - record.begin());
    // The zero byte does not count towards room: with room 31, a zero at index 31 is accepted and
    // one at index 32 refused. An empty text passes.
    if (length > room || !std::all_of(record.begin(), end, allowed))
        return std::nullopt;
    std::string text(record.begin(), end);
    record = record.subspan(length + 1);
    return text;
}

}  // namespace

std::optional<CardCreation> ParseCardRecord(std::span<const uint8_t> record) {
    auto date = TakeText(record, kCreatedDateRoom, Printable);
    if (!date)
        return std::nullopt;
    auto user = TakeText(record, kCreatedByRoom, Printable);
    if (!user)
        return std::nullopt;
    auto comment = TakeText(record, kCommentRoom, LineByte);
    if (!comment || !record.empty())
        return std::nullopt;
    return CardCreation{std::move(*date), std::move(*user), std::move(*comment)};
}

CardSummary SummariseDirectory(const SCI_FILE* head) {
    CardSummary summary;
    for (const SCI_FILE* f = head; f; f = f->Next) {
        // Only the low 16 bits decide: 0x0105 >> 8 is 0x01, a profile.
        const int id = f->Id & 0xFFFF;
        if (id == kCardRecordId) {
            const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(f->Data),
                                                f->Data && f->Size > 0 ? size_t(f->Size) : 0);
            // A later card record replaces an earlier one, even when it is malformed.
            summary.creation = ParseCardRecord(data).value_or(CardCreation{});
        } else if (id >> 8 == kProfileKind) {
            ++summary.profiles;
        } else if (id >> 8 == kWepKeyKind) {
            ++summary.wepKeys;
        }
    }
    return summary;
}

}  // namespace wlconsole
