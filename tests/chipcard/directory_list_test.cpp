// The directory's list and its stream without a card: the counts, the room a record needs,
// the stream's bytes and what a stream from the card may hold.
#include <gtest/gtest.h>

#include "chipcard/directory.h"
#include "chipcard/directory_stream.h"
#include "chipcard/session.h"
#include "tests/chipcard/directory_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

char* bytes(std::string& s) {
    return s.data();
}

// A directory as Open leaves it on a card of that type and block count.
struct OpenedDirectory : SCI_DIR {
    OpenedDirectory(int32_t type, int blocks) {
        SCI_Type = type;
        BlockCount = blocks;
        IsOpen = 1;
        Clear();
    }
    ~OpenedDirectory() { IsOpen = 0; }
};

TEST(DirectoryListTest, RecordsMoveTheCounts) {
    OpenedDirectory d(SCI_TYPE_ISO, 4);
    EXPECT_EQ(d.Capacity, 4 * 251 - 1);
    std::string abc = "\xAA\xBB\xCC", longer = "12345";
    ASSERT_EQ(d.AddFile(0x0102, bytes(abc), 3), SCI_DIR_OK);
    EXPECT_EQ(d.Used, 8);
    EXPECT_EQ(d.Free, d.Capacity - 8);
    EXPECT_EQ(chipcard::SerialiseDirectory(d.Head),
              (Bytes{0x46, 0x02, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0x54}));

    EXPECT_EQ(d.AddFile(0x0102, bytes(longer), 5), SCI_DIR_EXISTS);
    EXPECT_EQ(test::Records(d), (std::vector<std::pair<int, std::string>>{{0x0102, abc}}));
    EXPECT_EQ(d.Used, 8);

    EXPECT_EQ(d.SetFile(0x0102, bytes(longer), 5), SCI_DIR_OK);
    EXPECT_EQ(d.Used, 10);
    EXPECT_EQ(d.Free, d.Capacity - 10);
    EXPECT_EQ(test::Records(d), (std::vector<std::pair<int, std::string>>{{0x0102, longer}}));

    EXPECT_EQ(d.SetFile(7, nullptr, 0), SCI_DIR_OK);
    EXPECT_EQ(d.Head->Id, 7);  // new records go to the head
    EXPECT_EQ(d.DelFile(8), SCI_DIR_NOT_FOUND);
    EXPECT_EQ(d.DelFile(7), SCI_DIR_OK);
    EXPECT_EQ(d.DelFile(0x0102), SCI_DIR_OK);
    EXPECT_EQ(d.Used, 0);
    EXPECT_EQ(d.Free, d.Capacity);
    EXPECT_EQ(d.Head, nullptr);
    EXPECT_EQ(chipcard::SerialiseDirectory(d.Head), Bytes{0x54});
}

// The stream must fit the open card: on the ISO card its blocks of 251, on the SIM one block
// more when the stream fills its last piece.
TEST(DirectoryListTest, ACopiedRecordHasDataOfItsOwn) {
    std::string first = "abc", second = "wxyz";
    SCI_FILE original(7, 3, bytes(first), nullptr);
    {
        SCI_FILE copy(original);
        copy.Data[0] = 'X';
        EXPECT_EQ(std::string(original.Data, original.Size), "abc");
        SCI_FILE assigned(8, 4, bytes(second), &copy);
        assigned = original;
        EXPECT_EQ(assigned.Id, 7);
        EXPECT_EQ(std::string(assigned.Data, assigned.Size), "abc");
        EXPECT_EQ(assigned.Next, nullptr);
    }  // each copy frees its own data only
    EXPECT_EQ(std::string(original.Data, original.Size), "abc");
}

TEST(DirectoryListTest, RecordsBeyondTheCardAreRefused) {
    struct Case {
        int32_t type;
        int blocks;
        int fits;  // the largest single record that fits
    } const cases[] = {
        {SCI_TYPE_ISO, 1, 251 - 6}, {SCI_TYPE_ISO, 2, 502 - 6},    {SCI_TYPE_GSM, 1, 155 - 7},
        {SCI_TYPE_GSM, 3, 465 - 7}, {SCI_TYPE_ISO, 127, 8192 - 6},  // the format's own limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", blocks " << c.blocks);
        OpenedDirectory d(c.type, c.blocks);
        std::string data(c.fits + 1, 'x');
        EXPECT_EQ(d.AddFile(1, bytes(data), c.fits + 1), SCI_DIR_NO_ROOM);
        EXPECT_EQ(d.SetFile(1, bytes(data), c.fits + 1), SCI_DIR_NO_ROOM);
        EXPECT_EQ(d.Head, nullptr);
        EXPECT_EQ(d.Used, 0);
        ASSERT_EQ(d.AddFile(1, bytes(data), c.fits), SCI_DIR_OK);
        EXPECT_EQ(d.AddFile(2, nullptr, 0), SCI_DIR_NO_ROOM);
        // A replacement that would not fit leaves the record as it was.
        EXPECT_EQ(d.SetFile(1, bytes(data), c.fits + 1), SCI_DIR_NO_ROOM);
        EXPECT_EQ(d.Head->Size, c.fits);
        EXPECT_EQ(d.SetFile(1, bytes(data), 1), SCI_DIR_OK);
        EXPECT_EQ(d.Used, 6);
    }
}

TEST(DirectoryListTest, WhatSixteenBitsCannotCarryIsRefused) {
    SCI_DIR d;  // not open: only the format's limits apply
    std::string data(10, 'x');
    EXPECT_EQ(d.AddFile(0x8000, bytes(data), 1), SCI_DIR_NO_ROOM);
    EXPECT_EQ(d.AddFile(-0x8001, bytes(data), 1), SCI_DIR_NO_ROOM);
    EXPECT_EQ(d.AddFile(1, bytes(data), -1), SCI_DIR_NO_ROOM);
    EXPECT_EQ(d.Head, nullptr);
    EXPECT_EQ(d.AddFile(-0x8000, bytes(data), 1), SCI_DIR_OK);
    EXPECT_EQ(d.AddFile(0x7FFF, bytes(data), 10), SCI_DIR_OK);
    EXPECT_EQ(d.SetFile(0x7FFF, bytes(data), -1), SCI_DIR_NO_ROOM);
    EXPECT_EQ(d.Used, 6 + 15);
}

TEST(DirectoryListTest, StreamsFromTheCard) {
    using chipcard::StreamVerdict;
    struct Case {
        const char* what;
        Bytes stream;
        StreamVerdict verdict;
        std::vector<int> ids;
    } const cases[] = {
        {"empty directory", {0x54, 0xFF}, StreamVerdict::Complete, {}},
        {"two records",
         {0x46, 1, 0, 1, 0, 9, 0x46, 0xFE, 0xFF, 0, 0, 0x54},
         StreamVerdict::Complete,
         {1, -2}},
        {"tag X", {0x46, 1, 0, 0, 0, 0x58, 0x54}, StreamVerdict::BadTag, {1}},
        {"size below zero", {0x46, 1, 0, 0xFB, 0xFF, 0x54}, StreamVerdict::Overrun, {}},
        {"size past the end", {0x46, 1, 0, 3, 0, 0x54, 0x54}, StreamVerdict::Overrun, {}},
        {"header cut", {0x46, 1, 0}, StreamVerdict::Overrun, {}},
        {"no T", {0x46, 1, 0, 0, 0}, StreamVerdict::Overrun, {1}},
        {"nothing", {}, StreamVerdict::Overrun, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ids;
        EXPECT_EQ(chipcard::ParseDirectoryStream(
                      c.stream, [&](int id, std::span<const uint8_t>) { ids.push_back(id); }),
                  c.verdict);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(DirectoryListTest, OperationsThatNeedTheCardBeforeOpen) {
    SCI_DIR d;
    std::string data = "abc";
    ASSERT_EQ(d.AddFile(1, bytes(data), 3), SCI_DIR_OK);
    EXPECT_EQ(d.Save(), SCI_DIR_NOT_OPEN);
    EXPECT_EQ(d.Load(), SCI_DIR_NOT_OPEN);
    EXPECT_EQ(d.Head, nullptr);  // Load empties the list first
}

}  // namespace
