/*
 * Converts between card descriptions and their text form, and moves that text to and from disk.
 * Parsing runs in two stages: the line loop checks single values and gathers codes, records,
 * counts and sizes, and only after the last line are these combined, since the kind, record length
 * or count they depend on may stand further down. Formatting leaves out blank records and trailing
 * filler, which build restores on reading. Contacts are written as number and name only when
 * contactRecord rebuilds the identical bytes, otherwise as raw hex.
 */
#include "emulator/sim/card_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace emulator::sim {
namespace {

constexpr size_t kDefaultRecords = 10;
constexpr size_t kDefaultBlocks = 4;
constexpr size_t kAdnTrailer = 14;  // number length, type, 10 digit bytes, capability, extension

// Carriage returns are stripped as well, so text with CRLF line ends parses the same. The result
// points into the caller's characters, which must outlive it.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// high holds a first digit until its partner arrives, with -1 meaning that none is pending. Blanks
// are skipped even inside a pair, so "3B 16" and "3B16" give the same two bytes. A digit left over
// at the end fails, but empty text succeeds with no bytes, which place relies on for records of
// filler alone.
std::optional<Bytes> parseHex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t')
            continue;
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return out;
}

std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof(two), i ? " %02X" : "%02X", bytes[i]);
        out += two;
    }
    return out;
}

// The limit of six digits keeps std::stoul from overflowing, so 999999 is the largest result.
// Signs, blanks and empty text are refused; leading zeros are accepted.
std::optional<size_t> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(std::string(text));
}

std::optional<bool> parseYesNo(std::string_view text) {
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return std::nullopt;
}

// "1234", or "hex:" and 16 hexadecimal digits for a value that is not text.
std::optional<CodeBytes> parseCodeValue(std::string_view text, uint8_t padding) {
    CodeBytes value;
    // Filling first leaves the padding behind a short text: on a GSM SIM "1234" becomes 31 32 33
    // 34 FF FF FF FF.
    value.fill(padding);
    if (text.starts_with("hex:")) {
        const auto bytes = parseHex(text.substr(4));
        if (!bytes || bytes->size() != value.size())
            return std::nullopt;
        std::copy(bytes->begin(), bytes->end(), value.begin());
        return value;
    }
    if (text.empty() || text.size() > value.size() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        return std::nullopt;
    std::copy(text.begin(), text.end(), value.begin());
    return value;
}

// Text is chosen when printable characters are followed by padding alone up to the end. A value
// with padding in its middle, or made of nothing but padding, goes out as hex digits without
// spaces, because parseCode splits its input at blanks.
std::string formatCodeValue(const CodeBytes& value, uint8_t padding) {
    const auto end = std::find(value.begin(), value.end(), padding);
    const bool text =
        end != value.begin() &&
        std::all_of(end, value.end(), [&](uint8_t b) { return b == padding; }) &&
        std::all_of(value.begin(), end, [](uint8_t c) { return c > ' ' && c < 0x7F; });
    if (text)
        return std::string(value.begin(), end);
    std::string out = "hex:";
    for (uint8_t b : value) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02X", b);
        out += two;
    }
    return out;
}

// "VALUE [TRIES [MAX]]"
std::optional<SecretCode> parseCode(std::string_view text, uint8_t padding, int defaultTries) {
    std::istringstream in{std::string(text)};
    std::string value, tries, most;
    in >> value >> tries >> most;
    SecretCode code;
    const auto bytes = parseCodeValue(value, padding);
    if (!bytes)
        return std::nullopt;
    code.value = *bytes;
    // The maximum is settled before the tries, which are checked against it. With a default of 3,
    // "1234" gives 3 of 3, "1234 2" gives 2 of 3, "1234 5" fails and "1234 5 10" gives 5 of 10.
    // Zero tries left is accepted.
    code.maxTries = defaultTries;
    if (!most.empty()) {
        const auto m = parseNumber(most);
        if (!m || *m < 1 || *m > 15)
            return std::nullopt;
        code.maxTries = static_cast<int>(*m);
    }
    code.triesLeft = code.maxTries;
    if (!tries.empty()) {
        const auto t = parseNumber(tries);
        if (!t || static_cast<int>(*t) > code.maxTries)
            return std::nullopt;
        code.triesLeft = static_cast<int>(*t);
    }
    return code;
}

std::string formatCode(const SecretCode& code, uint8_t padding) {
    return formatCodeValue(code.value, padding) + " " + std::to_string(code.triesLeft) + " " +
           std::to_string(code.maxTries);
}

// BCD digits, the earlier in the low half, F filling the last half; none for a non-digit.
std::optional<Bytes> swappedDigits(std::string_view digits) {
    // For "12345" the pairs 1-2, 3-4 and 5-F give 21 43 F5.
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const char a = digits[i];
        const char b = i + 1 < digits.size() ? digits[i + 1] : 'F';
        if (a < '0' || a > '9' || (b != 'F' && (b < '0' || b > '9')))
            return std::nullopt;
        out.push_back(static_cast<uint8_t>((b == 'F' ? 0xF : b - '0') << 4 | (a - '0')));
    }
    return out;
}

// Decodes an EF_ADN record into a name and number, when encoding them gives the record again.
std::optional<std::pair<std::string, std::string>> decodeContact(const Bytes& record) {
    // The record must hold at least kAdnTrailer bytes, or this subtraction wraps around.
    const size_t nameBytes = record.size() - kAdnTrailer;
    std::string name(record.begin(), record.begin() + nameBytes);
    name.erase(std::find(name.begin(), name.end(), '\xFF'), name.end());
    const uint8_t octets = record[nameBytes];
    std::string number = record[nameBytes + 1] == 0x91 ? "+" : "";
    // The length byte counts the type byte as well, so 4 means three digit bytes. The bound of 10
    // keeps a larger length byte from reading past the digit field. Halves above 9, such as the F
    // filler, are dropped.
    for (size_t i = 0; octets >= 1 && i + 1 < octets && i < 10; ++i) {
        const uint8_t b = record[nameBytes + 2 + i];
        for (int digit : {b & 0xF, b >> 4})
            if (digit <= 9)
                number += static_cast<char>('0' + digit);
    }
    // The name must stand on a line of the file as it is.
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](char c) { return c >= ' ' && c < 0x7F && c != '#'; }) &&
                       trim(name) == name;
    // Rebuilding the record catches what the text form cannot hold, such as a capability or
    // extension byte other than FF, or bytes after the first FF in the name. Such a record is then
    // saved raw.
    if (!plain || contactRecord(record.size(), name, number) != record)
        return std::nullopt;
    return std::pair{name, number};
}

bool allBytes(const Bytes& bytes, uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == value; });
}

// The bytes up to the last one that is not the filler.
std::span<const uint8_t> trimmed(const Bytes& bytes, uint8_t filler) {
    size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == filler)
        --n;
    return {bytes.data(), n};
}

// Gathers one file's settings while lines are read. Keys in given count from 1, and neither they
// nor the byte lengths are checked against the file's size until build, as the count may come on a
// later line.
struct Records {
    std::optional<size_t> count;
    std::map<size_t, Bytes> given;
};

bool place(Records& records, std::string_view rest, std::string& error, const char* what) {
    const auto space = rest.find(' ');
    const auto index = parseNumber(rest.substr(0, space));
    if (!index || *index < 1) {
        error = std::string(what) + ": a record number from 1";
        return false;
    }
    const auto bytes =
        parseHex(space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1));
    if (!bytes) {
        error = std::string(what) + ": hexadecimal bytes";
        return false;
    }
    // A later line for the same index replaces the earlier one. An index with no bytes after it
    // stores an empty record, which build turns into filler throughout.
    records.given[*index] = *bytes;
    return true;
}

// The records, each of length bytes: the given ones padded with the filler, the others blank.
std::optional<std::vector<Bytes>> build(const Records& records, size_t length, uint8_t filler,
                                        const Bytes& blank, std::string& error, const char* what) {
    const size_t count = records.count.value_or(kDefaultRecords);
    std::vector<Bytes> out(count, blank);
    for (const auto& [index, bytes] : records.given) {
        if (index > count || bytes.size() > length) {
            error = std::string(what) + " " + std::to_string(index) + " lies outside the file";
            return std::nullopt;
        }
        std::copy(bytes.begin(), bytes.end(), out[index - 1].begin());
        // The tail is overwritten with filler instead of keeping the blank record's bytes. The two
        // differ for SMS: an empty given record becomes FF throughout, while one not given keeps
        // its leading 00.
        std::fill(out[index - 1].begin() + bytes.size(), out[index - 1].end(), filler);
    }
    return out;
}

}  // namespace

std::optional<Bytes> contactRecord(size_t length, std::string_view name, std::string_view number) {
    const bool international = number.starts_with('+');
    const auto digits = swappedDigits(number.substr(international ? 1 : 0));
    if (!digits || digits->empty() || digits->size() > 10)
        return std::nullopt;
    Bytes record(length, 0xFF);
    // length must not be below the trailer's size; parseCardFile checks this for contact-length.
    // With length 28 the name gets 14 bytes and is cut if longer, and "+12345" stores 4 at offset
    // 14, 91 at 15 and 21 43 F5 from 16. The capability and extension bytes keep FF.
    const size_t nameBytes = length - kAdnTrailer;
    std::copy_n(name.begin(), std::min(name.size(), nameBytes), record.begin());
    record[nameBytes] = static_cast<uint8_t>(digits->size() + 1);
    record[nameBytes + 1] = international ? 0x91 : 0x81;
    std::copy(digits->begin(), digits->end(), record.begin() + nameBytes + 2);
    return record;
}

// Stops at the first line that fails and puts its number in error. Some values are stored in card
// before ok is tested, which has no effect on the caller because a failed parse returns none
// instead of the card.
std::optional<CardDescription> parseCardFile(std::string_view text, std::string& error) {
    CardDescription card;
    std::map<std::string, std::string> codes;  // read once the kind (and so the padding) is known
    Records sms, contacts, blocks;
    std::map<size_t, std::pair<std::string, std::string>> namedContacts;
    std::optional<size_t> blockSize;
    size_t lineNumber = 0;
    std::istringstream in{std::string(text)};
    for (std::string raw; std::getline(in, raw);) {
        ++lineNumber;
        const std::string_view line = trim(std::string_view(raw).substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const auto space = line.find(' ');
        const std::string key(line.substr(0, space));
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view{} : trim(line.substr(space + 1));
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        std::string detail;
        bool ok = true;
        if (key == "kind") {
            ok = rest == "gsm" || rest == "iso";
            card.kind = rest == "iso" ? CardKind::Iso : CardKind::Gsm;
        } else if (key == "atr") {
            const auto bytes = parseHex(rest);
            ok = bytes && bytes->size() >= 2 && bytes->size() <= 33;
            if (ok)
                card.atr = *bytes;
        } else if (key == "imsi") {
            ok = rest.size() >= 6 && rest.size() <= 15 &&
                 std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
            card.imsi = rest;
        } else if (key == "ki") {
            const auto bytes = parseHex(rest);
            ok = bytes && bytes->size() == card.ki.size();
            if (ok)
                std::copy(bytes->begin(), bytes->end(), card.ki.begin());
        } else if (key == "algorithm") {
            static const std::map<std::string_view, GsmAlgorithm> names = {
                {"comp128v1", GsmAlgorithm::Comp128v1},
                {"comp128v2", GsmAlgorithm::Comp128v2},
                {"comp128v3", GsmAlgorithm::Comp128v3},
                {"xor", GsmAlgorithm::Xor}};
            const auto it = names.find(rest);
            ok = it != names.end();
            if (ok)
                card.algorithm = it->second;
        } else if (key == "pin" || key == "puk" || key == "pin2" || key == "puk2") {
            codes[key] = rest;
        } else if (key == "pin-enabled" || key == "refuse-class-00") {
            const auto flag = parseYesNo(rest);
            ok = flag.has_value();
            (key == "pin-enabled" ? card.pinEnabled : card.refuseClass00) = flag.value_or(false);
        } else if (key == "sms-records" || key == "contact-records" || key == "block-count") {
            const auto n = parseNumber(rest);
            ok = n && *n >= 1 && *n <= 254;
            (key == "sms-records" ? sms : key == "contact-records" ? contacts : blocks).count = n;
        } else if (key == "contact-length" || key == "block-size") {
            const auto n = parseNumber(rest);
            if (key == "contact-length") {
                ok = n && *n > kAdnTrailer && *n <= 255;
                card.contactLength = n.value_or(0);
            } else {
                ok = n && *n >= kIsoBlockLeast && *n <= 0x7FFF;
                blockSize = n;
            }
        } else if (key == "sms") {
            ok = place(sms, rest, detail, "sms");
        } else if (key == "contact-raw") {
            ok = place(contacts, rest, detail, "contact-raw");
        } else if (key == "block") {
            ok = place(blocks, rest, detail, "block");
        } else if (key == "contact") {
            std::istringstream fields{std::string(rest)};
            std::string index, number, name;
            // The number ends at the first blank and the name takes the rest of the line, inner
            // spaces included: "3 +12345 Front Desk" is index 3, number "+12345" and name "Front
            // Desk". A missing name stays empty and is accepted.
            fields >> index >> number;
            std::getline(fields >> std::ws, name);
            const auto n = parseNumber(index);
            ok = n && *n >= 1 && !number.empty();
            if (ok)
                namedContacts[*n] = {name, number};
        } else {
            detail = "unknown key \"" + key + "\"";
            ok = false;
        }
        if (!ok) {
            error = where + (detail.empty() ? "a bad value for \"" + key + "\"" : detail);
            return std::nullopt;
        }
    }

    const uint8_t padding = codePadding(card.kind);
    // Unblocking codes default to 10 tries, the others to 3. Errors from here on carry no line
    // number, because the line loop is over.
    for (const auto& [key, value] : codes) {
        auto code = parseCode(value, padding, key.starts_with("puk") ? 10 : 3);
        if (!code) {
            error = "a bad value for \"" + key + "\"";
            return std::nullopt;
        }
        (key == "pin"    ? card.pin
         : key == "puk"  ? card.puk
         : key == "pin2" ? card.pin2
                         : card.puk2) = code;
    }
    if (card.kind == CardKind::Gsm && !card.pin) {
        error = "a GSM SIM needs its pin";
        return std::nullopt;
    }
    // Encoded only now that contactLength is final. A named contact replaces a contact-raw of the
    // same index, whichever line came first.
    for (const auto& [index, entry] : namedContacts) {
        const auto record = contactRecord(card.contactLength, entry.first, entry.second);
        if (!record) {
            error = "contact " + std::to_string(index) + ": a number of 1 to 20 digits";
            return std::nullopt;
        }
        contacts.given[index] = *record;
    }
    // SMS, contact and block files are built whatever the card's kind, so an ISO card holds SMS
    // and contact records too. When more than one build fails, error keeps the message of the
    // last.
    auto smsRecords = build(sms, kSmsRecordBytes, 0xFF, freeSmsRecord(), error, "sms");
    auto contactRecords = build(contacts, card.contactLength, 0xFF, Bytes(card.contactLength, 0xFF),
                                error, "contact");
    // build would otherwise fall back to kDefaultRecords, giving 10 blocks in place of 4.
    if (!blocks.count)
        blocks.count = kDefaultBlocks;
    const size_t blockBytes = blockSize.value_or(kIsoBlockLeast);
    auto blockFiles = build(blocks, blockBytes, 0x00, Bytes(blockBytes, 0x00), error, "block");
    if (!smsRecords || !contactRecords || !blockFiles)
        return std::nullopt;
    card.sms = std::move(*smsRecords);
    card.contacts = std::move(*contactRecords);
    card.blocks = std::move(*blockFiles);
    return card;
}

std::string formatCardFile(const CardDescription& card) {
    const uint8_t padding = codePadding(card.kind);
    std::ostringstream out;
    out << "kind " << (card.kind == CardKind::Gsm ? "gsm" : "iso") << "\n";
    if (!card.atr.empty())
        out << "atr " << hex(card.atr) << "\n";
    // A code that is not set gets no line, so it is still unset when the text is read back.
    const std::pair<const char*, const std::optional<SecretCode>*> codes[] = {
        {"pin", &card.pin}, {"puk", &card.puk}, {"pin2", &card.pin2}, {"puk2", &card.puk2}};
    for (const auto& [name, code] : codes)
        if (*code)
            out << name << " " << formatCode(**code, padding) << "\n";
    if (card.kind == CardKind::Iso) {
        out << "refuse-class-00 " << (card.refuseClass00 ? "yes" : "no") << "\n";
        out << "block-count " << card.blocks.size() << "\n";
        // One size stands for the whole set and is taken from the first block, so the blocks must
        // be equally long, as build makes them.
        out << "block-size " << (card.blocks.empty() ? kIsoBlockLeast : card.blocks[0].size())
            << "\n";
        for (size_t i = 0; i < card.blocks.size(); ++i)
            if (!allBytes(card.blocks[i], 0x00))
                out << "block " << i + 1 << " " << hex(trimmed(card.blocks[i], 0x00)) << "\n";
        return out.str();
    }
    // Indexed by the enumerator's value, so the order must follow GsmAlgorithm. A new algorithm
    // also needs its name in parseCardFile's map.
    static const char* const algorithms[] = {"comp128v1", "comp128v2", "comp128v3", "xor"};
    out << "imsi " << card.imsi << "\n";
    out << "ki " << hex(card.ki) << "\n";
    out << "algorithm " << algorithms[static_cast<int>(card.algorithm)] << "\n";
    out << "pin-enabled " << (card.pinEnabled ? "yes" : "no") << "\n";
    out << "sms-records " << card.sms.size() << "\n";
    const Bytes freeRecord = freeSmsRecord();
    // The comparison is with a free record, not with filler: a record of FF alone differs from it
    // and is written as an index without bytes, which reads back as FF throughout.
    for (size_t i = 0; i < card.sms.size(); ++i)
        if (card.sms[i] != freeRecord)
            out << "sms " << i + 1 << " " << hex(trimmed(card.sms[i], 0xFF)) << "\n";
    out << "contact-length " << card.contactLength << "\n";
    out << "contact-records " << card.contacts.size() << "\n";
    for (size_t i = 0; i < card.contacts.size(); ++i) {
        if (allBytes(card.contacts[i], 0xFF))
            continue;
        if (const auto entry = decodeContact(card.contacts[i]))
            out << "contact " << i + 1 << " " << entry->second << " " << entry->first << "\n";
        else
            out << "contact-raw " << i + 1 << " " << hex(trimmed(card.contacts[i], 0xFF)) << "\n";
    }
    return out.str();
}

std::optional<CardDescription> loadCardFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto card = parseCardFile(text.str(), error);
    if (!card)
        error = path + ": " + error;
    return card;
}

bool saveCardFile(const CardDescription& card, const std::string& path) {
    const std::string next = path + ".new";
    {
        std::ofstream out(next, std::ios::trunc);
        out << "# W36x emulated card, saved with its state\n" << formatCardFile(card);
        // Flushing before the test brings out a write error still hidden in the buffer while the
        // old file is untouched. The block ends before the rename so that out is closed by then.
        // After a failure the .new file may stay behind, and the next save truncates it.
        out.flush();
        if (!out)
            return false;
    }
    return std::rename(next.c_str(), path.c_str()) == 0;
}

}  // namespace emulator::sim
