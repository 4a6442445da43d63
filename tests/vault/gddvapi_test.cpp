/*
 * Builds vaults in memory, or reads one from the test data, walks them through the gddvapi calls
 * and compares the items and the final status with the expected ones. ReadAll() drives most tests:
 * it creates a handle, calls gddvapi_next() until the answer is no longer GDDVAPI_ITEM, copies the
 * items and destroys the handle. Together the cases fix a recovery rule: a damaged segment is
 * given up and the walk goes on with the next one, while GDDVAPI_MALFORMED is the answer when none
 * follows. The offsets used to damage a vault depend on the 148-byte header and the record layout
 * of the helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/support/vaultbuild.h"
#include "vault/vault.h"

namespace {

using zgtest::KeyRecord;
using zgtest::Segment;
using zgtest::SegmentOptions;

struct Item {
    std::string name_space;
    std::string key;
    std::string value;
    uint32_t type;
};

struct Walk {
    std::vector<Item> items;
    // Holds the status that ended the walk. It stays GDDVAPI_ITEM if the guard in ReadAll() runs
    // out, so a test that expects an end status fails instead of hanging.
    int result = -1;
};

// A null pattern filters nothing. A null handle is only recorded as a failure: gddvapi_next() then
// answers GDDVAPI_INVALID and the walk comes back empty.
Walk ReadAll(const std::string& vault, const char* key_pattern = nullptr, const char* namespace_pattern = nullptr)
{
    Walk walk;
    gddvapi_handle* handle = gddvapi_create(vault.data(), vault.size(), key_pattern, namespace_pattern);
    EXPECT_NE(handle, nullptr);
    gddvapi_item item;
    // Bounded: a reader that loops would otherwise hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
        walk.result = gddvapi_next(handle, &item);
        if (walk.result != GDDVAPI_ITEM) {
            break;
        }
        // The value is copied by its length, since it may hold zero bytes. Copying into strings
        // keeps the Walk usable after the handle is destroyed.
        walk.items.push_back({item.name_space, item.key,
                              std::string(reinterpret_cast<const char*>(item.value), item.value_length),
                              item.value_type});
    }
    gddvapi_destroy(handle);
    return walk;
}

std::vector<std::string> Keys(const Walk& walk)
{
    std::vector<std::string> keys;
    for (const Item& item : walk.items) {
        keys.push_back(item.key);
    }
    return keys;
}

std::string Keys2(const std::string& first, const std::string& second)
{
    return KeyRecord(first, "v1") + KeyRecord(second, "v2");
}

std::string ReadVault()
{
    std::ifstream in(zgtest::TestData("vaults/x380-yoga-gddv.bin"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GddvapiReader, RealVaultYieldsEveryRecord)
{
    const std::string vault = ReadVault();
    // ReadVault() returns an empty string for a file it cannot open, so this check stops the test
    // before the walk.
    ASSERT_EQ(vault.size(), 1097u);
    const std::string before = vault;
    const Walk walk = ReadAll(vault);
    EXPECT_EQ(walk.result, GDDVAPI_END);
    ASSERT_EQ(walk.items.size(), 27u);
    const std::vector<std::string> keys = Keys(walk);
    int shared_tables = 0;
    for (const std::string& key : keys) {
        // Searching back from position 0 can only match at the start of the key, and the
        // comparison adds 1 or 0.
        shared_tables += key.rfind("/shared/tables/psvt/", 0) == 0;
    }
    EXPECT_EQ(shared_tables, 4);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "/participants/IETM.D0/psvt"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "/participants/TCPU.D0/ppcc"), keys.end());
    // Reading must leave the caller's buffer as it was.
    EXPECT_EQ(vault, before);
}

// /a and /b come from the expanded container and /c from the segment behind it, so the walk has to
// resume in the outer vault once the inner one is used up.
TEST(GddvapiReader, CompressedContainerIsExpandedAndLaterSegmentsFollow)
{
    const std::string inner = Segment("KEYS", Keys2("/a", "/b"));
    SegmentOptions compressed;
    compressed.flags = VAULT_FLAG_COMPRESSED;
    const std::string vault = Segment("REPO", zgtest::Compress(inner), compressed) + Segment("KEYS", KeyRecord("/c", "v3"));
    const Walk walk = ReadAll(vault);
    EXPECT_EQ(walk.result, GDDVAPI_END);
    EXPECT_EQ(Keys(walk), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(walk.items[1].value, "v2");
    EXPECT_EQ(walk.items[0].name_space, "gddv");
}

// A container stored without compression is entered too, and its second segment must not be lost
// when the first one ends.
TEST(GddvapiReader, ContainerOfTwoKeySegments)
{
    const std::string inner = Segment("KEYS", Keys2("/a", "/b")) + Segment("KEYS", KeyRecord("/c", "v3"));
    const Walk walk = ReadAll(Segment("REPO", inner));
    EXPECT_EQ(walk.result, GDDVAPI_END);
    EXPECT_EQ(Keys(walk), (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST(GddvapiReader, CompressionThatCannotBeUndoneIsReadAsStored)
{
    SegmentOptions compressed;
    compressed.flags = VAULT_FLAG_COMPRESSED;
    // Looks like an LZMA header but the coded data is garbage.
    const std::string garbage = std::string("\x5D\x00\x00\x01\x00\x40\x00\x00\x00\x00\x00\x00\x00", 13) +
                                std::string(40, '\x77');
    // The header announces 0x40, or 64, bytes. When decoding fails the payload is read as it
    // stands, and as it holds no valid record either, the walk ends as malformed.
    EXPECT_EQ(ReadAll(Segment("KEYS", garbage, compressed)).result, GDDVAPI_MALFORMED);

    // A stored payload that only claims to be compressed is still read.
    const std::string plain = KeyRecord("/plain", "value-long-enough");
    const Walk stored = ReadAll(Segment("KEYS", plain, compressed));
    EXPECT_EQ(stored.result, GDDVAPI_END);
    EXPECT_EQ(Keys(stored), (std::vector<std::string>{"/plain"}));

    // A payload that really expands past 64 MiB is left alone, so its records are never seen.
    const std::string small_inner = Segment("KEYS", KeyRecord("/x", "y"));
    // Segment and zeros together come to 67108865 bytes, one more than the 67108864 of the bound.
    // The case below drops that one byte, and there the zeros behind the segment do not keep /x
    // from being read.
    const std::string padding(VAULT_MAX_EXPANDED_SIZE + 1 - small_inner.size(), '\0');
    EXPECT_EQ(ReadAll(Segment("REPO", zgtest::Compress(small_inner + padding), compressed)).items.size(), 0u);
    // Just at the bound it is expanded.
    const std::string fitting(VAULT_MAX_EXPANDED_SIZE - small_inner.size(), '\0');
    EXPECT_EQ(Keys(ReadAll(Segment("REPO", zgtest::Compress(small_inner + fitting), compressed))),
              (std::vector<std::string>{"/x"}));
}

// The position of the bad segment decides the status: with a good one behind it the walk ends
// normally, but as the last one it gives GDDVAPI_MALFORMED, even though /kept was already
// delivered.
TEST(GddvapiReader, DigestMismatchSkipsTheSegment)
{
    SegmentOptions bad;
    bad.good_digest = false;
    const Walk followed = ReadAll(Segment("KEYS", KeyRecord("/skipped", "x"), bad) + Segment("KEYS", KeyRecord("/kept", "y")));
    EXPECT_EQ(Keys(followed), (std::vector<std::string>{"/kept"}));
    EXPECT_EQ(followed.result, GDDVAPI_END);

    const Walk last = ReadAll(Segment("KEYS", KeyRecord("/kept", "y")) + Segment("KEYS", KeyRecord("/skipped", "x"), bad));
    EXPECT_EQ(Keys(last), (std::vector<std::string>{"/kept"}));
    EXPECT_EQ(last.result, GDDVAPI_MALFORMED);
}

// An unknown tag with a payload counts as a normal end, not an error, so /never is not reached
// although its segment is intact.
TEST(GddvapiReader, UnknownTagWithPayloadEndsTheWalk)
{
    const Walk walk = ReadAll(Segment("DATA", "payload") + Segment("KEYS", KeyRecord("/never", "x")));
    EXPECT_TRUE(walk.items.empty());
    EXPECT_EQ(walk.result, GDDVAPI_END);

    // An empty one is passed over.
    EXPECT_EQ(Keys(ReadAll(Segment("DATA", "") + Segment("KEYS", KeyRecord("/next", "x")))),
              (std::vector<std::string>{"/next"}));
}

TEST(GddvapiReader, InvertedValuesComeBackAsWritten)
{
    // These are the bitwise complements of the text: 0x61 ('a') becomes 0x9E and 0x62 ('b')
    // becomes 0x9D.
    const std::string inverted("\x9E\x9D", 2);
    const Walk walk = ReadAll(Segment("KEYS", KeyRecord("/inv", inverted, VAULT_RECORD_INVERTED)));
    ASSERT_EQ(walk.items.size(), 1u);
    EXPECT_EQ(walk.items[0].value, "ab");
}

TEST(GddvapiReader, VersionOneVault)
{
    const std::string records = KeyRecord("/one", "1", 0, false, 7) + KeyRecord("/two", "22", 0, false);
    // Eight trailing bytes are fewer than a record needs: a normal end.
    const Walk walk = ReadAll(zgtest::SegmentV1(records + std::string(8, '\0')));
    EXPECT_EQ(walk.result, GDDVAPI_END);
    ASSERT_EQ(walk.items.size(), 2u);
    EXPECT_EQ(walk.items[0].name_space, "qorval");
    EXPECT_EQ(walk.items[0].type, 7u);
    EXPECT_EQ(walk.items[1].value, "22");

    // A record running past the end has no segment end to fall back on.
    std::string cut = zgtest::SegmentV1(records);
    // Losing one byte cuts into the record of /two only, so /one is still delivered before the
    // error.
    cut.resize(cut.size() - 1);
    const Walk truncated = ReadAll(cut);
    EXPECT_EQ(truncated.items.size(), 1u);
    EXPECT_EQ(truncated.result, GDDVAPI_MALFORMED);
}

TEST(GddvapiReader, MalformedSegmentsAndRecords)
{
    // Both helpers take the string by value, so good stays intact and can be damaged anew in each
    // case.
    auto set16 = [](std::string s, size_t offset, uint16_t v) {
        std::memcpy(&s[offset], &v, 2);
        return s;
    };
    auto set32 = [](std::string s, size_t offset, uint32_t v) {
        std::memcpy(&s[offset], &v, 4);
        return s;
    };
    const std::string good = Segment("KEYS", KeyRecord("/a", "x"));
    const std::string records = KeyRecord("/a", "x");
    // The key length follows the 148 header bytes, the 2-byte marker and 4 more bytes, which puts
    // it at 154.
    const size_t key_length_at = 148 + 2 + 4;
    // Behind the marker come 8 bytes ending with the key length, then "/a" with its terminator (3
    // bytes) and 4 more bytes, which gives 165.
    const size_t value_length_at = 148 + 2 + 8 + 3 + 4;
    // A record with a key that has no terminator inside its bytes.
    std::string unterminated = KeyRecord("/a", "x");
    // The key starts at index 10, so '/' is at 10, 'a' at 11 and the terminator replaced here at
    // 12.
    unterminated[2 + 8 + 2] = 'z';

    // Damage in the only segment gives no items and GDDVAPI_MALFORMED; with a good copy behind it,
    // the same damage gives that copy's one item and GDDVAPI_END. A header size of 40 fits into
    // the 100 bytes left, so that case shows that 148 bytes are required regardless. A payload
    // size of 4000 is tolerated, and the record is still read.
    struct Case {
        const char* what;
        std::string vault;
        size_t items;
        int result;
    } const cases[] = {
        {"header size 149", set16(good, 2, 149), 0, GDDVAPI_MALFORMED},
        {"fewer than 8 bytes", good.substr(0, 7), 0, GDDVAPI_MALFORMED},
        {"version 2 header cut before 148 bytes", set16(good.substr(0, 100), 2, 40), 0, GDDVAPI_MALFORMED},
        {"bad record marker, last segment", set16(good, 148, 0x1234), 0, GDDVAPI_MALFORMED},
        {"bad record marker, then a segment", set16(good, 148, 0x1234) + good, 1, GDDVAPI_END},
        {"key length past the end", set32(good, key_length_at, 5000), 0, GDDVAPI_MALFORMED},
        {"value length past the end", set32(good, value_length_at, 5000), 0, GDDVAPI_MALFORMED},
        {"value length past the end, then a segment", set32(good, value_length_at, 5000) + good, 1, GDDVAPI_END},
        {"unterminated key", Segment("KEYS", unterminated), 0, GDDVAPI_MALFORMED},
        {"payload size past the end", set32(good, 140, 4000), 1, GDDVAPI_END},
    };
    for (const Case& c : cases) {
        const Walk walk = ReadAll(c.vault);
        EXPECT_EQ(walk.items.size(), c.items) << c.what;
        EXPECT_EQ(walk.result, c.result) << c.what;
    }
}

// The guard in ReadAll() counts calls, so it cannot stop a loop inside a single gddvapi_next().
// The reader itself has to notice that a segment advances by 0 bytes, for key segments and
// containers alike.
TEST(GddvapiReader, SegmentsThatDoNotMoveForwardEndTheWalk)
{
    // Header size 0 with an empty payload: the next header would be the same one.
    SegmentOptions empty;
    empty.header_size = 0;
    std::string keys = Segment("KEYS", "", empty);
    keys.resize(148);
    EXPECT_EQ(ReadAll(keys + std::string(8, '\0')).result, GDDVAPI_MALFORMED);

    std::string repo = Segment("REPO", "", empty);
    repo.resize(148);
    EXPECT_EQ(ReadAll(repo + std::string(8, '\0')).result, GDDVAPI_MALFORMED);
}

// Matching ignores case on both sides: the key in capitals passes the lower-case pattern, and
// OTH?R selects the namespace "other". /shared/x is dropped while its neighbour in the same
// segment is kept.
TEST(GddvapiReader, PatternsFilterNamespacesAndKeys)
{
    SegmentOptions other;
    other.name = "other";
    const std::string vault =
        Segment("KEYS", KeyRecord("/PARTICIPANTS/TCPU.D0/ppcc", "1") + KeyRecord("/shared/x", "2")) +
        Segment("KEYS", KeyRecord("/participants/B", "3"), other);
    EXPECT_EQ(Keys(ReadAll(vault, "/participants/*")),
              (std::vector<std::string>{"/PARTICIPANTS/TCPU.D0/ppcc", "/participants/B"}));
    EXPECT_EQ(Keys(ReadAll(vault, nullptr, "OTH?R")), (std::vector<std::string>{"/participants/B"}));
}

// The pattern must cover the whole text. For "abcbd" and "a*b?" the star has to give up the first
// 'b' and take "bc", leaving 'b' and 'd' for the rest; with "abcbde" one character is left over.
TEST(GddvapiReader, WildcardRule)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } const cases[] = {
        {"/PARTICIPANTS/TCPU.D0/ppcc", "/participants/*", true},
        {"a", "?", true},
        {"ab", "?", false},
        {"", "?", false},
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"abcbd", "a*b?", true},
        {"abcbde", "a*b?", false},
        {"xAbC", "*abc", true},
        {"abc", "a**c", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ordo_ccb_strmatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
}

// Creating a handle on a null or zero-length vault succeeds, and the error appears at the first
// gddvapi_next(). Such handles must still be destroyed, and destroying null is allowed.
TEST(GddvapiReader, InvalidArguments)
{
    gddvapi_item item;
    EXPECT_EQ(gddvapi_next(nullptr, &item), GDDVAPI_INVALID);
    gddvapi_handle* empty = gddvapi_create(nullptr, 0, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(gddvapi_next(empty, &item), GDDVAPI_INVALID);
    gddvapi_destroy(empty);
    const std::string vault = Segment("KEYS", KeyRecord("/a", "x"));
    gddvapi_handle* handle = gddvapi_create(vault.data(), 0, nullptr, nullptr);
    EXPECT_EQ(gddvapi_next(handle, &item), GDDVAPI_INVALID);
    gddvapi_destroy(handle);
    handle = gddvapi_create(vault.data(), vault.size(), nullptr, nullptr);
    EXPECT_EQ(gddvapi_next(handle, nullptr), GDDVAPI_INVALID);
    gddvapi_destroy(handle);
    gddvapi_destroy(nullptr);
}

}  // namespace
