// The records of EF_SMS and EF_ADN as the SIM stores them, decoded and encoded: published
// SMS-DELIVER units, the cases the decoder must cut, the order of time stamps, and the septet
// packing checked against libosmocore on random texts (seed from W36X_SEED).
#include <gtest/gtest.h>

extern "C" {
#include <osmocom/gsm/gsm_utils.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "simlogon/sim/contact_record.h"
#include "simlogon/sim/septets.h"
#include "simlogon/sim/sms_record.h"
#include "tests/simlogon/hex.h"

namespace {

using namespace simlogon::sim;

// A record of EF_SMS: the bytes given, the rest FF.
Bytes smsRecord(std::string_view hex) {
    Bytes record = Hex(hex);
    record.resize(kSmsRecordBytes, 0xFF);
    return record;
}

SMS decoded(const Bytes& record) {
    SMS sms;
    std::memset(&sms, 0x5A, sizeof sms);  // what a decoder leaves uncleared shows
    DecodeSmsRecord(record.data(), sms);
    return sms;
}

std::string text(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

TEST(SmsRecord, PublishedDeliverUnitsDecodeToTheirTexts) {
    const struct {
        const char* unit;
        const char* sca;
        const char* oa;
        int oaOctets;
        const char* stamp;
        int septets;
        const char* text;
    } cases[] = {
        {"07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37", "27381000015f",
         "27838890001f", 6, "29/03/99 15:16:59", 10, "hellohello"},
        {"07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07",
         "31624000000f", "31641600986f", 6, "26/08/02 19:37:41", 12, "How are you?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SMS sms = decoded(smsRecord(std::string("03") + c.unit));
        EXPECT_EQ(sms.Status, 3);
        EXPECT_EQ(sms.ScaCount, 6);
        EXPECT_EQ(sms.ScaType, 0x91);
        EXPECT_EQ(text(sms.ScaText, kSmsAddressText), c.sca);
        EXPECT_EQ(sms.FirstOctet, 0x04);
        EXPECT_EQ(sms.OaCount, c.oaOctets);  // 11 digits are 6 octets
        EXPECT_EQ(text(sms.OaText, kSmsAddressText), c.oa);
        EXPECT_EQ(sms.Pid, 0);  // the octet after the address's 6
        EXPECT_EQ(sms.Dcs, 0);
        EXPECT_STREQ(sms.TimeStamp, c.stamp);
        EXPECT_EQ(sms.UdLength, c.septets);
        EXPECT_STREQ(sms.Text, c.text);
        EXPECT_EQ(
            0, std::memcmp(sms.Raw, smsRecord(std::string("03") + c.unit).data(), kSmsRecordBytes));
    }
}

TEST(SmsRecord, AFreeRecordAndAnAddressTypeOtherThanInternationalStopTheDecoding) {
    const SMS free = decoded(smsRecord("00 07 91 72 83"));
    EXPECT_EQ(free.Status, 0);
    EXPECT_EQ(free.ScaCount, 0);
    EXPECT_STREQ(free.Text, "");
    EXPECT_EQ(free.Raw[1], 0x07);

    const SMS national = decoded(smsRecord("03 07 81 72 83 01 00 10 F5 04 0B C8"));
    EXPECT_EQ(national.Status, 3);
    EXPECT_EQ(national.ScaCount, 6);
    EXPECT_EQ(national.ScaType, 0x81);
    EXPECT_STREQ(national.Text, "Invalid addresstype");
    EXPECT_STREQ(national.ScaText, "");
    EXPECT_EQ(national.FirstOctet, 0);
    EXPECT_STREQ(national.TimeStamp, "");
}

// Lengths a record can claim beyond its fields or its 176 bytes.
TEST(SmsRecord, LengthsBeyondTheFieldsAreCutAndNothingIsReadPastTheRecord) {
    // A service-centre address of 10 octets: the text holds its first 8, the unit follows
    // the 10.
    const SMS longSca =
        decoded(smsRecord("01 0B 91 10 32 54 76 98 10 32 54 76 98 04 02 91 21 00 00"
                          "99 30 92 51 61 95 80 03 41 E1 10"));
    EXPECT_EQ(longSca.ScaCount, 10);
    EXPECT_EQ(std::string(longSca.ScaText, kSmsAddressText), "0123456789012345");
    EXPECT_EQ(longSca.FirstOctet, 0x04);
    EXPECT_EQ(text(longSca.OaText, kSmsAddressText), "12");
    EXPECT_STREQ(longSca.Text, "ABC");

    // An address that claims more octets than the record holds: nothing after it is read.
    const SMS pastEnd = decoded(smsRecord("01 FF 91 10 32"));
    EXPECT_EQ(pastEnd.ScaCount, 254);
    EXPECT_STREQ(pastEnd.ScaText, "");
    EXPECT_STREQ(pastEnd.TimeStamp, "");

    // 255 septets claimed: the text holds 163 and its NUL; the record holds fewer still.
    Bytes record = smsRecord("01 01 91 04 00 91 00 00 99 30 92 51 61 95 80 FF");
    const SMS longText = decoded(record);
    EXPECT_EQ(longText.UdLength, 255);
    const size_t left = kSmsRecordBytes - 17;
    EXPECT_EQ(strlen(longText.Text), std::min<size_t>(SeptetsIn(left), kSmsText - 1));
    EXPECT_EQ(longText.Text[kSmsText - 1], '\0');
}

TEST(SmsRecord, TimeStampsCompareAsTwoDigitNumbersFieldByField) {
    const struct {
        const char* a;
        const char* b;
        bool later;
    } cases[] = {
        {"31/12/99 23:59:59", "01/01/00 00:00:00", true},  // 99 is a greater year than 00
        {"01/01/00 00:00:00", "31/12/99 23:59:59", false},
        {"01/01/00 00:00:00", "01/01/00 00:00:00", false},
        {"15/06/03 10:00:01", "15/06/03 10:00:00", true},
        {"14/07/03 00:00:00", "15/06/03 23:59:59", true},  // the month decides before the day
        {"", "01/01/00 00:00:01", false},
        {"01/01/00 00:00:01", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeStampLater(c.a, c.b), c.later) << c.a << " against " << c.b;
}

TEST(SmsRecord, AMessageEncodedAndDecodedAgainKeepsItsFields) {
    SMS written{};
    written.Status = 7;
    written.ScaType = 0x91;
    std::strcpy(written.ScaText, "4917000000f");
    written.ScaCount = 12;  // characters, the filler's pair with it
    written.FirstOctet = 0x04;
    written.OaType = 0x91;
    std::strcpy(written.OaText, "4915123456789f");
    written.OaCount = 14;
    written.Pid = 0;
    written.Dcs = 0;
    std::strcpy(written.TimeStamp, "24/12/26 18:30:05");
    std::strcpy(written.Text, "Merry Christmas, see you at 8?");
    written.UdLength = static_cast<int>(strlen(written.Text));

    uint8_t record[kSmsRecordBytes];
    EncodeSmsRecord(written, record);
    const SMS read = decoded(Bytes(record, record + kSmsRecordBytes));
    EXPECT_EQ(read.Status, written.Status);
    EXPECT_EQ(read.ScaCount, written.ScaCount / 2);  // octets once read
    EXPECT_EQ(read.ScaType, written.ScaType);
    EXPECT_EQ(text(read.ScaText, kSmsAddressText), "4917000000ff");
    EXPECT_EQ(read.FirstOctet, written.FirstOctet);
    EXPECT_EQ(read.OaCount, written.OaCount / 2);
    EXPECT_EQ(read.OaType, written.OaType);
    EXPECT_EQ(text(read.OaText, kSmsAddressText), written.OaText);
    EXPECT_EQ(read.Pid, written.Pid);
    EXPECT_EQ(read.Dcs, written.Dcs);
    EXPECT_STREQ(read.TimeStamp, written.TimeStamp);
    EXPECT_EQ(read.UdLength, written.UdLength);
    EXPECT_STREQ(read.Text, written.Text);
}

TEST(SmsRecord, AnEncodedMessageNeverPassesTheRecordAndSaysWhatItHolds) {
    SMS sms{};
    sms.Status = 1;
    sms.ScaType = 0x91;
    sms.ScaCount = 1000;  // beyond the text: its 16 characters
    std::memset(sms.ScaText, '1', sizeof sms.ScaText);
    sms.OaCount = -5;
    sms.UdLength = 100000;
    std::memset(sms.Text, 'x', sizeof sms.Text);
    uint8_t record[kSmsRecordBytes + 8];
    std::memset(record, 0xEE, sizeof record);
    EncodeSmsRecord(sms, record);
    EXPECT_EQ(record[kSmsRecordBytes], 0xEE) << "written past the record";
    EXPECT_EQ(record[1], 9);  // 8 octets and the type
    const SMS read = decoded(Bytes(record, record + kSmsRecordBytes));
    EXPECT_EQ(text(read.ScaText, kSmsAddressText), "1111111111111111");
    EXPECT_EQ(read.UdLength, kSmsText - 1);
    EXPECT_EQ(std::string(read.Text), std::string(kSmsText - 1, 'x'));
}

// Characters whose septet value is their ASCII code; libosmocore maps the others (and takes
// 0x1B as an escape), while the record keeps raw septet values.
std::string sameInBoth() {
    std::string characters = " !\"#%&'()*+,-./:;<=>?";
    for (char c = '0'; c <= '9'; ++c)
        characters += c;
    for (char c = 'A'; c <= 'Z'; ++c)
        characters += c;
    for (char c = 'a'; c <= 'z'; ++c)
        characters += c;
    return characters;
}

unsigned seed() {
    const char* given = std::getenv("W36X_SEED");
    const unsigned value =
        given ? unsigned(std::strtoul(given, nullptr, 0)) : std::random_device{}();
    std::printf("W36X_SEED=%u\n", value);
    return value;
}

TEST(Septets, UnpackingAgreesWithLibosmocoreOnRandomTexts) {
    std::mt19937 random(seed());
    const std::string characters = sameInBoth();
    std::uniform_int_distribution<size_t> pick(0, characters.size() - 1), length(1, 160);
    for (int round = 0; round < 500; ++round) {
        std::string original(length(random), ' ');
        for (char& c : original)
            c = characters[pick(random)];
        uint8_t packed[160];
        PackSeptets(original.data(), original.size(), packed);
        char ours[161] = {};
        UnpackSeptets(packed, original.size(), ours);
        char theirs[320] = {};
        gsm_7bit_decode_n(theirs, sizeof theirs, packed, static_cast<uint8_t>(original.size()));
        ASSERT_EQ(std::string(ours, original.size()), std::string(theirs)) << original;
        ASSERT_EQ(std::string(ours, original.size()), original);
    }
}

TEST(Septets, RawValuesTravelUnmapped) {
    const char values[] = {0x00, 0x1B, 0x7F, 0x02, 0x11, 0x40};
    uint8_t packed[8];
    PackSeptets(values, sizeof values, packed);
    char back[sizeof values];
    UnpackSeptets(packed, sizeof values, back);
    EXPECT_EQ(0, std::memcmp(back, values, sizeof values));
    EXPECT_EQ(PackedOctets(8), 7u);
    EXPECT_EQ(SeptetsIn(7), 8u);
}

// EF_ADN records of length 28.
Bytes adn(std::string_view name, std::string_view numberPart) {
    Bytes record(28, 0xFF);
    std::copy(name.begin(), name.end(), record.begin());
    const Bytes number = Hex(numberPart);
    std::copy(number.begin(), number.end(), record.begin() + 14);
    return record;
}

TEST(ContactRecord, NameAndNumberOfAnEntry) {
    const struct {
        Bytes record;
        bool entry;
        const char* name;
        const char* number;
    } cases[] = {
        {adn("Anna", "06 81 21 43 65 87 F9"), true, "Anna", "123456789"},
        {adn("Bo", "03 91 94 71"), true, "Bo", "4917"},  // no plus sign for the type
        // A length beyond the 10 digit octets is cut to them.
        {adn("Cy", "7F 81 21 43 65 87 09 21 43 65 87 09"), true, "Cy", "12345678901234567890"},
        {adn("Di", "FF"), true, "Di", ""},
        {adn("", ""), false, "", ""},
        {adn("A", "02 81 21"), false, "", ""},  // byte 1 FF reads as an empty entry
        {adn(std::string_view("E\xCC", 2), "02 81 21"), false, "", ""},
    };
    for (const auto& c : cases) {
        char name[28] = "x", number[kContactNumberText] = "x";
        EXPECT_EQ(DecodeContact(c.record.data(), 28, name, number), c.entry) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(number, c.number);
    }
}

TEST(ContactRecord, ANameThatFillsItsFieldIsTerminated) {
    Bytes record = adn("ABCDEFGHIJKLMN", "02 81 21");
    char name[15], number[kContactNumberText];
    ASSERT_TRUE(DecodeContact(record.data(), 28, name, number));
    EXPECT_STREQ(name, "ABCDEFGHIJKLMN");
    EXPECT_STREQ(number, "12");
    EXPECT_FALSE(ContactLengthFits(13));
    EXPECT_TRUE(ContactLengthFits(14));
    EXPECT_FALSE(ContactLengthFits(256));
}

}  // namespace
