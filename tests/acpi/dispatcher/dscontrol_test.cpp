// Control statements as methods run them: If and Else, While with Break
// and Continue, Return from inside nested loops, and the loop time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Strict comparison with the operands in AML order. A greater-than test swaps them:
// Less(Integer(3), Local(0)) is true once Local0 is above 3.
Aml Less(const Aml& left, const Aml& right) { return Op(AML_LOGICAL_LESS_OP, {left, right}); }
// The sum goes to target as well as being the value of the term. Pass NullName() where only the
// value is wanted, as in the nested-loop case that returns Local0 + Local1.
Aml Add(const Aml& left, const Aml& right, const Aml& target) { return Op(AML_ADD_OP, {left, right, target}); }
// Local = value, with the operators that are wired.
Aml Set(uint32_t local, uint64_t value) { return Add(Integer(value), Zero(), Local(local)); }
// Reads the local before writing it, so a body must Set it first.
Aml Bump(uint32_t local) { return Add(Local(local), One(), Local(local)); }

TEST_F(MethodTest, ControlStatementsSteerTheMethod)
{
    // Installed once, outside the case loop, because two cases call it as a predicate. It yields
    // true for arguments 0 to 2.
    Install("\\LT3_", 1, {Return(Less(Arg(0), Integer(3)))});
    struct Case {
        const char* what;
        std::vector<Aml> body;
        uint64_t expected;
    };
    // Expected values are picked so that a wrong path shows. For Break, Local0 climbs to 4, where
    // 3 < 4 leaves the loop, and the Bump after it gives 5. For Continue, the passes with Local0
    // at 1 and 2 skip the second Bump, so Local1 counts only 3, 4 and 5 and ends at 3. With the
    // inner loop, three outer passes leave 3 in both locals, hence 6. DEVC is declared only in the
    // pass where Local0 is 1.
    const Case cases[] = {
        {"If taken skips Else", {If(One(), {Return(Integer(1))}), Else({Return(Integer(2))})}, 1},
        {"If not taken runs Else", {If(Zero(), {Return(Integer(1))}), Else({Return(Integer(2))})}, 2},
        {"Else after a finished If",
         {Set(0, 5), If(One(), {Set(0, 6)}), Else({Set(0, 7)}), Return(Local(0))},
         6},
        {"While counts",
         {Set(0, 0), While(Less(Local(0), Integer(10)), {Bump(0)}), Return(Local(0))},
         10},
        {"Break leaves the loop and execution goes on after it",
         {Set(0, 0), While(One(), {Bump(0), If(Less(Integer(3), Local(0)), {Break()})}), Bump(0), Return(Local(0))},
         5},
        {"Continue evaluates the predicate again",
         {Set(0, 0), Set(1, 0),
          While(Less(Local(0), Integer(5)), {Bump(0), If(Less(Local(0), Integer(3)), {Continue()}), Bump(1)}),
          Return(Local(1))},
         3},
        {"Return from inside nested loops and Ifs",
         {While(One(), {While(One(), {If(One(), {If(One(), {Return(Integer(7))})})})}), Return(Integer(8))},
         7},
        {"Noop and BreakPoint go on", {Noop(), BreakPoint(), Return(Integer(4))}, 4},
        {"a method call as If predicate", {If(MethodCall("LT3_", {One()}), {Return(Integer(1))}), Return(Integer(0))},
         1},
        {"a method call as While predicate",
         {Set(0, 0), While(MethodCall("LT3_", {Local(0)}), {Bump(0)}), Return(Local(0))},
         3},
        {"Break in an inner loop leaves only that loop",
         {Set(0, 0), Set(1, 0),
          While(Less(Local(0), Integer(3)), {Bump(0), While(One(), {Bump(1), Break()})}),
          Return(Add(Local(0), Local(1), NullName()))},
         6},
        // A declaration's op is not an argument of the statement around it, so
        // leaving its scope by Break or Continue must free it by itself.
        {"Break from inside a Device declared in the loop",
         {Set(0, 0), While(One(), {Bump(0), Device("DEVB", {Break()})}), Return(Local(0))}, 1},
        {"Continue from inside a Device declared in the loop",
         {Set(0, 0),
          While(Less(Local(0), Integer(3)), {Bump(0), If(Less(Local(0), Integer(2)), {Device("DEVC", {Continue()})})}),
          Return(Local(0))},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install("\\CTRL", 0, c.body);
        AcpiOperandObject* value = nullptr;
        // AE_CTRL_RETURN_VALUE is the success status here: it says the method ended in a Return
        // that carried a value. Every body therefore has to reach a Return.
        ASSERT_EQ(Run("\\CTRL", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->integer.value, c.expected);
    }
}

TEST_F(MethodTest, PredicatesAreConvertedToIntegers)
{
    // The answer is 1 or 0 whatever the argument's type, so the result shows only how the
    // predicate was converted.
    Install("\\PRED", 1, {If(Arg(0), {Return(Integer(1))}), Return(Integer(0))});
    // Here the predicate is a name that leads to a String, not an argument, so the value must be
    // fetched from the namespace node before conversion.
    NamedObject("\\FLAG", NewString("1"));
    Install("\\NAMD", 0, {If(NameString("\\FLAG"), {Return(Integer(1))}), Return(Integer(0))});

    struct Case {
        const char* what;
        AcpiOperandObject* argument;
        uint64_t expected;
    };
    // Two bytes that are both zero, not an empty buffer. The valid flag marks the data as
    // complete, so no deferred arguments are looked for.
    AcpiOperandObject* zero_buffer = Hold(AcpiUtCreateBufferObject(2));
    zero_buffer->common.flags |= AOPOBJ_DATA_VALID;
    // 0x100 has a zero low byte, so a predicate cut down to eight bits would wrongly read as
    // false.
    const Case cases[] = {
        {"non-zero Integer", Hold(AcpiUtCreateIntegerObject(0x100)), 1},
        {"zero Integer", Hold(AcpiUtCreateIntegerObject(0)), 0},
        {"String read as hexadecimal", Hold(NewString("10")), 1},
        {"String of zero", Hold(NewString("0")), 0},
        {"Buffer of zero bytes", zero_buffer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\PRED", {c.argument}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        EXPECT_EQ(value->integer.value, c.expected);
    }

    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\NAMD", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    EXPECT_EQ(value->integer.value, 1u);

    // A Package has no conversion to Integer, so the predicate must be refused rather than taken
    // as true or false.
    AcpiOperandObject* package = Hold(AcpiUtCreatePackageObject(1));
    package->common.flags |= AOPOBJ_DATA_VALID;
    EXPECT_EQ(Run("\\PRED", {package}), AE_AML_OPERAND_TYPE);
    EXPECT_NE(capture_.Take().find("Bad predicate (not an integer)"), std::string::npos);
}

TEST_F(MethodTest, BreakOutsideAWhileFails)
{
    // The Break sits in an If, so there is an enclosing control statement, but not the While it
    // needs.
    Install("\\BRK0", 0, {If(One(), {Break()}), Return(One())});
    EXPECT_EQ(Run("\\BRK0"), AE_AML_NO_WHILE);
    EXPECT_NE(capture_.Text().find("Aborting method \\BRK0 due to previous error (AE_AML_NO_WHILE)"),
              std::string::npos)
        << capture_.Text();
}

TEST_F(MethodTest, AnEndlessWhileIsAbortedAfterTheTimeOut)
{
    AcpiGbl_MaxLoopIterations = 1;  // seconds
    // Nothing in the body can leave the loop. If it ended in the normal way, the Return would give
    // a different status from the time-out.
    Install("\\LOOP", 0, {While(One(), {Noop()}), Return(One())});

    // A steady clock keeps the measurement clear of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("\\LOOP"), AE_AML_LOOP_TIMEOUT);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the loop ran for about its full second and was not aborted at
    // once, with 0.05 s of slack. The upper bound leaves room for a slow machine.
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(capture_.Text().find("Aborting method \\LOOP due to previous error (AE_AML_LOOP_TIMEOUT)"),
              std::string::npos)
        << capture_.Text();
}

}  // namespace
}  // namespace zgtest
