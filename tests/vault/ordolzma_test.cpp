/*
 * Checks OrdoDecompress() in its two modes: with a null output it reports the size announced in
 * the header, and with a buffer it decodes up to the length passed in and stores the number of
 * bytes produced. The tests pin the return codes: 0 for success, 1 for a header it does not
 * accept, 5 for unusable arguments and 7 for less output than announced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/vaultbuild.h"
#include "vault/vault.h"

namespace {

const uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The text has 5390 bytes: 500 records of 8 fixed characters, plus 10 + 180 + 1200 digits.
std::string Sample()
{
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text += "record " + std::to_string(i) + ";";
    }
    return text;
}

TEST(OrdoDecompress, SizeQueryRefusesBadHeaders)
{
    const std::string good = zgtest::Compress(Sample());
    auto with_byte = [&](size_t offset, uint8_t value) {
        std::string copy = good;
        copy[offset] = static_cast<char>(value);
        return copy;
    };
    // The size is the 8-byte field at offset 5, behind the properties byte and the 4-byte
    // dictionary size.
    auto with_size = [&](uint64_t size) {
        std::string copy = good;
        std::memcpy(&copy[5], &size, 8);
        return copy;
    };
    struct Case {
        const char* what;
        std::string input;
        int expected;
    } const cases[] = {
        {"exactly 13 bytes", good.substr(0, 13), 5},
        {"properties byte not 0x5D", with_byte(0, 0x5E), 1},
        {"dictionary low byte not 0", with_byte(1, 0x01), 1},
        {"size 0", with_size(0), 1},
        {"size unknown", with_size(~uint64_t{0}), 1},
    };
    for (const Case& c : cases) {
        // The odd start value shows that a refused query leaves the length alone.
        uint64_t length = 12345;
        EXPECT_EQ(OrdoDecompress(nullptr, &length, Bytes(c.input), c.input.size()), c.expected) << c.what;
        EXPECT_EQ(length, 12345u) << c.what;
    }
    uint64_t length = 0;
    EXPECT_EQ(OrdoDecompress(nullptr, &length, nullptr, 100), 5);
    ASSERT_EQ(OrdoDecompress(nullptr, &length, Bytes(good), good.size()), 0);
    EXPECT_EQ(length, Sample().size());
}

TEST(OrdoDecompress, DecodesIntoTheAnnouncedSize)
{
    const std::string text = Sample();
    const std::string packed = zgtest::Compress(text);
    std::vector<uint8_t> output(text.size());
    // Goes in as the room available and comes back as the bytes written.
    uint64_t length = output.size();
    ASSERT_EQ(OrdoDecompress(output.data(), &length, Bytes(packed), packed.size()), 0);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(std::string(output.begin(), output.end()), text);
}

TEST(OrdoDecompress, ShortOutputGivesSeven)
{
    const std::string text = Sample();
    const std::string packed = zgtest::Compress(text);

    // Coded data cut in half produces fewer bytes than announced.
    std::vector<uint8_t> output(text.size());
    uint64_t length = output.size();
    EXPECT_EQ(OrdoDecompress(output.data(), &length, Bytes(packed), packed.size() / 2), 7);
    EXPECT_LT(length, text.size());

    // So does an output smaller than announced.
    length = text.size() / 2;
    // The length passed in is the limit, not the size of the vector: 2695 of the 5390 bytes are
    // produced and reported.
    EXPECT_EQ(OrdoDecompress(output.data(), &length, Bytes(packed), packed.size()), 7);
    EXPECT_EQ(length, text.size() / 2);
}

TEST(OrdoDecompress, OtherArgumentCombinationsAreRefused)
{
    const std::string packed = zgtest::Compress(Sample());
    // Sixteen bytes are enough because each call is refused before decoding. Input of 13 bytes is
    // a header with no data behind it.
    uint8_t output[16];
    uint64_t length = sizeof(output);
    EXPECT_EQ(OrdoDecompress(output, nullptr, Bytes(packed), packed.size()), 5);
    EXPECT_EQ(OrdoDecompress(output, &length, nullptr, packed.size()), 5);
    EXPECT_EQ(OrdoDecompress(output, &length, Bytes(packed), 13), 5);
    EXPECT_EQ(OrdoDecompress(nullptr, nullptr, Bytes(packed), packed.size()), 5);
}

}  // namespace
