// Operators with six arguments and a result: LoadTable, and Match.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg6", ACPI_EXECUTER);

namespace {

// Match operator codes: MTR, MEQ, MLE, MLT, MGE, MGT.
constexpr uint32_t kMatchTrue = 0;
constexpr uint32_t kMatchEqual = 1;
constexpr uint32_t kMatchLessEqual = 2;
constexpr uint32_t kMatchLess = 3;
constexpr uint32_t kMatchGreaterEqual = 4;
constexpr uint32_t kMatchGreater = 5;
constexpr uint32_t kMatchMax = kMatchGreater;

// Each test as a comparison of the match object (first, so its type decides
// the conversion) with the element, and whether its answer is negated.
struct MatchTest {
    uint16_t comparison;
    bool negate;
};
// ORDER: kMatchEqual to kMatchGreater.
constexpr MatchTest kMatchTests[] = {
    {AML_LOGICAL_EQUAL_OP, false},    // element == object
    {AML_LOGICAL_LESS_OP, true},      // element <= object: not (object < element)
    {AML_LOGICAL_GREATER_OP, false},  // element < object: object > element
    {AML_LOGICAL_GREATER_OP, true},   // element >= object: not (object > element)
    {AML_LOGICAL_LESS_OP, false},     // element > object: object < element
};
static_assert(sizeof(kMatchTests) / sizeof(kMatchTests[0]) == kMatchMax);

ACPI_MUST_CHECK AcpiStatus Match(AcpiOperandObject** operand, AcpiOperandObject** result)
{
    const uint64_t op1 = operand[1]->integer.value;
    const uint64_t op2 = operand[3]->integer.value;
    if (op1 > kMatchMax || op2 > kMatchMax) {
        AcpiError(ACPI_HERE, "Match operator out of range");
        return AE_AML_OPERAND_VALUE;
    }
    AcpiOperandObject* package = operand[0];
    const uint64_t start = operand[5]->integer.value;
    if (start >= package->package.count) {
        AcpiError(ACPI_HERE, "Index (0x%8.8X%8.8X) beyond package end (0x%X)", static_cast<uint32_t>(start >> 32),
                  static_cast<uint32_t>(start), package->package.count);
        return AE_AML_PACKAGE_LIMIT;
    }

    uint64_t found = ~uint64_t{0};
    for (uint64_t index = start; index < package->package.count; index++) {
        AcpiOperandObject* element = package->package.elements[index];
        if (!element) {
            continue;
        }
        if (AcpiExDoMatch(static_cast<uint32_t>(op1), element, operand[2]) &&
            AcpiExDoMatch(static_cast<uint32_t>(op2), element, operand[4])) {
            found = index;
            break;
        }
    }
    *result = AcpiUtCreateIntegerObject(found);
    return *result ? AE_OK : AE_NO_MEMORY;
}

}  // namespace

// One Match test of a package element; a comparison that fails counts as false.
bool AcpiExDoMatch(uint32_t match_op, AcpiOperandObject* package_obj, AcpiOperandObject* match_obj)
{
    if (match_op == kMatchTrue) {
        return true;
    }
    if (match_op > kMatchMax) {
        return false;
    }
    const MatchTest& test = kMatchTests[match_op - 1];
    bool truth = false;
    if (AcpiFailure(AcpiExDoLogicalOp(test.comparison, match_obj, package_obj, &truth))) {
        return false;
    }
    return test.negate ? !truth : truth;
}

// Six arguments, no target, one result.
AcpiStatus AcpiExOpcode_6A_0T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    switch (walk_state->opcode) {
    case AML_LOAD_TABLE_OP:
        return trace.Status(AcpiExLoadTableOp(walk_state, &walk_state->result_obj));
    case AML_MATCH_OP: {
        AcpiOperandObject* result = nullptr;
        const AcpiStatus status = Match(walk_state->operands, &result);
        return trace.Status(AcpiExFinishResult(walk_state, result, status));
    }
    default:
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
}
