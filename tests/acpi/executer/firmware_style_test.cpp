// Methods written the way firmware writes them, mixing the operators: a
// loop over a table Package that builds a String, and a loop that packs
// Integers into the bytes of a Buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

Aml Set(uint32_t local, const Aml& value) { return Store(value, Local(local)); }
// The target is a null name, so the reference to the element exists only as the value of the
// expression.
Aml Index(const Aml& source, const Aml& index) { return Op(AML_INDEX_OP, {source, index, NullName()}); }
Aml DerefOf(const Aml& reference) { return Op(AML_DEREF_OF_OP, {reference}); }
// Index yields a reference to the element rather than its value, so it has to be dereferenced
// before it can be compared or joined.
Aml Element(const Aml& package, const Aml& index) { return DerefOf(Index(package, index)); }
Aml Concatenate(const Aml& first, const Aml& second, const Aml& target)
{
    return Op(AML_CONCATENATE_OP, {first, second, target});
}
Aml SizeOf(const Aml& operand) { return Op(AML_SIZE_OF_OP, {operand}); }
Aml ToDecimalString(const Aml& operand) { return Op(AML_TO_DECIMAL_STRING_OP, {operand, NullName()}); }
Aml Math(uint16_t opcode, const Aml& first, const Aml& second) { return Op(opcode, {first, second, NullName()}); }

// Names the sensors of one kind with their trip points in decimal:
// "CPU0:3582,SKIN:3232" for kind 1.
std::vector<Aml> SensorListMethod()
{
    // One table row: element 0 is the name, 1 the kind and 2 the trip point. The method below
    // reads the rows by these positions.
    const auto sensor = [](const char* name, uint64_t kind, uint64_t trip) {
        return Package({String(name), Integer(kind), Integer(trip)});
    };
    // Local0 is the row index, Local1 the text so far and Local2 the current row. The comma is
    // added only when Local1 is not empty: for kind 1, row 0 gives "CPU0:3582", row 1 is skipped,
    // and row 2 appends "," and "SKIN:3232". The trip point goes through ToDecimalString because
    // Concatenate would turn an Integer into hexadecimal text.
    return {
        Name("TBL_", Package({sensor("CPU0", 1, 3582), sensor("GPU0", 2, 3532), sensor("SKIN", 1, 3232),
                              sensor("BATT", 3, 3132)})),
        Set(0, Zero()),
        Set(1, String("")),
        While(Op(AML_LOGICAL_LESS_OP, {Local(0), SizeOf(NameString("TBL_"))}),
              {
                  Set(2, Element(NameString("TBL_"), Local(0))),
                  If(Op(AML_LOGICAL_EQUAL_OP, {Element(Local(2), One()), Arg(0)}),
                     {
                         If(Op(AML_LOGICAL_NOT_OP, {Op(AML_LOGICAL_EQUAL_OP, {SizeOf(Local(1)), Zero()})}),
                            {Concatenate(Local(1), String(","), Local(1))}),
                         Concatenate(Local(1), Element(Local(2), Zero()), Local(1)),
                         Concatenate(Local(1), String(":"), Local(1)),
                         Concatenate(Local(1), ToDecimalString(Element(Local(2), Integer(2))), Local(1)),
                     }),
                  Op(AML_INCREMENT_OP, {Local(0)}),
              }),
        Return(Local(1)),
    };
}

TEST_F(OperatorTest, AMethodWalksATablePackageAndBuildsAString)
{
    struct Case {
        const char* what;
        AcpiOperandObject* kind;
        const char* expected;
        Width width = Width::k64;
    };
    // The String "2" must match the Integer kind 2, because LogicalEqual converts its second
    // operand to the type of the first. Without a match the method returns the empty String it
    // started with.
    const Case cases[] = {
        {"two matches", Hold(AcpiUtCreateIntegerObject(1)), "CPU0:3582,SKIN:3232"},
        {"one match", Hold(AcpiUtCreateIntegerObject(2)), "GPU0:3532"},
        {"the last entry", Hold(AcpiUtCreateIntegerObject(3)), "BATT:3132"},
        {"no match", Hold(AcpiUtCreateIntegerObject(4)), ""},
        {"a kind passed as a String", Hold(NewString("2")), "GPU0:3532"},
        {"two matches in 32-bit mode", Hold(AcpiUtCreateIntegerObject(1)), "CPU0:3582,SKIN:3232", Width::k32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectMethod(SensorListMethod(), StringValue(c.expected), c.width, {c.kind});
    }
}

// Packs Arg0 and Arg1 (one byte each) and Arg2 (two bytes) into a 32-bit
// value, then writes that value's bytes into a Buffer, most significant first.
std::vector<Aml> PackedRegisterMethod()
{
    // Each field is masked before it is shifted, so excess bits cannot spill into its neighbor:
    // 0x1AB becomes 0xAB000000, 0xFFCD becomes 0x00CD0000 and 0x12345 becomes 0x2345, together
    // 0xABCD2345.
    const Aml high = Math(AML_SHIFT_LEFT_OP, Math(AML_BIT_AND_OP, Arg(0), Integer(0xFF)), Integer(24));
    const Aml middle = Math(AML_SHIFT_LEFT_OP, Math(AML_BIT_AND_OP, Arg(1), Integer(0xFF)), Integer(16));
    const Aml low = Math(AML_BIT_AND_OP, Arg(2), Integer(0xFFFF));
    // Shifting Local2 left by 3 multiplies it by 8, turning a byte number into a bit offset. Byte
    // 3 is thus read from bit 24 upwards.
    const Aml byte =
        Math(AML_BIT_AND_OP, Math(AML_SHIFT_RIGHT_OP, Local(0), Math(AML_SHIFT_LEFT_OP, Local(2), Integer(3))),
             Integer(0xFF));
    // Local2 is decremented first, so the passes see 3, 2, 1 and 0, and the loop ends when it is
    // zero. For 0x12345678 they append 0x12, 0x34, 0x56 and 0x78. ToBuffer gives 8 bytes, or 4 in
    // 32-bit mode, lowest byte first; Mid keeps just the first, so the result is the same in both
    // widths.
    return {
        Set(0, Math(AML_BIT_OR_OP, Math(AML_BIT_OR_OP, high, middle), low)),
        Set(1, Buffer(std::vector<uint8_t>{})),
        Set(2, Integer(4)),
        While(Local(2),
              {
                  Op(AML_DECREMENT_OP, {Local(2)}),
                  Concatenate(Local(1),
                              Op(AML_MID_OP, {Op(AML_TO_BUFFER_OP, {byte, NullName()}), Zero(), One(), NullName()}),
                              Local(1)),
              }),
        Return(Local(1)),
    };
}

TEST_F(OperatorTest, AMethodAssemblesABufferFromIntegers)
{
    struct Case {
        const char* what;
        uint64_t arguments[3];
        std::vector<uint8_t> expected;
        Width width = Width::k64;
    };
    // The last case packs to 0xFF808001, which uses bit 31 and so fills the whole 32-bit Integer.
    const Case cases[] = {
        {"fields in range", {0x12, 0x34, 0x5678}, {0x12, 0x34, 0x56, 0x78}},
        {"fields masked to their width", {0x1AB, 0xFFCD, 0x12345}, {0xAB, 0xCD, 0x23, 0x45}},
        {"zeros", {0, 0, 0}, {0, 0, 0, 0}},
        {"fields in range in 32-bit mode", {0x12, 0x34, 0x5678}, {0x12, 0x34, 0x56, 0x78}, Width::k32},
        {"the top bit in 32-bit mode", {0xFF, 0x80, 0x8001}, {0xFF, 0x80, 0x80, 0x01}, Width::k32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AcpiOperandObject*> arguments;
        for (uint64_t value : c.arguments) {
            arguments.push_back(Hold(AcpiUtCreateIntegerObject(value)));
        }
        ExpectMethod(PackedRegisterMethod(), BufferValue(c.expected), c.width, arguments);
    }
}

}  // namespace
}  // namespace zgtest
