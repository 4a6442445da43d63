// One-operand operators run from AML: the integer and conversion operators
// with their targets, LNot, Increment and Decrement, the reference operators,
// SizeOf, ObjectType, Timer and CopyObject into a Local.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// All bits set, which is also the value of AML true in 64-bit mode.
constexpr uint64_t kOnes = ~uint64_t{0};

// Puts a value into a Local, for the setup terms that run before the operator under test.
Aml Set(uint32_t local, const Aml& value) { return Store(value, Local(local)); }

TEST_F(OperatorTest, IntegerOperatorsStoreAndGiveTheirValue)
{
    // The bit operators count from 1, so 0 can mean that no bit is set: 0x00F1 has bit 7 as its
    // highest and gives 8, and 0x18 has bit 3 as its lowest and gives 4. A Buffer is read with its
    // low byte first, so {0x00, 0x01} is 0x100, whose bit 8 gives 9. BCD uses four bits a digit,
    // so a 64-bit Integer holds sixteen digits and a 32-bit one eight; one digit more overflows.
    const OperatorCase cases[] = {
        {"Not of 0", AML_BIT_NOT_OP, {Zero()}, IntegerValue(kOnes)},
        {"Not complements all 64 bits", AML_BIT_NOT_OP, {Integer(0xF0F0)}, IntegerValue(0xFFFFFFFFFFFF0F0Full)},
        {"Not in 32-bit mode", AML_BIT_NOT_OP, {Integer(0xF0F0)}, IntegerValue(0xFFFF0F0F), Width::k32},
        {"Not of a String read as hexadecimal", AML_BIT_NOT_OP, {String("FF")}, IntegerValue(0xFFFFFFFFFFFFFF00ull)},

        {"FindSetLeftBit of 0", AML_FIND_SET_LEFT_BIT_OP, {Zero()}, IntegerValue(0)},
        {"FindSetLeftBit of 1", AML_FIND_SET_LEFT_BIT_OP, {One()}, IntegerValue(1)},
        {"FindSetLeftBit of bit 31", AML_FIND_SET_LEFT_BIT_OP, {Integer(0x80000000)}, IntegerValue(32)},
        {"FindSetLeftBit takes the highest bit", AML_FIND_SET_LEFT_BIT_OP, {Integer(0x00F1)}, IntegerValue(8)},
        {"FindSetLeftBit of bit 63", AML_FIND_SET_LEFT_BIT_OP, {Integer(0x8000000000000000ull)}, IntegerValue(64)},
        {"FindSetLeftBit of bit 31 in 32-bit mode", AML_FIND_SET_LEFT_BIT_OP, {Integer(0x80000000)},
         IntegerValue(32), Width::k32},
        {"FindSetLeftBit of a Buffer", AML_FIND_SET_LEFT_BIT_OP, {Buffer({0x00, 0x01})}, IntegerValue(9)},

        {"FindSetRightBit of 0", AML_FIND_SET_RIGHT_BIT_OP, {Zero()}, IntegerValue(0)},
        {"FindSetRightBit of bit 31", AML_FIND_SET_RIGHT_BIT_OP, {Integer(0x80000000)}, IntegerValue(32)},
        {"FindSetRightBit takes the lowest bit", AML_FIND_SET_RIGHT_BIT_OP, {Integer(0x18)}, IntegerValue(4)},
        {"FindSetRightBit of all ones", AML_FIND_SET_RIGHT_BIT_OP, {Ones()}, IntegerValue(1)},
        {"FindSetRightBit of bit 63", AML_FIND_SET_RIGHT_BIT_OP, {Integer(0x8000000000000000ull)}, IntegerValue(64)},

        {"FromBCD of 0x1234", AML_FROM_BCD_OP, {Integer(0x1234)}, IntegerValue(1234)},
        {"FromBCD of 0", AML_FROM_BCD_OP, {Zero()}, IntegerValue(0)},
        {"FromBCD of sixteen nines", AML_FROM_BCD_OP, {Integer(0x9999999999999999ull)},
         IntegerValue(9999999999999999ull)},
        {"FromBCD of eight digits in 32-bit mode", AML_FROM_BCD_OP, {Integer(0x12345678)}, IntegerValue(12345678),
         Width::k32},
        {"FromBCD of a low digit above 9", AML_FROM_BCD_OP, {Integer(0x1A)},
         Failure(AE_AML_NUMERIC_OVERFLOW, "BCD digit too large (not decimal)")},
        {"FromBCD of a high digit above 9", AML_FROM_BCD_OP, {Integer(0xB1)},
         Failure(AE_AML_NUMERIC_OVERFLOW, "BCD digit too large (not decimal)")},

        {"ToBCD of 1234", AML_TO_BCD_OP, {Integer(1234)}, IntegerValue(0x1234)},
        {"ToBCD of 0", AML_TO_BCD_OP, {Zero()}, IntegerValue(0)},
        {"ToBCD of sixteen nines", AML_TO_BCD_OP, {Integer(9999999999999999ull)},
         IntegerValue(0x9999999999999999ull)},
        {"ToBCD of seventeen digits", AML_TO_BCD_OP, {Integer(10000000000000000ull)},
         Failure(AE_AML_NUMERIC_OVERFLOW, "Integer too large to convert to BCD")},
        {"ToBCD of eight nines in 32-bit mode", AML_TO_BCD_OP, {Integer(99999999)}, IntegerValue(0x99999999),
         Width::k32},
        {"ToBCD of nine digits in 32-bit mode", AML_TO_BCD_OP, {Integer(100000000)},
         Failure(AE_AML_NUMERIC_OVERFLOW, "Integer too large to convert to BCD"), Width::k32},
    };
    for (const OperatorCase& c : cases) {
        // The row's text is attached to failures raised inside the helper, which would otherwise
        // not tell which row broke.
        SCOPED_TRACE(c.what);
        ExpectWithTarget(c);
    }
}

TEST_F(OperatorTest, ConversionOperatorsFollowTheConversionRules)
{
    // A Buffer of length zero converts to an empty Buffer or String, but ToInteger refuses it with
    // AE_AML_BUFFER_LIMIT. The empty String, in contrast, gives 0.
    const std::vector<uint8_t> no_bytes;
    // An Integer becomes a Buffer as wide as the mode, low byte first: 0x0102 gives 2, 1 and then
    // six zeros, or two in 32-bit mode. ToInteger stops before the digit that no longer fits:
    // 18446744073709551616 is 2 to the power 64, so its last 6 is dropped and 1844674407370955161
    // remains. In 32-bit mode 0x123456789 keeps its first eight digits, and a five-byte Buffer
    // contributes its first four bytes.
    const OperatorCase cases[] = {
        {"ToBuffer of an Integer", AML_TO_BUFFER_OP, {Integer(0x0102)}, BufferValue({2, 1, 0, 0, 0, 0, 0, 0})},
        {"ToBuffer of an Integer in 32-bit mode", AML_TO_BUFFER_OP, {Integer(0x0102)}, BufferValue({2, 1, 0, 0}),
         Width::k32},
        {"ToBuffer of a String keeps the zero byte", AML_TO_BUFFER_OP, {String("AB")}, BufferValue({'A', 'B', 0})},
        {"ToBuffer of the empty String", AML_TO_BUFFER_OP, {String("")}, BufferValue({0})},
        {"ToBuffer of a Buffer", AML_TO_BUFFER_OP, {Buffer({1, 2})}, BufferValue({1, 2})},
        {"ToBuffer of an empty Buffer", AML_TO_BUFFER_OP, {Buffer(no_bytes)}, BufferValue({})},

        {"ToDecimalString of an Integer", AML_TO_DECIMAL_STRING_OP, {Integer(4660)}, StringValue("4660")},
        {"ToDecimalString of 0", AML_TO_DECIMAL_STRING_OP, {Zero()}, StringValue("0")},
        {"ToDecimalString of all ones", AML_TO_DECIMAL_STRING_OP, {Ones()}, StringValue("18446744073709551615")},
        {"ToDecimalString of all ones in 32-bit mode", AML_TO_DECIMAL_STRING_OP, {Ones()},
         StringValue("4294967295"), Width::k32},
        {"ToDecimalString of a Buffer", AML_TO_DECIMAL_STRING_OP, {Buffer({1, 2, 200})}, StringValue("1,2,200")},
        {"ToDecimalString of bytes of one, two and three digits", AML_TO_DECIMAL_STRING_OP,
         {Buffer({0, 9, 10, 99, 100, 255})}, StringValue("0,9,10,99,100,255")},
        {"ToDecimalString of an empty Buffer", AML_TO_DECIMAL_STRING_OP, {Buffer(no_bytes)}, StringValue("")},
        {"ToDecimalString of a String", AML_TO_DECIMAL_STRING_OP, {String("abc")}, StringValue("abc")},

        {"ToHexString of an Integer", AML_TO_HEX_STRING_OP, {Integer(0x1234)}, StringValue("0000000000001234")},
        {"ToHexString of an Integer in 32-bit mode", AML_TO_HEX_STRING_OP, {Integer(0x1234)},
         StringValue("00001234"), Width::k32},
        {"ToHexString of 0", AML_TO_HEX_STRING_OP, {Zero()}, StringValue("0000000000000000")},
        {"ToHexString of all ones", AML_TO_HEX_STRING_OP, {Ones()}, StringValue("FFFFFFFFFFFFFFFF")},
        {"ToHexString of a Buffer", AML_TO_HEX_STRING_OP, {Buffer({1, 2})}, StringValue("0x01,0x02")},
        {"ToHexString uses upper case", AML_TO_HEX_STRING_OP, {Buffer({0xAB})}, StringValue("0xAB")},
        {"ToHexString of an empty Buffer", AML_TO_HEX_STRING_OP, {Buffer(no_bytes)}, StringValue("")},
        {"ToHexString of a String", AML_TO_HEX_STRING_OP, {String("xyz")}, StringValue("xyz")},

        {"ToInteger of a hexadecimal String", AML_TO_INTEGER_OP, {String("0x1F")}, IntegerValue(31)},
        {"ToInteger with an upper-case prefix", AML_TO_INTEGER_OP, {String("0X1f")}, IntegerValue(31)},
        {"ToInteger of a decimal String", AML_TO_INTEGER_OP, {String("42")}, IntegerValue(42)},
        {"ToInteger skips leading white space", AML_TO_INTEGER_OP, {String(" \t\n42")}, IntegerValue(42)},
        {"ToInteger stops at a non-digit", AML_TO_INTEGER_OP, {String("42abc")}, IntegerValue(42)},
        {"ToInteger with leading zeros stays decimal", AML_TO_INTEGER_OP, {String("010")}, IntegerValue(10)},
        {"ToInteger of the empty String", AML_TO_INTEGER_OP, {String("")}, IntegerValue(0)},
        {"ToInteger of a bare prefix", AML_TO_INTEGER_OP, {String("0x")}, IntegerValue(0)},
        {"ToInteger of white space only", AML_TO_INTEGER_OP, {String("  ")}, IntegerValue(0)},
        {"ToInteger keeps the digits before a 64-bit overflow", AML_TO_INTEGER_OP,
         {String("18446744073709551616")}, IntegerValue(1844674407370955161ull)},
        {"ToInteger keeps the digits before a 32-bit overflow", AML_TO_INTEGER_OP, {String("4294967296")},
         IntegerValue(429496729), Width::k32},
        {"ToInteger of a long hexadecimal String in 32-bit mode", AML_TO_INTEGER_OP, {String("0x123456789")},
         IntegerValue(0x12345678), Width::k32},
        {"ToInteger of a Buffer", AML_TO_INTEGER_OP, {Buffer({1, 2, 3, 4, 5})}, IntegerValue(0x0000000504030201ull)},
        {"ToInteger of a Buffer in 32-bit mode", AML_TO_INTEGER_OP, {Buffer({1, 2, 3, 4, 5})},
         IntegerValue(0x04030201), Width::k32},
        {"ToInteger of an Integer", AML_TO_INTEGER_OP, {Integer(5)}, IntegerValue(5)},
        {"ToInteger of an empty Buffer", AML_TO_INTEGER_OP, {Buffer(no_bytes)}, Failure(AE_AML_BUFFER_LIMIT)},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Conversion failures are rows of the same table, so the helper has to handle both an
        // expected value and an expected status.
        ExpectWithTarget(c);
    }
}

TEST_F(OperatorTest, ConversionOperatorsRefuseAPackage)
{
    // The four operators accept the same three operand types, so one message fits them all.
    for (uint16_t opcode : {AML_TO_BUFFER_OP, AML_TO_DECIMAL_STRING_OP, AML_TO_HEX_STRING_OP, AML_TO_INTEGER_OP}) {
        SCOPED_TRACE(AcpiPsGetOpcodeName(opcode));
        // The Package reaches the operator through a Local, which the setup term fills first. The
        // null name stands for an omitted target.
        ExpectResult(Op(opcode, {Local(0), NullName()}),
                     Failure(AE_AML_OPERAND_TYPE, "Needed [Integer/String/Buffer], found [Package]"), Width::k64,
                     {Set(0, Package({One()}))});
    }
}

TEST_F(OperatorTest, LNotIsTrueForZeroOnly)
{
    // The operand is converted to an Integer before the test against zero. The String 0 and a
    // Buffer of zero bytes are therefore true, while {0, 1} reads as 0x100 and is false. Bit 63
    // alone guards against looking at the low half only. True is all ones in the width of the
    // mode, hence 0xFFFFFFFF in the 32-bit row.
    const OperatorCase cases[] = {
        {"LNot of 0", AML_LOGICAL_NOT_OP, {Zero()}, IntegerValue(kOnes)},
        {"LNot of 5", AML_LOGICAL_NOT_OP, {Integer(5)}, IntegerValue(0)},
        {"LNot of all ones", AML_LOGICAL_NOT_OP, {Ones()}, IntegerValue(0)},
        {"LNot of bit 63 alone", AML_LOGICAL_NOT_OP, {Integer(0x8000000000000000ull)}, IntegerValue(0)},
        {"LNot of the String 0", AML_LOGICAL_NOT_OP, {String("0")}, IntegerValue(kOnes)},
        {"LNot of a Buffer of zero bytes", AML_LOGICAL_NOT_OP, {Buffer({0, 0})}, IntegerValue(kOnes)},
        {"LNot of a Buffer with a set byte", AML_LOGICAL_NOT_OP, {Buffer({0, 1})}, IntegerValue(0)},
        {"LNot of 0 in 32-bit mode", AML_LOGICAL_NOT_OP, {Zero()}, IntegerValue(0xFFFFFFFF), Width::k32},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // LNot has no target operand in AML, so this table uses the helper without one.
        ExpectWithoutTarget(c);
    }
}

// Both operators read their operand and write the result back to it, so the value of the operator
// and the value left in the operand are checked separately against the same expectation.
TEST_F(OperatorTest, IncrementAndDecrementUpdateTheirOperand)
{
    struct Case {
        const char* what;
        uint16_t opcode;
        // Stored into Local 0 before each of the two runs.
        Aml initial;
        Expected expected;
        Width width = Width::k64;
    };
    // Arithmetic wraps at the width of the mode: 0xFFFFFFFF plus 1 is 0 in 32-bit mode. The
    // implicit conversion of a String reads hexadecimal, so 41 is 0x41 and becomes 0x42, unlike
    // ToInteger, which reads digits without a prefix as decimal. The Buffer {0x00, 0x01} is 0x100,
    // and one less is 0xFF.
    const Case cases[] = {
        {"Increment", AML_INCREMENT_OP, Integer(5), IntegerValue(6)},
        {"Decrement", AML_DECREMENT_OP, Integer(5), IntegerValue(4)},
        {"Increment wraps", AML_INCREMENT_OP, Ones(), IntegerValue(0)},
        {"Decrement wraps", AML_DECREMENT_OP, Zero(), IntegerValue(kOnes)},
        {"Increment wraps in 32-bit mode", AML_INCREMENT_OP, Integer(0xFFFFFFFF), IntegerValue(0), Width::k32},
        {"Decrement wraps in 32-bit mode", AML_DECREMENT_OP, Zero(), IntegerValue(0xFFFFFFFF), Width::k32},
        {"Increment of a String makes an Integer", AML_INCREMENT_OP, String("41"), IntegerValue(0x42)},
        {"Decrement of a Buffer makes an Integer", AML_DECREMENT_OP, Buffer({0x00, 0x01}), IntegerValue(0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block ends this trace before the next one begins, so a failure names one
            // of the two checks and not both.
            SCOPED_TRACE("the operator's value");
            ExpectResult(Op(c.opcode, {Local(0)}), c.expected, c.width, {Set(0, c.initial)});
        }
        SCOPED_TRACE("the Local afterwards");
        // The initial value is stored again, so the operator is applied once in this run: 5 gives
        // 6 here, not 7.
        ExpectResult(Local(0), c.expected, c.width, {Set(0, c.initial), Op(c.opcode, {Local(0)})});
    }

    // Through an argument and a named Integer, which keep the new value too.
    ExpectMethod({Op(AML_INCREMENT_OP, {Arg(0)}), Return(Arg(0))}, IntegerValue(8), Width::k64,
                 {Hold(AcpiUtCreateIntegerObject(7))});
    // Two increments in a row show that the named object itself was changed: 1, then 2, then 3.
    // Had the result gone to a temporary, the name would still read 1.
    ExpectResult(NameString("CNT0"), IntegerValue(3), Width::k64,
                 {Name("CNT0", Integer(1)), Op(AML_INCREMENT_OP, {NameString("CNT0")}),
                  Op(AML_INCREMENT_OP, {NameString("CNT0")})});
}

TEST_F(OperatorTest, IncrementOfWhatIsNoIntegerFails)
{
    // Local 3 has not been set, so there is no value to convert.
    ExpectResult(Op(AML_INCREMENT_OP, {Local(3)}),
                 Failure(AE_AML_UNINITIALIZED_LOCAL, "While resolving operands for [Increment]"));
    // A Package has no conversion to an Integer. As with the unset Local, the failure comes while
    // operands are resolved, before any arithmetic.
    ExpectResult(Op(AML_DECREMENT_OP, {Local(0)}),
                 Failure(AE_AML_OPERAND_TYPE, "While resolving operands for [Decrement]"), Width::k64,
                 {Set(0, Package({One()}))});
}

// Named objects the reference tests use, declared by the method itself.
std::vector<Aml> NamedData()
{
    // Many expectations rest on these values. NBUF is declared with six bytes but initialised with
    // two, so it reads as 1, 2 and four zeros and its size is 6. NPKG has its String at index 2.
    // NSTR has four characters, which makes 3 its last valid index.
    return {Name("NINT", Integer(0x1234)), Name("NSTR", String("text")),
            Name("NBUF", Buffer(Integer(6), std::vector<uint8_t>{1, 2})),
            Name("NPKG", Package({One(), Integer(2), String("three")}))};
}

// Joins two term lists in order. The first is taken by value, so the caller's list stays
// unchanged.
std::vector<Aml> With(std::vector<Aml> terms, const std::vector<Aml>& more)
{
    // The additions go last because they may refer to names that the first list declares.
    terms.insert(terms.end(), more.begin(), more.end());
    return terms;
}

TEST_F(OperatorTest, DerefOfFollowsEachKindOfReference)
{
    // The setup terms run after the NamedData declarations, and the operand is then given to
    // DerefOf.
    struct Case {
        const char* what;
        std::vector<Aml> setup;
        Aml operand;
        Expected expected;
    };
    // A RefOf reference is live: NINT is set to 9 after the reference was taken, and 9 is read. An
    // Index reference yields the element: index 2 of {10, 20, 30} gives 30, and index 1 of ABC
    // gives the character code 0x42. A String operand is looked up as a name in the namespace.
    // Index 3 is valid in the four characters of NSTR, but not once NSTR holds a single one, so
    // the later read fails. The sparse Package has three elements with one filled, which leaves
    // index 2 empty.
    const Case cases[] = {
        {"RefOf of a Local", {Set(0, Integer(7)), Set(1, Op(AML_REF_OF_OP, {Local(0)}))}, Local(1), IntegerValue(7)},
        {"RefOf of a name", {}, Op(AML_REF_OF_OP, {NameString("NINT")}), IntegerValue(0x1234)},
        {"RefOf of a name held in a Local", {Set(1, Op(AML_REF_OF_OP, {NameString("NSTR")}))}, Local(1),
         StringValue("text")},
        {"RefOf sees the value stored after it was taken",
         {Set(1, Op(AML_REF_OF_OP, {NameString("NINT")})), Store(Integer(9), NameString("NINT"))}, Local(1),
         IntegerValue(9)},
        {"Index into a Package", {}, Op(AML_INDEX_OP, {NameString("NPKG"), Integer(2), NullName()}),
         StringValue("three")},
        {"Index into a Package held in a Local",
         {Set(0, Package({Integer(10), Integer(20)})), Op(AML_INDEX_OP, {Local(0), One(), Local(1)})}, Local(1),
         IntegerValue(20)},
        {"Index into a Buffer gives the byte", {Set(0, Buffer({10, 20, 30}))},
         Op(AML_INDEX_OP, {Local(0), Integer(2), NullName()}), IntegerValue(30)},
        {"Index into a String gives the character", {Set(0, String("ABC"))},
         Op(AML_INDEX_OP, {Local(0), One(), NullName()}), IntegerValue(0x42)},
        {"a String names the object", {}, String("NINT"), IntegerValue(0x1234)},
        {"a String in a Local names the object", {Set(0, String("NSTR"))}, Local(0), StringValue("text")},
        {"Index to an empty element", {Set(0, SparsePackage(3, {One()}))},
         Op(AML_INDEX_OP, {Local(0), Integer(2), NullName()}), Failure(AE_AML_UNINITIALIZED_ELEMENT)},
        // The byte is read from the String as it is now, not from where it was.
        {"Index into a String that became shorter",
         {Op(AML_INDEX_OP, {NameString("NSTR"), Integer(3), Local(1)}), Store(String("x"), NameString("NSTR"))},
         Local(1), Failure(AE_AML_BUFFER_LIMIT, "Index (0x3) is beyond the end of its Buffer or String")},
        // Nothing stands behind a reference to the Debug object.
        {"RefOf of the Debug object", {Set(1, Op(AML_REF_OF_OP, {Debug()}))}, Local(1),
         Failure(AE_AML_OPERAND_TYPE, "A reference to the Debug object cannot be dereferenced")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declarations come first, then the row's setup, then the DerefOf whose value is checked.
        ExpectResult(Op(AML_DEREF_OF_OP, {c.operand}), c.expected, Width::k64, With(NamedData(), c.setup));
    }

    // An argument, and a reference passed in as the argument.
    ExpectMethod({Return(Op(AML_DEREF_OF_OP, {Op(AML_REF_OF_OP, {Arg(0)})}))}, StringValue("arg"), Width::k64,
                 {Hold(NewString("arg"))});
}

TEST_F(OperatorTest, RefOfGivesAReferenceToTheNode)
{
    // The object is placed at the root and not declared by the method, so its node still exists
    // after the method has ended and can be compared below.
    NamedObject("\\RINT", AcpiUtCreateIntegerObject(5));
    Install("\\OPER", 0, {Return(Op(AML_REF_OF_OP, {NameString("\\RINT")}))});
    AcpiOperandObject* value = nullptr;
    // A method that returns a value ends with AE_CTRL_RETURN_VALUE, which is the success case
    // here. On failure the captured output is added to the message.
    ASSERT_EQ(Run("\\OPER", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    ASSERT_NE(value, nullptr);
    // The type is asserted before the reference members are read, because the operand object is a
    // union and those fields mean nothing for another type.
    ASSERT_EQ(value->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_EQ(value->reference.reference_class, ACPI_REFCLASS_REFOF);
    // The reference points at the namespace node and not at the Integer 5 attached to it, so a
    // later store to the name would be seen through it.
    EXPECT_EQ(value->reference.object, Node("\\RINT"));
}

TEST_F(OperatorTest, CondRefOfTellsWhetherTheNameExists)
{
    struct Case {
        const char* what;
        // Whole method bodies with their own Return, since some rows look at the operator's value
        // and others at the target afterwards.
        std::vector<Aml> body;
        Expected expected;
        Width width = Width::k64;
    };
    const Aml cond_ref_nint = Op(AML_COND_REF_OF_OP, {NameString("NINT"), Local(0)});
    // NamedData declares no MISS. For this operator a failed lookup is an answer and not an error,
    // so the method goes on running.
    const Aml cond_ref_miss = Op(AML_COND_REF_OF_OP, {NameString("MISS"), Local(0)});
    // True is all ones in the width of the mode. The last row puts 5 in the Local first: a missing
    // name gives false without writing to the target, so 5 must still be there.
    const Case cases[] = {
        {"an existing name is true", {Return(cond_ref_nint)}, IntegerValue(kOnes)},
        {"true in 32-bit mode", {Return(cond_ref_nint)}, IntegerValue(0xFFFFFFFF), Width::k32},
        {"without a target", {Return(Op(AML_COND_REF_OF_OP, {NameString("NINT"), NullName()}))},
         IntegerValue(kOnes)},
        {"the target gets a reference", {cond_ref_nint, Return(Op(AML_DEREF_OF_OP, {Local(0)}))},
         IntegerValue(0x1234)},
        {"a missing name is false", {Return(cond_ref_miss)}, IntegerValue(0)},
        {"a missing name leaves the target alone", {Set(0, Integer(5)), cond_ref_miss, Return(Local(0))},
         IntegerValue(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body follows the declarations, so NINT already exists when the operator looks it up.
        ExpectMethod(With(NamedData(), c.body), c.expected, c.width);
    }
}

TEST_F(OperatorTest, ObjectTypeReportsTheTypeBehindReferences)
{
    struct Case {
        const char* what;
        std::vector<Aml> setup;
        Aml operand;
        // The type number that the operator returns as an Integer; 0 stands for an object without
        // a type.
        uint64_t type;
    };
    // An unset Local and an empty Package element give 0 instead of the uninitialised errors that
    // Increment and DerefOf raise. References are followed, so a RefOf of NSTR reports a String.
    // An Index into a Package reports the type of the element, but an Index into a Buffer reports
    // a Buffer Field and not an Integer. The Method row relies on a method named \OPER existing
    // while the row runs.
    const Case cases[] = {
        {"an Integer in a Local", {Set(0, Integer(5))}, Local(0), ACPI_TYPE_INTEGER},
        {"a String in a Local", {Set(0, String("s"))}, Local(0), ACPI_TYPE_STRING},
        {"a Buffer in a Local", {Set(0, Buffer({1}))}, Local(0), ACPI_TYPE_BUFFER},
        {"a Package in a Local", {Set(0, Package({One()}))}, Local(0), ACPI_TYPE_PACKAGE},
        {"an unset Local", {}, Local(3), 0},
        {"a named Integer", {}, NameString("NINT"), ACPI_TYPE_INTEGER},
        {"a named Package", {}, NameString("NPKG"), ACPI_TYPE_PACKAGE},
        {"a Device", {Device("DEV0", {})}, NameString("DEV0"), ACPI_TYPE_DEVICE},
        {"an Event", {Event("EVT0")}, NameString("EVT0"), ACPI_TYPE_EVENT},
        {"a Method", {}, NameString("\\OPER"), ACPI_TYPE_METHOD},
        {"a Mutex", {Mutex("MTX0", 0)}, NameString("MTX0"), ACPI_TYPE_MUTEX},
        {"a Thermal zone", {ThermalZone("TZ00", {})}, NameString("TZ00"), ACPI_TYPE_THERMAL},
        {"the Debug object", {}, Debug(), ACPI_TYPE_DEBUG_OBJECT},
        {"a RefOf of a String", {Set(1, Op(AML_REF_OF_OP, {NameString("NSTR")}))}, Local(1), ACPI_TYPE_STRING},
        {"a RefOf of a Device", {Device("DEV0", {}), Set(1, Op(AML_REF_OF_OP, {NameString("DEV0")}))}, Local(1),
         ACPI_TYPE_DEVICE},
        {"an Index into a Buffer", {Op(AML_INDEX_OP, {NameString("NBUF"), Zero(), Local(1)})}, Local(1),
         ACPI_TYPE_BUFFER_FIELD},
        {"an Index to a Package element", {Op(AML_INDEX_OP, {NameString("NPKG"), Integer(2), Local(1)})}, Local(1),
         ACPI_TYPE_STRING},
        {"an Index to an empty element",
         {Set(0, SparsePackage(3, {One()})), Op(AML_INDEX_OP, {Local(0), Integer(2), Local(1)})}, Local(1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The operand is passed unevaluated as a name, Local or reference term, so the operator
        // has to resolve it to the object behind it.
        ExpectResult(Op(AML_OBJECT_TYPE_OP, {c.operand}), IntegerValue(c.type), Width::k64,
                     With(NamedData(), c.setup));
    }
}

TEST_F(OperatorTest, SizeOfCountsBytesCharactersAndElements)
{
    struct Case {
        const char* what;
        std::vector<Aml> setup;
        Aml operand;
        Expected expected;
        Width width = Width::k64;
    };
    const std::vector<uint8_t> no_bytes;
    // A String counts its characters without the closing zero byte, so ABCD gives 4, although
    // ToBuffer would include that byte. A Buffer counts its declared length: 8 with two
    // initialisers is still 8. A Package counts empty elements too, so five slots with one filled
    // give 5. An Integer has the width of the mode, 8 or 4 bytes. A Device has no size and is
    // refused.
    const Case cases[] = {
        {"a String", {Set(0, String("ABCD"))}, Local(0), IntegerValue(4)},
        {"the empty String", {Set(0, String(""))}, Local(0), IntegerValue(0)},
        {"a Buffer", {Set(0, Buffer({1, 2, 3}))}, Local(0), IntegerValue(3)},
        {"an empty Buffer", {Set(0, Buffer(no_bytes))}, Local(0), IntegerValue(0)},
        {"a Buffer longer than its initializer", {Set(0, Buffer(Integer(8), std::vector<uint8_t>{1, 2}))}, Local(0),
         IntegerValue(8)},
        {"a Package", {Set(0, Package({One(), One(), One()}))}, Local(0), IntegerValue(3)},
        {"a Package with empty elements", {Set(0, SparsePackage(5, {One()}))}, Local(0), IntegerValue(5)},
        {"an Integer", {Set(0, Integer(5))}, Local(0), IntegerValue(8)},
        {"an Integer in 32-bit mode", {Set(0, Integer(5))}, Local(0), IntegerValue(4), Width::k32},
        {"a named Buffer", {}, NameString("NBUF"), IntegerValue(6)},
        {"a named Package", {}, NameString("NPKG"), IntegerValue(3)},
        {"through a RefOf", {Set(1, Op(AML_REF_OF_OP, {NameString("NSTR")}))}, Local(1), IntegerValue(4)},
        {"a Device", {Device("DEV0", {})}, NameString("DEV0"),
         Failure(AE_AML_OPERAND_TYPE, "Operand must be Buffer/Integer/String/Package - found type Device")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The width matters to the Integer rows alone; the other sizes do not depend on it.
        ExpectResult(Op(AML_SIZE_OF_OP, {c.operand}), c.expected, c.width, With(NamedData(), c.setup));
    }
}

TEST_F(OperatorTest, TimerReadsTheOsTimer)
{
    Install("\\OPER", 0, {Return(Timer())});
    // The timer value cannot be predicted, so it is bracketed by two direct readings. The first
    // must be taken before the method runs and the second after it.
    const uint64_t before = AcpiOsGetTimer();
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\OPER", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    const uint64_t after = AcpiOsGetTimer();
    ASSERT_NE(value, nullptr);
    // Checked first, since the integer member of the union is meaningful for this type only.
    ASSERT_EQ(value->common.type, ACPI_TYPE_INTEGER);
    EXPECT_LE(before, value->integer.value);
    EXPECT_LE(value->integer.value, after);

    // Two reads in one method never go backwards.
    ExpectResult(Op(AML_LOGICAL_GREATER_OP, {Local(0), Local(1)}), IntegerValue(0), Width::k64,
                 {Set(0, Timer()), Set(1, Timer())});
}

TEST_F(OperatorTest, CopyObjectIntoALocalTakesACopy)
{
    struct Case {
        const char* what;
        std::vector<Aml> body;
        Expected expected;
    };
    // Shared by the row that changes NINT after the copy was made.
    const Aml copy_nint = Op(AML_COPY_OBJECT_OP, {NameString("NINT"), Local(0)});
    // The copy replaces whatever the Local held, type included: an Integer 5 gives way to the
    // String. It is also independent of its source. Storing 9 into NINT leaves 0x1234 in the
    // Local, where a RefOf taken earlier would read 9. The Package row checks the contents by
    // reading element 2 of the copy.
    const Case cases[] = {
        {"the copy is the operator's value", {Return(Op(AML_COPY_OBJECT_OP, {String("abc"), Local(0)}))},
         StringValue("abc")},
        {"the Local takes the copy's type", {Set(0, Integer(5)), Op(AML_COPY_OBJECT_OP, {NameString("NSTR"), Local(0)}),
                                             Return(Local(0))},
         StringValue("text")},
        {"a Buffer", {Op(AML_COPY_OBJECT_OP, {NameString("NBUF"), Local(0)}), Return(Local(0))},
         BufferValue({1, 2, 0, 0, 0, 0})},
        {"a Package", {Op(AML_COPY_OBJECT_OP, {NameString("NPKG"), Local(0)}),
                       Return(Op(AML_DEREF_OF_OP, {Op(AML_INDEX_OP, {Local(0), Integer(2), NullName()})}))},
         StringValue("three")},
        {"a later store to the source leaves the copy alone",
         {copy_nint, Store(Integer(9), NameString("NINT")), Return(Local(0))}, IntegerValue(0x1234)},
        // A Device stands for itself: there is no value to copy.
        {"a Device", {Device("DEV0", {}), Op(AML_COPY_OBJECT_OP, {NameString("DEV0"), Local(0)}), Return(One())},
         Failure(AE_AML_OPERAND_TYPE, "CopyObject cannot copy [Device] DEV0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These bodies bring their own Return, so they run as complete methods after the named
        // objects are declared.
        ExpectMethod(With(NamedData(), c.body), c.expected);
    }
}

}  // namespace
}  // namespace zgtest
