// Two-operand operators run from AML: LAnd and LOr, the comparisons and
// their LNot forms, integer arithmetic in both widths, Mod and Divide,
// Concatenate, ToString, Index and ConcatenateResTemplate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// All 64 bits set, which is the value AML gives for true. It is also what 0 minus 1 wraps to and
// what NOr of two zeros yields, so the arithmetic rows use it too.
constexpr uint64_t kOnes = ~uint64_t{0};
// True is all ones and not 1, so an operator that returned a C++ bool widened to an integer would
// fail these rows.
const Expected kTrue = IntegerValue(kOnes);
// False is zero at either width, so 32-bit rows share this value, while a true result needs
// kTrue32.
const Expected kFalse = IntegerValue(0);
// True as a 32-bit table sees it: the result is cut to the integer width.
const Expected kTrue32 = IntegerValue(0xFFFFFFFF);

// Builds a Store term and runs nothing itself. Tests put such terms ahead of the expression they
// check, so that the Local has its value by the time the expression reads it.
Aml Set(uint32_t local, const Aml& value) { return Store(value, Local(local)); }

// Both operators turn their operands into Integers and then ask only whether each is non-zero.
// They are not bitwise: 1 and 2 share no set bit, yet their LAnd is true.
TEST_F(OperatorTest, LAndAndLOrTakeAnyNonZeroAsTrue)
{
    // The row with bits 63 and 32 would turn false if an operand were cut to 32 bits. The String
    // "0" is false because its value counts, not its length. Buffer {0, 1} reads low byte first as
    // 0x100, so it is true although its first byte is zero.
    const OperatorCase cases[] = {
        {"LAnd of two non-zero values", AML_LOGICAL_AND_OP, {One(), Integer(2)}, kTrue},
        {"LAnd with a zero", AML_LOGICAL_AND_OP, {One(), Zero()}, kFalse},
        {"LAnd of bit 63 and bit 32", AML_LOGICAL_AND_OP, {Integer(0x8000000000000000ull), Integer(0x100000000ull)},
         kTrue},
        {"LOr of two zeros", AML_LOGICAL_OR_OP, {Zero(), Zero()}, kFalse},
        {"LOr with one non-zero value", AML_LOGICAL_OR_OP, {Zero(), Integer(5)}, kTrue},
        {"LAnd converts Strings", AML_LOGICAL_AND_OP, {String("1"), String("0")}, kFalse},
        {"LOr converts a Buffer", AML_LOGICAL_OR_OP, {Buffer({0, 1}), Zero()}, kTrue},
        {"LAnd true in 32-bit mode", AML_LOGICAL_AND_OP, {One(), One()}, kTrue32, Width::k32},
    };
    for (const OperatorCase& c : cases) {
        // The assertions sit in a shared helper and would report the same place for every row, so
        // the trace adds the row's label to a failure.
        SCOPED_TRACE(c.what);
        // LAnd and LOr have no target operand in AML, unlike the arithmetic operators further
        // down, so they need the helper that adds none.
        ExpectWithoutTarget(c);
    }
}

// The order of the operands matters in these builders: the first one sets the type that the second
// is converted to, so LEqual(a, b) and LEqual(b, a) can differ.
Aml LEqual(const Aml& a, const Aml& b) { return Op(AML_LOGICAL_EQUAL_OP, {a, b}); }
Aml LGreater(const Aml& a, const Aml& b) { return Op(AML_LOGICAL_GREATER_OP, {a, b}); }
Aml LLess(const Aml& a, const Aml& b) { return Op(AML_LOGICAL_LESS_OP, {a, b}); }
// AML has no separate opcodes for not-equal, less-or-equal and greater-or-equal. They are encoded
// as LNot around the opposite comparison, which is how the last group of rows builds them.
Aml LNot(const Aml& a) { return Op(AML_LOGICAL_NOT_OP, {a}); }

// Conversion comes first and comparison second, so the outcome depends on what the second operand
// looks like in the first one's type. "ABC" against Buffer {0x41, 0x42, 0x43} compares with the
// text "0x41 0x42 0x43" and is false. With the Buffer first, the String becomes four bytes, its
// closing zero included, and is again unequal.
TEST_F(OperatorTest, ComparisonsConvertToTheFirstOperandsType)
{
    struct Case {
        const char* what;
        // Holds a whole term instead of an opcode with operands, so that a row can nest a
        // comparison inside LNot.
        Aml expression;
        Expected expected;
        // Rows that leave this out run with 64-bit Integers. A true result in a k32 row must be
        // paired with kTrue32, since the all-ones value is then cut to 32 bits.
        Width width = Width::k64;
    };
    // A typed empty vector, so the rows for empty Buffers state plainly which kind of list is
    // empty.
    const std::vector<uint8_t> no_bytes;
    // For Strings and Buffers the first differing element decides, and length counts only when one
    // is a prefix of the other: "AB" is less than "B" because 0x41 is below 0x42, and "ABC" is
    // greater than "AB" because 3 is above 2. An Integer that becomes a Buffer fills the table's
    // width, so One() equals {1, 0, 0, 0} in 32-bit mode but not the 8-byte form. An empty Buffer
    // has no Integer value and fails, yet two empty Buffers need no conversion and are equal.
    const Case cases[] = {
        // Integers compare unsigned.
        {"equal Integers", LEqual(Integer(5), Integer(5)), kTrue},
        {"different Integers", LEqual(Integer(5), Integer(6)), kFalse},
        {"all ones is greater than 1", LGreater(Ones(), One()), kTrue},
        {"1 is less than all ones", LLess(One(), Ones()), kTrue},
        {"bit 63 is greater than bit 62", LGreater(Integer(0x8000000000000000ull), Integer(0x4000000000000000ull)),
         kTrue},
        {"an Integer is not less than itself", LLess(Integer(7), Integer(7)), kFalse},
        {"true in 32-bit mode", LEqual(Integer(5), Integer(5)), kTrue32, Width::k32},

        // Integer first: the other operand becomes an Integer.
        {"an Integer and a String read as hexadecimal", LEqual(Integer(0x41), String("41")), kTrue},
        {"an Integer and a String with a 0x prefix", LEqual(Integer(0x41), String("0x41")), kTrue},
        {"an Integer less than a String's value", LLess(Integer(0x41), String("42")), kTrue},
        {"an Integer and a Buffer", LEqual(Integer(0x0201), Buffer({1, 2})), kTrue},
        {"an Integer and a longer Buffer in 32-bit mode", LEqual(Integer(0x04030201), Buffer({1, 2, 3, 4, 5})),
         kTrue32, Width::k32},
        {"an Integer and an empty Buffer", LEqual(One(), Buffer(no_bytes)), Failure(AE_AML_BUFFER_LIMIT)},

        // Strings compare bytes, then lengths.
        {"equal Strings", LEqual(String("ABC"), String("ABC")), kTrue},
        {"Strings differing in the last byte", LEqual(String("ABC"), String("ABD")), kFalse},
        {"a String and its prefix are not equal", LEqual(String("ABC"), String("AB")), kFalse},
        {"the longer String is greater", LGreater(String("ABC"), String("AB")), kTrue},
        {"the shorter String is less", LLess(String("AB"), String("ABC")), kTrue},
        {"the shorter String is not greater", LGreater(String("AB"), String("ABC")), kFalse},
        {"a String is not less than itself", LLess(String("ABC"), String("ABC")), kFalse},
        {"a String is not greater than itself", LGreater(String("ABC"), String("ABC")), kFalse},
        {"the first differing byte decides before the length", LLess(String("AB"), String("B")), kTrue},
        {"the first differing byte decides, greater", LGreater(String("ABD"), String("ABCE")), kTrue},
        {"two empty Strings are equal", LEqual(String(""), String("")), kTrue},
        {"the empty String is less than any other", LLess(String(""), String("A")), kTrue},

        // String first: the other operand becomes its implicit hexadecimal text.
        {"a String and a Buffer of its bytes", LEqual(String("ABC"), Buffer({0x41, 0x42, 0x43})), kFalse},
        {"a String and the text of a Buffer", LEqual(String("0x41 0x42"), Buffer({0x41, 0x42})), kTrue},
        {"a String and the text of an Integer", LEqual(String("0000000000001234"), Integer(0x1234)), kTrue},
        {"a String and the text of an Integer in 32-bit mode", LEqual(String("00001234"), Integer(0x1234)), kTrue32,
         Width::k32},

        // Buffers compare unsigned bytes, then lengths.
        {"equal Buffers", LEqual(Buffer({1, 2, 3}), Buffer({1, 2, 3})), kTrue},
        {"Buffers of different lengths are not equal", LEqual(Buffer({1, 2}), Buffer({1, 2, 0})), kFalse},
        {"the longer Buffer is greater", LGreater(Buffer({1, 2, 3}), Buffer({1, 2})), kTrue},
        {"the shorter Buffer is less", LLess(Buffer({1, 2}), Buffer({1, 2, 3})), kTrue},
        {"a larger byte beats a longer Buffer", LGreater(Buffer({1, 3}), Buffer({1, 2, 3})), kTrue},
        {"a larger byte is not less", LLess(Buffer({1, 3}), Buffer({1, 2, 3})), kFalse},
        {"bytes compare unsigned", LGreater(Buffer({0x80}), Buffer({0x7F})), kTrue},
        {"bytes compare unsigned, less", LLess(Buffer({0x7F}), Buffer({0xFF})), kTrue},
        {"two empty Buffers are equal", LEqual(Buffer(no_bytes), Buffer(no_bytes)), kTrue},

        // Buffer first: the other operand becomes a Buffer.
        {"a Buffer and a String with its zero byte", LEqual(Buffer({0x41, 0x42, 0x43}), String("ABC")), kFalse},
        {"a Buffer ending in zero and a String", LEqual(Buffer({0x41, 0x42, 0x43, 0}), String("ABC")), kTrue},
        {"a Buffer and an Integer", LEqual(Buffer({1, 0, 0, 0, 0, 0, 0, 0}), One()), kTrue},
        {"an 8-byte Buffer and an Integer in 32-bit mode", LEqual(Buffer({1, 0, 0, 0, 0, 0, 0, 0}), One()), kFalse,
         Width::k32},
        {"a 4-byte Buffer and an Integer in 32-bit mode", LEqual(Buffer({1, 0, 0, 0}), One()), kTrue32, Width::k32},

        // LNotEqual, LLessEqual and LGreaterEqual are LNot of the others.
        {"LNotEqual of equal Strings", LNot(LEqual(String("ABC"), String("ABC"))), kFalse},
        {"LNotEqual of Strings of different lengths", LNot(LEqual(String("AB"), String("ABC"))), kTrue},
        {"LLessEqual of a shorter String", LNot(LGreater(String("AB"), String("ABC"))), kTrue},
        {"LLessEqual of equal Buffers", LNot(LGreater(Buffer({1, 2}), Buffer({1, 2}))), kTrue},
        {"LLessEqual of a greater Integer", LNot(LGreater(Integer(3), Integer(2))), kFalse},
        {"LGreaterEqual of a longer Buffer", LNot(LLess(Buffer({1, 2, 3}), Buffer({1, 2}))), kTrue},
        {"LGreaterEqual of a smaller Integer", LNot(LLess(Integer(2), Integer(3))), kFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectResult(c.expression, c.expected, c.width);
    }
}

// A Package has no conversion to Integer, String or Buffer, so it is refused on either side of a
// comparison instead of comparing as unequal.
TEST_F(OperatorTest, ComparisonsRefuseWhatIsNotData)
{
    // Both positions must give the same status and the same message, so a change to the check on
    // one operand alone shows up here.
    const Expected refused = Failure(AE_AML_OPERAND_TYPE, "Needed [Integer/String/Buffer], found [Package]");
    // The last argument is setup that runs before the expression. It puts the Package into Local0,
    // from where the comparison reads it as its first operand.
    ExpectResult(LEqual(Local(0), One()), refused, Width::k64, {Set(0, Package({One()}))});
    // Here the first operand is a valid Integer, so the refusal can come only from handling the
    // second one.
    ExpectResult(LLess(One(), Local(0)), refused, Width::k64, {Set(0, Package({One()}))});
}

// Results are taken modulo the Integer width and a wrap is not an error. In 64-bit mode all ones
// plus 2 gives 1. In 32-bit mode 0x10000 times 0x10001 is 0x100010000, of which 0x10000 remains.
// Operands are converted first: "10" is read as hexadecimal 0x10, so adding Buffer {1} gives 0x11.
TEST_F(OperatorTest, ArithmeticWrapsAndShiftsEndAtTheWidth)
{
    // A shift count at or above the width must give 0, which a plain C++ shift does not promise.
    // The counts are chosen to expose shortcuts: masking 65 to six bits would shift by 1 and give
    // 2, and so would cutting 0x100000001 to 32 bits. Surplus operand data is dropped from the
    // end: a 17-digit String keeps its first 16 digits, and a nine-byte Buffer its first eight
    // bytes. In 32-bit mode those limits are 8 digits and 4 bytes.
    const OperatorCase cases[] = {
        {"Add", AML_ADD_OP, {One(), Integer(2)}, IntegerValue(3)},
        {"Add wraps", AML_ADD_OP, {Ones(), Integer(2)}, IntegerValue(1)},
        {"Add carries past 32 bits", AML_ADD_OP, {Integer(0xFFFFFFFF), One()}, IntegerValue(0x100000000ull)},
        {"Add wraps in 32-bit mode", AML_ADD_OP, {Integer(0xFFFFFFFF), One()}, IntegerValue(0), Width::k32},
        {"Add converts its operands", AML_ADD_OP, {String("10"), Buffer({1})}, IntegerValue(0x11)},
        {"a String operand may have a 0x prefix", AML_ADD_OP, {String(" 0x10"), Zero()}, IntegerValue(0x10)},
        {"a String operand ends at its first non-digit", AML_ADD_OP, {String("1Fz9"), Zero()}, IntegerValue(0x1F)},
        {"a String operand keeps 16 digits", AML_ADD_OP, {String("1234567890ABCDEF1"), Zero()},
         IntegerValue(0x1234567890ABCDEFull)},
        {"a String operand keeps 8 digits in 32-bit mode", AML_ADD_OP, {String("123456789"), Zero()},
         IntegerValue(0x12345678), Width::k32},
        {"a Buffer operand keeps 8 bytes", AML_ADD_OP, {Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9}), Zero()},
         IntegerValue(0x0807060504030201ull)},
        {"a Buffer operand keeps 4 bytes in 32-bit mode", AML_ADD_OP, {Buffer({1, 2, 3, 4, 5}), Zero()},
         IntegerValue(0x04030201), Width::k32},
        {"an empty Buffer operand", AML_ADD_OP, {Buffer(std::vector<uint8_t>{}), Zero()},
         Failure(AE_AML_BUFFER_LIMIT)},
        {"Subtract", AML_SUBTRACT_OP, {Integer(10), Integer(3)}, IntegerValue(7)},
        {"Subtract wraps", AML_SUBTRACT_OP, {Zero(), One()}, IntegerValue(kOnes)},
        {"Subtract wraps in 32-bit mode", AML_SUBTRACT_OP, {Zero(), One()}, IntegerValue(0xFFFFFFFF), Width::k32},
        {"Multiply", AML_MULTIPLY_OP, {Integer(6), Integer(7)}, IntegerValue(42)},
        {"Multiply wraps", AML_MULTIPLY_OP, {Integer(0x100000000ull), Integer(0x100000000ull)}, IntegerValue(0)},
        {"Multiply past 32 bits", AML_MULTIPLY_OP, {Integer(0x10000), Integer(0x10000)},
         IntegerValue(0x100000000ull)},
        {"Multiply wraps in 32-bit mode", AML_MULTIPLY_OP, {Integer(0x10000), Integer(0x10001)},
         IntegerValue(0x10000), Width::k32},

        {"And", AML_BIT_AND_OP, {Integer(0xF0F0), Integer(0xFF00)}, IntegerValue(0xF000)},
        {"Or", AML_BIT_OR_OP, {Integer(0xF0F0), Integer(0xFF00)}, IntegerValue(0xFFF0)},
        {"XOr", AML_BIT_XOR_OP, {Integer(0xF0F0), Integer(0xFF00)}, IntegerValue(0x0FF0)},
        {"NAnd complements all 64 bits", AML_BIT_NAND_OP, {Integer(0xF0F0), Integer(0xFF00)},
         IntegerValue(0xFFFFFFFFFFFF0FFFull)},
        {"NAnd in 32-bit mode", AML_BIT_NAND_OP, {Integer(0xF0F0), Integer(0xFF00)}, IntegerValue(0xFFFF0FFF),
         Width::k32},
        {"NOr complements all 64 bits", AML_BIT_NOR_OP, {Integer(0xF0F0), Integer(0xFF00)},
         IntegerValue(0xFFFFFFFFFFFF000Full)},
        {"NOr of zeros", AML_BIT_NOR_OP, {Zero(), Zero()}, IntegerValue(kOnes)},
        {"NOr in 32-bit mode", AML_BIT_NOR_OP, {Zero(), Zero()}, IntegerValue(0xFFFFFFFF), Width::k32},

        {"ShiftLeft by 63", AML_SHIFT_LEFT_OP, {One(), Integer(63)}, IntegerValue(0x8000000000000000ull)},
        {"ShiftLeft by 64", AML_SHIFT_LEFT_OP, {One(), Integer(64)}, IntegerValue(0)},
        {"ShiftLeft by more than 64", AML_SHIFT_LEFT_OP, {One(), Integer(65)}, IntegerValue(0)},
        {"ShiftLeft by a count above 32 bits", AML_SHIFT_LEFT_OP, {One(), Integer(0x100000001ull)}, IntegerValue(0)},
        {"ShiftLeft by 32", AML_SHIFT_LEFT_OP, {One(), Integer(32)}, IntegerValue(0x100000000ull)},
        {"ShiftLeft by 31 in 32-bit mode", AML_SHIFT_LEFT_OP, {One(), Integer(31)}, IntegerValue(0x80000000),
         Width::k32},
        {"ShiftLeft by 32 in 32-bit mode", AML_SHIFT_LEFT_OP, {One(), Integer(32)}, IntegerValue(0), Width::k32},
        {"ShiftLeft out of 32 bits in 32-bit mode", AML_SHIFT_LEFT_OP, {Integer(0x80000001), One()},
         IntegerValue(2), Width::k32},
        {"ShiftRight by 63", AML_SHIFT_RIGHT_OP, {Integer(0x8000000000000000ull), Integer(63)}, IntegerValue(1)},
        {"ShiftRight by 64", AML_SHIFT_RIGHT_OP, {Ones(), Integer(64)}, IntegerValue(0)},
        {"ShiftRight by 32", AML_SHIFT_RIGHT_OP, {Integer(0x100000000ull), Integer(32)}, IntegerValue(1)},
        {"ShiftRight by 31 in 32-bit mode", AML_SHIFT_RIGHT_OP, {Integer(0x80000000), Integer(31)}, IntegerValue(1),
         Width::k32},
        {"ShiftRight by 32 in 32-bit mode", AML_SHIFT_RIGHT_OP, {Integer(0x80000000), Integer(32)}, IntegerValue(0),
         Width::k32},

        {"Mod", AML_MOD_OP, {Integer(10), Integer(3)}, IntegerValue(1)},
        {"Mod is unsigned", AML_MOD_OP, {Ones(), Integer(0x10)}, IntegerValue(0xF)},
        {"Mod by a larger divisor", AML_MOD_OP, {Integer(3), Integer(10)}, IntegerValue(3)},
        {"Mod by zero", AML_MOD_OP, {Integer(5), Zero()}, Failure(AE_AML_DIVIDE_BY_ZERO, "Divide by zero")},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows list just the two source operands. These operators also take a target in AML, and
        // the helper deals with that one.
        ExpectWithTarget(c);
    }
}

// The remainder target comes before the quotient target, as in the AML encoding. Both are of the
// same type here, so swapping them would compile and store each result in the wrong place. Pass
// NullName() for a result that is not to be stored.
Aml Divide(const Aml& dividend, const Aml& divisor, const Aml& remainder, const Aml& quotient)
{
    return Op(AML_DIVIDE_OP, {dividend, divisor, remainder, quotient});
}

// Divide yields two numbers: 17 by 5 leaves remainder 2 and quotient 3, and the operator's own
// value is the quotient. The remainder is stored first, which is visible when both targets are
// Local0: the quotient overwrites it and 3 is left.
TEST_F(OperatorTest, DivideStoresTheRemainderThenTheQuotient)
{
    struct Case {
        const char* what;
        // A list of statements rather than one expression, because a stored result can be seen
        // only by a later statement that returns the Local.
        std::vector<Aml> body;
        Expected expected;
    };
    // Three rows share this term and return in turn its value, Local0 and Local1, expecting 3, 2
    // and 3.
    const Aml divide = Divide(Integer(17), Integer(5), Local(0), Local(1));
    // Unsigned division of all ones by 0x10 gives 0x0FFFFFFFFFFFFFFF, where a signed one would see
    // -1 and give 0. A zero divisor ends the method with an error, so the Return after it does not
    // run. In the last row Local0 can take the remainder but a Device cannot take the quotient,
    // and that one refused store fails the method.
    const Case cases[] = {
        {"the quotient is the value", {Return(Divide(Integer(17), Integer(5), NullName(), NullName()))},
         IntegerValue(3)},
        {"the quotient with both targets", {Return(divide)}, IntegerValue(3)},
        {"the first target gets the remainder", {divide, Return(Local(0))}, IntegerValue(2)},
        {"the second target gets the quotient", {divide, Return(Local(1))}, IntegerValue(3)},
        {"one Local for both ends with the quotient",
         {Divide(Integer(17), Integer(5), Local(0), Local(0)), Return(Local(0))}, IntegerValue(3)},
        {"division is unsigned", {Divide(Ones(), Integer(0x10), Local(0), Local(1)), Return(Local(1))},
         IntegerValue(0x0FFFFFFFFFFFFFFFull)},
        {"a smaller dividend", {Divide(Integer(3), Integer(10), Local(0), Local(1)), Return(Local(0))},
         IntegerValue(3)},
        {"by zero", {Return(Divide(Integer(5), Zero(), Local(0), Local(1)))},
         Failure(AE_AML_DIVIDE_BY_ZERO, "Divide by zero")},
        {"by zero leaves the targets alone",
         {Set(0, Integer(9)), Divide(Integer(5), Zero(), Local(0), Local(1)), Return(Local(0))},
         Failure(AE_AML_DIVIDE_BY_ZERO)},
        {"a quotient the second target refuses fails it",
         {Device("DEV0", {}), Divide(Integer(17), Integer(5), Local(0), NameString("DEV0")), Return(Local(0))},
         Failure(AE_AML_TARGET_TYPE, "Target must be [Buffer/Integer/String/Reference], found [Device] (DEV0)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body runs as a complete method, so a row can declare its own objects, as the last
        // one does with DEV0.
        ExpectMethod(c.body, c.expected);
    }
}

// Copies the characters without a closing zero. A caller that expects the zero in a Buffer result
// has to append it.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Takes the first list by value, so the named byte lists that the tables use again and again stay
// unchanged.
std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    // Appends at the end, so the argument order is the byte order of the result, and nested calls
    // read from left to right.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The second operand is converted to the first one's type and then appended. Two Integers have no
// joined Integer form, so they yield a Buffer holding both at full width, low byte first: 16 bytes
// in 64-bit mode and 8 in 32-bit mode.
TEST_F(OperatorTest, ConcatenateTakesTheFirstOperandsType)
{
    const std::vector<uint8_t> no_bytes;
    // RefOf refers to Local2 itself and does not read it, so it may stand before the statement
    // that gives Local2 its value.
    const std::vector<Aml> locals = {Set(0, Package({One()})), Set(1, Op(AML_REF_OF_OP, {Local(2)})),
                                     Set(2, Integer(5))};
    // These operands are plain reads of Locals. A row that uses one must also pass the setup
    // statements as its last member, or the Local has no value when the operator runs.
    const Aml package = Local(0);
    const Aml reference = Local(1);
    // Kept without a closing zero because the String rows show none. The row with a Buffer first
    // adds it explicitly, since a String that becomes a Buffer brings its zero byte along.
    const std::vector<uint8_t> package_text = Bytes("[Package Object]");
    // An Integer appended to a String is written with all its digits, so 0x1234 adds 16
    // characters, or 8 in 32-bit mode. With an Integer first, "AB" is read as the number 0xAB. A
    // Package stands in as its descriptive text. After an Integer that text is read as hexadecimal
    // too, and as "[" is no digit the value is 0, which gives the eight zero bytes in that row. An
    // empty String still adds one zero byte to a Buffer, while an empty Buffer adds nothing to a
    // String.
    const OperatorCase cases[] = {
        {"Integer and Integer", AML_CONCATENATE_OP, {One(), Integer(2)},
         BufferValue({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
        {"Integer and Integer in 32-bit mode", AML_CONCATENATE_OP, {One(), Integer(2)},
         BufferValue({1, 0, 0, 0, 2, 0, 0, 0}), Width::k32},
        {"Integer and String", AML_CONCATENATE_OP, {Integer(0x0201), String("AB")},
         BufferValue({1, 2, 0, 0, 0, 0, 0, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0})},
        {"Integer and String in 32-bit mode", AML_CONCATENATE_OP, {Integer(0x0201), String("AB")},
         BufferValue({1, 2, 0, 0, 0xAB, 0, 0, 0}), Width::k32},
        {"Integer and Buffer", AML_CONCATENATE_OP, {One(), Buffer({2, 3})},
         BufferValue({1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0})},
        {"String and String", AML_CONCATENATE_OP, {String("AB"), String("CD")}, StringValue("ABCD")},
        {"String and Integer", AML_CONCATENATE_OP, {String("AB"), Integer(0x1234)},
         StringValue("AB0000000000001234")},
        {"String and Integer in 32-bit mode", AML_CONCATENATE_OP, {String("AB"), Integer(0x1234)},
         StringValue("AB00001234"), Width::k32},
        {"String and Buffer", AML_CONCATENATE_OP, {String("AB"), Buffer({1, 2})}, StringValue("AB0x01 0x02")},
        {"Buffer and Buffer", AML_CONCATENATE_OP, {Buffer({1, 2}), Buffer({3})}, BufferValue({1, 2, 3})},
        {"Buffer and Integer", AML_CONCATENATE_OP, {Buffer({1, 2}), Integer(3)},
         BufferValue({1, 2, 3, 0, 0, 0, 0, 0, 0, 0})},
        {"Buffer and Integer in 32-bit mode", AML_CONCATENATE_OP, {Buffer({1, 2}), Integer(3)},
         BufferValue({1, 2, 3, 0, 0, 0}), Width::k32},
        {"Buffer and String", AML_CONCATENATE_OP, {Buffer({1}), String("AB")}, BufferValue({1, 'A', 'B', 0})},
        {"String and empty Buffer", AML_CONCATENATE_OP, {String("AB"), Buffer(no_bytes)}, StringValue("AB")},
        {"Buffer and empty String", AML_CONCATENATE_OP, {Buffer({1}), String("")}, BufferValue({1, 0})},
        {"two empty Strings", AML_CONCATENATE_OP, {String(""), String("")}, StringValue("")},
        {"two empty Buffers", AML_CONCATENATE_OP, {Buffer(no_bytes), Buffer(no_bytes)}, BufferValue({})},
        {"an empty Buffer first", AML_CONCATENATE_OP, {Buffer(no_bytes), Buffer({7})}, BufferValue({7})},

        {"Package and String", AML_CONCATENATE_OP, {package, String("AB")}, StringValue("[Package Object]AB"),
         Width::k64, locals},
        {"String and Package", AML_CONCATENATE_OP, {String("AB"), package}, StringValue("AB[Package Object]"),
         Width::k64, locals},
        {"Package and Package", AML_CONCATENATE_OP, {package, package},
         StringValue("[Package Object][Package Object]"), Width::k64, locals},
        {"Package and Integer", AML_CONCATENATE_OP, {package, Integer(5)},
         StringValue("[Package Object]0000000000000005"), Width::k64, locals},
        {"Package and Buffer", AML_CONCATENATE_OP, {package, Buffer({1})}, StringValue("[Package Object]0x01"),
         Width::k64, locals},
        {"Buffer and Package", AML_CONCATENATE_OP, {Buffer({1}), package},
         BufferValue(Join(Join({1}, package_text), {0})), Width::k64, locals},
        {"Integer and Package", AML_CONCATENATE_OP, {Integer(5), package},
         BufferValue({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Width::k64, locals},
        {"Reference and String", AML_CONCATENATE_OP, {reference, String("A")}, StringValue("[Reference Object]A"),
         Width::k64, locals},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // For rows with setup statements the Locals must be filled before the operator reads its
        // operands, and the row carries them for that purpose.
        ExpectWithTarget(c);
    }
}

// The result ends at whichever comes first: a zero byte, the requested length or the end of the
// Buffer. None of the three is an error, so a length of 10 on three bytes gives all three.
TEST_F(OperatorTest, ToStringStopsAtTheFirstZeroByte)
{
    const std::vector<uint8_t> no_bytes;
    // All ones as the length asks for as much as there is, at either width. {0x41, 0x42, 0x00,
    // 0x43} with length 4 stops at the zero and gives "AB". The Integer 0x4241 becomes the bytes
    // 0x41, 0x42 and then zeros, so it gives "AB" as well. Bytes of 0x80 and above are copied as
    // they are, without regard to any text encoding.
    const OperatorCase cases[] = {
        {"up to a zero byte", AML_TO_STRING_OP, {Buffer({0x41, 0x00, 0x42}), Ones()}, StringValue("A")},
        {"a zero first byte", AML_TO_STRING_OP, {Buffer({0x00, 0x41}), Ones()}, StringValue("")},
        {"the whole Buffer", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x43}), Ones()}, StringValue("ABC")},
        {"the requested length", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x43}), Integer(2)}, StringValue("AB")},
        {"a length of 0", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x43}), Zero()}, StringValue("")},
        {"a length beyond the Buffer", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x43}), Integer(10)},
         StringValue("ABC")},
        {"the zero byte before the length", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x00, 0x43}), Integer(4)},
         StringValue("AB")},
        {"an empty Buffer", AML_TO_STRING_OP, {Buffer(no_bytes), Ones()}, StringValue("")},
        {"bytes above 0x7F unchanged", AML_TO_STRING_OP, {Buffer({0x80, 0xFF}), Ones()}, StringValue("\x80\xFF")},
        {"a String becomes a Buffer first", AML_TO_STRING_OP, {String("AB"), Ones()}, StringValue("AB")},
        {"an Integer becomes a Buffer first", AML_TO_STRING_OP, {Integer(0x4241), Ones()}, StringValue("AB")},
        {"all ones in 32-bit mode", AML_TO_STRING_OP, {Buffer({0x41, 0x42, 0x43}), Ones()}, StringValue("ABC"),
         Width::k32},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectWithTarget(c);
    }
}

// With the default target the reference is not stored and is just the value of the term. Pass a
// Local to keep it for a later statement.
Aml Index(const Aml& source, const Aml& index, const Aml& target = NullName())
{
    return Op(AML_INDEX_OP, {source, index, target});
}
// Index yields a reference and not the element, so a test that wants the content has to wrap it in
// this.
Aml DerefOf(const Aml& reference) { return Op(AML_DEREF_OF_OP, {reference}); }

// Following a reference into a Package gives the element with its own type, while a Buffer or a
// String gives a single byte as an Integer: index 0 of "ABC" is 0x41.
TEST_F(OperatorTest, IndexReachesElementsBytesAndCharacters)
{
    // Each source has exactly three elements, so 2 is the last valid index and 3 the first bad one
    // for all of them. Locals 3 to 5 are left free for the rows.
    const std::vector<Aml> locals = {
        Set(0, Package({Integer(10), String("two"), Package({Integer(30), Integer(31)})})),
        Set(1, Buffer({0x11, 0x22, 0x33})),
        Set(2, String("ABC")),
    };
    struct Case {
        const char* what;
        // Runs after the shared setup, so a row may overwrite one of the source Locals to check
        // that a reference taken earlier still works.
        std::vector<Aml> body;
        Expected expected;
    };
    // In the nested row the outer Index picks element 2, the Package {30, 31}, and the inner
    // result is indexed again for 31. Two rows overwrite the source Local with zero and still read
    // "two" and 0x33, so the reference must hold on to the object itself. Going past the end gives
    // a different status for each source type, and the index of all ones must be reported in full
    // and not wrap around in the bounds check.
    const Case cases[] = {
        {"a Package element", {Return(DerefOf(Index(Local(0), Zero())))}, IntegerValue(10)},
        {"a String element", {Return(DerefOf(Index(Local(0), One())))}, StringValue("two")},
        {"an element of a nested Package", {Return(DerefOf(Index(DerefOf(Index(Local(0), Integer(2))), One())))},
         IntegerValue(31)},
        {"the reference stored into a Local", {Index(Local(0), One(), Local(3)), Return(DerefOf(Local(3)))},
         StringValue("two")},
        {"the stored reference is also the value",
         {Set(4, Index(Local(0), Zero(), Local(3))), Return(LEqual(DerefOf(Local(3)), DerefOf(Local(4))))},
         IntegerValue(kOnes)},
        {"the reference keeps its Package",
         {Index(Local(0), One(), Local(3)), Set(0, Zero()), Return(DerefOf(Local(3)))}, StringValue("two")},
        {"the reference keeps its Buffer", {Index(Local(1), Integer(2), Local(3)), Set(1, Zero()),
                                            Return(DerefOf(Local(3)))},
         IntegerValue(0x33)},
        {"a Buffer byte", {Return(DerefOf(Index(Local(1), Integer(2))))}, IntegerValue(0x33)},
        {"a String character", {Return(DerefOf(Index(Local(2), Zero())))}, IntegerValue(0x41)},
        {"the last element", {Return(DerefOf(Index(Package({One(), Integer(2)}), One())))}, IntegerValue(2)},
        {"an index given as a String", {Return(DerefOf(Index(Local(1), String("1"))))}, IntegerValue(0x22)},

        {"beyond a Package", {Return(DerefOf(Index(Local(0), Integer(3))))},
         Failure(AE_AML_PACKAGE_LIMIT, "Index (0x000000003) is beyond end of object (length 0x3)")},
        {"beyond a Buffer", {Return(DerefOf(Index(Local(1), Integer(3))))},
         Failure(AE_AML_BUFFER_LIMIT, "is beyond end of object (length 0x3)")},
        {"beyond a String", {Return(DerefOf(Index(Local(2), Integer(3))))},
         Failure(AE_AML_STRING_LIMIT, "is beyond end of object (length 0x3)")},
        {"far beyond a Package", {Return(DerefOf(Index(Local(0), Ones())))},
         Failure(AE_AML_PACKAGE_LIMIT, "Index (0xFFFFFFFFFFFFFFFF) is beyond end of object (length 0x3)")},
        {"into an empty Buffer", {Set(5, Buffer(std::vector<uint8_t>{})), Return(DerefOf(Index(Local(5), Zero())))},
         Failure(AE_AML_BUFFER_LIMIT, "is beyond end of object (length 0x0)")},
        {"into an Integer", {Set(5, Integer(5)), Return(DerefOf(Index(Local(5), Zero())))},
         Failure(AE_AML_OPERAND_TYPE, "Needed [Buffer/String/Package], found [Integer]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy of the setup for each row, so the statements of one row do not pile up in
        // the next.
        std::vector<Aml> body = locals;
        body.insert(body.end(), c.body.begin(), c.body.end());
        ExpectMethod(body, c.expected);
    }
}

// Looks at the returned reference itself instead of following it with DerefOf, because a correct
// value alone would not show whether the reference points at the slot or at a copy.
TEST_F(OperatorTest, IndexIntoAPackageNamesTheElement)
{
    // The reference tracks the element slot: a later look through it sees the Package's element.
    Install("\\OPER", 0,
            {Name("PKG0", Package({Integer(10), Integer(20)})), Return(Index(NameString("PKG0"), One()))});
    AcpiOperandObject* value = nullptr;
    // A method that ends in Return with a value reports this status and not AE_OK. The captured
    // output is printed if the status differs.
    ASSERT_EQ(Run("\\OPER", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    ASSERT_NE(value, nullptr);
    // The object is a union, so its type has to be confirmed before the reference fields are read.
    // This must stop the test and not just record a failure.
    ASSERT_EQ(value->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_EQ(value->reference.reference_class, ACPI_REFCLASS_INDEX);
    EXPECT_EQ(value->reference.value, 1u);
    EXPECT_EQ(value->reference.target_type, ACPI_TYPE_PACKAGE);
    // The reference keeps a pointer to the whole Package here, and the slot within it separately
    // in another field.
    auto* package = static_cast<AcpiOperandObject*>(value->reference.object);
    ASSERT_NE(package, nullptr);
    ASSERT_EQ(package->common.type, ACPI_TYPE_PACKAGE);
    // The count is checked before element 1 is addressed, so a shorter Package stops the test
    // instead of being read past its end.
    ASSERT_EQ(package->package.count, 2u);
    ASSERT_NE(value->reference.where, nullptr);
    // Compares addresses: the reference must point into the Package's own element array, so a
    // later store to the slot is visible through it.
    EXPECT_EQ(value->reference.where, &package->package.elements[1]);
    // Two steps: the first dereference reads the slot to get the element object, the second reads
    // its value, 20.
    EXPECT_EQ((*value->reference.where)->integer.value, 20u);
}

// The operator copies the descriptors of the first template, then those of the second, and closes
// them with a single new end tag. The end tags of the inputs are not carried over, so the result
// here is irq, fixed_io and one end_tag, nine bytes in all.
TEST_F(OperatorTest, ConcatenateResTemplateJoinsTheDescriptors)
{
    // An IRQ descriptor with a two-byte mask and a fixed I/O port descriptor, each with its end tag.
    const std::vector<uint8_t> irq = {0x22, 0x10, 0x00};
    // In a small descriptor the low three bits of the first byte give the number of bytes that
    // follow: 3 for 0x4B here, 2 for the 0x22 above and 1 for the end tag 0x79.
    const std::vector<uint8_t> fixed_io = {0x4B, 0x60, 0x00, 0x01};
    // The second byte is the checksum. Expected results use this same pair, because the operator
    // writes 0 there whatever the inputs held, such as 0xA5 and 0x5A in one row.
    const std::vector<uint8_t> end_tag = {0x79, 0x00};
    const std::vector<uint8_t> no_bytes;
    // An empty Buffer counts as a template without descriptors, but a non-empty one must have an
    // end tag. Reading stops at that tag, so the two 0xEE bytes after it vanish without an error.
    // In the bad-length row 0x21 announces an IRQ descriptor with one byte of data, which is too
    // short for its two-byte mask. Faults are placed in either operand, since both are walked.
    const OperatorCase cases[] = {
        {"two templates", AML_CONCATENATE_TEMPLATE_OP, {Buffer(Join(irq, end_tag)), Buffer(Join(fixed_io, end_tag))},
         BufferValue(Join(Join(irq, fixed_io), end_tag))},
        {"a template and an empty Buffer", AML_CONCATENATE_TEMPLATE_OP, {Buffer(Join(irq, end_tag)), Buffer(no_bytes)},
         BufferValue(Join(irq, end_tag))},
        {"an empty Buffer and a template", AML_CONCATENATE_TEMPLATE_OP,
         {Buffer(no_bytes), Buffer(Join(fixed_io, end_tag))},
         BufferValue(Join(fixed_io, end_tag))},
        {"two empty Buffers", AML_CONCATENATE_TEMPLATE_OP, {Buffer(no_bytes), Buffer(no_bytes)}, BufferValue(end_tag)},
        {"two bare end tags", AML_CONCATENATE_TEMPLATE_OP, {Buffer(end_tag), Buffer(end_tag)}, BufferValue(end_tag)},
        {"the end tag loses its checksum", AML_CONCATENATE_TEMPLATE_OP,
         {Buffer(Join(irq, {0x79, 0xA5})), Buffer({0x79, 0x5A})}, BufferValue(Join(irq, end_tag))},
        {"bytes after an end tag are dropped", AML_CONCATENATE_TEMPLATE_OP,
         {Buffer(Join(Join(irq, end_tag), {0xEE, 0xEE})), Buffer(end_tag)}, BufferValue(Join(irq, end_tag))},
        {"a template without an end tag", AML_CONCATENATE_TEMPLATE_OP, {Buffer(irq), Buffer(end_tag)},
         Failure(AE_AML_NO_RESOURCE_END_TAG)},
        {"a second template without an end tag", AML_CONCATENATE_TEMPLATE_OP, {Buffer(end_tag), Buffer(fixed_io)},
         Failure(AE_AML_NO_RESOURCE_END_TAG)},
        {"a descriptor of a bad length", AML_CONCATENATE_TEMPLATE_OP,
         {Buffer(Join({0x21, 0x10}, end_tag)), Buffer(end_tag)},
         Failure(AE_AML_BAD_RESOURCE_LENGTH)},
        {"a descriptor of a bad type", AML_CONCATENATE_TEMPLATE_OP, {Buffer(end_tag), Buffer(Join({0x93}, end_tag))},
         Failure(AE_AML_INVALID_RESOURCE_TYPE)},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectWithTarget(c);
    }
}

}  // namespace
}  // namespace zgtest

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Sizes come from firmware values: whatever an operator would build past the
// bound for one AML object is refused before anything is allocated.
TEST_F(OperatorTest, BuiltStringsAndBuffersStayWithinTheObjectBound)
{
    // The bound is 16777216 bytes and is inclusive: the last check joins two halves of 8388608
    // bytes and expects exactly this size.
    constexpr uint32_t kBound = 16 * 1024 * 1024;
    // The size is given apart from the contents, so one initial byte is enough and the AML stays
    // small although the Buffer is large at run time. One such Buffer is within the bound, but two
    // joined are 18874368 bytes and are not.
    const Aml nine_mib = Buffer(Integer(9 * 1024 * 1024), std::vector<uint8_t>{1});
    // Each byte becomes four characters such as 0x01, with a separator between neighbours: 4194304
    // times 5, less the one separator missing at the end, is 20971519.
    const Aml four_mib = Buffer(Integer(4 * 1024 * 1024), std::vector<uint8_t>{1});
    struct Case {
        const char* what;
        // Runs as its own statement before the expression. The Buffer it stores is within the
        // bound, so the refusal comes from what the operator tries to build.
        Aml setup;
        Aml expression;
        // Contains the computed size, so the test checks the length calculation as well as the
        // refusal.
        const char* message;
    };
    // The last row reports the same 20971519 as the one before it, without the "x": the limit
    // already stops the conversion of the operand, before the two Strings would be joined.
    const Case cases[] = {
        {"Concatenate of two 9 MiB Buffers", Store(nine_mib, Local(0)),
         Op(AML_CONCATENATE_OP, {Local(0), Local(0), NullName()}), "Buffer of 18874368 bytes refused"},
        {"ToHexString of a 4 MiB Buffer (five characters a byte)", Store(four_mib, Local(0)),
         Op(AML_TO_HEX_STRING_OP, {Local(0), NullName()}), "String of 20971519 bytes refused"},
        {"a 4 MiB Buffer read as a String", Store(four_mib, Local(0)),
         Op(AML_CONCATENATE_OP, {String("x"), Local(0), NullName()}), "String of 20971519 bytes refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectMethod({c.setup, Return(c.expression)}, Failure(AE_NO_MEMORY, c.message));
    }
    // Up to the bound itself is built.
    ExpectResult(Op(AML_SIZE_OF_OP, {Op(AML_CONCATENATE_OP, {Local(0), Local(0), NullName()})}),
                 IntegerValue(kBound), Width::k64,
                 {Store(Buffer(Integer(kBound / 2), std::vector<uint8_t>{}), Local(0))});
}

}  // namespace
}  // namespace zgtest
