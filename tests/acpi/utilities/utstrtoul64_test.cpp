/*
 * Checks the string-to-integer converters against tables of input text, each row giving the
 * expected value and, for the general converter, the expected status. The integer width is global
 * state set through AcpiUtSetIntegerWidth, so the fixture puts it back after each test. When a
 * number outgrows the width, the converters keep the digits that fitted; the general one also
 * reports an overflow status, while the AML ones return only the number.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "acpi/executer/executer.h"
#include "acpi/include/status.h"
#include "tests/support/capture.h"

namespace {

class StringToInteger : public ::testing::Test {
protected:
    // The width outlives a test, and the last AML row leaves it at 32 bits.
    void TearDown() override { AcpiUtSetIntegerWidth(2); }

    zgtest::CapturedOutput capture_;
};

// The general converter: C-like prefixes, always 64 bits, overflow reported.
TEST_F(StringToInteger, GeneralConverterPrefixesAndOverflowStatuses)
{
    struct Case {
        const char* text;
        uint64_t value;
        AcpiStatus status;
    };
    // On overflow the value holds the digits before the one that no longer fits:
    // 18446744073709551616 is one above the 64-bit maximum, so its final 6 is dropped. In octal, 2
    // followed by 21 zeros would be 2^64; without the last zero it is 2^61.
    const Case cases[] = {
        {"010", 8, AE_OK},
        {"0x10", 16, AE_OK},
        {"0X1f", 31, AE_OK},
        {"10", 10, AE_OK},
        {" \t\n\v\f\r12", 12, AE_OK},
        {"", 0, AE_OK},
        {"   ", 0, AE_OK},
        {"0x", 0, AE_OK},
        {"0", 0, AE_OK},
        {"089", 0, AE_OK},            // 8 is not an octal digit
        {"12z4", 12, AE_OK},          // the first non-digit ends the number
        {"0x00000000000000001", 1, AE_OK},  // leading zeros do not count towards the width
        {"0xFFFFFFFFFFFFFFFF", ~uint64_t{0}, AE_OK},
        {"0x11111111111111111", 0x1111111111111111, AE_HEX_OVERFLOW},
        {"18446744073709551615", ~uint64_t{0}, AE_OK},
        {"18446744073709551616", 1844674407370955161, AE_DECIMAL_OVERFLOW},
        {"99999999999999999999", 9999999999999999999u, AE_DECIMAL_OVERFLOW},
        {"01777777777777777777777", ~uint64_t{0}, AE_OK},
        {"02000000000000000000000", uint64_t{1} << 61, AE_OCTAL_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts non-zero so that rows expecting 0 prove that the converter wrote a result.
        uint64_t value = 0xDEAD;
        EXPECT_EQ(AcpiUtStrtoul64(c.text, &value), c.status);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(StringToInteger, GeneralConverterIgnoresThirtyTwoBitTables)
{
    AcpiUtSetIntegerWidth(1);
    uint64_t value = 0;
    EXPECT_EQ(AcpiUtStrtoul64("0x123456789", &value), AE_OK);
    EXPECT_EQ(value, 0x123456789u);
    EXPECT_EQ(AcpiGbl_IntegerBitWidth, 32);
    EXPECT_EQ(AcpiUtStrtoul64("1", nullptr), AE_BAD_PARAMETER);
}

// The AML converters never fail: overflow returns what was accumulated.
TEST_F(StringToInteger, AmlConvertersByWidth)
{
    struct Case {
        bool implicit;
        uint32_t bits;
        const char* text;
        uint64_t value;
    };
    // Implicit conversion reads hexadecimal with or without a prefix; explicit conversion needs 0x
    // for it, so "1f" stops at the f and gives 1. At 32 bits "123456789" keeps eight hexadecimal
    // digits, and decimal 4294967296 loses its last digit.
    const Case cases[] = {
        {true, 64, "42", 0x42},
        {true, 64, "0x42", 0x42},
        {true, 64, "  0Xab", 0xAB},
        {true, 64, "123456789", 0x123456789},
        {true, 32, "123456789", 0x12345678},
        {true, 32, "FFFFFFFF", 0xFFFFFFFF},
        {true, 32, "000000000FFFFFFFF", 0xFFFFFFFF},
        {true, 64, "FFFFFFFFFFFFFFFF0", ~uint64_t{0}},
        {true, 64, "12G4", 0x12},
        {true, 64, "", 0},
        {false, 64, "0x1F", 31},
        {false, 64, "1f", 1},
        {false, 64, "  42", 42},
        {false, 64, "42abc", 42},
        {false, 64, "", 0},
        {false, 64, "-5", 0},
        {false, 32, "4294967295", 4294967295},
        {false, 32, "4294967296", 429496729},
        {false, 64, "4294967296", 4294967296},
        {false, 64, "18446744073709551616", 1844674407370955161},
        {false, 32, "0x100000000", 0x10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.implicit ? "implicit " : "explicit ") + std::to_string(c.bits) + " '" +
                     c.text + "'");
        AcpiUtSetIntegerWidth(c.bits == 32 ? 1 : 2);
        const uint64_t value = c.implicit ? AcpiUtImplicitStrtoul64(c.text) : AcpiUtExplicitStrtoul64(c.text);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
