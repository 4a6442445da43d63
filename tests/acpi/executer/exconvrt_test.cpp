/*
 * Checks how the executer converts Integers, Strings and Buffers into one another and how it
 * formats numbers and identifiers as text. Most tests run a table of cases: a row's factory makes
 * the source, the call under test produces a result, and the row's expectation is compared with
 * it. The integer width is global state that decides digit counts and truncation, so it has to be
 * set before each conversion that depends on it. A conversion may return its source unchanged
 * instead of a new object, and the tests release results according to which of the two happened.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/acpi/executer/executor_fixture.h"

namespace {

using zgtest::BytesOf;
using zgtest::TextOf;

class Conversions : public zgtest::ExecutorTest {};

// Joins the wanted type with the rules for getting there, because the same source can give
// different results: the text "42" is 0x42 implicitly but 42 explicitly.
enum class Target { kIntegerImplicit, kIntegerExplicit, kBuffer, kStringImplicit, kHexString, kDecimalString };

// Only the member that fits the type is compared; the others keep their defaults. With a failing
// status nothing but the status counts.
struct Expected {
    AcpiStatus status = AE_OK;
    AcpiObjectType type = ACPI_TYPE_ANY;
    uint64_t integer = 0;
    std::string text;
    std::vector<uint8_t> bytes;
};

Expected IntegerResult(uint64_t value)
{
    return {AE_OK, ACPI_TYPE_INTEGER, value, {}, {}};
}
Expected StringResult(std::string text)
{
    return {AE_OK, ACPI_TYPE_STRING, 0, std::move(text), {}};
}
Expected BufferResult(std::vector<uint8_t> bytes)
{
    return {AE_OK, ACPI_TYPE_BUFFER, 0, {}, std::move(bytes)};
}
Expected Failure(AcpiStatus status)
{
    return {status, ACPI_TYPE_ANY, 0, {}, {}};
}

struct ConversionCase {
    const char* name;
    // A factory rather than an object, so each source is created inside the loop, under the row's
    // integer width, and a row that isn't reached owns nothing.
    std::function<AcpiOperandObject*()> source;
    Target target;
    // 32 selects 32-bit mode; any other value is treated as 64.
    uint32_t bits;
    Expected expected;
};

// Maps each target to the converter and the mode it stands for, so the case table need not know
// the three signatures.
AcpiStatus Convert(AcpiOperandObject* source, Target target, AcpiOperandObject** result)
{
    switch (target) {
    case Target::kIntegerImplicit:
        return AcpiExConvertToInteger(source, result, ACPI_IMPLICIT_CONVERSION);
    case Target::kIntegerExplicit:
        return AcpiExConvertToInteger(source, result, ACPI_NO_IMPLICIT_CONVERSION);
    case Target::kBuffer:
        return AcpiExConvertToBuffer(source, result);
    case Target::kStringImplicit:
        return AcpiExConvertToString(source, result, ACPI_IMPLICIT_CONVERT_HEX);
    case Target::kHexString:
        return AcpiExConvertToString(source, result, ACPI_EXPLICIT_CONVERT_HEX);
    case Target::kDecimalString:
        return AcpiExConvertToString(source, result, ACPI_EXPLICIT_CONVERT_DECIMAL);
    }
    // Reached only with a value outside the enumeration, since every enumerator returns above.
    return AE_ERROR;
}

TEST_F(Conversions, SourceTypeAndValueByTargetKind)
{
    using C = Conversions;
    // These return factories, not objects. The captures are by value because the factories run
    // long after the arguments are gone; for strings only the pointer is kept, which is enough for
    // literals.
    const auto integer = [](uint64_t value) { return [value] { return C::Integer(value); }; };
    const auto string = [](const char* text) { return [text] { return C::String(text); }; };
    const auto buffer = [](std::vector<uint8_t> bytes) { return [bytes] { return C::Buffer(bytes); }; };
    const auto package = [] { return C::Package({C::Integer(1)}); };
    constexpr uint64_t kAllOnes = ~uint64_t{0};

    // Overflow ends the scan and keeps the digits read so far. Implicit "123456789" in 32 bits
    // stops after eight hex digits at 0x12345678. Explicit "4294967296" in 32 bits reaches
    // 429496729, and adding the last 6 would give 4294967296, one above the maximum, so that digit
    // is dropped. A buffer {1, 2, 3, 4, 5} is read lowest byte first: 0x0504030201 in 64 bits, and
    // only its first four bytes, 0x04030201, in 32.
    const ConversionCase cases[] = {
        // String to Integer: implicit is always hexadecimal, explicit decimal unless "0x".
        {"implicit text is hex", string("42"), Target::kIntegerImplicit, 64, IntegerResult(0x42)},
        {"implicit skips 0x", string("0x1f"), Target::kIntegerImplicit, 64, IntegerResult(0x1F)},
        {"implicit 64-bit takes nine digits", string("123456789"), Target::kIntegerImplicit, 64,
         IntegerResult(0x123456789)},
        {"implicit 32-bit stops before overflow", string("123456789"), Target::kIntegerImplicit, 32,
         IntegerResult(0x12345678)},
        {"implicit overflow keeps sixteen digits", string("FEDCBA98765432101"), Target::kIntegerImplicit, 64,
         IntegerResult(0xFEDCBA9876543210)},
        {"explicit 0x is hex", string("0x1F"), Target::kIntegerExplicit, 64, IntegerResult(31)},
        {"explicit skips blanks", string("  42"), Target::kIntegerExplicit, 64, IntegerResult(42)},
        {"explicit stops at a non-digit", string("42abc"), Target::kIntegerExplicit, 64, IntegerResult(42)},
        {"explicit empty text", string(""), Target::kIntegerExplicit, 64, IntegerResult(0)},
        {"explicit 32-bit overflow", string("4294967296"), Target::kIntegerExplicit, 32, IntegerResult(429496729)},
        {"explicit 64-bit keeps it", string("4294967296"), Target::kIntegerExplicit, 64,
         IntegerResult(4294967296)},
        // Buffer to Integer: little-endian, at most the byte width.
        {"buffer 64-bit", buffer({1, 2, 3, 4, 5}), Target::kIntegerImplicit, 64, IntegerResult(0x0000000504030201)},
        {"buffer 32-bit", buffer({1, 2, 3, 4, 5}), Target::kIntegerImplicit, 32, IntegerResult(0x04030201)},
        {"short buffer", buffer({0xFF}), Target::kIntegerExplicit, 64, IntegerResult(0xFF)},
        {"empty buffer", buffer({}), Target::kIntegerImplicit, 64, Failure(AE_AML_BUFFER_LIMIT)},
        {"package to integer", package, Target::kIntegerImplicit, 64, Failure(AE_TYPE)},
        // Integer to String: hex of the full digit width, or decimal.
        {"integer hex 64-bit", integer(0x1234), Target::kStringImplicit, 64, StringResult("0000000000001234")},
        {"integer hex 32-bit", integer(0x1234), Target::kStringImplicit, 32, StringResult("00001234")},
        {"integer ToHexString", integer(0xABCDEF), Target::kHexString, 64, StringResult("0000000000ABCDEF")},
        {"integer decimal", integer(0x1234), Target::kDecimalString, 64, StringResult("4660")},
        {"zero decimal", integer(0), Target::kDecimalString, 64, StringResult("0")},
        {"largest decimal", integer(kAllOnes), Target::kDecimalString, 64, StringResult("18446744073709551615")},
        {"32-bit largest decimal", integer(0xFFFFFFFF), Target::kDecimalString, 32, StringResult("4294967295")},
        // Buffer to String: per byte "0x%02X" or decimal, with blank or comma between.
        {"buffer implicit", buffer({0x01, 0x02}), Target::kStringImplicit, 64, StringResult("0x01 0x02")},
        {"buffer ToHexString", buffer({0x01, 0x02}), Target::kHexString, 64, StringResult("0x01,0x02")},
        {"buffer ToDecimalString", buffer({0x01, 0x02}), Target::kDecimalString, 64, StringResult("1,2")},
        {"buffer decimal widths", buffer({255, 10, 100, 5, 99}), Target::kDecimalString, 64,
         StringResult("255,10,100,5,99")},
        {"empty buffer to string", buffer({}), Target::kStringImplicit, 64, StringResult("")},
        {"package to string", package, Target::kStringImplicit, 64, Failure(AE_TYPE)},
        // To Buffer: the integer's byte width, or the text with its terminator.
        {"string to buffer", string("AB"), Target::kBuffer, 64, BufferResult({0x41, 0x42, 0x00})},
        {"empty string to buffer", string(""), Target::kBuffer, 64, BufferResult({0x00})},
        {"integer to buffer 64-bit", integer(0x0102030405060708), Target::kBuffer, 64,
         BufferResult({8, 7, 6, 5, 4, 3, 2, 1})},
        {"integer to buffer 32-bit", integer(0x05060708), Target::kBuffer, 32, BufferResult({8, 7, 6, 5})},
        {"package to buffer", package, Target::kBuffer, 64, Failure(AE_TYPE)},
    };

    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument is a table revision: below 2 integers are 32 bits wide, from 2 on they are
        // 64. It is set before the source is made and again for each row, so no row inherits the
        // width of the last one.
        AcpiUtSetIntegerWidth(c.bits == 32 ? 1 : 2);
        AcpiOperandObject* source = c.source();
        AcpiOperandObject* result = nullptr;
        ASSERT_EQ(Convert(source, c.target, &result), c.expected.status);
        if (c.expected.status == AE_OK) {
            ASSERT_NE(result, nullptr);
            // Every successful row asks for a type the source doesn't have, so the result must be
            // a new object.
            ASSERT_NE(result, source);
            // The caller holds the only reference, so the release below frees the result.
            EXPECT_EQ(result->common.reference_count, 1);
            ASSERT_EQ(result->common.type, c.expected.type);
            if (c.expected.type == ACPI_TYPE_INTEGER) {
                EXPECT_EQ(result->integer.value, c.expected.integer);
            } else if (c.expected.type == ACPI_TYPE_STRING) {
                EXPECT_EQ(TextOf(result), c.expected.text);
            } else {
                EXPECT_EQ(BytesOf(result), c.expected.bytes);
                EXPECT_TRUE(result->common.flags & AOPOBJ_DATA_VALID);
            }
            AcpiUtRemoveReference(result);
        }
        // The converter leaves the source to its owner, after a failure as well as after a
        // success.
        AcpiUtRemoveReference(source);
    }
}

// The result is the source pointer with no reference added, so it must not be released in addition
// to the source. A caller has to compare the two pointers before it releases anything.
TEST_F(Conversions, SourceOfTheWantedTypeComesBackItself)
{
    AcpiOperandObject* integer = Hold(Integer(7));
    AcpiOperandObject* string = Hold(String("x"));
    AcpiOperandObject* buffer = Hold(Buffer({1}));
    AcpiOperandObject* result = nullptr;

    ASSERT_EQ(AcpiExConvertToInteger(integer, &result, ACPI_IMPLICIT_CONVERSION), AE_OK);
    EXPECT_EQ(result, integer);
    ASSERT_EQ(AcpiExConvertToString(string, &result, ACPI_EXPLICIT_CONVERT_DECIMAL), AE_OK);
    // The decimal mode has no effect on a source that already is a String: the text isn't
    // reinterpreted.
    EXPECT_EQ(result, string);
    ASSERT_EQ(AcpiExConvertToBuffer(buffer, &result), AE_OK);
    EXPECT_EQ(result, buffer);
    EXPECT_EQ(integer->common.reference_count, 1);
}

// Tries a kind on either side of the ones used elsewhere here. The source is a Buffer because its
// separator and digit format come from the kind.
TEST_F(Conversions, BufferToStringWithUnknownKindIsRejected)
{
    AcpiOperandObject* buffer = Hold(Buffer({1, 2}));
    AcpiOperandObject* result = nullptr;
    EXPECT_EQ(AcpiExConvertToString(buffer, &result, 0), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiExConvertToString(buffer, &result, 4), AE_BAD_PARAMETER);
}

TEST_F(Conversions, NamespaceNodeIsNotConvertible)
{
    // A node shares the header layout of an object; its Integer type must not fool the converters.
    AcpiNsNode* node = Node("INT0", ACPI_TYPE_INTEGER, Integer(5));
    AcpiOperandObject* result = nullptr;
    EXPECT_EQ(AcpiExConvertToInteger(AsObject(node), &result, ACPI_IMPLICIT_CONVERSION), AE_TYPE);
    EXPECT_EQ(AcpiExConvertToString(AsObject(node), &result, ACPI_IMPLICIT_CONVERT_HEX), AE_TYPE);
    EXPECT_EQ(AcpiExConvertToBuffer(AsObject(node), &result), AE_TYPE);
}

// Store-time conversion follows the kind of the operator's last operand.
TEST_F(Conversions, TargetTypeByOperatorAndDestination)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        AcpiObjectType destination;
        std::function<AcpiOperandObject*()> source;
        AcpiStatus status;
        // True if the row must yield a new object, false if the source itself has to come back.
        bool converted;
        AcpiObjectType result_type;
        const char* message;
    };
    // The destination type decides only for operators that convert their target, such as Store and
    // Add. CopyObject, ToInteger and CreateDWordField hand the source through whatever the
    // destination is. A Package stored into an Integer can't be converted, and still gives AE_OK
    // with the Package itself, so the caller replaces the old value. A Region as destination and
    // an operator without a target are internal errors.
    const Case cases[] = {
        {"Store into Integer", AML_STORE_OP, ACPI_TYPE_INTEGER, [] { return String("1F"); }, AE_OK, true,
         ACPI_TYPE_INTEGER, nullptr},
        {"Store into BufferField", AML_STORE_OP, ACPI_TYPE_BUFFER_FIELD, [] { return String("1F"); }, AE_OK, true,
         ACPI_TYPE_INTEGER, nullptr},
        {"Store into String", AML_STORE_OP, ACPI_TYPE_STRING, [] { return Integer(0x1234); }, AE_OK, true,
         ACPI_TYPE_STRING, nullptr},
        {"Store into Buffer", AML_STORE_OP, ACPI_TYPE_BUFFER, [] { return String("AB"); }, AE_OK, true,
         ACPI_TYPE_BUFFER, nullptr},
        {"Add into Integer", AML_ADD_OP, ACPI_TYPE_INTEGER, [] { return Buffer({1, 2}); }, AE_OK, true,
         ACPI_TYPE_INTEGER, nullptr},
        {"unconvertible source replaces", AML_STORE_OP, ACPI_TYPE_INTEGER, [] { return Package({}); }, AE_OK,
         false, ACPI_TYPE_PACKAGE, nullptr},
        {"Store into Region", AML_STORE_OP, ACPI_TYPE_REGION, [] { return Integer(1); }, AE_AML_INTERNAL, false,
         0, "Bad destination type during conversion: 0xA"},
        {"CopyObject never converts", AML_COPY_OBJECT_OP, ACPI_TYPE_INTEGER, [] { return String("1"); }, AE_OK,
         false, ACPI_TYPE_STRING, nullptr},
        {"ToInteger never converts", AML_TO_INTEGER_OP, ACPI_TYPE_STRING, [] { return Integer(1); }, AE_OK, false,
         ACPI_TYPE_INTEGER, nullptr},
        {"CreateDWordField never converts", AML_CREATE_DWORD_FIELD_OP, ACPI_TYPE_INTEGER,
         [] { return String("1"); }, AE_OK, false, ACPI_TYPE_STRING, nullptr},
        {"operator without a target", AML_LOGICAL_NOT_OP, ACPI_TYPE_INTEGER, [] { return String("1"); },
         AE_AML_INTERNAL, false, 0, "Unknown Target type ID 0x6 AmlOpcode 0x92 DestType Integer"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opcode and its table entry have to change together: the entry tells the converter
        // what kind of target the operator has, and the opcode is what the error message prints.
        walk_->opcode = c.opcode;
        walk_->op_info = AcpiPsGetOpcodeInfo(c.opcode);
        // Clears earlier output so that a message can only come from this row.
        capture_.Take();
        AcpiOperandObject* source = c.source();
        AcpiOperandObject* result = nullptr;
        ASSERT_EQ(AcpiExConvertToTargetType(c.destination, source, &result, walk_), c.status);
        if (c.message) {
            EXPECT_NE(capture_.Take().find(c.message), std::string::npos);
        }
        if (c.status == AE_OK) {
            EXPECT_EQ(result != source, c.converted);
            EXPECT_EQ(result->common.type, c.result_type);
            // An unconverted result is the source, which is released below; releasing it here as
            // well would drop one reference twice.
            if (result != source) {
                AcpiUtRemoveReference(result);
            }
        }
        AcpiUtRemoveReference(source);
    }
}

// The return value says whether anything was cut, not whether the mode is 32-bit.
TEST_F(Conversions, TruncationOnlyCutsIntegersInThirtyTwoBitMode)
{
    AcpiOperandObject* wide = Hold(Integer(0x123456789));
    EXPECT_FALSE(AcpiExTruncateFor32bitTable(wide));
    EXPECT_EQ(wide->integer.value, 0x123456789u);

    // Revision 1 switches to 32-bit integers. The same object is now cut to its low half:
    // 0x123456789 loses the leading 1 and becomes 0x23456789.
    AcpiUtSetIntegerWidth(1);
    EXPECT_TRUE(AcpiExTruncateFor32bitTable(wide));
    EXPECT_EQ(wide->integer.value, 0x23456789u);
    // Nothing is left above bit 31, so a second call reports no change.
    EXPECT_FALSE(AcpiExTruncateFor32bitTable(wide));

    // Nine bytes are wider than any integer, yet only Integer objects are cut; a null pointer is
    // accepted and left alone too.
    AcpiOperandObject* buffer = Hold(Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(AcpiExTruncateFor32bitTable(buffer));
    EXPECT_FALSE(AcpiExTruncateFor32bitTable(nullptr));
}

// The width is in bytes and matters only for base 16, where each byte gives two digits with
// leading zeros: 0xBEEF at width 4 is "0000BEEF". Decimal text has no padding, so 255 at width 1
// is "255", but zero still needs its one digit.
TEST_F(Conversions, AsciiDigitsByBaseAndWidth)
{
    struct Case {
        uint64_t value;
        uint16_t base;
        uint8_t width;
        const char* text;
    };
    const Case cases[] = {
        {0, 10, 8, "0"},
        {255, 10, 1, "255"},
        {4294967295u, 10, 4, "4294967295"},
        {~uint64_t{0}, 10, 8, "18446744073709551615"},
        {0, 16, 1, "00"},
        {0xA5, 16, 1, "A5"},
        {0xBEEF, 16, 4, "0000BEEF"},
        {0x0123456789ABCDEF, 16, 8, "0123456789ABCDEF"},
    };
    for (const Case& c : cases) {
        char text[ACPI_INTEGER_TEXT_SIZE];
        // Fills the buffer with a visible character, so a missing terminator would show up as
        // trailing x's instead of being hidden by a zero that happened to be there.
        std::memset(text, 'x', sizeof(text));
        const uint32_t length = AcpiExConvertToAscii(c.value, c.base, text, c.width);
        EXPECT_STREQ(text, c.text);
        // The returned length leaves out the terminator.
        EXPECT_EQ(length, std::strlen(c.text));
    }
}

TEST_F(Conversions, TextFormsOfIdentifiers)
{
    char eisa[ACPI_EISAID_STRING_SIZE];
    // The id is stored with its bytes swapped: 0x090CD041 becomes 0x41D00C09. The upper half,
    // 0x41D0, holds three five-bit letters, 16, 14 and 16, counted from A as 1, which gives "PNP";
    // the lower half is printed as the hex digits 0C09.
    AcpiExEisaIdToString(eisa, 0x090CD041);
    EXPECT_STREQ(eisa, "PNP0C09");

    capture_.Take();
    // A bit above the low 32 brings a warning with the full value, but the text still comes from
    // the low half and equals the one above.
    AcpiExEisaIdToString(eisa, 0x1000000000 | 0x090CD041);
    EXPECT_STREQ(eisa, "PNP0C09");
    EXPECT_NE(capture_.Take().find("Expected EISAID is larger than 32 bits: 0x00000010090CD041, truncating"),
              std::string::npos);

    char decimal[ACPI_INTEGER_TEXT_SIZE];
    // Zero is the edge case of any loop that divides until nothing is left: it must still give one
    // digit. All ones is the other end, with twenty digits, the longest text a 64-bit value can
    // need.
    AcpiExIntegerToString(decimal, 0);
    EXPECT_STREQ(decimal, "0");
    AcpiExIntegerToString(decimal, ~uint64_t{0});
    EXPECT_STREQ(decimal, "18446744073709551615");

    char cls[ACPI_PCICLS_STRING_SIZE];
    // The three class-code bytes are printed in array order, two hex digits each, with the leading
    // zero of 0x03 kept.
    const uint8_t class_code[3] = {0x0C, 0x03, 0xF0};
    AcpiExPciClsToString(cls, class_code);
    EXPECT_STREQ(cls, "0C03F0");
}

}  // namespace
