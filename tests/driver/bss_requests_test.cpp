// Scan, scan list, BSS choice, join and start of a BSS, with the card's answers scripted.
#include <cstring>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/registers.h"
#include "driver/management/scan.h"
#include "interface/kranman/request_codes.h"
#include "tests/driver/card_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

using emulator::Delivery;
using emulator::ResponseKind;

// A scan entry: BSSID ending in last, signal, the SSID, rates, channel, capability.
Bytes entry(uint8_t last, uint16_t signal, const std::string& ssid, uint8_t channel,
            uint16_t capability = 1, Bytes rates = {0x82, 0x84, 0x0B, 0x16}) {
    // The first 10 bytes are a head of BSSID, signal and a length filled in below. A beacon-like
    // body follows: 8 zero bytes, interval, capability, then the SSID, rates and channel elements.
    Bytes e = {0x02, 0, 0, 0, 0x0A, last, uint8_t(signal), uint8_t(signal >> 8), 0, 0};
    e.insert(e.end(), 8, 0);
    e.insert(e.end(), {100, 0, uint8_t(capability), uint8_t(capability >> 8)});
    e.push_back(0);
    e.push_back(uint8_t(ssid.size()));
    e.insert(e.end(), ssid.begin(), ssid.end());
    e.push_back(1);
    e.push_back(uint8_t(rates.size()));
    e.insert(e.end(), rates.begin(), rates.end());
    e.insert(e.end(), {3, 1, channel});
    // The length leaves out the 10-byte head and the padding. With "LabNet" and four rates the
    // entry has 39 bytes, so the length is 29 and one pad byte makes 40. The padding keeps joined
    // entries on even offsets, as the scan reply counts them in 16-bit words.
    const uint16_t l = uint16_t(e.size() - 10);
    e[8] = uint8_t(l);
    e[9] = uint8_t(l >> 8);
    if (e.size() % 2)
        e.push_back(0);
    return e;
}

// The scan request's input: channels and time per channel; any SSID.
Bytes scanInput(const Bytes& channels, uint32_t timePerChannel) {
    // The channel list starts at 0x3C and the count at 0x4C, so at most 16 channels fit before the
    // count overwrites them.
    Bytes in(0x5C, 0);
    std::memcpy(in.data() + 0x3C, channels.data(), channels.size());
    const Bytes count = u32(uint32_t(channels.size())), time = u32(timePerChannel);
    std::copy(count.begin(), count.end(), in.begin() + 0x4C);
    std::copy(time.begin(), time.end(), in.begin() + 0x54);
    return in;
}

// Requests go in through the management driver and are pumped at once. The card's answer is either
// planned before the submission or, for scans, injected after it by tag.
class BssRequestTest : public StartedAdapterFixture {
  public:
    std::shared_ptr<kranman::Request> submit(uint32_t code, Bytes input, uint32_t capacity) {
        auto r = kranman.submit(kranman.adapters().back(), code, std::move(input), capacity);
        host->pumpInterrupts();
        return r;
    }
    // A scan the card answers in the given responses (result, entries).
    std::shared_ptr<kranman::Request> scan(std::vector<std::pair<uint16_t, Bytes>> answers) {
        // Read before the submission, because the scan takes this number as its tag and the
        // injected responses must carry it to find the request.
        const uint32_t tag = a->NextSequence;
        card.plan({.delivery = Delivery::Never});
        auto r = submit(REQ_SCAN, scanInput({1, 6, 11}, 100), 8);
        for (auto& [result, entries] : answers) {
            // The reply opens with the number of 16-bit words of entries in a single byte, so the
            // entries of one response may not exceed 510 bytes.
            Bytes reply = {uint8_t(entries.size() / 2), 0};
            reply.insert(reply.end(), entries.begin(), entries.end());
            card.injectResponse(ResponseKind::Management, tag, result, reply);
            host->pumpInterrupts();
        }
        return r;
    }
    std::vector<KranmanEventRecord> events() const {
        return kranman.report(kranman.adapters().back())->events;
    }
};

TEST_F(BssRequestTest, ScanTicksFollowTheChannelsAndTheirTime) {
    // With no answer from the card the scan stays queued, and its tick count can be read.
    card.plan({.delivery = Delivery::Never});
    Bytes channels(11);
    for (uint8_t i = 0; i < 11; ++i)
        channels[i] = uint8_t(i + 1);
    submit(REQ_SCAN, scanInput(channels, 100), 8);
    CardRequest* pending = OldestRequest(&a->ResponseQueues[4]);
    ASSERT_NE(pending, nullptr);
    // 11 channels of 100 make 1100; the integer division gives 2, and 5 more make 7 ticks.
    EXPECT_EQ(pending->Ticks, 1100 / 500 + 5);
    const auto& sent = card.received().back();
    EXPECT_EQ(sent.bytes[24], 11) << "channel count";
    EXPECT_EQ(Bytes(sent.bytes.begin() + 26, sent.bytes.begin() + 37), channels);
    EXPECT_EQ(sent.bytes.size(), 26u + 12u) << "odd count padded, no SSID";
}

TEST_F(BssRequestTest, ScanInTwoResponsesKeepsEveryBssidOnce) {
    // This entry is in both parts, so four entries arrive and three must remain.
    const Bytes first = entry(1, 40, "LabNet", 6), second = entry(2, 30, "Other", 1);
    Bytes part1 = first, part2 = first;
    part1.insert(part1.end(), second.begin(), second.end());
    const Bytes third = entry(3, 20, "LabNet", 11);
    part2.insert(part2.end(), third.begin(), third.end());
    // The parts carry results 0x23 and 0. The status of 0 expected below means the first part must
    // not have ended the request.
    auto r = scan({{0x23, part1}, {0, part2}});
    ASSERT_TRUE(r->completed());
    EXPECT_EQ(r->status(), 0u);
    EXPECT_EQ(at32(r->output(), 4), 3u);
    EXPECT_EQ(uint32_t{events().back().Code}, EVENT_SCAN_DONE);

    // The output is an 8-byte head, with the count at offset 4, and 153 bytes per entry. Within an
    // entry the BSSID's last byte is at 5 and the SSID at 8.
    auto list = submit(REQ_READ_SCAN_LIST, u32(0) + u32(10), 8 + 3 * 153);
    ASSERT_EQ(list->status(), 0u);
    const Bytes out = list->output();
    EXPECT_EQ(at32(out, 4), 3u);
    EXPECT_EQ(out[8 + 5], 1);
    EXPECT_EQ(out[8 + 153 + 5], 2);
    EXPECT_EQ(out[8 + 2 * 153 + 5], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[8 + 153 + 8])), "Other");
    // The 100 bytes left after two entries are less than a third one needs, so it is left out
    // rather than cut short.
    auto room = submit(REQ_READ_SCAN_LIST, u32(0) + u32(10), 8 + 2 * 153 + 100);
    EXPECT_EQ(at32(room->output(), 4), 2u) << "as many as fit";
}

TEST_F(BssRequestTest, ScanListAndSsidSearchNeedAScan) {
    EXPECT_EQ(submit(REQ_READ_SCAN_LIST, u32(0) + u32(10), 8)->status(), RESULT_NO_SCAN_LIST);
    scan({{0, entry(1, 40, "LabNet", 6)}});
    // The SSID starts at byte 9 and its length is in byte 45.
    Bytes find(46, 0);
    std::memcpy(find.data() + 9, "LabNet", 6);
    find[45] = 6;
    auto found = submit(REQ_FIND_SSID, find, 4 + 71);
    EXPECT_EQ(found->status(), 0u);
    EXPECT_EQ(found->output()[4 + 5], 1);
    EXPECT_EQ(found->output()[4 + 48], 6) << "channel";
    // The SSID bytes stay and only the length shrinks, so the search is now for "LabNe": a mere
    // prefix of a scanned SSID must not match.
    find[45] = 5;
    EXPECT_EQ(submit(REQ_FIND_SSID, find, 4 + 71)->status(), RESULT_NOTHING_FOUND);
}

TEST_F(BssRequestTest, SelectBssPrefersTheStrongestAndTheFirstOnATie) {
    // The last entry has the strongest signal, 90, but another SSID, so it shows that strength
    // counts only among matching entries.
    Bytes entries = entry(1, 40, "LabNet", 6);
    for (const Bytes& e :
         {entry(2, 40, "LabNet", 6), entry(3, 41, "LabNet", 1), entry(4, 90, "Else", 6)})
        entries.insert(entries.end(), e.begin(), e.end());
    scan({{0, entries}});
    BssDescription criteria{};
    std::memcpy(criteria.Ssid, "LabNet", 6);
    criteria.SsidLength = 6;
    // With PresentFlags at 0 both channel and rates are compared, which rules out the stronger
    // entry on channel 1. The all-ones BSSID set below accepts any BSSID.
    criteria.Channel = 6;
    criteria.RateCount = 4;
    const uint8_t rates[] = {0x82, 0x84, 0x0B, 0x16};
    std::memcpy(criteria.Rates, rates, 4);
    std::memset(criteria.Bssid, 0xFF, 6);
    const uint8_t* chosen = SelectBss(a, criteria);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen[5], 1) << "40 and 40 on channel 6: the first";
    criteria.PresentFlags = 4;  // any channel
    EXPECT_EQ(SelectBss(a, criteria)[5], 3) << "41 on channel 1";
    criteria.PresentFlags = 0;
    criteria.RateCount = 1;  // the entries' basic rate 0x84 is missing
    EXPECT_EQ(SelectBss(a, criteria), nullptr);
    // Only the rate comparison is lifted. The channel counts again, so entry 1 wins although entry
    // 3 is stronger.
    criteria.PresentFlags = 1;
    EXPECT_EQ(SelectBss(a, criteria)[5], 1) << "rates not compared";
}

TEST_F(BssRequestTest, JoinOfAnIbssConnects) {
    // The join picks its BSS from the scan list, so the scan has to come first. Capability 2 marks
    // the entry as an IBSS.
    scan({{0, entry(7, 40, "adhoc", 3, 2)}});
    Bytes join = u32(0) + u32(0);
    BssDescription criteria{};
    std::memcpy(criteria.Ssid, "adhoc", 5);
    criteria.SsidLength = 5;
    // The criteria name neither rates nor a channel, so both comparisons are switched off;
    // otherwise the zeros would have to match channel 3.
    criteria.PresentFlags = 1 | 4;
    criteria.Capability = 2;
    std::memset(criteria.Bssid, 0xFF, 6);
    const auto* raw = reinterpret_cast<const uint8_t*>(&criteria);
    join.insert(join.end(), raw, raw + sizeof(criteria));
    card.plan({.reply = emulator::Reply{0, {}}});
    auto r = submit(REQ_JOIN, join, 4);
    ASSERT_TRUE(r->completed());
    EXPECT_EQ(r->status(), 0u);
    const auto& sent = card.received().back();
    EXPECT_EQ(sent.bytes[4], 5) << "subcommand 5";
    EXPECT_EQ(sent.bytes[10 + 5], 7) << "the chosen entry follows";
    EXPECT_TRUE(a->ModeFlags & FLAG_IN_BSS);
    EXPECT_TRUE(a->ModeFlags & FLAG_IBSS);
    EXPECT_TRUE(a->ModeFlags & FLAG_TX_ENABLED);
    EXPECT_EQ(a->MediaState, MEDIA_CONNECTED);
    EXPECT_EQ(a->CurrentBss.Bssid[5], 7);
    EXPECT_EQ(uint32_t{events().back().Code}, EVENT_JOINED);
}

TEST_F(BssRequestTest, JoinWithoutAMatchAnswers25) {
    // No scan has run here: a join with an empty list reports no match, not the missing list that
    // the list request reports.
    Bytes join = u32(0) + u32(0);
    join.insert(join.end(), sizeof(BssDescription), 0);
    EXPECT_EQ(submit(REQ_JOIN, join, 4)->status(), RESULT_NO_MATCH);
}

TEST_F(BssRequestTest, IbssStartsGetFreshLocallyAdministeredBssids) {
    // The SSID is at offset 4 and its length at 0x28. The same input serves both starts, so a
    // difference in BSSID can only come from the driver.
    Bytes start(0x4C, 0);
    std::memcpy(start.data() + 4, "lab", 3);
    start[0x28] = 3;
    start[0x30] = 6;
    start[0x36] = 2;  // IBSS
    std::vector<Bytes> bssids;
    for (int i = 0; i < 2; ++i) {
        // A plan is set anew before each submission, so each start gets its own successful answer.
        card.plan({.reply = emulator::Reply{0, {}}});
        auto r = submit(REQ_START_BSS, start, 4);
        ASSERT_EQ(r->status(), 0u);
        const auto& sent = card.received().back();
        EXPECT_EQ(sent.bytes[4], 11);
        // The BSSID is taken from the command as the card received it, at bytes 8 to 13, not from
        // the driver's state.
        bssids.emplace_back(sent.bytes.begin() + 8, sent.bytes.begin() + 14);
        EXPECT_EQ(bssids.back()[0] & 3, 2) << "locally administered, individual";
    }
    EXPECT_NE(bssids[0], bssids[1]);
    EXPECT_TRUE(a->ModeFlags & FLAG_IBSS);
    // Reading the SSID as a C string also checks that a zero follows its three characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a->CurrentBss.Ssid)), "lab");
    EXPECT_TRUE(a->CurrentBss.PresentFlags & 0x800);
    EXPECT_EQ(a->MediaState, MEDIA_CONNECTED);
}

}  // namespace
}  // namespace test
