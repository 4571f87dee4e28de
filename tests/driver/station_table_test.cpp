// The station table on its own, on a bare adapter: chains, the pool, flag updates, ageing.
// Ad hoc recycling is driven through the adapter's entry points with the failure paths.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "driver/stations/station_table.h"

namespace {

using Address = std::array<uint8_t, 6>;

// Works on a value-initialized Adapter without host or card. SetUp must build the free list first,
// because new entries are taken from that pool.
class StationTableTest : public ::testing::Test {
  protected:
    void SetUp() override { BuildStationFreeList(a.get()); }

    StationEntry* create(const Address& address) {
        return FindOrCreateStation(a.get(), address.data());
    }
    // The number goes into the last two bytes, so different values below 65536 give different
    // addresses.
    static Address peer(uint32_t i) {
        return {0x02, 0x00, 0x00, 0x00, uint8_t(i >> 8), uint8_t(i)};
    }
    // Counts by walking the chains, so an entry that was released but left linked would still show
    // up.
    size_t used() const {
        size_t n = 0;
        for (StationEntry* head : a->StationBuckets)
            for (StationEntry* e = head; e; e = e->Next)
                ++n;
        return n;
    }

    std::unique_ptr<Adapter> a = std::make_unique<Adapter>();
};

TEST_F(StationTableTest, AddressesHashByFirstXorLastByte) {
    // The addresses differ only in their second byte, which the hash ignores. 0x00 ^ 0x55 is 0x55,
    // whose low four bits give bucket 5 for both.
    const Address x{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, y{0x00, 0xAA, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(StationBucket(x.data()), 5u);
    StationEntry* ex = create(x);
    StationEntry* ey = create(y);
    ASSERT_NE(ex, ey);
    EXPECT_EQ(a->StationBuckets[5], ey) << "new entries go to the head of their chain";
    EXPECT_EQ(ey->Next, ex);
    EXPECT_EQ(FindStation(a.get(), x.data()), ex);
    EXPECT_EQ(create(x), ex) << "an existing entry is found, not made again";
    EXPECT_EQ(ex->TxWord, kNoTxWord);
}

TEST_F(StationTableTest, FullTableOutsideAdHocHasNoEntry) {
    for (uint32_t i = 0; i < kStationPoolSize; ++i)
        ASSERT_NE(create(peer(i)), nullptr);
    // peer(100) is a new address as long as the pool has at most 100 entries.
    EXPECT_EQ(create(peer(100)), nullptr);
}

TEST_F(StationTableTest, FlagUpdatesReleaseEntriesLeftWithoutFlags) {
    const Address x{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The third argument masks the flags to keep and the fourth adds new ones. A null result means
    // that no entry remains.
    StationEntry* e = UpdateStation(a.get(), x.data(), kKeepAllFlags, STA_AUTH | STA_OWN_WORD);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(UpdateStation(a.get(), x.data(), ~STA_AUTH, 0), e) << "STA_OWN_WORD keeps it";
    EXPECT_EQ(e->Flags, STA_OWN_WORD);
    EXPECT_EQ(UpdateStation(a.get(), x.data(), ~STA_OWN_WORD, 0), nullptr);
    EXPECT_EQ(FindStation(a.get(), x.data()), nullptr);
    EXPECT_EQ(UpdateStation(a.get(), x.data(), kKeepAllFlags, 0), nullptr)
        << "an update to no flags does not keep a new entry";
    EXPECT_EQ(used(), 0u);
}

TEST_F(StationTableTest, AllOnesAddressUpdatesEveryStation) {
    for (uint32_t i = 0; i < 3; ++i)
        create(peer(i))->Flags = STA_AUTH | STA_ASSOC;
    // This entry has nothing but STA_ASSOC, so the update below empties and releases it: of four
    // entries three remain.
    create(peer(3))->Flags = STA_ASSOC;
    const Address all{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(UpdateStation(a.get(), all.data(), ~STA_ASSOC, 0), nullptr);
    EXPECT_EQ(used(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(FindStation(a.get(), peer(i).data())->Flags, STA_AUTH);
}

TEST_F(StationTableTest, KeepStationsKeepsOnlyTheMask) {
    create(peer(0))->Flags = STA_OUR_AP | STA_AUTH;
    create(peer(1))->Flags = STA_AUTH;
    // The first entry keeps STA_OUR_AP and loses STA_AUTH; the second is left without flags and is
    // released.
    KeepStations(a.get(), STA_OUR_AP);
    EXPECT_EQ(FindStation(a.get(), peer(0).data())->Flags, STA_OUR_AP);
    EXPECT_EQ(FindStation(a.get(), peer(1).data()), nullptr);
}

TEST_F(StationTableTest, ReleasingTheAccessPointEntryForgetsIt) {
    StationEntry* ap = create(peer(0));
    ap->Flags = STA_OUR_AP;
    // A join replaces the pointer right after releasing the entry: only here does it show.
    a->ApStation = ap;
    UpdateStation(a.get(), peer(0).data(), ~STA_OUR_AP, 0);
    // The released entry goes back to the pool, so a pointer kept here could later refer to a
    // different station.
    EXPECT_EQ(a->ApStation, nullptr);
}

TEST_F(StationTableTest, AgeingVisitsOneBucketPerTick) {
    StationEntry* e5 = create({0x00, 0, 0, 0, 0, 0x05});
    StationEntry* e6 = create({0x00, 0, 0, 0, 0, 0x06});
    // Six ticks visit buckets 0 to 5, which reaches the first entry but not the second.
    for (int tick = 0; tick < 6; ++tick)
        AgeStationBucket(a.get());
    EXPECT_EQ(e5->IdleTicks, 1u);
    EXPECT_EQ(e6->IdleTicks, 0u);
    // Sixteen more ticks make one full round, from 6 through 15 and on to 5, so both entries age
    // once more. After 22 ticks the next bucket is 22 - 16 = 6.
    for (int tick = 0; tick < 16; ++tick)
        AgeStationBucket(a.get());
    EXPECT_EQ(e5->IdleTicks, 2u);
    EXPECT_EQ(e6->IdleTicks, 1u);
    EXPECT_EQ(a->AgingBucket, 6u);
}

}  // namespace
