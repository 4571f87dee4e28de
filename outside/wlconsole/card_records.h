// The control application's records on the smart card, as the host reads them from the card's
// record directory (SCI_DIR, whose records are opaque bytes to chipcard). The high byte of a
// record's 16-bit identifier names its kind:
//
//   0x0001          the card's own record: when, by whom and what for the card was made
//   0x0100..0x01FF  a network profile
//   0x0200..0x02FF  a personal WEP key
//
// Records of any other identifier are the card's business and are not counted. The card's own
// record is three texts, each ended by a zero byte and nothing after the third: the creation
// date (at most kCreatedDateRoom characters), the creator (kCreatedByRoom) and the
// description (kCommentRoom). The texts are printable ASCII; the description may also hold
// tabs and line breaks (CR, LF). A record that breaks any of this is refused whole, so a
// damaged card shows no creation data rather than part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class SCI_FILE;

namespace wlconsole {

constexpr int kCardRecordId = 0x0001;
constexpr int kProfileKind = 0x01;
constexpr int kWepKeyKind = 0x02;

constexpr size_t kCreatedDateRoom = 31;
constexpr size_t kCreatedByRoom = 63;
constexpr size_t kCommentRoom = 255;

struct CardCreation {
    std::string date;
    std::string user;
    std::string comment;
};

// The card's own record; none when it is malformed.
std::optional<CardCreation> ParseCardRecord(std::span<const uint8_t> record);

// What the host shows of a directory.
struct CardSummary {
    int profiles = 0;
    int wepKeys = 0;
    CardCreation creation;  // empty without a well-formed card record
};

// Walks the list from head (as SCI_DIR::Load left it).
CardSummary SummariseDirectory(const SCI_FILE* head);

}  // namespace wlconsole
