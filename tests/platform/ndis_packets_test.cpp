// Packets, sends, receive indications and status indications between a small test
// miniport and a protocol bound through the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/ndis/host.h"
#include "platform/ndis/owned_packet.h"
#include "platform/ndis/recording_protocol.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Completion = ndis::RecordingProtocol::SendCompletion;
using Violation = ndis::SendViolation;

// Length of an Ethernet header, two 6-byte addresses and a 2-byte type. A frame given to Indicate
// must be at least this long, because the packet size is the frame size minus kHeader in unsigned
// arithmetic.
constexpr UINT kHeader = 14;

// Counts upwards so that a byte's value tells its position: in Bytes(60) the byte at index 14 is
// 15, and a copy from a wrong offset shows. Past 255 the values wrap, so longer runs repeat every
// 256 bytes.
std::vector<uint8_t> Bytes(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// The test miniport: holds pended packets, may complete one inside its send handler,
// and copies from the frame being indicated like a miniport that indicates its whole
// receive buffer.
struct Miniport {
    // The handle of the adapter initialised last. A test with two adapters must save the first
    // handle before it starts the second.
    NDIS_HANDLE handle = nullptr;
    int context = 0;
    // What Send returns. It is independent of completeWhileSending, so a test can combine an early
    // completion with a contradicting answer.
    NDIS_STATUS answer = NDIS_STATUS_PENDING;
    bool completeWhileSending = false;
    // Packets in the order Send received them, not owned. Completing a packet does not remove it,
    // so this is a log and not the set still held.
    std::vector<PNDIS_PACKET> sent;
    // Keeps the indicated bytes alive while the filter and TransferData hold pointers into them.
    // The next Indicate replaces them.
    std::vector<uint8_t> frame;
};
// The handlers ignore the context arguments that could lead to the test's state and reach it
// through this pointer instead. SetUp must set it before the driver starts.
Miniport* miniport;

NDIS_STATUS Send(NDIS_HANDLE, PNDIS_PACKET packet, UINT) {
    miniport->sent.push_back(packet);
    // The completion runs before the return, so the host hears of it first and of the answer
    // second. Followed by pending this is a normal early completion; followed by success it is a
    // violation.
    if (miniport->completeWhileSending)
        NdisMSendComplete(miniport->handle, packet, NDIS_STATUS_SUCCESS);
    return miniport->answer;
}

// Scatters count bytes of the indicated frame over the packet's buffer chain. Nothing here knows
// where the frame ends, so count must already be cut to what the frame still holds after offset.
NDIS_STATUS TransferData(PNDIS_PACKET packet, PUINT transferred, NDIS_HANDLE,
                         NDIS_HANDLE receiveContext, UINT offset, UINT count) {
    // The receive context is the start of the frame, as Indicate passes it, while offset counts
    // from the first byte after the header. Offset 4 therefore reads frame byte 18.
    auto* from = static_cast<const uint8_t*>(receiveContext) + kHeader + offset;
    *transferred = 0;
    PNDIS_BUFFER buffer;
    NdisQueryPacket(packet, nullptr, nullptr, &buffer, nullptr);
    // Ends when the chain or the count runs out, whichever is first, so a request for 40 bytes
    // into 12 bytes of buffers reports 12 and still succeeds.
    for (; buffer && count; NdisGetNextBuffer(buffer, &buffer)) {
        PVOID to;
        UINT length;
        NdisQueryBuffer(buffer, &to, &length);
        // An empty buffer gives n = 0 and the walk goes on. For 12 bytes into buffers of 5, 0 and
        // 7 the steps are 5, 0 and 7.
        UINT n = std::min(length, count);
        std::memcpy(to, from, n);
        from += n;
        count -= n;
        *transferred += n;
    }
    return NDIS_STATUS_SUCCESS;
}

// Takes the first medium offered without looking at the list, and keeps the adapter handle that
// later completions and indications need.
NDIS_STATUS Initialize(PNDIS_STATUS, PUINT selected, PNDIS_MEDIUM, UINT, NDIS_HANDLE handle,
                       NDIS_HANDLE) {
    *selected = 0;
    miniport->handle = handle;
    NdisMSetAttributes(handle, &miniport->context, FALSE, NdisInterfacePcMcia);
    return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS Entry(PVOID driverObject, PVOID registryPath) {
    NDIS_HANDLE wrapper;
    NdisInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
    // Zeroed first, so the handlers this miniport does not offer are null rather than stray
    // pointers.
    NDIS_MINIPORT_CHARACTERISTICS c{};
    c.MajorNdisVersion = 3;
    c.InitializeHandler = Initialize;
    c.SendHandler = Send;
    c.TransferDataHandler = TransferData;
    return NdisMRegisterMiniport(wrapper, &c, sizeof(c));
}

// Indicates a frame through the filter of the miniport block, as a receive path does.
void Indicate(NDIS_HANDLE handle, const std::vector<uint8_t>& frame, UINT lookAhead) {
    // The copy must be made before the pointers are taken: f points into the miniport's own
    // vector, which outlives the indication even when the caller passed a temporary.
    miniport->frame = frame;
    uint8_t* f = miniport->frame.data();
    PETH_FILTER filter = static_cast<PNDIS_MINIPORT_BLOCK>(handle)->EthDB;
    // The same pointer serves as receive context, destination address and header, since a frame
    // begins with its destination. The last argument is the full size after the header, 46 for a
    // 60-byte frame, even when the look-ahead is only 10.
    EthFilterDprIndicateReceive(filter, f, reinterpret_cast<PCHAR>(f), f, kHeader, f + kHeader,
                                lookAhead, static_cast<UINT>(frame.size()) - kHeader);
}

class PacketsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        miniport = &state;
        ASSERT_EQ(host.startDriver(Entry), NDIS_STATUS_SUCCESS);
    }
    // Initialises a new adapter and binds the protocol to it; state.handle then names this
    // adapter. It checks with EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    ndis::MiniportAdapter& start(ndis::Protocol& bound) {
        auto& a = host.initialize({});
        EXPECT_EQ(a.initializeStatus(), NDIS_STATUS_SUCCESS);
        host.bind(a, bound);
        return a;
    }
    // Runs miniport code as its deferred handler would run.
    void asMiniport(const std::function<void()>& code) { host.runSerialised(code); }
    // Completes through state.handle, so the packet must belong to the adapter started last.
    void complete(PNDIS_PACKET packet, NDIS_STATUS status) {
        asMiniport([&] { NdisMSendComplete(state.handle, packet, status); });
    }

    // Members are destroyed in reverse order, so the host goes first, while the miniport state and
    // the protocol it refers to still exist. Keep host last.
    Miniport state;
    ndis::RecordingProtocol protocol;
    ndis::Host host;
};

struct Counts {
    UINT pages, buffers, length;
    bool operator==(const Counts&) const = default;
};

// Leaves out the first buffer by passing null for it; NdisQueryPacket fills only the results asked
// for.
Counts Query(PNDIS_PACKET packet) {
    Counts c{};
    NdisQueryPacket(packet, &c.pages, &c.buffers, nullptr, &c.length);
    return c;
}

// The first buffer starts at firstPageOffset and the next ones follow it in memory. In the row
// {10, 4096} at 4090, the first ends at 4100 and so touches two pages, and the second starts 4
// bytes into a page and touches two more.
TEST(Packets, CountsOfTheBufferChain) {
    const struct {
        std::vector<UINT> sizes;
        UINT firstPageOffset;
        Counts counts;
    } cases[] = {
        {{60}, 0, {1, 1, 60}},
        {{14, 0, 33, 1}, 0, {4, 4, 48}},  // an empty buffer still counts one page
        {{0}, 0, {1, 1, 0}},
        {{}, 0, {0, 0, 0}},
        {{10, 4096}, 4090, {4, 2, 4106}},  // both straddle a page boundary
        {{6, 4090}, 4090, {2, 2, 4096}},   // the second starts on a page
    };
    for (const auto& c : cases) {
        UINT total = std::accumulate(c.sizes.begin(), c.sizes.end(), 0u);
        auto bytes = Bytes(total);
        ndis::OwnedPacket p(bytes, c.sizes, c.firstPageOffset);
        EXPECT_EQ(Query(p.packet()), c.counts) << c.sizes.size() << " buffers";
        EXPECT_EQ(p.bytes(), bytes);
        PNDIS_BUFFER first;
        NdisQueryPacket(p.packet(), nullptr, nullptr, &first, nullptr);
        EXPECT_EQ(first, c.sizes.empty() ? nullptr : p.buffer(0));
    }
}

// The count is offset plus length, divided by 4096 and rounded up, but at least one. For {100,
// 8192} that is 8292 bytes, hence 3 pages; {4095, 2} reaches 4097 and needs 2.
TEST(Packets, PagesABufferSpans) {
    const struct {
        UINT offset, length, pages;
    } cases[] = {
        {0, 1, 1},    {0, 4096, 1},   {1, 4096, 2}, {4095, 1, 1},
        {4095, 2, 2}, {100, 8192, 3}, {4000, 0, 1},
    };
    for (auto [offset, length, pages] : cases) {
        ndis::OwnedPacket p(Bytes(length), {length}, offset);
        UINT reportedOffset, reportedLength;
        NdisQueryBufferOffset(p.buffer(0), &reportedOffset, &reportedLength);
        EXPECT_EQ(reportedOffset, offset);
        EXPECT_EQ(reportedLength, length);
        EXPECT_EQ(NDIS_BUFFER_TO_SPAN_PAGES(p.buffer(0)), pages) << offset << "+" << length;
    }
}

TEST(Packets, CountsAreCachedUntilMarkedInvalid) {
    ndis::OwnedPacket p(Bytes(30), {10, 20});
    EXPECT_FALSE(p.packet()->Private.ValidCounts);
    EXPECT_EQ(Query(p.packet()), (Counts{2, 2, 30}));
    EXPECT_TRUE(p.packet()->Private.ValidCounts);

    // Shortens the second buffer from 20 bytes to 5 behind the packet's back. Only clearing
    // ValidCounts makes the next query walk the chain again and find 10 + 5 = 15.
    p.buffer(1)->Length = 5;
    EXPECT_EQ(Query(p.packet()), (Counts{2, 2, 30})) << "the cached counts stand";
    p.packet()->Private.ValidCounts = FALSE;
    EXPECT_EQ(Query(p.packet()), (Counts{2, 2, 15}));

    // Counts a miniport stored itself are answered as they are.
    p.packet()->Private.PhysicalCount = 7;
    // ValidCounts is still set from the query above, so these made-up numbers are returned without
    // a look at the chain.
    p.packet()->Private.Count = 3;
    p.packet()->Private.TotalLength = 99;
    EXPECT_EQ(Query(p.packet()), (Counts{7, 3, 99}));
}

// Completions are given in the order a, c, b, which differs from the sending order, and c carries
// a failure. This shows that order and status come from the miniport and not from a queue.
TEST_F(PacketsTest, PendedSendsCompleteInTheMiniportsOrder) {
    auto& adapter = start(protocol);
    ndis::OwnedPacket a(Bytes(60), {14, 46}), b(Bytes(61), {61}), c(Bytes(15), {15});
    for (auto* p : {a.packet(), b.packet(), c.packet()})
        EXPECT_EQ(host.send(adapter, p), NDIS_STATUS_PENDING);
    EXPECT_THAT(state.sent, ElementsAre(a.packet(), b.packet(), c.packet()));
    EXPECT_THAT(protocol.sendCompletions(), IsEmpty());

    complete(a.packet(), NDIS_STATUS_SUCCESS);
    complete(c.packet(), NDIS_STATUS_FAILURE);
    complete(b.packet(), NDIS_STATUS_SUCCESS);
    EXPECT_THAT(protocol.sendCompletions(),
                ElementsAre(Completion{a.packet(), NDIS_STATUS_SUCCESS},
                            Completion{c.packet(), NDIS_STATUS_FAILURE},
                            Completion{b.packet(), NDIS_STATUS_SUCCESS}));
    EXPECT_THAT(adapter.sendViolations(), IsEmpty());
}

// Each row plays one send and then zero or more late completions. A completion reaches the
// protocol only while the packet is outstanding; otherwise it is recorded as a violation and goes
// no further.
TEST_F(PacketsTest, CompletionsOfPacketsTheMiniportDidNotHoldAreViolations) {
    const struct {
        const char* name;
        NDIS_STATUS answer;
        bool completeWhileSending;
        // How often the packet is completed after the send has returned.
        int completionsAfterwards;
        // How many completions the protocol should see for this row, counting one made inside
        // Send.
        size_t delivered;
        std::vector<Violation::Kind> violations;
    } cases[] = {
        {"pended, completed", NDIS_STATUS_PENDING, false, 1, 1, {}},
        {"completed before pending was answered", NDIS_STATUS_PENDING, true, 0, 1, {}},
        {"pended, completed twice", NDIS_STATUS_PENDING, false, 2, 1, {Violation::CompletedUnheld}},
        {"accepted at once", NDIS_STATUS_SUCCESS, false, 1, 0, {Violation::CompletedUnheld}},
        {"refused", NDIS_STATUS_RESOURCES, false, 1, 0, {Violation::CompletedUnheld}},
        {"completed, then accepted at once",
         NDIS_STATUS_SUCCESS,
         true,
         0,
         1,
         {Violation::AnsweredAfterCompleting}},
    };
    // One adapter serves all rows and its records keep growing, so each row notes the sizes
    // beforehand and looks only at what it added.
    auto& adapter = start(protocol);
    for (const auto& c : cases) {
        size_t deliveredBefore = protocol.sendCompletions().size();
        size_t violationsBefore = adapter.sendViolations().size();
        state.answer = c.answer;
        state.completeWhileSending = c.completeWhileSending;
        ndis::OwnedPacket p(Bytes(60), {60});
        EXPECT_EQ(host.send(adapter, p.packet()), c.answer) << c.name;
        for (int i = 0; i < c.completionsAfterwards; ++i)
            complete(p.packet(), NDIS_STATUS_SUCCESS);

        EXPECT_EQ(protocol.sendCompletions().size() - deliveredBefore, c.delivered) << c.name;
        std::vector<Violation::Kind> kinds;
        for (size_t i = violationsBefore; i < adapter.sendViolations().size(); ++i) {
            EXPECT_EQ(adapter.sendViolations()[i].packet, p.packet()) << c.name;
            kinds.push_back(adapter.sendViolations()[i].kind);
        }
        EXPECT_EQ(kinds, c.violations) << c.name;
    }
}

// An empty sent list at the end shows that both sends were refused before the miniport's Send ran.
TEST_F(PacketsTest, SendNeedsABoundProtocolAndARunningAdapter) {
    auto& unbound = host.initialize({});
    ndis::OwnedPacket p(Bytes(60), {60});
    EXPECT_EQ(host.send(unbound, p.packet()), NDIS_STATUS_FAILURE);
    auto& halted = start(protocol);
    host.halt(halted);
    EXPECT_EQ(host.send(halted, p.packet()), NDIS_STATUS_FAILURE);
    EXPECT_THAT(state.sent, IsEmpty());
}

// The second frame offers only 10 bytes of look-ahead, frame bytes 14 to 23, yet the packet size
// stays 46. The single completion at the end covers both frames.
TEST_F(PacketsTest, IndicationsReachTheProtocolWithTheirLookAhead) {
    start(protocol);
    auto frame = Bytes(60);
    std::vector<uint8_t> header(frame.begin(), frame.begin() + kHeader);
    asMiniport([&] {
        Indicate(state.handle, frame, 46);
        Indicate(state.handle, frame, 10);
        EthFilterDprIndicateReceiveComplete(static_cast<PNDIS_MINIPORT_BLOCK>(state.handle)->EthDB);
    });
    using Frame = ndis::RecordingProtocol::Frame;
    EXPECT_THAT(protocol.frames(),
                ElementsAre(Frame{header, {frame.begin() + kHeader, frame.end()}, 46},
                            Frame{header, {frame.begin() + kHeader, frame.begin() + 24}, 46}));
    EXPECT_EQ(protocol.receiveCompletes(), 1);
}

TEST_F(PacketsTest, EachAdaptersFilterLeadsToItsOwnProtocol) {
    ndis::RecordingProtocol other;
    start(other);
    // Must be saved here, because starting the second adapter overwrites state.handle.
    NDIS_HANDLE first = state.handle;
    start(protocol);
    asMiniport([&] { Indicate(state.handle, Bytes(20), 6); });
    EXPECT_EQ(protocol.frames().size(), 1u);
    EXPECT_THAT(other.frames(), IsEmpty());
    asMiniport([&] { Indicate(first, Bytes(20), 6); });
    EXPECT_EQ(other.frames().size(), 1u);
}

// Asks for part of every frame during its indication.
class TransferringProtocol : public ndis::RecordingProtocol {
  public:
    TransferringProtocol(UINT offset, UINT count) : offset_(offset), count_(count) {}
    void onReceive(ndis::MiniportAdapter& adapter, std::span<const uint8_t> header,
                   std::span<const uint8_t> lookAhead, UINT packetSize,
                   const ndis::ReceiveIndication& indication) override {
        // Records the frame first, then transfers while the indication is still running, as the
        // receive context is meant for that time.
        RecordingProtocol::onReceive(adapter, header, lookAhead, packetSize, indication);
        status = indication.transferData(target.packet(), offset_, count_, transferred);
    }
    // The empty middle buffer proves that a transfer steps over it. The bytes start as zero, which
    // Bytes(60) never contains, so a zero afterwards marks a byte that was not written.
    ndis::OwnedPacket target{std::vector<uint8_t>(12), {5, 0, 7}};
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    // Starts at a value no transfer reports, so a transfer that leaves it unset cannot pass for
    // one of 0 bytes.
    UINT transferred = ~0u;

  private:
    UINT offset_, count_;
};

// The bytes moved are the least of the count, the 12 bytes of room and what the frame holds after
// the offset. At offset 40 that is 46 - 40 = 6; at or past the end it is 0, still with success.
TEST_F(PacketsTest, TransferDuringAnIndicationFillsTheProtocolsBuffers) {
    const struct {
        UINT offset, count, transferred;
    } cases[] = {
        {0, 12, 12}, {4, 12, 12}, {0, 5, 5}, {0, 40, 12},  // the packet's buffers hold 12
        {40, 10, 6},  // the frame ends 46 bytes after its header
        {46, 4, 0},  {50, 4, 0},  {3, 0, 0},
    };
    auto& adapter = start(protocol);
    auto frame = Bytes(60);
    for (auto [offset, count, transferred] : cases) {
        TransferringProtocol transferring(offset, count);
        host.bind(adapter, transferring);
        asMiniport([&] { Indicate(state.handle, frame, 10); });
        // Puts the fixture's protocol back before the one of this round goes out of scope, so the
        // adapter is not left bound to a destroyed object.
        host.bind(adapter, protocol);
        EXPECT_EQ(transferring.status, NDIS_STATUS_SUCCESS);
        EXPECT_EQ(transferring.transferred, transferred) << offset << "+" << count;
        std::vector<uint8_t> expected(12);
        std::copy_n(frame.begin() + kHeader + offset, transferred, expected.begin());
        EXPECT_EQ(transferring.target.bytes(), expected) << offset << "+" << count;
    }
}

// The order matters as much as the content: each status is followed by its own completion, which
// carries status 0. The adapter keeps a record equal to the protocol's.
TEST_F(PacketsTest, StatusIndicationsReachTheProtocol) {
    auto& adapter = start(protocol);
    asMiniport([&] {
        NdisMIndicateStatus(state.handle, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
        NdisMIndicateStatusComplete(state.handle);
        NdisMIndicateStatus(state.handle, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
        NdisMIndicateStatusComplete(state.handle);
    });
    using E = ndis::StatusEvent;
    const std::vector<E> expected{{E::Indicate, NDIS_STATUS_MEDIA_DISCONNECT},
                                  {E::Complete, 0},
                                  {E::Indicate, NDIS_STATUS_MEDIA_CONNECT},
                                  {E::Complete, 0}};
    EXPECT_EQ(protocol.statusEvents(), expected);
    EXPECT_EQ(adapter.statusEvents(), expected);
}

}  // namespace
