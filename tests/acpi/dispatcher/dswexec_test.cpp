// The execution pass: operands from arguments, results that are used or
// dropped, method calls inside expressions, the 32-bit integer width, and
// operators whose executor routines are missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

Aml Add(const Aml& left, const Aml& right, const Aml& target) { return Op(AML_ADD_OP, {left, right, target}); }

TEST_F(MethodTest, ExpressionsComputeAndUnusedResultsAreDropped)
{
    Install("\\FIVE", 0, {Return(Integer(5))});
    Install("\\INCR", 1, {Add(Arg(0), One(), Arg(0)), Return(Arg(0))});
    struct Case {
        const char* what;
        std::vector<Aml> body;
        uint64_t expected;
    };
    const Case cases[] = {
        // The sum goes to Local1; nobody takes Add's own result at method level.
        {"Add stores into its target", {Add(Integer(2), Integer(3), Local(0)), Add(Local(0), One(), Local(1)),
                                        Return(Local(1))}, 6},
        {"nested expressions", {Return(Add(Add(Integer(1), Integer(2), NullName()), Integer(4), NullName()))}, 7},
        {"a method name as an operand is called", {Return(Add(MethodCall("FIVE"), One(), NullName()))}, 6},
        {"the result of a call used by another call", {Return(MethodCall("INCR", {MethodCall("FIVE")}))}, 6},
        // The callee changes its Arg; the caller's Local reached it as a value.
        {"Locals are passed by value",
         {Add(Integer(5), Zero(), Local(0)), MethodCall("INCR", {Local(0)}), Return(Local(0))}, 5},
        {"Store(Local2, Local2) of an empty Local is skipped",
         {Store(Local(2), Local(2)), Return(Integer(9))}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install("\\EXPR", 0, c.body);
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\EXPR", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->integer.value, c.expected);
    }
}

TEST_F(MethodTest, ResultsAreCutToThirtyTwoBitsForOldTables)
{
    Install("\\WIDE", 0, {Add(Integer(0xFFFFFFFF), One(), Local(0)), Return(Local(0))});
    struct Case {
        uint8_t revision;
        uint64_t expected;
    };
    for (const Case& c : {Case{2, 0x100000000}, Case{1, 0}}) {
        SCOPED_TRACE(c.revision);
        AcpiUtSetIntegerWidth(c.revision);
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\WIDE", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        EXPECT_EQ(value->integer.value, c.expected);
    }
}

TEST_F(MethodTest, FailingOperandsAbortTheMethod)
{
    Install("\\NORT", 0, {Noop()});
    struct Case {
        const char* what;
        std::vector<Aml> body;
        AcpiStatus status;
        const char* message;
    };
    const Case cases[] = {
        {"an uninitialized Local", {Return(Add(Local(3), One(), NullName()))}, AE_AML_UNINITIALIZED_LOCAL,
         "While resolving operands for [Add]"},
        {"a name that does not exist", {Return(NameString("\\NONE"))}, AE_NOT_FOUND, "NONE"},
        {"a predicate whose method returns nothing", {If(MethodCall("NORT"), {Noop()}), Return(One())},
         AE_AML_NO_RETURN_VALUE, "Invoked method did not return a value"},
        {"Store has no executor routine yet", {Store(One(), Local(0)), Return(One())}, AE_NOT_IMPLEMENTED,
         "AML operator [Store] (0x0070) is not implemented"},
        {"Divide has no executor routine yet",
         {Return(Op(AML_DIVIDE_OP, {Integer(6), Integer(2), NullName(), NullName()}))}, AE_NOT_IMPLEMENTED,
         "AML operator [Divide] (0x0078) is not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install("\\FAIL", 0, c.body);
        EXPECT_EQ(Run("\\FAIL"), c.status);
        const std::string output = capture_.Take();
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find("Aborting method \\FAIL"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace zgtest
