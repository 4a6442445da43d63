// Operators with three arguments: Fatal, and Mid with a target.
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg3", ACPI_EXECUTER);

namespace {

ACPI_MUST_CHECK AcpiStatus UnknownOpcode(uint16_t opcode)
{
    AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
    return AE_AML_BAD_OPCODE;
}

// Mid: up to length bytes of a String or Buffer from index on, in the source's type.
ACPI_MUST_CHECK AcpiStatus Mid(AcpiOperandObject* source, uint64_t index, uint64_t length, AcpiOperandObject** result)
{
    const bool is_string = source->common.type == ACPI_TYPE_STRING;
    const uint32_t source_length = is_string ? source->string.length : source->buffer.length;
    const uint8_t* bytes = is_string ? reinterpret_cast<const uint8_t*>(source->string.pointer)
                                     : source->buffer.pointer;
    // The rest after index, without computing index + length.
    uint32_t count = 0;
    if (index < source_length) {
        const uint64_t rest = source_length - index;
        count = static_cast<uint32_t>(length < rest ? length : rest);
    }
    AcpiOperandObject* part = is_string ? AcpiUtCreateStringObject(count) : AcpiUtCreateBufferObject(count);
    if (!part) {
        return AE_NO_MEMORY;
    }
    if (count) {
        std::memcpy(is_string ? reinterpret_cast<uint8_t*>(part->string.pointer) : part->buffer.pointer,
                    bytes + index, count);
    }
    part->common.flags |= AOPOBJ_DATA_VALID;
    *result = part;
    return AE_OK;
}

}  // namespace

// Three arguments, no target, no result: Fatal hands type, code and argument to the host.
AcpiStatus AcpiExOpcode_3A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_FATAL_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    return trace.Status(AcpiExFatal(static_cast<uint32_t>(operand[0]->integer.value),
                                    static_cast<uint32_t>(operand[1]->integer.value),
                                    static_cast<uint32_t>(operand[2]->integer.value)));
}

// Three arguments, a target, one result: Mid.
AcpiStatus AcpiExOpcode_3A_1T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_MID_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    AcpiOperandObject* result = nullptr;
    const AcpiStatus status = Mid(operand[0], operand[1]->integer.value, operand[2]->integer.value, &result);
    if (AcpiFailure(status)) {
        return trace.Status(AcpiExFinishResult(walk_state, result, status));
    }
    return trace.Status(AcpiExStoreResult(walk_state, result, operand[3]));
}
