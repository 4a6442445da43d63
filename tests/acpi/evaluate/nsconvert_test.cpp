// The converters behind the repairs: each kind of input and what it
// becomes or why it is refused, results over the size cap, and allocation
// failures at every step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acpi/evaluate/predefined.h"
#include "acpi/executer/executer.h"
#include "tests/acpi/evaluate/repair_fixture.h"

namespace {

using namespace zgtest::aml;
using namespace zgtest::objects;

using Converter = std::function<AcpiStatus(AcpiNsNode*, AcpiOperandObject*, AcpiOperandObject**)>;

// Adapts a two-argument converter to the three-argument shape by dropping the namespace node, so
// that one table and one call site can serve all six converters.
Converter Scopeless(AcpiStatus (*convert)(AcpiOperandObject*, AcpiOperandObject**))
{
    return [convert](AcpiNsNode*, AcpiOperandObject* original, AcpiOperandObject** result) {
        return convert(original, result);
    };
}

// The first three converters ignore the scope they are given; the last three already take a node
// and are stored as they are.
const Converter kToInteger = Scopeless(AcpiNsConvertToInteger);
const Converter kToString = Scopeless(AcpiNsConvertToString);
const Converter kToBuffer = Scopeless(AcpiNsConvertToBuffer);
const Converter kToUnicode = AcpiNsConvertToUnicode;
const Converter kToResource = AcpiNsConvertToResource;
const Converter kToReference = AcpiNsConvertToReference;

// Recognised by comparing pointers, not text, so a table row has to name this constant; a separate
// "kept" literal need not compare equal.
constexpr const char* kKept = "kept";  // success without a new object

// One row of the table that both table-driven tests walk. The input is a function rather than an
// object, so each test builds a fresh operand for itself, and only after the fixture has been set
// up.
struct ConvertCase {
    const char* label;
    Converter convert;
    std::function<AcpiOperandObject*()> input;  // null: no object
    AcpiStatus status;
    // A null here is the third outcome: the conversion is refused and the output pointer must stay
    // null.
    const char* result;  // Describe() of the new object, or kKept
};

std::vector<ConvertCase> ConvertCases()
{
    // Some of the results worked out: "010" has a leading zero and reads as octal, 8. Seventeen
    // hex digits need more than 64 bits, hence the overflow. The Integer 0x1000000002 in a package
    // keeps its low 32 bits, giving 02 00 00 00. In the widened string, byte 0x80 is sign-extended
    // to 0xFF80 and stored as 80 FF; three characters plus a terminator make eight bytes.
    return {
        // To Integer.
        {"hex text", kToInteger, [] { return Str("0x0F"); }, AE_OK, "Integer 0xF"},
        {"decimal text", kToInteger, [] { return Str("  42"); }, AE_OK, "Integer 0x2A"},
        {"octal text", kToInteger, [] { return Str("010"); }, AE_OK, "Integer 0x8"},
        {"text ends at a non-digit", kToInteger, [] { return Str("12ab"); }, AE_OK, "Integer 0xC"},
        {"hex text overflows", kToInteger, [] { return Str("0x11111111111111111"); }, AE_HEX_OVERFLOW, nullptr},
        {"buffer little-endian, all 64 bits", kToInteger, [] { return Buf({1, 2, 3, 4, 5}); }, AE_OK,
         "Integer 0x504030201"},
        {"buffer of eight bytes", kToInteger, [] { return Buf({1, 2, 3, 4, 5, 6, 7, 0x88}); }, AE_OK,
         "Integer 0x8807060504030201"},
        {"empty buffer", kToInteger, [] { return Buf({}); }, AE_OK, "Integer 0x0"},
        {"buffer over eight bytes", kToInteger, [] { return Buf(std::vector<uint8_t>(9, 1)); }, AE_AML_OPERAND_TYPE,
         nullptr},
        {"package to integer", kToInteger, [] { return Pkg({Int(1)}); }, AE_AML_OPERAND_TYPE, nullptr},
        // To String.
        {"integer 0 is empty", kToString, [] { return Int(0); }, AE_OK, "String \"\""},
        {"integer as hex digits", kToString, [] { return Int(0x1234); }, AE_OK, "String \"0000000000001234\""},
        {"buffer up to its first zero", kToString, [] { return Buf({'A', 'B', 0, 'C'}); }, AE_OK, "String \"AB\""},
        {"buffer without a zero", kToString, [] { return Buf({'A', 'B', 'C'}); }, AE_OK, "String \"ABC\""},
        {"empty buffer to string", kToString, [] { return Buf({}); }, AE_OK, "String \"\""},
        {"package to string", kToString, [] { return Pkg({}); }, AE_AML_OPERAND_TYPE, nullptr},
        // To Buffer.
        {"string without terminator", kToBuffer, [] { return Str("AB"); }, AE_OK, "Buffer {41 42}"},
        {"integer bytes", kToBuffer, [] { return Int(0x0102); }, AE_OK, "Buffer {02 01 00 00 00 00 00 00}"},
        {"package of integers, low 32 bits each", kToBuffer, [] { return Pkg({Int(1), Int(0x1000000002)}); }, AE_OK,
         "Buffer {01 00 00 00 02 00 00 00}"},
        {"empty package", kToBuffer, [] { return Pkg({}); }, AE_OK, "Buffer {}"},
        {"package with a string", kToBuffer, [] { return Pkg({Int(1), Str("x")}); }, AE_AML_OPERAND_TYPE, nullptr},
        {"package with an empty slot", kToBuffer, [] { return Pkg({Int(1), nullptr}); }, AE_AML_OPERAND_TYPE, nullptr},
        {"buffer to buffer", kToBuffer, [] { return Buf({1}); }, AE_AML_OPERAND_TYPE, nullptr},
        // To Unicode.
        {"no object", kToUnicode, nullptr, AE_OK, kKept},
        {"string widened, signed bytes", kToUnicode, [] { return Str("A\x80\xFF"); }, AE_OK,
         "Buffer {41 00 80 FF FF FF 00 00}"},
        {"empty string", kToUnicode, [] { return Str(""); }, AE_OK, "Buffer {00 00}"},
        {"buffer of one byte", kToUnicode, [] { return Buf({0x41}); }, AE_AML_OPERAND_VALUE, nullptr},
        {"buffer taken as unicode", kToUnicode, [] { return Buf({0x41, 0}); }, AE_OK, kKept},
        {"integer to unicode", kToUnicode, [] { return Int(1); }, AE_AML_OPERAND_TYPE, nullptr},
        // To a resource template.
        {"nothing is an end tag", kToResource, nullptr, AE_OK, "Buffer {79 00}"},
        {"integer 0 is an end tag", kToResource, [] { return Int(0); }, AE_OK, "Buffer {79 00}"},
        {"empty buffer is an end tag", kToResource, [] { return Buf({}); }, AE_OK, "Buffer {79 00}"},
        {"template kept", kToResource, [] { return Buf({0x22, 0x01, 0x00, 0x79, 0x00}); }, AE_OK, kKept},
        {"integer 1", kToResource, [] { return Int(1); }, AE_AML_OPERAND_TYPE, nullptr},
        {"string", kToResource, [] { return Str("x"); }, AE_AML_OPERAND_TYPE, nullptr},
        // To a reference, looked up from \_SB.PCI0.
        {"name found in an enclosing scope", kToReference, [] { return Str("DEV0"); }, AE_OK,
         "Reference Named DEV0"},
        {"path", kToReference, [] { return Str("\\_SB.PCI0.LPC0"); }, AE_OK, "Reference Named LPC0"},
        {"missing name", kToReference, [] { return Str("NONE"); }, AE_NOT_FOUND, nullptr},
        {"integer to reference", kToReference, [] { return Int(1); }, AE_AML_OPERAND_TYPE, nullptr},
    };
}

class Converters : public zgtest::RepairTest {
protected:
    void SetUp() override
    {
        RepairTest::SetUp();
        // DEV0 is a sibling of PCI0, so looking up the bare name from PCI0 succeeds only by
        // climbing to \_SB. LPC0 lies below PCI0 and is reached by its full path. _STA gives DEV0
        // a child with a value for the reference test to point at.
        LoadDsdt({Scope("\\_SB", {Device("DEV0", {Name("_STA", Integer(0x0F))}),
                                  Device("PCI0", {Device("LPC0", {})})})});
        // The node exists only once the table above is loaded, so the lookup has to come last.
        scope_ = Node("\\_SB.PCI0");
    }

    AcpiNsNode* scope_ = nullptr;
};

TEST_F(Converters, EachInputKind)
{
    for (const ConvertCase& item : ConvertCases()) {
        SCOPED_TRACE(item.label);
        // Rows without an input function pass a null object, which some converters accept as a
        // value of its own.
        ObjectRef original(item.input ? item.input() : nullptr);
        // A snapshot of the contents, compared again after the conversion; it is taken for null
        // inputs too.
        const std::string before = Describe(original.get());
        // Starts as null so that a converter which stores nothing can be told from one that hands
        // back an object.
        AcpiOperandObject* converted = nullptr;
        AcpiStatus status;
        {
            // The inner block limits the lock to the conversion itself; the checks run after it is
            // released.
            InterpreterLock lock;
            status = item.convert(scope_, original.get(), &converted);
        }
        EXPECT_EQ(status, item.status);
        ObjectRef result(converted);
        if (item.result == kKept) {
            EXPECT_EQ(converted, nullptr);
        } else if (item.result) {
            EXPECT_EQ(Describe(converted), item.result);
            // Equal contents are not enough: a conversion must produce a separate object, not
            // return the operand it was given.
            EXPECT_NE(converted, original.get());
        } else {
            EXPECT_EQ(converted, nullptr);
        }
        // The original is never touched.
        EXPECT_EQ(Describe(original.get()), before);
    }
}

TEST_F(Converters, ReferenceHoldsTheNamedObjectAndAFailedLookupSaysWhichPath)
{
    AcpiOperandObject* status_object = ObjectAt("\\_SB.DEV0._STA");
    ASSERT_NE(status_object, nullptr);
    AcpiNsNode* device = Node("\\_SB.DEV0");
    AcpiNsNode* status_node = Node("\\_SB.DEV0._STA");
    // The baseline for the two count checks below: one higher while the reference lives, back to
    // this value once it is gone.
    const uint16_t count = status_object->common.reference_count;
    {
        ObjectRef name(Str("_STA"));
        AcpiOperandObject* converted = nullptr;
        {
            InterpreterLock lock;
            ASSERT_EQ(AcpiNsConvertToReference(device, name.get(), &converted), AE_OK);
        }
        ObjectRef reference(converted);
        EXPECT_EQ(reference->reference.reference_class, ACPI_REFCLASS_NAME);
        EXPECT_EQ(reference->reference.node, status_node);
        EXPECT_EQ(reference->reference.object, status_object);
        EXPECT_EQ(status_object->common.reference_count, count + 1);
    }
    // Both holders went out of scope at the brace above, so the reference must have given up its
    // hold on the named object.
    EXPECT_EQ(status_object->common.reference_count, count);

    // Discards whatever was printed so far, leaving only the failed lookup's message for the
    // search below.
    capture_.Take();
    ObjectRef missing(Str("NONE"));
    AcpiOperandObject* converted = nullptr;
    {
        InterpreterLock lock;
        EXPECT_EQ(AcpiNsConvertToReference(scope_, missing.get(), &converted), AE_NOT_FOUND);
    }
    // The string held just NONE; the message must show it joined to the path of the scope where
    // the search began.
    EXPECT_NE(capture_.Take().find("Firmware Error (ACPI): Could not resolve symbol [\\_SB.PCI0.NONE], AE_NOT_FOUND"),
              std::string::npos);
}

// The widest String doubles past the cap; it is refused before allocation.
TEST_F(Converters, ResultsOverTheSizeCapAreRefused)
{
    // A String of exactly the cap can be created, but widening it takes two bytes for each
    // character and two for the terminator.
    ObjectRef widest(AcpiUtCreateStringObject(ACPI_MAX_AML_OBJECT_SIZE));
    ASSERT_NE(widest, nullptr);
    AcpiOperandObject* converted = nullptr;
    EXPECT_EQ(AcpiNsConvertToUnicode(scope_, widest.get(), &converted), AE_NO_MEMORY);
    EXPECT_EQ(converted, nullptr);
    EXPECT_NE(capture_.Take().find("refused"), std::string::npos);

    // Just under the cap still converts.
    const uint32_t fits = (ACPI_MAX_AML_OBJECT_SIZE - 2) / 2;
    // With a cap of 100, for example, fits is 49, and 49 characters plus a terminator widen to (49
    // + 1) * 2 = 100 bytes.
    ObjectRef largest(AcpiUtCreateStringObject(fits));
    ASSERT_NE(largest, nullptr);
    ASSERT_EQ(AcpiNsConvertToUnicode(scope_, largest.get(), &converted), AE_OK);
    ObjectRef result(converted);
    // The result is exactly as long as the cap, which shows that the limit is inclusive.
    EXPECT_EQ(result->buffer.length, ACPI_MAX_AML_OBJECT_SIZE);
}

// Failing each allocation in turn gives AE_NO_MEMORY and leaks nothing,
// until the conversion has all it needs.
TEST_F(Converters, AllocationFailuresAreNoMemory)
{
    for (const ConvertCase& item : ConvertCases()) {
        // Refused conversions have no success to reach, and a kept object would succeed on the
        // first pass and trip the final check on nth.
        if (item.status != AE_OK || !item.result || item.result == kKept) {
            continue;
        }
        SCOPED_TRACE(item.label);
        ObjectRef original(item.input ? item.input() : nullptr);
        // The caches would hand out objects without allocating.
        ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
        // Seeded with the failure status so that the loop is entered.
        AcpiStatus status = AE_NO_MEMORY;
        uint32_t nth = 1;
        // The bound stops the loop if a conversion never succeeds. The increment also runs after
        // the successful pass: a conversion with two allocations fails at 1 and 2, succeeds at 3
        // and leaves nth at 4.
        for (; status == AE_NO_MEMORY && nth < 16; nth++) {
            AcpiOperandObject* converted = nullptr;
            {
                InterpreterLock lock;
                // Armed after the lock is taken and disarmed straight after the call, so the count
                // covers the conversion and not the test's own work.
                AcpiOsTestFailAllocation(nth);
                status = item.convert(scope_, original.get(), &converted);
                AcpiOsTestFailAllocation(0);
            }
            ObjectRef result(converted);
            if (status == AE_NO_MEMORY) {
                EXPECT_EQ(converted, nullptr) << nth;
            }
            // Objects released by the failed pass may be waiting in the cache; reusing them would
            // skip allocations and shift the count for the next pass.
            ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
        }
        EXPECT_EQ(status, AE_OK);
        // Success on the very first pass would leave nth at 2, so anything higher proves that at
        // least one failure was injected and reported.
        EXPECT_GT(nth, 2u) << "no allocation was failed";
    }
}

}  // namespace
