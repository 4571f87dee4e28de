/*
 * Tests the key classes from the bottom up: network names as text and bytes, the key file form,
 * the setters, and the store of personal keys in the registry. Small builders make keys, turn them
 * into file bytes and read them back, and most checks rest on such round trips. The refusal tests
 * start from one valid file, spoil a single thing and, where needed, renew the size and checksum
 * so that nothing else is wrong. The store tests use a registry database of their own and reopen
 * it, so that what they read back comes from the file and not from memory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/corekit/personal_keys.h"
#include "outside/corekit/ssid_text.h"
#include "outside/corekit/wep_keys.h"
#include "platform/win32/registry/registry.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An empty result can mean an empty name or a refused text, so understood tells the two apart.
Bytes ssidOf(const char* text, bool& understood) {
    unsigned char ssid[SsidMaxBytes];
    int length = -1;
    understood = ConvertStringToSsid(text, ssid, &length) != 0;
    return understood ? Bytes(ssid, ssid + length) : Bytes();
}

TEST(SsidText, TextToBytes) {
    const std::string longest(32, 'x');
    // Text in quotes is taken as it stands between the outermost pair, with blanks outside
    // dropped, so an inner quote is part of the name. Anything else must be pairs of hex digits,
    // with at most one colon, dash or space between pairs and none inside a pair or at the ends.
    // Both forms stop at 32 bytes: 66 digits would be 33 bytes and are refused.
    const struct {
        std::string text;
        bool understood;
        Bytes bytes;
    } cases[] = {
        {"\"abcde\"", true, {'a', 'b', 'c', 'd', 'e'}},
        {"  \"a \"b\"  ", true, {'a', ' ', '"', 'b'}},
        {"\"\"", true, {}},
        {"", true, {}},
        {"0a1B2c", true, {0x0A, 0x1B, 0x2C}},
        {"0A:1B-2C 3D", true, {0x0A, 0x1B, 0x2C, 0x3D}},
        {"0A1", false, {}},
        {"0G", false, {}},
        {":0A", false, {}},
        {"0A:", false, {}},
        {"0A::1B", false, {}},
        {"0 A", false, {}},
        {"abcde", false, {}},
        {"\"open", false, {}},
        {"\"" + longest + "\"", true, Bytes(32, 'x')},
        {"\"" + longest + "y\"", false, {}},
        {std::string(66, 'A'), false, {}},
    };
    for (const auto& c : cases) {
        bool understood = false;
        const Bytes bytes = ssidOf(c.text.c_str(), understood);
        EXPECT_EQ(understood, c.understood) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(SsidText, BytesToTextAndBack) {
    // The readable form uses quotes when each byte is printable and falls back to hex with colons
    // otherwise, so 'a' followed by 0x7F becomes 61:7F. Where text is null only the way back is
    // checked; those 32 bytes take 64 digits and 31 colons, 95 characters, which fit the buffer.
    const struct {
        Bytes bytes;
        int form;
        const char* text;
    } cases[] = {
        {{0x0A, 0xFF, 0x00}, SsidFormHex, "0AFF00"},
        {{0x0A, 0xFF, 0x00}, SsidFormHexColons, "0A:FF:00"},
        {{0x0A, 0xFF, 0x00}, SsidFormReadable, "0A:FF:00"},
        {{'k', 'e', 'y', ' ', '"'}, SsidFormReadable, "\"key \"\""},
        {{'a', 0x7F}, SsidFormReadable, "61:7F"},
        {{}, SsidFormReadable, "\"\""},
        {{}, SsidFormHex, ""},
        {Bytes(32, 0xAB), SsidFormHexColons, nullptr},
    };
    for (const auto& c : cases) {
        char text[128];
        ASSERT_TRUE(ConvertSsidToString(c.bytes.data(), static_cast<int>(c.bytes.size()), text,
                                        sizeof(text), c.form));
        if (c.text) {
            EXPECT_STREQ(text, c.text);
        }
        bool understood = false;
        // Each form must read back as the same bytes; both "" in quotes and an empty text stand
        // for no bytes.
        EXPECT_EQ(ssidOf(text, understood), c.bytes) << text;
        EXPECT_TRUE(understood) << text;
    }
}

TEST(SsidText, BytesToTextRefusals) {
    const unsigned char bytes[33] = {1, 2, 3};
    char text[128] = "unchanged";
    EXPECT_FALSE(ConvertSsidToString(bytes, 33, text, sizeof(text), SsidFormHex));
    EXPECT_FALSE(ConvertSsidToString(bytes, -1, text, sizeof(text), SsidFormHex));
    EXPECT_FALSE(ConvertSsidToString(bytes, 3, text, sizeof(text), 3));
    // Three bytes need six digits and a terminator, so 6 is one too small and 7 is just enough. A
    // refused call leaves the buffer untouched.
    EXPECT_FALSE(ConvertSsidToString(bytes, 3, text, 6, SsidFormHex));
    EXPECT_STREQ(text, "unchanged");
    EXPECT_TRUE(ConvertSsidToString(bytes, 3, text, 7, SsidFormHex));
    EXPECT_STREQ(text, "010203");
}

// The reference key for the file tests. Its 13 key bytes and 5 identifier bytes leave unused room
// in both 16-byte fields, which the malformed cases write into.
std::unique_ptr<PERSONALWEPKEY> userKey() {
    auto key = std::make_unique<PERSONALWEPKEY>();
    const unsigned char data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF};
    key->SetKey(data, 13);
    key->SetSubType(WepSubTypeUser);
    key->SetId(reinterpret_cast<const unsigned char*>("alice"), 5);
    key->SetKeyName("Office");
    key->SetComment("Second floor\r\nroom 12");
    return key;
}

Bytes fileOf(const WEPKEY& key) {
    unsigned char buffer[WepKeyFileMaxBytes];
    const int size = key.Write(buffer, sizeof(buffer));
    return Bytes(buffer, buffer + size);
}

// The reader is given the whole 512-byte buffer, as a caller reading a file into it does.
std::unique_ptr<WEPKEY> load(const Bytes& file) {
    Bytes buffer(WepKeyFileMaxBytes, 0);
    // Copies at most 512 bytes and leaves zeros behind them, so the reader must find the end of
    // the file from its recorded size and not from the buffer's.
    std::copy(file.begin(), file.begin() + std::min(file.size(), buffer.size()), buffer.begin());
    return std::unique_ptr<WEPKEY>(LoadWepKey(buffer.data(), static_cast<int>(buffer.size())));
}

// Compares the full key and identifier arrays, including the bytes past their lengths, so
// leftovers there count as a difference.
void expectSameKey(const PERSONALWEPKEY& a, const PERSONALWEPKEY& b) {
    EXPECT_EQ(a.GetKeyLength(), b.GetKeyLength());
    EXPECT_EQ(0, std::memcmp(a.GetKey(), b.GetKey(), WepKeyMaxBytes));
    EXPECT_EQ(a.GetSubType(), b.GetSubType());
    EXPECT_EQ(a.GetIdLength(), b.GetIdLength());
    EXPECT_EQ(0, std::memcmp(a.GetId(), b.GetId(), WepKeyMaxBytes));
    EXPECT_STREQ(a.GetKeyName(), b.GetKeyName());
    EXPECT_STREQ(a.GetComment(), b.GetComment());
}

TEST(WepKeyFile, PersonalKeysRoundTripByteForByte) {
    auto station = std::make_unique<PERSONALWEPKEY>();
    const unsigned char mac[6] = {0x00, 0x5B, 0xD2, 0x01, 0x02, 0x03};
    station->SetId(mac, 6);
    // The setter cuts this to 127 characters, the longest name a key keeps, so the file holds a
    // name and a comment of full length.
    station->SetKeyName(std::string(200, 'n').c_str());
    station->SetComment(std::string(127, 'c').c_str());
    // A full user key, a station key without key bytes, and a key as constructed: empty fields
    // must survive the round trip as well.
    const std::unique_ptr<PERSONALWEPKEY> keys[] = {userKey(), std::move(station),
                                                    std::make_unique<PERSONALWEPKEY>()};
    for (const auto& key : keys) {
        const Bytes file = fileOf(*key);
        ASSERT_FALSE(file.empty());
        EXPECT_LE(file.size(), size_t{WepKeyFileMaxBytes});
        const auto read = load(file);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetType(), WepKeyTypePersonal);
        const auto& personal = dynamic_cast<const PERSONALWEPKEY&>(*read);
        expectSameKey(personal, *key);
        EXPECT_EQ(fileOf(personal), file);
    }
}

TEST(WepKeyFile, SharedKeyReadsAsSharedType) {
    // The base class by itself is a shared key. LoadWepKey picks the class from the file, while a
    // personal key refuses to read or copy a shared one.
    WEPKEY shared;
    const unsigned char data[5] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(shared.SetKey(data, 5));
    const Bytes file = fileOf(shared);
    const auto read = load(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetType(), WepKeyTypeShared);
    EXPECT_EQ(dynamic_cast<const PERSONALWEPKEY*>(read.get()), nullptr);
    EXPECT_EQ(fileOf(*read), file);

    PERSONALWEPKEY personal;
    EXPECT_FALSE(personal.Read(file.data(), static_cast<int>(file.size())));
    EXPECT_FALSE(personal.Copy(shared));
    // The refused calls left the key as it was: its first byte is still 0 and not the 9 of the
    // shared key.
    EXPECT_EQ(personal.GetKey()[0], 0);
}

TEST(WepKeyFile, WriteNeedsRoomForTheWholeFile) {
    const auto key = userKey();
    const Bytes file = fileOf(*key);
    unsigned char buffer[WepKeyFileMaxBytes];
    // One byte too few gives 0 rather than a partial file; the exact size is enough.
    EXPECT_EQ(key->Write(buffer, static_cast<int>(file.size()) - 1), 0);
    EXPECT_EQ(key->Write(buffer, static_cast<int>(file.size())), static_cast<int>(file.size()));
}

// Offsets in the file form of userKey(): docs/NWK_FORMAT.md.
constexpr size_t SizeAt = 5, KeyLengthAt = 7, KeyAt = 8, SubTypeAt = 24, IdLengthAt = 25, IdAt = 26,
                 NameLengthAt = 42;

// Low byte first: 513 is stored as 01 02. The checksum is left alone, so a caller who wants a
// consistent file uses seal().
void setSize(Bytes& f, size_t size) {
    f[SizeAt] = static_cast<unsigned char>(size);
    f[SizeAt + 1] = static_cast<unsigned char>(size >> 8);
}

// CRC-32 (reflected, polynomial 0xEDB88320), computed bit by bit.
uint32_t crc32Of(const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Each round shifts out the lowest bit and applies the polynomial if that bit was 1. The
        // shift binds tighter than the exclusive or, so crc is shifted first.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Recomputes the checksum, so that only the change under test can make the file wrong.
void seal(Bytes& f) {
    const size_t body = f.size() - 4;
    // The size lies within the checksummed bytes, so it has to be set before the sum is taken.
    setSize(f, f.size());
    const uint32_t crc = crc32Of(f.data(), body);
    for (size_t i = 0; i < 4; ++i)
        f[body + i] = static_cast<unsigned char>(crc >> (8 * i));
}

TEST(WepKeyFile, RefusesMalformedFiles) {
    const Bytes valid = fileOf(*userKey());
    ASSERT_NE(load(valid), nullptr);
    // Cases without seal() are caught by the size or the checksum. Sealed ones have both right, so
    // the reader has to find the fault in the field itself. The offset +15 is the last byte of a
    // 16-byte field, beyond the 13 key bytes and the 5 identifier bytes in use. A name length of 1
    // instead of 6 leaves the rest of "Office" where the next field should begin.
    const struct {
        const char* what;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"empty", [](Bytes& f) { f.clear(); }},
        {"truncated by one byte", [](Bytes& f) { f.pop_back(); }},
        {"header only", [](Bytes& f) { f.resize(7); }},
        {"one key byte flipped", [](Bytes& f) { f[KeyAt] ^= 1; }},
        {"checksum flipped", [](Bytes& f) { f.back() ^= 0x80; }},
        {"wrong magic", [](Bytes& f) { f[0] = 'X', seal(f); }},
        {"unknown type", [](Bytes& f) { f[3] = 81, seal(f); }},
        {"unknown version", [](Bytes& f) { f[4] = 2, seal(f); }},
        {"recorded size over 512", [](Bytes& f) { setSize(f, 513); }},
        {"recorded size below a header", [](Bytes& f) { setSize(f, 4); }},
        {"recorded size past the file", [](Bytes& f) { f.push_back(0), setSize(f, 600); }},
        {"key length 6", [](Bytes& f) { f[KeyLengthAt] = 6, seal(f); }},
        {"key bytes past the length", [](Bytes& f) { f[KeyAt + 15] = 1, seal(f); }},
        {"unknown subtype", [](Bytes& f) { f[SubTypeAt] = 84, seal(f); }},
        {"identifier of 17", [](Bytes& f) { f[IdLengthAt] = 17, seal(f); }},
        {"identifier bytes past the length", [](Bytes& f) { f[IdAt + 15] = 1, seal(f); }},
        {"name past the end", [](Bytes& f) { f[NameLengthAt] = 200, seal(f); }},
        {"name with a terminator", [](Bytes& f) { f[NameLengthAt + 2] = 0, seal(f); }},
        {"extra byte before the checksum", [](Bytes& f) { f.insert(f.end() - 4, 0), seal(f); }},
        {"name cut short", [](Bytes& f) { f[NameLengthAt] = 1, seal(f); }},
    };
    for (const auto& c : cases) {
        Bytes file = valid;
        c.spoil(file);
        // Each file is tried twice: padded with zeros to 512 bytes, then at its bare length. A
        // fault must not be hidden by the padding, nor may the reader need it.
        EXPECT_EQ(load(file), nullptr) << c.what;
        EXPECT_EQ(LoadWepKey(file.data(), static_cast<int>(file.size())), nullptr) << c.what;
    }
    EXPECT_EQ(LoadWepKey(nullptr, 512), nullptr);
    EXPECT_EQ(LoadWepKey(valid.data(), -1), nullptr);
}

TEST(WepKey, SettersRefuseOutOfRangeValues) {
    PERSONALWEPKEY key;
    // Has 17 bytes, so even the refused length of 17 stays within the array.
    const unsigned char data[17] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    for (const int length : {5, 7, 8, 13, 16})
        EXPECT_TRUE(key.SetKey(data, length)) << length;
    for (const int length : {-1, 0, 4, 6, 9, 15, 17})
        EXPECT_FALSE(key.SetKey(data, length)) << length;
    // The last accepted length was 16, and the refused calls after it did not change it.
    EXPECT_EQ(key.GetKeyLength(), 16);
    ASSERT_TRUE(key.SetKey(data, 5));
    // The source is all sevens and the key before had 16 bytes, so a 0 here shows that a shorter
    // key clears the rest of the field.
    EXPECT_EQ(key.GetKey()[5], 0);

    EXPECT_TRUE(key.SetId(data, 16));
    EXPECT_FALSE(key.SetId(data, 17));
    EXPECT_FALSE(key.SetId(data, -1));
    EXPECT_EQ(key.GetIdLength(), 16);
    EXPECT_FALSE(key.SetSubType(84));
    // Still the subtype of a new key, since 84 was refused.
    EXPECT_EQ(key.GetSubType(), WepSubTypeStation);

    // Unlike key and identifier, a long name is not refused but cut: 128 characters become 127. A
    // null comment counts as empty.
    key.SetKeyName(std::string(128, 'n').c_str());
    EXPECT_EQ(std::string(key.GetKeyName()), std::string(127, 'n'));
    key.SetComment(nullptr);
    EXPECT_STREQ(key.GetComment(), "");
}

// Lists the names in the store's own order, so the tests check order and content together.
std::vector<std::string> namesIn(PERSONALKEYBASE& store) {
    std::vector<std::string> names;
    for (PERSONALKEYITEM* item = store.GetFirst(); item; item = item->GetNext())
        names.emplace_back(item->GetKey()->GetKeyName());
    return names;
}

std::unique_ptr<PERSONALWEPKEY> named(const char* name) {
    auto key = std::make_unique<PERSONALWEPKEY>();
    key->SetKeyName(name);
    return key;
}

// Points the registry at a new database file for each test, so stores can be built, dropped and
// built again on the same data.
class PersonalKeyStore : public ::testing::Test {
  protected:
    // A real database file, reopened by the tests, on memory-backed storage to keep writes cheap.
    void SetUp() override {
        // A writable array, because mkdtemp puts the generated name in place of the X characters.
        char pattern[] = "/dev/shm/corekit_keys_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/registry.db";
        ASSERT_EQ(RegistryUseDatabase(path_), ERROR_SUCCESS);
    }
    void TearDown() override {
        // Moving the registry to a memory database lets go of the file before it is deleted, and
        // the file must go first because rmdir removes only an empty directory.
        RegistryUseDatabase(":memory:");
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    void reopen() {
        // Going through a memory database closes the file, so the second call really opens it
        // again and anything not written is lost.
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        ASSERT_EQ(RegistryUseDatabase(path_), ERROR_SUCCESS);
    }

    std::string dir_;
    std::string path_;
};

TEST_F(PersonalKeyStore, KeysPersistAcrossAReopenedRegistry) {
    {
        // Lives in a block of its own, so that the store is gone before the registry is reopened
        // and the next one has only the database to read from.
        PERSONALKEYBASE store;
        const auto office = userKey();
        ASSERT_NE(store.Create(office.get()), nullptr);
        for (const char* name : {"Home", "Lab", "Cafe"})
            ASSERT_NE(store.Create(named(name).get()), nullptr);
        ASSERT_TRUE(store.Delete(store.GetByName("lab")));
        PERSONALKEYITEM* home = store.GetByName("HOME");
        ASSERT_NE(home, nullptr);
        // Changes only the key in memory; Save() is what writes it to the registry.
        home->GetEditableKey()->SetComment("changed");
        ASSERT_TRUE(home->Save());
    }
    reopen();
    PERSONALKEYBASE store;
    EXPECT_EQ(namesIn(store), (std::vector<std::string>{"Office", "Home", "Cafe"}));
    expectSameKey(*store.GetByName("office")->GetKey(), *userKey());
    EXPECT_STREQ(store.GetByName("Home")->GetKey()->GetComment(), "changed");
    EXPECT_EQ(store.GetByName("Lab"), nullptr);

    ASSERT_NE(store.Create(named("Lab").get()), nullptr);
    reopen();
    // This store was filled before the reopening, so Load() makes it read again; the new key comes
    // last, after the older ones in their order.
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(namesIn(store), (std::vector<std::string>{"Office", "Home", "Cafe", "Lab"}));
}

// Writes an item as an administrator's tool would.
void placeItem(const char* number, DWORD kind, const Bytes& form) {
    HKEY key = nullptr;
    const std::string path = std::string("SOFTWARE\\W36x\\Personal Keys\\") + number;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Kind", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof(kind));
    RegSetValueExA(key, "Key", 0, REG_BINARY, form.data(), static_cast<DWORD>(form.size()));
    RegCloseKey(key);
}

Bytes storedForm(const char* number) {
    HKEY key = nullptr;
    const std::string path = std::string("SOFTWARE\\W36x\\Personal Keys\\") + number;
    if (RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS)
        return {};
    Bytes form(WepKeyFileMaxBytes);
    // Holds the room in the buffer going in and the stored size coming out, to which the vector is
    // then cut. A missing item or value gives an empty result.
    DWORD size = static_cast<DWORD>(form.size());
    const LONG error = RegQueryValueExA(key, "Key", nullptr, nullptr, form.data(), &size);
    RegCloseKey(key);
    form.resize(error == ERROR_SUCCESS ? size : 0);
    return form;
}

TEST_F(PersonalKeyStore, ReadOnlyAndUnreadableItems) {
    placeItem("00000001", PersonalKeyReadOnly, fileOf(*named("Company")));
    // Only the first of the five items may be listed. The others fail in turn on a wrong checksum,
    // an unknown kind, a sign in the number, and a name that is no number at all.
    Bytes broken = fileOf(*named("Broken"));
    broken.back() ^= 1;
    placeItem("00000002", PersonalKeyEditable, broken);
    placeItem("00000003", 7, fileOf(*named("Odd kind")));
    placeItem("+0000001", PersonalKeyEditable, fileOf(*named("Signed")));
    placeItem("Notes", PersonalKeyEditable, fileOf(*named("Notes")));

    PERSONALKEYBASE store;
    EXPECT_EQ(namesIn(store), std::vector<std::string>{"Company"});
    PERSONALKEYITEM* company = store.GetByName("company");
    ASSERT_NE(company, nullptr);
    EXPECT_TRUE(company->IsReadOnly());
    EXPECT_EQ(company->GetEditableKey(), nullptr) << "its key is handed out only to read";
    EXPECT_STREQ(company->GetKey()->GetKeyName(), "Company");
    EXPECT_FALSE(company->Save());
    EXPECT_FALSE(store.Delete(company));

    // Adding a key must not reuse or clean up the numbers of skipped items: the broken bytes under
    // 00000002 are compared at the end and must be unchanged.
    ASSERT_NE(store.Create(named("Mine").get()), nullptr);
    reopen();
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(namesIn(store), (std::vector<std::string>{"Company", "Mine"}));
    EXPECT_EQ(storedForm("00000002"), broken);
}

TEST_F(PersonalKeyStore, RefusesForeignItems) {
    // Both stores work on the same registry, yet an item belongs to the store that made it, and
    // another one refuses to delete it.
    PERSONALKEYBASE store;
    PERSONALKEYBASE other;
    PERSONALKEYITEM* item = other.Create(named("Other").get());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(store.Delete(item));
    EXPECT_FALSE(store.Delete(nullptr));
    EXPECT_EQ(store.Create(nullptr), nullptr);
    EXPECT_EQ(store.GetByName(nullptr), nullptr);
}

}  // namespace
