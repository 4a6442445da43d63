// Operators with two arguments: Notify, the integer comparisons and logical
// operators, Acquire and Wait, and the integer arithmetic with a target.
// Placeholder: only Integer operands are handled; String and Buffer comparison, Concatenate, ToString and Index come with the operator work and fail with AE_NOT_IMPLEMENTED until then.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg2", ACPI_EXECUTER);

namespace {

constexpr uint64_t kTrue = ~uint64_t{0};

bool IsIntegerObject(const AcpiOperandObject* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND &&
           object->common.type == ACPI_TYPE_INTEGER;
}

// The value becomes the result unless an earlier one is there already.
void SetResult(AcpiWalkState* walk_state, AcpiOperandObject* value)
{
    if (walk_state->result_obj) {
        AcpiUtRemoveReference(value);
        return;
    }
    walk_state->result_obj = value;
}

// LEqual, LGreater, LLess with an Integer first operand; the second is
// converted to an Integer.
AcpiStatus CompareIntegers(uint16_t opcode, AcpiOperandObject* first, AcpiOperandObject* second, bool* truth)
{
    AcpiOperandObject* converted = nullptr;
    const AcpiStatus status = AcpiExConvertToInteger(second, &converted, ACPI_IMPLICIT_CONVERSION);
    if (AcpiFailure(status)) {
        return status;
    }
    const uint64_t left = first->integer.value;
    const uint64_t right = converted->integer.value;
    if (converted != second) {
        AcpiUtRemoveReference(converted);
    }
    switch (opcode) {
    case AML_LOGICAL_EQUAL_OP:
        *truth = left == right;
        return AE_OK;
    case AML_LOGICAL_GREATER_OP:
        *truth = left > right;
        return AE_OK;
    case AML_LOGICAL_LESS_OP:
        *truth = left < right;
        return AE_OK;
    default:
        AcpiError(ACPI_HERE, "Invalid comparison opcode: %X", opcode);
        return AE_AML_INTERNAL;
    }
}

}  // namespace

AcpiStatus AcpiExOperatorNotBuilt(AcpiWalkState* walk_state)
{
    AcpiError(ACPI_HERE, "AML operator [%s] (0x%4.4X) is not implemented", AcpiPsGetOpcodeName(walk_state->opcode),
              walk_state->opcode);
    return AE_NOT_IMPLEMENTED;
}

// The 64-bit result of an integer arithmetic or bit operator; 0 for an opcode it does not know.
uint64_t AcpiExDoMathOp(uint16_t opcode, uint64_t integer0, uint64_t integer1)
{
    switch (opcode) {
    case AML_ADD_OP:
        return integer0 + integer1;
    case AML_SUBTRACT_OP:
        return integer0 - integer1;
    case AML_MULTIPLY_OP:
        return integer0 * integer1;
    case AML_BIT_AND_OP:
        return integer0 & integer1;
    case AML_BIT_NAND_OP:
        return ~(integer0 & integer1);
    case AML_BIT_OR_OP:
        return integer0 | integer1;
    case AML_BIT_NOR_OP:
        return ~(integer0 | integer1);
    case AML_BIT_XOR_OP:
        return integer0 ^ integer1;
    case AML_SHIFT_LEFT_OP:
        return integer1 >= AcpiGbl_IntegerBitWidth ? 0 : integer0 << integer1;
    case AML_SHIFT_RIGHT_OP:
        return integer1 >= AcpiGbl_IntegerBitWidth ? 0 : integer0 >> integer1;
    default:
        return 0;
    }
}

// Two arguments, no target, no result: Notify.
AcpiStatus AcpiExOpcode_2A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_NOTIFY_OP) {
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
    // The target arrives as a name, or as a reference to one held in a Local or Arg.
    AcpiNsNode* node = nullptr;
    if (operand[0] && AcpiGetDescriptorType(operand[0]) == ACPI_DESC_TYPE_NAMED) {
        node = reinterpret_cast<AcpiNsNode*>(operand[0]);
    } else if (operand[0] && AcpiGetDescriptorType(operand[0]) == ACPI_DESC_TYPE_OPERAND &&
               operand[0]->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
               operand[0]->reference.reference_class == ACPI_REFCLASS_REFOF && operand[0]->reference.object &&
               AcpiGetDescriptorType(operand[0]->reference.object) == ACPI_DESC_TYPE_NAMED) {
        node = static_cast<AcpiNsNode*>(operand[0]->reference.object);
    }
    if (!node || !AcpiEvIsNotifyObject(node)) {
        AcpiError(ACPI_HERE, "Unexpected notify object type [%s]",
                  node ? AcpiUtGetTypeName(node->type) : AcpiUtGetObjectTypeName(operand[0]));
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    return trace.Status(AcpiEvQueueNotifyRequest(node, static_cast<uint32_t>(operand[1]->integer.value)));
}

// Two arguments, no target, one result: comparisons, LAnd/LOr, Acquire and Wait.
AcpiStatus AcpiExOpcode_2A_0T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    const uint16_t opcode = walk_state->opcode;
    bool truth = false;
    AcpiStatus status = AE_OK;
    switch (opcode) {
    case AML_LOGICAL_AND_OP:
    case AML_LOGICAL_OR_OP:
        if (!IsIntegerObject(operand[0]) || !IsIntegerObject(operand[1])) {
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        truth = opcode == AML_LOGICAL_AND_OP ? operand[0]->integer.value && operand[1]->integer.value
                                             : operand[0]->integer.value || operand[1]->integer.value;
        break;
    case AML_LOGICAL_EQUAL_OP:
    case AML_LOGICAL_GREATER_OP:
    case AML_LOGICAL_LESS_OP:
        if (!IsIntegerObject(operand[0])) {
            return trace.Status(AcpiExOperatorNotBuilt(walk_state));
        }
        status = CompareIntegers(opcode, operand[0], operand[1], &truth);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;
    case AML_ACQUIRE_OP:
    case AML_WAIT_OP:
        status = opcode == AML_ACQUIRE_OP ? AcpiExAcquireMutex(operand[1], operand[0], walk_state)
                                          : AcpiExSystemWaitEvent(operand[1], operand[0]);
        // A time-out is the operator's answer, not its failure.
        if (status == AE_TIME) {
            truth = true;
        } else if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;
    default:
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }

    AcpiOperandObject* result = AcpiUtCreateIntegerObject(truth ? kTrue : 0);
    if (!result) {
        return trace.Status(AE_NO_MEMORY);
    }
    SetResult(walk_state, result);
    return trace.Status(AE_OK);
}

// Two arguments, a target, one result: integer arithmetic, stored to the target.
AcpiStatus AcpiExOpcode_2A_1T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    const uint16_t opcode = walk_state->opcode;
    uint64_t value = 0;
    switch (opcode) {
    case AML_ADD_OP:
    case AML_SUBTRACT_OP:
    case AML_MULTIPLY_OP:
    case AML_BIT_AND_OP:
    case AML_BIT_NAND_OP:
    case AML_BIT_OR_OP:
    case AML_BIT_NOR_OP:
    case AML_BIT_XOR_OP:
    case AML_SHIFT_LEFT_OP:
    case AML_SHIFT_RIGHT_OP:
        value = AcpiExDoMathOp(opcode, operand[0]->integer.value, operand[1]->integer.value);
        break;
    case AML_MOD_OP:
        if (!operand[1]->integer.value) {
            AcpiError(ACPI_HERE, "Divide by zero");
            return trace.Status(AE_AML_DIVIDE_BY_ZERO);
        }
        value = operand[0]->integer.value % operand[1]->integer.value;
        break;
    case AML_CONCATENATE_OP:
    case AML_CONCATENATE_TEMPLATE_OP:
    case AML_TO_STRING_OP:
    case AML_INDEX_OP:
        return trace.Status(AcpiExOperatorNotBuilt(walk_state));
    default:
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }

    AcpiOperandObject* result = AcpiUtCreateIntegerObject(value);
    if (!result) {
        return trace.Status(AE_NO_MEMORY);
    }
    const AcpiStatus status = AcpiExStore(result, operand[2], walk_state);
    if (AcpiFailure(status)) {
        AcpiUtRemoveReference(result);
        walk_state->result_obj = nullptr;
        return trace.Status(status);
    }
    SetResult(walk_state, result);
    return trace.Status(AE_OK);
}
