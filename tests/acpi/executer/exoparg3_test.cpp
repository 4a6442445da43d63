// Mid run from AML: Strings and Buffers cut at and past their end, the
// all-ones length, and the empty results.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Runs the Mid operator as AML over Strings and Buffers and checks the piece that comes back. The
// first test is a table of operands and expected values, and each row goes through the fixture's
// ExpectWithTarget. The second test returns Mid's result from a method without naming a target,
// then inspects the returned object itself: its type, valid flag, length and data pointer.
TEST_F(OperatorTest, MidCutsStringsAndBuffers)
{
    const std::vector<uint8_t> no_bytes;
    const Aml text = String("ABCDE");
    const Aml bytes = Buffer({1, 2, 3, 4});
    // The length is cut to what remains after the index, and an index at or past the end gives an
    // empty result of the source's type. The wrapping rows rule out a plain index + length
    // comparison: 4 + 0xFFFFFFFFFFFFFFFE wraps to 2, which looks as if it fits in 5 characters,
    // yet "E" is due. An Integer source is cut as its little-endian bytes, so 0x030201 from index
    // 1 for 2 bytes gives {2, 3}.
    const OperatorCase cases[] = {
        {"the whole String", AML_MID_OP, {text, Zero(), Integer(5)}, StringValue("ABCDE")},
        {"inside the String", AML_MID_OP, {text, One(), Integer(3)}, StringValue("BCD")},
        {"a length past the end", AML_MID_OP, {text, Integer(3), Integer(10)}, StringValue("DE")},
        {"an index at the end", AML_MID_OP, {text, Integer(5), One()}, StringValue("")},
        {"an index past the end", AML_MID_OP, {text, Integer(6), One()}, StringValue("")},
        {"an all-ones index", AML_MID_OP, {text, Ones(), One()}, StringValue("")},
        {"a length of 0", AML_MID_OP, {text, Zero(), Zero()}, StringValue("")},
        {"an all-ones length takes the rest", AML_MID_OP, {text, One(), Ones()}, StringValue("BCDE")},
        {"an all-ones length in 32-bit mode", AML_MID_OP, {text, One(), Ones()}, StringValue("BCDE"), Width::k32},
        {"the last character", AML_MID_OP, {text, Integer(4), Ones()}, StringValue("E")},
        {"an index and length whose sum wraps", AML_MID_OP, {text, Integer(4), Integer(0xFFFFFFFFFFFFFFFEull)},
         StringValue("E")},
        {"of the empty String", AML_MID_OP, {String(""), Zero(), Ones()}, StringValue("")},

        {"inside a Buffer", AML_MID_OP, {bytes, One(), Integer(2)}, BufferValue({2, 3})},
        {"a Buffer to its end", AML_MID_OP, {bytes, Integer(2), Ones()}, BufferValue({3, 4})},
        {"a Buffer with a length past the end", AML_MID_OP, {bytes, Integer(3), Integer(10)}, BufferValue({4})},
        {"a Buffer with an index and length whose sum wraps", AML_MID_OP,
         {bytes, Integer(2), Integer(0xFFFFFFFFFFFFFFFFull - 1)}, BufferValue({3, 4})},
        {"a Buffer at its end", AML_MID_OP, {bytes, Integer(4), One()}, BufferValue({})},
        {"a Buffer with a length of 0", AML_MID_OP, {bytes, Zero(), Zero()}, BufferValue({})},
        {"an empty Buffer", AML_MID_OP, {Buffer(no_bytes), Zero(), Ones()}, BufferValue({})},
        {"an Integer becomes a Buffer", AML_MID_OP, {Integer(0x030201), One(), Integer(2)}, BufferValue({2, 3})},
        {"an Integer's 4 bytes in 32-bit mode", AML_MID_OP, {Integer(0x04030201), Zero(), Ones()},
         BufferValue({1, 2, 3, 4}), Width::k32},
        {"operands converted to Integers", AML_MID_OP, {text, String("2"), Buffer({2})}, StringValue("CD")},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectWithTarget(c);
    }
}

TEST_F(OperatorTest, MidResultsAreNewValidObjects)
{
    struct Case {
        const char* what;
        Aml source;
        Aml index;
        Aml length;
        AcpiObjectType type;
        uint32_t result_length;
    };
    // The empty rows start at index 3 of a 3-element source, so nothing remains for the requested
    // length of 1.
    const Case cases[] = {
        {"an empty Buffer", Buffer({1, 2, 3}), Integer(3), One(), ACPI_TYPE_BUFFER, 0},
        {"a Buffer", Buffer({1, 2, 3}), One(), One(), ACPI_TYPE_BUFFER, 1},
        {"an empty String", String("ABC"), Integer(3), One(), ACPI_TYPE_STRING, 0},
        {"a String", String("ABC"), Zero(), Integer(2), ACPI_TYPE_STRING, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The null name means that Mid stores nowhere, so the object can be reached only as the
        // method's return value.
        Install("\\OPER", 0, {Return(Op(AML_MID_OP, {c.source, c.index, c.length, NullName()}))});
        AcpiOperandObject* value = nullptr;
        // A method that returns a value ends with this control status, not AE_OK.
        ASSERT_EQ(Run("\\OPER", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        ASSERT_NE(value, nullptr);
        // The type must be right before going on, because it decides whether the buffer or the
        // string members below may be read.
        ASSERT_EQ(value->common.type, c.type);
        EXPECT_NE(value->common.flags & AOPOBJ_DATA_VALID, 0);
        if (c.type == ACPI_TYPE_BUFFER) {
            EXPECT_EQ(value->buffer.length, c.result_length);
            // An empty Buffer has no data at all.
            EXPECT_EQ(value->buffer.pointer == nullptr, c.result_length == 0);
            continue;
        }
        // Even an empty String has its own terminated text.
        EXPECT_EQ(value->string.length, c.result_length);
        // This has to stop the test on failure, since the next line reads through the pointer.
        ASSERT_NE(value->string.pointer, nullptr);
        EXPECT_EQ(value->string.pointer[c.result_length], '\0');
    }
}

}  // namespace
}  // namespace zgtest
