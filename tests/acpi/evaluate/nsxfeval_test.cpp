// Evaluating namespace objects from outside the interpreter: paths and
// handles, data objects and methods, arguments, and the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;

// Loads a small DSDT with data objects and methods and evaluates them through the public calls.
// Blocks the library allocates for results are collected and freed at the end, so a test may reuse
// one AcpiBuffer for many evaluations.
class Evaluation : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        InstallDsdt({
            Name("INT0", Integer(0x1122334455667788)),
            Name("STR0", String("thermal")),
            Scope("\\_SB", {Device("IETM", {
                                 Name("PSVT", Package({Integer(2), String("\\_SB.TCPU")})),
                                 Name("TMP0", Integer(3000)),
                                 Method("ECHO", 1, false, 0, {Return(Arg(0))}),
                                 Method("LAST", 7, false, 0, {Return(Arg(6))}),
                                 Method("NORV", 0, false, 0, {}),
                                 Method("TAKE", 2, false, 0, {Return(Zero())}),
                                 Method("FAIL", 0, false, 0, {Return(MethodCall("\\NONE"))}),
                                 Method("DEVR", 0, false, 0, {Return(NameString("\\_SB.IETM"))}),
                             })}),
        });
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        // Drops what loading printed, so that the later message checks see just the evaluations.
        capture_.Take();
    }

    void TearDown() override
    {
        // Freed before the base fixture takes down the environment they were allocated in.
        for (void* block : allocated_) {
            AcpiOsFree(block);
        }
        LoadedNamespaceTest::TearDown();
    }

    // Evaluates into an allocate-for-caller buffer that the test frees.
    AcpiStatus Evaluate(AcpiHandle handle, const char* path, std::vector<AcpiObject> arguments, AcpiBuffer* result)
    {
        // Set again on each call, because the previous evaluation left its own length and pointer
        // here. The earlier block is not lost, as allocated_ still has it.
        result->length = ACPI_ALLOCATE_BUFFER;
        result->pointer = nullptr;
        AcpiObjectList list{static_cast<uint32_t>(arguments.size()), arguments.data()};
        // An empty list is passed as null, the way a caller without arguments would do it.
        const AcpiStatus status = AcpiEvaluateObject(handle, path, arguments.empty() ? nullptr : &list, result);
        // The pointer stays null when the evaluation failed or gave no value, and then there is
        // nothing to free.
        if (result->pointer) {
            allocated_.push_back(result->pointer);
        }
        return status;
    }

    static AcpiObject IntegerArgument(uint64_t value)
    {
        AcpiObject object{};
        object.integer.type = ACPI_TYPE_INTEGER;
        object.integer.value = value;
        return object;
    }

    // The object header stands at the front of the block. Valid after a successful evaluation that
    // returned a value; otherwise the pointer is null.
    static const AcpiObject& Result(const AcpiBuffer& buffer) { return *static_cast<AcpiObject*>(buffer.pointer); }

    // Result blocks owned by the test until TearDown, which keeps references into earlier results
    // usable for the whole test.
    std::vector<void*> allocated_;
};

TEST_F(Evaluation, NamedDataObjectsAreReadWithoutRunningAnything)
{
    AcpiBuffer result{};
    ASSERT_EQ(Evaluate(nullptr, "\\INT0", {}, &result), AE_OK);
    EXPECT_EQ(Result(result).type, ACPI_TYPE_INTEGER);
    // The value fills all 64 bits, so a result cut to 32 bits would show.
    EXPECT_EQ(Result(result).integer.value, 0x1122334455667788u);

    ASSERT_EQ(Evaluate(nullptr, "\\STR0", {}, &result), AE_OK);
    ASSERT_EQ(Result(result).type, ACPI_TYPE_STRING);
    EXPECT_STREQ(Result(result).string.pointer, "thermal");

    ASSERT_EQ(Evaluate(nullptr, "\\_SB.IETM.PSVT", {}, &result), AE_OK);
    const AcpiObject& package = Result(result);
    ASSERT_EQ(package.type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(package.package.count, 2u);
    EXPECT_EQ(package.package.elements[0].integer.value, 2u);
    EXPECT_STREQ(package.package.elements[1].string.pointer, "\\_SB.TCPU");
    // One self-contained block: the elements lie inside it.
    const auto* begin = static_cast<const uint8_t*>(result.pointer);
    const auto* element = reinterpret_cast<const uint8_t*>(package.package.elements);
    // Since the elements lie between the start and the end of the block, freeing the one pointer
    // releases the whole package.
    EXPECT_GT(element, begin);
    EXPECT_LT(element, begin + result.length);
}

TEST_F(Evaluation, PathsAndHandles)
{
    AcpiNsNode* ietm = Node("\\_SB.IETM");
    ASSERT_NE(ietm, nullptr);
    AcpiBuffer result{};

    ASSERT_EQ(Evaluate(ietm, "TMP0", {}, &result), AE_OK) << "relative to a handle";
    EXPECT_EQ(Result(result).integer.value, 3000u);
    ASSERT_EQ(Evaluate(Node("\\INT0"), nullptr, {}, &result), AE_OK) << "the handle alone";
    EXPECT_EQ(Result(result).integer.value, 0x1122334455667788u);
    ASSERT_EQ(Evaluate(Node("\\_SB"), "\\INT0", {}, &result), AE_OK) << "an absolute path ignores the handle";
    EXPECT_EQ(Result(result).integer.value, 0x1122334455667788u);

    struct Refused {
        AcpiHandle handle;
        const char* path;
        AcpiStatus status;
    };
    // Any other library record, here one that says it is an operand object.
    AcpiDescriptorHeader not_a_node{nullptr, ACPI_DESC_TYPE_OPERAND, ACPI_TYPE_INTEGER};
    // The first three are turned away for their parameters. The last two are sound requests for a
    // missing name; the caret in the last climbs from IETM to \_SB, finds IETM again and fails at
    // NONE.
    const Refused refused[] = {
        {nullptr, "_SB.IETM.TMP0", AE_BAD_PARAMETER},  // relative path without a handle
        {nullptr, nullptr, AE_BAD_PARAMETER},
        {&not_a_node, "TMP0", AE_BAD_PARAMETER},
        {nullptr, "\\_SB.IETM.NONE", AE_NOT_FOUND},
        {ietm, "^IETM.NONE", AE_NOT_FOUND},
    };
    for (const Refused& r : refused) {
        // Reset for each case, because a refused call may already have changed the length.
        result = {ACPI_ALLOCATE_BUFFER, nullptr};
        EXPECT_EQ(AcpiEvaluateObject(r.handle, r.path, nullptr, &result), r.status) << (r.path ? r.path : "null");
        EXPECT_EQ(result.pointer, nullptr) << (r.path ? r.path : "null");
        // The length is checked just for requests that got as far as looking up the name. Those
        // refused for bad parameters make no promise about it here.
        if (r.status == AE_NOT_FOUND) {
            EXPECT_EQ(result.length, 0u) << "an evaluation that ran leaves no result: " << r.path;
        }
    }
}

TEST_F(Evaluation, ObjectsWithoutDataAreRefused)
{
    AcpiBuffer result{};
    // The name exists, so this is AE_TYPE and not AE_NOT_FOUND: a Device has no value to give.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM", {}, &result), AE_TYPE);
    EXPECT_EQ(result.length, 0u);
    EXPECT_NE(capture_.Text().find("ACPI Error: \\_SB.IETM: This object type [Device] never contains data and cannot "
                                   "be evaluated"),
              std::string::npos)
        << capture_.Text();
    // Not declared in the table above: \_GL is the global lock that ACPI predefines in the
    // namespace.
    EXPECT_EQ(Evaluate(nullptr, "\\_GL", {}, &result), AE_TYPE) << "a Mutex";
}

TEST_F(Evaluation, MethodsRunWithTheCallersArguments)
{
    AcpiBuffer result{};
    ASSERT_EQ(Evaluate(nullptr, "\\_SB.IETM.ECHO", {IntegerArgument(42)}, &result), AE_OK);
    ASSERT_EQ(Result(result).type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(Result(result).integer.value, 42u);

    AcpiObject text{};
    text.string.type = ACPI_TYPE_STRING;
    // The length leaves out the terminator: 3 for "abc".
    text.string.length = 3;
    text.string.pointer = const_cast<char*>("abc");
    ASSERT_EQ(Evaluate(nullptr, "\\_SB.IETM.ECHO", {text}, &result), AE_OK);
    ASSERT_EQ(Result(result).type, ACPI_TYPE_STRING);
    EXPECT_STREQ(Result(result).string.pointer, "abc");

    // A method that returns nothing: success and an empty result.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM.NORV", {}, &result), AE_OK);
    EXPECT_EQ(result.length, 0u);

    // Without a return buffer the result is only dropped.
    EXPECT_EQ(AcpiEvaluateObject(nullptr, "\\STR0", nullptr, nullptr), AE_OK);
}

TEST_F(Evaluation, AtMostSevenArgumentsArePassed)
{
    std::vector<AcpiObject> arguments;
    // Nine arguments, 10 to 90, two more than a method can take.
    for (uint64_t i = 1; i <= 9; i++) {
        arguments.push_back(IntegerArgument(i * 10));
    }
    AcpiBuffer result{};
    ASSERT_EQ(Evaluate(nullptr, "\\_SB.IETM.LAST", arguments, &result), AE_OK);
    // LAST returns its seventh argument, which is 7 * 10 = 70. The arguments 80 and 90 are
    // dropped, and the call still succeeds.
    EXPECT_EQ(Result(result).integer.value, 70u);
    EXPECT_EQ(Count("Excess arguments (9) - using only 7"), 1u) << capture_.Text();
}

TEST_F(Evaluation, ArgumentCountsAreCheckedButNeverFail)
{
    AcpiBuffer result{};
    // TAKE declares two arguments but does not read them, so the call succeeds with one and the
    // mismatch shows just in the warning.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM.TAKE", {IntegerArgument(1)}, &result), AE_OK);
    EXPECT_EQ(Count("ACPI Warning: \\_SB.IETM.TAKE: Insufficient arguments - Caller passed 1, method requires 2"), 1u)
        << capture_.Text();

    // Too many arguments give a plain message without the word Warning, unlike too few.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM.ECHO", {IntegerArgument(1), IntegerArgument(2)}, &result), AE_OK);
    EXPECT_EQ(Count("ACPI: \\_SB.IETM.ECHO: Excess arguments - Caller passed 2, method requires 1"), 1u)
        << capture_.Text();

    // A data object has no use for arguments. They are reported and ignored, and the value is read
    // as usual.
    EXPECT_EQ(Evaluate(nullptr, "\\INT0", {IntegerArgument(1)}, &result), AE_OK);
    EXPECT_EQ(Count("ACPI: \\INT0: 1 arguments were passed to a non-method ACPI object (Integer)"), 1u)
        << capture_.Text();
}

TEST_F(Evaluation, FailuresAndNodesAsResults)
{
    AcpiBuffer result{};
    // The method itself is found. The error comes from its body, where the call of \NONE cannot be
    // resolved, and is handed on to the caller.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM.FAIL", {}, &result), AE_NOT_FOUND);
    EXPECT_EQ(result.length, 0u);

    // A method whose value is a Device returns no data.
    EXPECT_EQ(Evaluate(nullptr, "\\_SB.IETM.DEVR", {}, &result), AE_TYPE);
    EXPECT_EQ(result.length, 0u);
}

TEST_F(Evaluation, CallersOwnBuffers)
{
    // Asking for the size only, then a buffer that is exactly large enough.
    AcpiBuffer result{ACPI_NO_BUFFER, nullptr};
    // The overflow status is the expected answer here: it comes with the required size in length.
    ASSERT_EQ(AcpiEvaluateObject(nullptr, "\\STR0", nullptr, &result), AE_BUFFER_OVERFLOW);
    const AcpiSize needed = result.length;
    // At least the object header and the text "thermal", which takes 7 characters and a
    // terminator.
    EXPECT_GE(needed, sizeof(AcpiObject) + 8);

    std::vector<uint8_t> storage(needed);
    // One byte too small, to test the limit exactly. The call must refuse and report the full size
    // again.
    result = {needed - 1, storage.data()};
    EXPECT_EQ(AcpiEvaluateObject(nullptr, "\\STR0", nullptr, &result), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(result.length, needed);

    // The exact size is enough, so the size reported earlier can be used as it is, without a
    // margin.
    result = {needed, storage.data()};
    ASSERT_EQ(AcpiEvaluateObject(nullptr, "\\STR0", nullptr, &result), AE_OK);
    EXPECT_STREQ(Result(result).string.pointer, "thermal");
}

TEST_F(Evaluation, TypedEvaluationInsistsOnTheType)
{
    AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
    ASSERT_EQ(AcpiEvaluateObjectTyped(nullptr, "\\STR0", nullptr, &result, ACPI_TYPE_STRING), AE_OK);
    // This call bypasses the Evaluate helper, so the block has to be registered for freeing by
    // hand.
    allocated_.push_back(result.pointer);
    EXPECT_EQ(Result(result).type, ACPI_TYPE_STRING);

    AcpiObject argument = IntegerArgument(5);
    AcpiObjectList list{1, &argument};
    result = {ACPI_ALLOCATE_BUFFER, nullptr};
    // ECHO returns the Integer 5 where a Package is requested. The evaluation itself succeeds, so
    // a block already exists when the type is found to be wrong. The library frees it, and the
    // test must not register it.
    EXPECT_EQ(AcpiEvaluateObjectTyped(Node("\\_SB.IETM"), "ECHO", &list, &result, ACPI_TYPE_PACKAGE), AE_TYPE);
    EXPECT_EQ(result.pointer, nullptr) << "the block is freed";
    EXPECT_EQ(result.length, 0u);
    // This message prints the path with names padded to four characters, \_SB_, while the messages
    // checked earlier print \_SB.
    EXPECT_NE(capture_.Text().find("Incorrect return type from \\_SB_.IETM.ECHO - received [Integer], requested "
                                   "[Package]"),
              std::string::npos)
        << capture_.Text();

    result = {ACPI_ALLOCATE_BUFFER, nullptr};
    // The untyped call accepts the same method with AE_OK and an empty result. Asking for a type
    // makes a missing value an error.
    EXPECT_EQ(AcpiEvaluateObjectTyped(nullptr, "\\_SB.IETM.NORV", nullptr, &result, ACPI_TYPE_INTEGER),
              AE_NULL_OBJECT);
    EXPECT_NE(capture_.Text().find("\\_SB_.IETM.NORV did not return any object"), std::string::npos)
        << capture_.Text();

    // A null buffer is refused here although the untyped call allows it, because there would be no
    // result whose type could be checked.
    EXPECT_EQ(AcpiEvaluateObjectTyped(nullptr, "\\INT0", nullptr, nullptr, ACPI_TYPE_INTEGER), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiEvaluateObjectTyped(nullptr, "\\MISS", nullptr, &result, ACPI_TYPE_INTEGER), AE_NOT_FOUND);
}

}  // namespace
