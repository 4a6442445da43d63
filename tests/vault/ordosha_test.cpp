/*
 * Checks the vault's SHA-256 through its init, update, finish sequence and the hex printer that
 * turns digest bytes into text. HexDigest runs the whole sequence on a fresh context, so the
 * digest tests share no state. The remaining tests drive the context and printer directly to pin
 * down their edge behaviour.
 */
#include <gtest/gtest.h>

#include <string>

#include "vault/vault.h"

namespace {

// A chunk of 0 hashes the message in one update; otherwise the last piece is cut to what remains,
// so 119 bytes by 64 gives 64 and 55.
std::string HexDigest(const std::string& message, size_t chunk = 0)
{
    ordo_sha_context context;
    ordo_sha_init(&context, ORDO_SHA256);
    if (chunk == 0) {
        ordo_sha_update(&context, message.data(), message.size());
    } else {
        for (size_t offset = 0; offset < message.size(); offset += chunk) {
            ordo_sha_update(&context, message.data() + offset, std::min(chunk, message.size() - offset));
        }
    }
    ordo_sha_finish(&context);
    char text[65];
    // The digest is read straight from the state words' memory, so finish must leave their bytes
    // in digest order.
    EXPECT_NE(ordo_hash_tostring(reinterpret_cast<const uint8_t*>(context.state), 32, text, sizeof(text)), nullptr);
    return text;
}

TEST(OrdoSha, PublishedVectors)
{
    // The 56-byte message pads into a second block, since 56 + 1 + 8 exceeds 64; the million bytes
    // fill exactly 15625 blocks.
    struct Case {
        std::string message;
        const char* digest;
    } const cases[] = {
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexDigest(c.message), c.digest) << "message of " << c.message.size() << " bytes";
    }
}

TEST(OrdoSha, PiecewiseUpdatesGiveTheSameDigest)
{
    // 119 bytes: the padding needs a second block, and 1- and 7-byte pieces straddle block ends.
    const std::string message(119, 'x');
    const std::string whole = HexDigest(message);
    EXPECT_EQ(HexDigest(message, 1), whole);
    EXPECT_EQ(HexDigest(message, 7), whole);
    EXPECT_EQ(HexDigest(message, 64), whole);
}

TEST(OrdoSha, FinishResetsBlockStateAndOtherAlgorithmsDoNothing)
{
    ordo_sha_context context;
    ordo_sha_init(&context, 2);
    EXPECT_EQ(context.algorithm, ORDO_SHA256);
    EXPECT_EQ(context.block_size, 64);
    ordo_sha_update(&context, "abc", 3);
    ordo_sha_finish(&context);
    EXPECT_EQ(context.block_size, 0);
    EXPECT_EQ(context.buffered, 0);

    // With algorithm 1 the state must stay zero throughout.
    ordo_sha_init(&context, 1);
    ordo_sha_update(&context, "abc", 3);
    ordo_sha_finish(&context);
    for (uint32_t word : context.state) {
        EXPECT_EQ(word, 0u);
    }
    EXPECT_EQ(context.buffered, 0);
}

TEST(OrdoSha, HashToStringNeedsRoomForTheTerminator)
{
    const uint8_t digest[4] = {0x01, 0xAB, 0xCD, 0xEF};
    // The filler shows that the refused call still zeroes the 8 bytes it was given.
    char text[9] = "zzzzzzzz";
    // Four bytes need 8 digits plus the terminator, so 8 is one short.
    EXPECT_EQ(ordo_hash_tostring(digest, 4, text, 8), nullptr);
    EXPECT_EQ(std::string(text, 8), std::string(8, '\0'));
    ASSERT_EQ(ordo_hash_tostring(digest, 4, text, 9), text);
    EXPECT_STREQ(text, "01ABCDEF");
}

}  // namespace
