#include "simlogon/sim/sms_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interface/hex_digit.h"
#include "simlogon/sim/septets.h"
#include "simlogon/sim/sim_bytes.h"

namespace simlogon::sim {
namespace {

constexpr int kAddressOctetsAtMost = kSmsAddressText / 2;
constexpr int kTimeStampOctets = 7;
constexpr int kTimeStampFields = 6;

// The record's bytes from a position on; nothing is read past its end.
class RecordReader {
  public:
    explicit RecordReader(const uint8_t* record) : record_(record) {}
    bool has(int count) const { return count >= 0 && at_ + count <= kSmsRecordBytes; }
    uint8_t byte() { return record_[at_++]; }
    const uint8_t* take(int count) {
        const uint8_t* start = record_ + at_;
        at_ += count;
        return start;
    }
    int left() const { return kSmsRecordBytes - at_; }

  private:
    const uint8_t* record_;
    int at_ = 0;
};

// The record's bytes from a position on; nothing is written past its end.
class RecordWriter {
  public:
    explicit RecordWriter(uint8_t* record) : record_(record) {}
    void byte(uint8_t value) {
        if (at_ < kSmsRecordBytes)
            record_[at_] = value;
        ++at_;
    }
    uint8_t* room(int count) {
        if (at_ + count > kSmsRecordBytes)
            return nullptr;
        uint8_t* start = record_ + at_;
        at_ += count;
        return start;
    }
    int left() const { return std::max(0, kSmsRecordBytes - at_); }

  private:
    uint8_t* record_;
    int at_ = 0;
};

// The octets of an address, each printed "%02x" after swapping its halves, as far as the
// text holds them.
void printAddress(const uint8_t* octets, int count, char* text) {
    const int shown = std::min(count, kAddressOctetsAtMost);
    char digits[kSmsAddressText + 1] = {};
    for (int i = 0; i < shown; ++i)
        std::snprintf(digits + 2 * i, 3, "%02x", SwapHalves(octets[i]));
    std::memcpy(text, digits, kSmsAddressText);
}

// The value of a hexadecimal character; fallback for any other.
uint8_t nibble(char c, uint8_t fallback) {
    const int value = HexDigit(c);
    return value < 0 ? fallback : static_cast<uint8_t>(value);
}

// Octets from an address text, two characters each with the first in the low half; a
// character that is not hexadecimal, or lies past the text's end, is the filler F.
void writeAddress(RecordWriter& out, const char* text, int octets) {
    const size_t length = strnlen(text, kSmsAddressText);
    const auto digit = [&](size_t at) { return at < length ? nibble(text[at], 0xF) : 0xF; };
    for (int i = 0; i < octets; ++i)
        out.byte(static_cast<uint8_t>(digit(2 * i) | digit(2 * i + 1) << 4));
}

int addressCharacters(int count) {
    return std::clamp(count, 0, kSmsAddressText);
}

// "DD/MM/YY hh:mm:ss": where each field's two characters stand, in the order of the record
// (year, month, day, hour, minute, second).
constexpr int kFieldAt[kTimeStampFields] = {6, 3, 0, 9, 12, 15};

int fieldValue(const char* stamp, int field) {
    const char* at = stamp + kFieldAt[field];
    int value = 0;
    for (int i = 0; i < 2 && at[i] >= '0' && at[i] <= '9'; ++i)
        value = value * 10 + (at[i] - '0');
    return value;
}

// The stamp's characters before its NUL, so a short or empty stamp reads as far as it goes.
void boundedStamp(const char* stamp, char* copy) {
    std::fill_n(copy, kSmsTimeStampText, '\0');
    std::memcpy(copy, stamp, strnlen(stamp, kSmsTimeStampText - 1));
}

}  // namespace

void DecodeSmsRecord(const uint8_t* record, SMS& sms) {
    sms = SMS{};
    std::memcpy(sms.Raw, record, kSmsRecordBytes);
    RecordReader in(record);
    sms.Status = in.byte();
    if (sms.Status == 0)
        return;
    sms.ScaCount = in.byte() - 1;
    sms.ScaType = in.byte();
    if (sms.ScaType != kInternationalIsdn) {
        std::strcpy(sms.Text, kInvalidAddressType);
        return;
    }
    if (!in.has(sms.ScaCount))
        return;
    printAddress(in.take(sms.ScaCount), sms.ScaCount, sms.ScaText);
    if (!in.has(3))
        return;
    sms.FirstOctet = in.byte();
    sms.OaCount = (in.byte() + 1) / 2;
    sms.OaType = in.byte();
    if (!in.has(sms.OaCount))
        return;
    printAddress(in.take(sms.OaCount), sms.OaCount, sms.OaText);
    if (!in.has(2 + kTimeStampOctets + 1))
        return;
    sms.Pid = in.byte();
    sms.Dcs = in.byte();
    uint8_t stamp[kTimeStampOctets];
    for (uint8_t& octet : stamp)
        octet = SwapHalves(in.byte());
    std::snprintf(sms.TimeStamp, sizeof sms.TimeStamp, "%02x/%02x/%02x %02x:%02x:%02x", stamp[2],
                  stamp[1], stamp[0], stamp[3], stamp[4], stamp[5]);
    sms.UdLength = in.byte();
    const size_t septets =
        std::min<size_t>({size_t(sms.UdLength), size_t(kTextSeptetsAtMost), SeptetsIn(in.left())});
    UnpackSeptets(in.take(0), septets, sms.Text);
}

void EncodeSmsRecord(const SMS& sms, uint8_t* record) {
    std::fill_n(record, kSmsRecordBytes, 0xFF);
    RecordWriter out(record);
    out.byte(sms.Status);
    const int scaOctets = addressCharacters(sms.ScaCount) / 2;
    out.byte(static_cast<uint8_t>(scaOctets + 1));
    out.byte(sms.ScaType);
    writeAddress(out, sms.ScaText, scaOctets);
    out.byte(sms.FirstOctet);
    const int oaCharacters = addressCharacters(sms.OaCount);
    out.byte(static_cast<uint8_t>(oaCharacters));
    out.byte(sms.OaType);
    writeAddress(out, sms.OaText, oaCharacters / 2);
    out.byte(sms.Pid);
    out.byte(sms.Dcs);
    char stamp[kSmsTimeStampText];
    boundedStamp(sms.TimeStamp, stamp);
    for (int field = 0; field < kTimeStampFields; ++field) {
        const char* at = stamp + kFieldAt[field];
        out.byte(static_cast<uint8_t>(nibble(at[0], 0) | nibble(at[1], 0) << 4));
    }
    out.byte(0);  // time zone
    const size_t septets =
        std::min<size_t>({size_t(std::max(sms.UdLength, 0)), size_t(kTextSeptetsAtMost),
                          SeptetsIn(std::max(out.left() - 1, 0))});
    out.byte(static_cast<uint8_t>(septets));
    if (uint8_t* packed = out.room(static_cast<int>(PackedOctets(septets))))
        PackSeptets(sms.Text, septets, packed);
}

bool TimeStampLater(const char* a, const char* b) {
    char first[kSmsTimeStampText], second[kSmsTimeStampText];
    boundedStamp(a, first);
    boundedStamp(b, second);
    for (int field = 0; field < kTimeStampFields; ++field) {
        const int x = fieldValue(first, field), y = fieldValue(second, field);
        if (x != y)
            return x > y;
    }
    return false;
}

}  // namespace simlogon::sim
