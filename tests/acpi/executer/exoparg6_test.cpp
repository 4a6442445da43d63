// Match run from AML: each of the six match operators, two tests together,
// the start index, empty elements, conversions, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Builds Match expressions as AML, runs them and compares the index they return, or the error they
// raise. The Match helper encodes an expression, and the first test runs a table of them through
// ExpectResult. A search without a match gives all ones, which is kOnes in 64-bit mode and
// 0xFFFFFFFF in 32-bit mode. The last test feeds the result of one search into another through
// method locals.
constexpr uint64_t kOnes = ~uint64_t{0};

// The match operator codes as the AML encodes them.
constexpr uint8_t kMTR = 0;  // always
constexpr uint8_t kMEQ = 1;  // element equal to the object
constexpr uint8_t kMLE = 2;  // element less than or equal
constexpr uint8_t kMLT = 3;  // element less than
constexpr uint8_t kMGE = 4;  // element greater than or equal
constexpr uint8_t kMGT = 5;  // element greater than

// The two operators go in as single raw bytes, not as encoded Integers, because the AML grammar
// has a plain byte in those places. They are not checked here, which lets the table pass 6 and
// 0xFF to reach the interpreter's own range check.
Aml Match(const Aml& package, uint8_t op1, const Aml& object1, uint8_t op2, const Aml& object2, const Aml& start)
{
    return Op(AML_MATCH_OP, {package, {op1}, object1, {op2}, object2, start});
}

TEST_F(OperatorTest, MatchFindsTheFirstElementThatPassesBothTests)
{
    // The same four values in both orders, so that a correct answer lies past index 0. In the
    // ascending Package, "less than or equal to 5" would already hold for the first element; in
    // the descending one 7 fails first and the answer is 1.
    const Aml ascending = Package({One(), Integer(3), Integer(5), Integer(7)});
    const Aml descending = Package({Integer(7), Integer(5), Integer(3), One()});
    // The width defaults to 64 bits, so only a row about 32-bit results has to name it.
    struct Case {
        const char* what;
        Aml expression;
        Expected expected;
        Width width = Width::k64;
    };
    // The result is the index of the first element at or after the start that passes both tests.
    // For the range row, 1 fails "at least 3" and 3 passes both tests, giving 1; for "at least 5
    // and at most 3" no element can pass. Conversion goes from the element to the match object's
    // type: the String "10" equals the Integer 0x10, while the Integer 0x10 becomes sixteen
    // hexadecimal digits. A start must be below the element count, so 4 is refused for four
    // elements, and 0 is refused for none.
    const Case cases[] = {
        {"MTR takes the first element", Match(ascending, kMTR, Zero(), kMTR, Zero(), Zero()), IntegerValue(0)},
        {"MEQ", Match(ascending, kMEQ, Integer(5), kMTR, Zero(), Zero()), IntegerValue(2)},
        {"MEQ without a match", Match(ascending, kMEQ, Integer(4), kMTR, Zero(), Zero()), IntegerValue(kOnes)},
        {"no match in 32-bit mode", Match(ascending, kMEQ, Integer(4), kMTR, Zero(), Zero()),
         IntegerValue(0xFFFFFFFF), Width::k32},
        {"MGE", Match(ascending, kMGE, Integer(5), kMTR, Zero(), Zero()), IntegerValue(2)},
        {"MGT", Match(ascending, kMGT, Integer(5), kMTR, Zero(), Zero()), IntegerValue(3)},
        {"MGT without a match", Match(ascending, kMGT, Integer(7), kMTR, Zero(), Zero()), IntegerValue(kOnes)},
        {"MLE", Match(descending, kMLE, Integer(5), kMTR, Zero(), Zero()), IntegerValue(1)},
        {"MLT", Match(descending, kMLT, Integer(5), kMTR, Zero(), Zero()), IntegerValue(2)},
        {"MLT without a match", Match(descending, kMLT, One(), kMTR, Zero(), Zero()), IntegerValue(kOnes)},
        {"the second test applies too", Match(ascending, kMGT, One(), kMLT, Integer(7), Zero()), IntegerValue(1)},
        {"the second test alone", Match(ascending, kMTR, Zero(), kMEQ, Integer(7), Zero()), IntegerValue(3)},
        {"both tests must hold", Match(ascending, kMGE, Integer(5), kMLE, Integer(3), Zero()), IntegerValue(kOnes)},
        {"a range", Match(ascending, kMGE, Integer(3), kMLE, Integer(5), Zero()), IntegerValue(1)},

        {"the start index", Match(ascending, kMTR, Zero(), kMTR, Zero(), Integer(2)), IntegerValue(2)},
        {"elements before the start are skipped", Match(ascending, kMEQ, One(), kMTR, Zero(), One()),
         IntegerValue(kOnes)},
        {"the last element as start", Match(ascending, kMEQ, Integer(7), kMTR, Zero(), Integer(3)), IntegerValue(3)},

        // Empty elements never match, not even MTR or a match against 0.
        {"empty elements are skipped", Match(SparsePackage(4, {One(), Integer(2)}), kMTR, Zero(), kMTR, Zero(),
                                             Integer(2)),
         IntegerValue(kOnes)},
        {"an empty element is not 0", Match(SparsePackage(3, {Integer(5)}), kMEQ, Zero(), kMTR, Zero(), Zero()),
         IntegerValue(kOnes)},

        // The match object's type decides how an element is converted.
        {"Strings", Match(Package({String("ABC"), String("DEF")}), kMEQ, String("DEF"), kMTR, Zero(), Zero()),
         IntegerValue(1)},
        {"a String element read as hexadecimal", Match(Package({String("10"), Integer(0x10)}), kMEQ, Integer(0x10),
                                                       kMTR, Zero(), Zero()),
         IntegerValue(0)},
        {"an Integer element as hexadecimal text", Match(Package({Integer(0x10), String("10")}), kMEQ,
                                                        String("0000000000000010"), kMTR, Zero(), Zero()),
         IntegerValue(0)},
        {"Buffers by their bytes", Match(Package({Buffer({1, 2}), Buffer({1, 2, 3})}), kMGT, Buffer({1, 2}), kMTR,
                                         Zero(), Zero()),
         IntegerValue(1)},
        {"an element that cannot be converted is no match",
         Match(Package({Package({Integer(2)}), Integer(2)}), kMEQ, Integer(2), kMTR, Zero(), Zero()),
         IntegerValue(1)},
        {"MTR holds for an element that cannot be converted",
         Match(Package({Package({Integer(2)}), Integer(2)}), kMTR, Integer(2), kMTR, Zero(), Zero()),
         IntegerValue(0)},

        {"the first operator out of range", Match(ascending, 6, Zero(), kMTR, Zero(), Zero()),
         Failure(AE_AML_OPERAND_VALUE, "Match operator out of range")},
        {"the second operator out of range", Match(ascending, kMTR, Zero(), 0xFF, Zero(), Zero()),
         Failure(AE_AML_OPERAND_VALUE, "Match operator out of range")},
        {"a start index at the end", Match(ascending, kMTR, Zero(), kMTR, Zero(), Integer(4)),
         Failure(AE_AML_PACKAGE_LIMIT, "Index (0x0000000000000004) beyond package end (0x4)")},
        {"an all-ones start index", Match(ascending, kMTR, Zero(), kMTR, Zero(), Ones()),
         Failure(AE_AML_PACKAGE_LIMIT, "beyond package end (0x4)")},
        {"a start index in an empty Package", Match(Package({}), kMTR, Zero(), kMTR, Zero(), Zero()),
         Failure(AE_AML_PACKAGE_LIMIT, "beyond package end (0x0)")},
    };
    for (const Case& c : cases) {
        // The row's name is added to any failure message, as all rows share the same check.
        SCOPED_TRACE(c.what);
        ExpectResult(c.expression, c.expected, c.width);
    }
}

// The stores run first, because the returned expression reads both locals. The first search looks
// for a value below 3600: 3632 fails and 3582 passes, so Local0 becomes 1. The second starts there
// and looks for at least 3700: 3582 and 3532 fail and 3732 passes, which gives index 3.
TEST_F(OperatorTest, MatchSearchesANamedPackage)
{
    // As firmware writes it: a table of trip points and a search from a start found earlier.
    ExpectResult(Match(NameString("TRIP"), kMGE, Local(1), kMTR, Zero(), Local(0)), IntegerValue(3), Width::k64,
                 {Name("TRIP", Package({Integer(3632), Integer(3582), Integer(3532), Integer(3732)})),
                  Store(Match(NameString("TRIP"), kMLT, Integer(3600), kMTR, Zero(), Zero()), Local(0)),
                  Store(Integer(3700), Local(1))});
}

}  // namespace
}  // namespace zgtest
