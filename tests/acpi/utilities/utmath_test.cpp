/*
 * Checks the 64-bit divide, shift and multiply helpers, which return a status and pass their
 * results back through pointers. The cases sit at the edges: zero divisors, operands with all bits
 * set, shift counts of 64 and more, and products that do not fit. Division exists in a full form
 * and a short form with a 32-bit divisor, and both are run on the same cases where the divisor
 * allows it.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "acpi/executer/executer.h"
#include "acpi/include/status.h"
#include "tests/support/capture.h"

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

TEST(IntegerHelpers, DivideByZeroIsAStatusAndLeavesOutputsAlone)
{
    zgtest::CapturedOutput capture;
    // Three different nonzero values, so that any write by a failed division shows up in the
    // checks at the end.
    uint64_t quotient = 7;
    uint64_t remainder = 9;
    uint32_t short_remainder = 11;

    EXPECT_EQ(AcpiUtDivide(100, 0, &quotient, &remainder), AE_AML_DIVIDE_BY_ZERO);
    EXPECT_NE(capture.Take().find("Divide by zero"), std::string::npos);
    EXPECT_EQ(AcpiUtShortDivide(100, 0, &quotient, &short_remainder), AE_AML_DIVIDE_BY_ZERO);
    // The first Take removed the earlier report, so this one proves that the short form reports
    // for itself.
    EXPECT_NE(capture.Take().find("Divide by zero"), std::string::npos);
    EXPECT_EQ(quotient, 7u);
    EXPECT_EQ(remainder, 9u);
    EXPECT_EQ(short_remainder, 11u);
}

TEST(IntegerHelpers, DivisionResults)
{
    struct Case {
        uint64_t dividend;
        uint64_t divisor;
        uint64_t quotient;
        uint64_t remainder;
    };
    const Case cases[] = {
        {100, 7, 14, 2},
        {kAllOnes, 1, kAllOnes, 0},
        {kAllOnes, kAllOnes, 1, 0},
        {kAllOnes, 0x100000000, 0xFFFFFFFF, 0xFFFFFFFF},
        {5, 10, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dividend);
        uint64_t quotient = 0;
        uint64_t remainder = 0;
        ASSERT_EQ(AcpiUtDivide(c.dividend, c.divisor, &quotient, &remainder), AE_OK);
        EXPECT_EQ(quotient, c.quotient);
        EXPECT_EQ(remainder, c.remainder);
        // The short form takes a 32-bit divisor. The cast would turn 0x100000000 into 0, and the
        // call would then fail as a division by zero.
        if (c.divisor <= 0xFFFFFFFF) {
            uint32_t short_remainder = 0;
            ASSERT_EQ(AcpiUtShortDivide(c.dividend, static_cast<uint32_t>(c.divisor), &quotient, &short_remainder),
                      AE_OK);
            EXPECT_EQ(quotient, c.quotient);
            EXPECT_EQ(short_remainder, c.remainder);
        }
    }
    // Either part may be left out.
    uint64_t quotient = 0;
    EXPECT_EQ(AcpiUtDivide(9, 2, &quotient, nullptr), AE_OK);
    EXPECT_EQ(quotient, 4u);
    uint32_t remainder = 0;
    EXPECT_EQ(AcpiUtShortDivide(9, 2, nullptr, &remainder), AE_OK);
    EXPECT_EQ(remainder, 1u);
}

// Shift counts are taken modulo 64, so no count is undefined.
TEST(IntegerHelpers, ShiftsAndMultiplyWrap)
{
    struct Case {
        uint64_t operand;
        uint32_t count;
        uint64_t left;
        uint64_t right;
    };
    // A count of 68 acts as 68 - 64 = 4, so 0x12 becomes 0x120 to the left and 0x1 to the right.
    // The count 0xFFFFFFFF acts as 63.
    const Case cases[] = {
        {1, 0, 1, 1},
        {1, 63, uint64_t{1} << 63, 0},
        {uint64_t{1} << 63, 63, 0, 1},
        {0x12, 64, 0x12, 0x12},
        {0x12, 68, 0x120, 0x1},
        {kAllOnes, 0xFFFFFFFF, uint64_t{1} << 63, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        uint64_t result = 0;
        EXPECT_EQ(AcpiUtShortShiftLeft(c.operand, c.count, &result), AE_OK);
        EXPECT_EQ(result, c.left);
        EXPECT_EQ(AcpiUtShortShiftRight(c.operand, c.count, &result), AE_OK);
        EXPECT_EQ(result, c.right);
    }

    uint64_t product = 0;
    EXPECT_EQ(AcpiUtShortMultiply(kAllOnes, 2, &product), AE_OK);
    // Twice 2^64 - 1 is 2^65 - 2, and keeping the low 64 bits leaves 2^64 - 2.
    EXPECT_EQ(product, kAllOnes - 1);
    EXPECT_EQ(AcpiUtShortMultiply(0x100000000, 0x10, &product), AE_OK);
    // Here 2^32 times 16 is 2^36, which fits; the first operand must not be cut to 32 bits, or the
    // product would be 0.
    EXPECT_EQ(product, 0x1000000000u);
}

}  // namespace
