// A randomised model of the adapter's life: data packets, management requests and frames of
// the management driver, NDIS sets and queries, a card that refuses, sits on, loses or holds
// back every kind of command, fails, is removed and comes back, hang checks and resets,
// halts and fresh starts, ad hoc tables under pressure. After every step the invariants
// hold: every request completes once, every packet comes back once, no record is in two
// places, the counts match what is outstanding, every station's charge matches its
// transmissions, a scan is marked only while one runs, an idle adapter asks for no reset and
// a card that failed is reset.
//
// W36X_SEEDS chooses the seeds (printed), W36X_SOAK_STEPS the steps per seed.
#include <map>
#include <random>
#include <set>

#include <cstring>
#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/registers.h"
#include "emulator/radio/access_point.h"
#include "interface/kranman/request_codes.h"
#include "tests/driver/data_path_fixture.h"
#include "tests/driver/request_bytes.h"
#include "tests/driver/seeds.h"

namespace test {
namespace {

using emulator::CardError;
using emulator::CommandClass;
using emulator::Delivery;
using emulator::ResponseKind;

// A seeded generator picks one step after another, and after each the driver's own queues, pools
// and counters are compared with what the test has counted from outside. runSeed() is the loop: it
// joins a network, draws an action, lets the interrupts run and calls checkInvariants(). Requests,
// packets, and pended sets and queries are entered in the members as they are issued, and the
// checks rely on those tallies, so a new kind of step has to keep them too. One generator is
// passed to each random step, so an added draw changes everything after it for the same seed.
constexpr emulator::MacAddress kLabNet = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x01};
// So many polls that a command under this fault does not finish until the fault is lifted.
constexpr uint32_t kStuck = 1u << 30;

class SoakTest : public CardFixture {
  public:
    // The card is put on channel 6, where labNet sends, before the driver starts.
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        ASSERT_TRUE(card.attachMedium(medium, 6));
        start();
    }

    // Used for the first start and after each halt. It replaces miniport, a and adapter, so no
    // copy of them may be kept across a halt. A failed assertion leaves only this method; callers
    // have to look at HasFatalFailure().
    void start() {
        miniport = &initialize();
        ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS)
            << "error log " << std::hex << (errorCodes().empty() ? 0 : errorCodes().back());
        a = context(*miniport);
        host->bind(*miniport, protocol);
        adapter = kranman.adapters().back();
        // Completions are counted from the current miniport's events, so the tallies begin again
        // with it.
        queriesPended = setsPended = 0;
        // The protocol's queries at binding: the station address, then its packet filter.
        pend(host->query(*miniport, OID_802_3_CURRENT_ADDRESS, own.data(), 6).status,
             queriesPended);
        // The address query may pend; own is filled only once the interrupts have run.
        host->pumpInterrupts();
        ASSERT_EQ(own, card.stationAddress());
        uint32_t filter = 0x0B;
        pend(host->set(*miniport, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4).status, setsPended);
    }

    // The card does what it is asked again, and nothing it held back stays held.
    void heal() {
        card.faults() = {};
        card.clearPlans();
        // Each release takes an answer out of the list and the next moves to index 0, so the loop
        // ends when none are held.
        while (card.heldAnswers())
            card.releaseHeld(0);
        card.freeBuffers();
        host->pumpInterrupts();
    }

    // Joins LabNet (scan, join, authenticate, associate) or starts an IBSS as the management
    // driver does, a request at a time; a request that does not finish in time stays
    // outstanding and ends the attempt.
    void join(std::mt19937& random) {
        heal();
        // A dead adapter is reset at a check, and the card has just been healed, so a few checks
        // normally revive it before the join.
        for (int i = 0; i < 8 && a->State == STATE_DEAD; ++i)
            tick();
        // Two draws in three go to the access point, one to an ad hoc network. Only a successful
        // attempt adds to joins.
        joins += random() % 3 ? connect() : startAdHoc();
    }

    // Submits a request and pumps until it finishes or 50 rounds have passed. No hang check runs
    // in between, so a request stuck here is not timed out until a later tick(). True means
    // completed with status 0; the output is copied in either case.
    bool run(uint32_t code, Bytes input, uint32_t capacity = 64, Bytes* output = nullptr) {
        submit(code, std::move(input), capacity);
        const auto& r = requests.back();
        for (int round = 0; round < 50 && !r->finished(); ++round)
            host->pumpInterrupts();
        if (output)
            *output = r->output();
        return r->completed() && r->status() == 0;
    }

    bool connect() {
        Bytes scan(0x5C, 0);
        // Channels 1 to 11 fill the bytes 0x3C to 0x46, and the count goes to 0x4C.
        for (uint8_t channel = 1; channel <= 11; ++channel)
            scan[0x3C + channel - 1] = channel;
        scan[0x4C] = 11;
        scan[0x54] = 20;
        Bytes list;
        constexpr uint32_t kMost = 8;
        if (!run(REQ_SCAN, scan) || !run(REQ_READ_SCAN_LIST, u32(0) + u32(kMost),
                                         8 + kMost * sizeof(BssDescription), &list))
            return false;
        // The count comes from the driver's answer, so it is capped at the eight descriptions that
        // the output has room for.
        for (uint32_t i = 0; i < std::min(at32(list, 4), kMost); ++i) {
            BssDescription d;
            std::memcpy(&d, list.data() + 8 + i * sizeof(d), sizeof(d));
            if (std::memcmp(d.Bssid, kLabNet.data(), 6) != 0)
                continue;
            d.PresentFlags = 0;
            const auto* raw = reinterpret_cast<const uint8_t*>(&d);
            const Bytes station(kLabNet.begin(), kLabNet.end());
            // Each step needs the one before it, and && stops at the first that fails. Later
            // requests are then not sent.
            return run(REQ_JOIN, Bytes(8, 0) + Bytes(raw, raw + sizeof(d))) &&
                   run(REQ_AUTHENTICATE, u32(0) + station + u16(0) + u16(1) + u32(0)) &&
                   run(REQ_ASSOCIATE,
                       u32(0) + station + u16(d.Capability) + u16(1) + u16(0) + u32(0));
        }
        return false;
    }

    bool startAdHoc() {
        Bytes start(0x4C, 0);
        const std::string name = "AdHoc";
        std::copy(name.begin(), name.end(), start.begin() + 4);
        start[0x28] = uint8_t(name.size());
        start[0x2C] = 100;
        start[0x30] = 6;
        start[0x36] = 2;  // IBSS
        const uint8_t rates[] = {0x82, 0x84, 0x0B, 0x16};
        // The rates have 16 bytes of room, up to their count at 0x48; four are used.
        std::copy(std::begin(rates), std::end(rates), start.begin() + 0x38);
        start[0x48] = sizeof(rates);
        return run(REQ_START_BSS, start);
    }

    // Only a pended call is reported later by a status event. One answered at once must not be
    // counted, or the tally would never balance.
    void pend(NDIS_STATUS status, uint32_t& counter) {
        if (status == NDIS_STATUS_PENDING)
            ++counter;
    }

    void tick() {
        // An adapter with nothing outstanding on a card that works asks for no reset.
        const bool idle =
            a->PendingCount == 0 && a->State != STATE_DEAD && !card.faults().signature;
        // A card that failed is reset: its failure reached the driver, whose interrupt mask
        // always carries it while the adapter lives.
        const bool failed = (card.status() & EV_FATAL) == EV_FATAL;
        const auto check = host->checkForHang(*miniport);
        host->pumpInterrupts();
        resets += check.resetAsked;
        if (idle && !failed) {
            ASSERT_FALSE(check.resetAsked) << "an idle adapter asked for a reset";
        }
        if (failed) {
            ASSERT_TRUE(check.resetAsked) << "a card that failed is not reset";
        }
    }

    // The packet stays in packets even after it completes, because the driver may hold it for long
    // and the tallies know it by its address. The two buffers of 7 and 7 + payload bytes split the
    // 14-byte Ethernet header, so the driver has to gather it across a boundary.
    void sendPacket(const Mac& destination, size_t payload) {
        packets.push_back(std::make_unique<ndis::OwnedPacket>(
            ethernet(destination, own, 0x0800, payload), std::vector<UINT>{7, UINT(7 + payload)}));
        const NDIS_STATUS status = host->send(*miniport, packets.back()->packet());
        if (status == NDIS_STATUS_PENDING)
            pending.insert(packets.back()->packet());
        host->pumpInterrupts();
    }

    // A data frame from the access point for the adapter, as the card holds it: receive
    // information, 2 unused bytes, the 802.11 header, SNAP, payload.
    void receive(size_t payload) {
        // 0x08, 0x02 marks a data frame coming from the access point, so the three addresses are
        // receiver, BSSID and source. Ahead of the payload stand 36 bytes: 4 + 24 + 8.
        Bytes f = {0x30, 0, 0, 0, 0x08, 0x02, 0, 0};
        f.insert(f.end(), own.begin(), own.end());
        f.insert(f.end(), kLabNet.begin(), kLabNet.end());
        f.insert(f.end(), kLabNet.begin(), kLabNet.end());
        f.insert(f.end(), {0, 0, 0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00});
        f.resize(f.size() + payload, 0x42);
        std::vector<uint16_t> words;
        // The card holds words, low byte first. An odd last byte gets a zero above it, while the
        // length is still given in bytes: a payload of 1 makes 37 bytes in 19 words.
        for (size_t i = 0; i < f.size(); i += 2)
            words.push_back(uint16_t(f[i] | (i + 1 < f.size() ? f[i + 1] << 8 : 0)));
        card.injectRawFrame(uint16_t(f.size()), std::move(words));
    }

    void submit(uint32_t code, Bytes input, uint32_t capacity = 64) {
        if (auto r = kranman.submit(adapter, code, std::move(input), capacity))
            requests.push_back(r);
        host->pumpInterrupts();
    }

    // A data frame of 24 header and 16 body bytes with the destination as first and third address.
    // The request puts a zero word, the length 40 and a zero half-word before it.
    Bytes frameTo(const Mac& destination) const {
        Bytes frame(24 + 16, 0x5A);
        frame[0] = 0x08;
        frame[1] = 0;
        std::copy(destination.begin(), destination.end(), frame.begin() + 4);
        std::copy(destination.begin(), destination.end(), frame.begin() + 16);
        return u32(0) + u16(uint16_t(frame.size())) + u16(0) + frame;
    }

    // Plans one piece of misbehaviour for one class of command: an outright refusal, busy buffers
    // that come free after one to four reads, busy buffers whose retry is refused too, an answer
    // lost or held back, or one under a foreign tag.
    void randomPlan(std::mt19937& random) {
        static const CommandClass kClasses[] = {CommandClass::Management, CommandClass::GetLong,
                                                CommandClass::SetLong, CommandClass::Raw,
                                                CommandClass::Transmit};
        emulator::CommandPlan plan{.only = kClasses[random() % 5]};
        switch (random() % 6) {
            case 0:
                plan.refusal = CardError::UnknownCommand;
                break;
            case 1:
                plan.refusal = CardError::BuffersBusy;
                plan.freeAfterReads = 1 + random() % 4;
                break;
            case 2:
                plan.refusal = CardError::BuffersBusy;
                plan.retryRefusal = CardError::UnknownAttribute;
                break;
            case 3:
                plan.delivery = Delivery::Never;
                break;
            case 4:
                // The answer waits until a release step or heal() lets it go, perhaps after its
                // request has timed out.
                plan.delivery = Delivery::Held;
                break;
            default:
                plan.tag = 0x7000000 + random() % 50;  // answered under a tag nobody waits for
                break;
        }
        card.plan(plan);
    }

    // Unlike a plan, a switch set here stays until another draw or heal() changes it, so faults
    // pile up over the steps. Cases 2 and 3 can also lift one, which lets a removed or stuck card
    // come back in mid-run.
    void randomFault(std::mt19937& random) {
        static const uint16_t kWords[] = {CMD_READ_RESPONSE,
                                          CMD_READ_RESPONSE + 0x400,
                                          CMD_READ_RESPONSE + 0x200,
                                          CMD_READ_FRAME,
                                          CMD_READ_INFO,
                                          CMD_GET_SHORT + 0x10A,
                                          CMD_RETRY,
                                          CMD_IDENTIFY};
        switch (random() % 8) {
            case 0:
                card.raiseEvents(EV_FATAL);
                break;
            case 1:
                card.faults().signature = 0xFFFF;
                break;
            case 2:
                card.faults().signature.reset();
                break;
            case 3:
                card.faults().completeOnPoll = random() % 2 ? kStuck : 0;
                break;
            case 4:
                card.faults().refuseCommand =
                    emulator::Faults::Refusal{kWords[random() % 8], CardError::NothingWaiting};
                break;
            case 5:
                // Three draws in four disarm the failure and one arms it, so the card is not
                // failing all the time.
                card.faults().fatalOnCommand =
                    random() % 4 ? std::nullopt : std::optional<uint16_t>(kWords[random() % 8]);
                break;
            case 6:
                // The range is 0 to 11. A reset gives up after ten attempts, so 10 and 11 leave
                // the adapter dead for a while and smaller values only delay it.
                card.faults().failedStarts = random() % 12;
                break;
            default:
                // An answer nobody asked for: its tag comes from a range apart from that of the
                // planned foreign tags.
                card.injectResponse(ResponseKind(random() % 2 ? 4 : 0), 0x7100000 + random() % 9,
                                    0);
                break;
        }
    }

    void randomRequest(std::mt19937& random) {
        const Mac ap = kLabNet;
        const Bytes station(ap.begin(), ap.end());
        switch (random() % 12) {
            case 0:
                submit(REQ_SEND_FRAME, frameTo(random() % 2 ? kLabNet : peer(random() % 80)));
                break;
            case 1:
                submit(REQ_SCAN, Bytes(0x5C, 0));
                break;
            case 2:
                submit(REQ_DEAUTHENTICATE, u32(0) + station + u16(1));
                break;
            case 3:
                submit(REQ_DISASSOCIATE, u32(0) + station + u16(random() % 2));
                break;
            case 4:
                submit(REQ_AUTHENTICATE, u32(0) + station + u16(0) + u16(1) + u32(0));
                break;
            case 5:
                submit(REQ_GET_ATTRIBUTE, u32(0) + u32(random() % 2 ? 0x403 : 0x404));
                break;
            case 6:
                submit(REQ_SET_ATTRIBUTE, u32(0) + u32(0x403) + u16(6) + Bytes(6, 0x01));
                break;
            case 7:
                submit(REQ_GET_ATTRIBUTE, u32(0) + u32(random() % 2 ? 0x10A : 0x1F7));
                break;
            case 8:
                submit(REQ_SUBCOMMAND_2, u32(0) + u16(uint16_t(random())));
                break;
            case 9:
                // The three raw command codes lie 4 apart.
                submit(REQ_RAW_COMMAND_0 + 4 * (random() % 3), Bytes(8, 0x11));
                break;
            case 10: {
                const Mac p = peer(random() % 80);
                submit(REQ_SET_STATION_WORD,
                       u32(0) + Bytes(p.begin(), p.end()) + u16(random() % 2 ? 0xFFFF : 3));
                break;
            }
            default:
                submit(random() % 2 ? REQ_READ_STATISTICS : REQ_READ_STATIONS, u32(0) + u32(4),
                       128);
                break;
        }
    }

    void randomNdis(std::mt19937& random) {
        switch (random() % 3) {
            case 0: {
                uint32_t filter = random() % 2 ? 0x0F : 0x0B;
                pend(host->set(*miniport, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4).status,
                     setsPended);
                break;
            }
            case 1: {
                // Zero to three addresses of six bytes, so the empty list is tried as well.
                const Bytes list(6 * (random() % 4), 0x01);
                pend(host->set(*miniport, OID_802_3_MULTICAST_LIST, list.data(), ULONG(list.size()))
                         .status,
                     setsPended);
                break;
            }
            default:
                // The buffer is a member, since the answer to a pended query comes after this
                // method has returned.
                pend(host->query(*miniport, OID_802_3_CURRENT_ADDRESS, address, 6).status,
                     queriesPended);
                break;
        }
    }

    // Halts in whatever state the faults have left the card, and demands that everything
    // outstanding has ended by the time halt() returns. No interrupts are pumped in between, so
    // nothing can finish late unnoticed. The card is healed only afterwards, because start() needs
    // one that works.
    void haltAndStart() {
        // start() overwrites adapter, and the report wanted below is that of the halted one.
        const kranman::AdapterId old = adapter;
        ++halts;
        host->halt(*miniport);
        ASSERT_EQ(kranman.report(old)->outstandingAtGone, 0u) << "requests lost by the halt";
        ASSERT_TRUE(miniport->heldPackets().empty()) << "packets lost by the halt";
        ASSERT_EQ(completions(ndis::StatusEvent::QueryComplete), queriesPended);
        ASSERT_EQ(completions(ndis::StatusEvent::SetComplete), setsPended);
        heal();
        reloadDriver();
        start();
    }

    // The index fills the last two bytes, so peer(79) ends in 00 4F and different indices give
    // different stations.
    static Mac peer(uint32_t i) { return {0x02, 0x00, 0x00, 0x01, uint8_t(i >> 8), uint8_t(i)}; }

    size_t completions(ndis::StatusEvent::Kind kind) const {
        size_t n = 0;
        for (auto& e : miniport->statusEvents())
            n += e.kind == kind;
        return n;
    }

    // Every record the engine holds, with how often it is held.
    std::map<CardRequest*, int> heldRecords() const {
        std::map<CardRequest*, int> held;
        auto walk = [&](QueueLink* head) {
            int n = 0;
            // The queue is a ring that ends at its head. The limit of 1000 stops the walk if
            // damaged links never lead back there.
            for (QueueLink* l = head->Forward; l != head && n < 1000; l = l->Forward, ++n) {
                EXPECT_EQ(l->Forward->Backward, l) << "a broken queue";
                // A record met in two queues reaches 2 here, which checkInvariants() rejects.
                held[RequestOf(l)] += 1;
            }
        };
        walk(&a->SendQueue);
        walk(&a->CommandQueue);
        for (auto& q : a->ResponseQueues)
            walk(&q);
        // The current and the buffer-waiting record may be in no queue at all. One that is queued
        // has been counted already, and the adapter's built-in event record belongs to no pool or
        // request. Assigning 1 rather than adding keeps a record that fills both roles from
        // counting twice.
        for (CardRequest* r : {a->CurrentRequest, a->BufferWaitRequest})
            if (r && r != &a->EventRecord && !Queued(r))
                held[r] = 1;
        return held;
    }

    // Must run between steps with the interrupts pumped, since the totals are compared as they
    // stand. A failed assertion returns from here only, so the caller has to test for it.
    void checkInvariants() {
        for (kranman::AdapterId id : kranman.adapters())
            ASSERT_EQ(kranman.report(id)->strayCompletions, 0u) << "a request completed twice";
        const auto& sendCompletions = protocol.sendCompletions();
        // The cursor goes on from the last call, so each completion is counted exactly once.
        for (; completionsSeen < sendCompletions.size(); ++completionsSeen)
            ASSERT_LE(++done[sendCompletions[completionsSeen].packet], 1)
                << "a packet completed twice";
        ASSERT_TRUE(miniport->sendViolations().empty());

        const auto held = heldRecords();
        uint32_t poolHeld = 0;
        std::map<StationEntry*, uint32_t> charges;
        for (auto& [r, count] : held) {
            ASSERT_EQ(count, 1) << "a record in two places";
            // Records outside the pool are held too, but only those within its bounds enter the
            // pool's balance.
            poolHeld += r >= a->RequestPool && r < a->RequestPool + kRequestPoolSize;
            if (r->Station)
                charges[r->Station] += 1;
        }
        uint32_t free = 0;
        for (CardRequest* r = a->RequestFreeList; r; r = r->PoolLink) {
            // The count doubles as a guard: a looped free list exceeds the pool size and ends the
            // walk.
            ASSERT_LE(++free, kRequestPoolSize) << "a cycle in the pool";
            ASSERT_FALSE(held.count(r)) << "a pool record both free and held";
        }
        uint32_t outstanding = 0;
        bool scanOutstanding = false;
        for (auto& r : requests) {
            // Requests of halted adapters stay in the list but do not count towards the current
            // one.
            if (r->adapter() != adapter || r->finished())
                continue;
            ++outstanding;
            scanOutstanding |= r->code() == REQ_SCAN;
        }
        const uint32_t queries = queriesPended - completions(ndis::StatusEvent::QueryComplete);
        const uint32_t sets = setsPended - completions(ndis::StatusEvent::SetComplete);
        const uint32_t packetsHeld = uint32_t(miniport->heldPackets().size());
        // Everything the adapter owes an answer for: two packets, one request and one pended set
        // give 4.
        ASSERT_EQ(a->PendingCount, packetsHeld + outstanding + queries + sets);
        ASSERT_EQ(a->SendQueueCount, QueueLength(&a->SendQueue));
        // A pended set keeps a pool record that is in neither the free list nor the places walked
        // above, so it is added by itself.
        ASSERT_EQ(free + poolHeld + sets, kRequestPoolSize) << "pool records lost or gained";
        // This holds in one direction only: a scan request may be outstanding without being marked
        // active.
        ASSERT_TRUE(!a->ScanActive || scanOutstanding) << "a scan marked with none running";

        std::set<StationEntry*> entries;
        for (StationEntry* head : a->StationBuckets)
            for (StationEntry* e = head; e; e = e->Next) {
                // An entry in two buckets, or a chain that loops, fails at its second insertion.
                ASSERT_TRUE(entries.insert(e).second);
                // Looking up a station without transmissions yields 0, which is then just what its
                // entry must show.
                ASSERT_EQ(e->Outstanding, charges[e]) << "a charge without its transmission";
                ASSERT_EQ(e->Outstanding != 0, (e->Flags & STA_TX_PENDING) != 0);
            }
        // The other direction: a record may not point to an entry that has left the table.
        for (auto& [s, n] : charges)
            ASSERT_TRUE(entries.count(s)) << "a transmission charged to a released entry";
        uint32_t freeEntries = 0;
        // A looped list stops one past the pool size, and the sum below then fails.
        for (StationEntry* e = a->StationFreeList; e && freeEntries <= kStationPoolSize;
             e = e->Next)
            ++freeEntries;
        ASSERT_EQ(freeEntries + entries.size(), kStationPoolSize);
    }

    void runSeed(uint32_t seed, uint32_t steps) {
        std::mt19937 random(seed);
        join(random);
        for (uint32_t t = 0; t < steps; ++t) {
            // Out of 100: packets 30, requests 15, NDIS calls 7, plans 10, faults 6, releases 6,
            // checks 14, a halt 1, joins 3, information events 4, received frames 4.
            const uint32_t action = random() % 100;
            SCOPED_TRACE("step " + std::to_string(t) + ", action " + std::to_string(action));
            if (action < 30) {
                const uint32_t which = random() % 10;
                // 0 to 2 pick one of 80 peers, which crowds the station table; 3 and 4 one of 8,
                // so that some stations get several packets. 5 and 6 broadcast, 7 to 9 are
                // multicast.
                const Mac to = which < 5   ? peer(random() % (which < 3 ? 80 : 8))
                               : which < 7 ? kBroadcast
                                           : Mac{0x33, 0x33, 0, 0, 0, uint8_t(which)};
                sendPacket(to, random() % 200);
            } else if (action < 45) {
                randomRequest(random);
            } else if (action < 52) {
                randomNdis(random);
            } else if (action < 62) {
                randomPlan(random);
            } else if (action < 68) {
                randomFault(random);
            } else if (action < 74) {
                // A random pick lets answers arrive out of order. With none held, buffers are
                // freed instead, which lets refused commands go on.
                if (card.heldAnswers())
                    card.releaseHeld(random() % card.heldAnswers());
                else
                    card.freeBuffers();
            } else if (action < 88) {
                tick();
            } else if (action < 89) {
                haltAndStart();
            } else if (action < 92) {
                // A joined adapter leaves its network for a new one only in one draw out of eight.
                if (!(a->ModeFlags & FLAG_IN_BSS) || random() % 8 == 0)
                    join(random);
            } else if (action < 96) {
                card.raiseInfoEvent(uint16_t(random() % 8), Bytes(14, uint8_t(random())));
            } else {
                receive(random() % 300);
            }
            // An assertion in a helper ends just the helper, so the run has to stop itself here.
            if (HasFatalFailure())
                return;
            host->pumpInterrupts();
            checkInvariants();
            if (HasFatalFailure())
                return;
        }
        // The card heals; the checks and resets bring the adapter back and everything ends.
        heal();
        // Forty checks leave ample room for a request to time out at its fifth check and for the
        // reset after it.
        for (int i = 0; i < 40; ++i) {
            heal();
            tick();
            checkInvariants();
            if (HasFatalFailure())
                return;
        }
        EXPECT_NE(a->State, STATE_DEAD);
        EXPECT_EQ(a->PendingCount, 0u);
        for (auto& r : requests)
            EXPECT_TRUE(r->finished());
        // Packets answered at once are not in pending; each of the others must have exactly one
        // completion.
        for (PNDIS_PACKET p : pending)
            EXPECT_EQ(done[p], 1) << "every packet sent comes back once";
        std::printf("seed %u: %zu packets, %zu requests, %u joins, %u resets, %u halts\n", seed,
                    packets.size(), requests.size(), joins, resets, halts);
        // The halt comes before the clearing, since clearing packets frees memory the driver must
        // no longer hold. It also gives the next seed a fresh adapter.
        haltAndStart();
        requests.clear();
        pending.clear();
        done.clear();
        packets.clear();
    }

    ndis::MiniportAdapter* miniport = nullptr;
    Adapter* a = nullptr;
    kranman::AdapterId adapter = 0;
    Mac own{};
    emulator::AccessPoint labNet{medium, kLabNet, "LabNet", 6};
    ndis::RecordingProtocol protocol;
    std::vector<std::unique_ptr<ndis::OwnedPacket>> packets;
    std::set<PNDIS_PACKET> pending;
    // Keyed by address, which stays unique only because packets are freed no earlier than the end
    // of a seed, together with these counts.
    std::map<PNDIS_PACKET, int> done;  // completions of each packet
    size_t completionsSeen = 0;
    std::vector<std::shared_ptr<kranman::Request>> requests;
    uint32_t queriesPended = 0, setsPended = 0;
    uint8_t address[6] = {};
    uint32_t resets = 0, halts = 0, joins = 0;
};

TEST_F(SoakTest, RandomLivesKeepTheInvariants) {
    // None of the checks here read the card's record, which would grow throughout the run.
    card.setRecording(false);
    // A larger number prolongs the sequence of a seed without changing its beginning.
    const uint32_t steps = EnvNumber("W36X_SOAK_STEPS", 400);
    for (uint32_t seed : RunSeeds("soak", 3)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runSeed(seed, steps);
        // After a failure the adapter's state is unknown, and further seeds would only report its
        // consequences.
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace test
