// Operators with two arguments: Notify; the logical operators and
// comparisons, Acquire and Wait; arithmetic, Concatenate, ToString and Index
// with a target; Divide with two.
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Executes the AML operators that take two arguments, with one entry function for each combination
// of targets and results. An entry function reads its operands from the walk state, chooses the
// work by opcode and answers an opcode outside its group with AE_AML_BAD_OPCODE. Values are
// computed into new objects, which either become the walk state's result directly or go through a
// store into the target operand first. Integer operands are read without a type check, so they
// must be resolved to integers before these functions run.
ACPI_MODULE("exoparg2", ACPI_EXECUTER);

namespace {

// AML truth is all ones rather than 1, so that a bitwise Not of it gives zero.
constexpr uint64_t kTrue = ~uint64_t{0};

ACPI_MUST_CHECK AcpiStatus UnknownOpcode(uint16_t opcode)
{
    AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
    return AE_AML_BAD_OPCODE;
}

// ToString: the buffer's bytes up to the requested length or the first zero byte.
ACPI_MUST_CHECK AcpiStatus BufferToText(AcpiOperandObject* buffer, uint64_t requested, AcpiOperandObject** result)
{
    const uint32_t available = buffer->buffer.length;
    // The comparison is done in 64 bits before narrowing. A request of all ones on an 8-byte
    // buffer gives 8, and 0x100000000 is not cut down to 0.
    uint32_t length = requested < available ? static_cast<uint32_t>(requested) : available;
    // An empty buffer or a zero request skips the search and the copy, so the buffer pointer is
    // not touched and the result is an empty string.
    if (length) {
        const void* zero = std::memchr(buffer->buffer.pointer, 0, length);
        if (zero) {
            // The zero byte itself is not counted: for bytes 41 42 00 43 and a request of 4, the
            // zero is at offset 2 and the text is 2 long.
            length = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - buffer->buffer.pointer);
        }
    }
    AcpiOperandObject* text = AcpiUtCreateStringObject(length);
    if (!text) {
        return AE_NO_MEMORY;
    }
    if (length) {
        std::memcpy(text->string.pointer, buffer->buffer.pointer, length);
    }
    *result = text;
    return AE_OK;
}

// Index: a reference to one element of a Package or one byte of a Buffer or String.
ACPI_MUST_CHECK AcpiStatus IndexReference(AcpiOperandObject* object, uint64_t index, AcpiOperandObject** result)
{
    uint32_t length = 0;
    // Each case sets the length together with its own limit code, so an index out of range is
    // reported by the kind of object.
    AcpiStatus limit = AE_OK;
    switch (object->common.type) {
    case ACPI_TYPE_BUFFER:
        length = object->buffer.length;
        limit = AE_AML_BUFFER_LIMIT;
        break;
    case ACPI_TYPE_STRING:
        length = object->string.length;
        limit = AE_AML_STRING_LIMIT;
        break;
    case ACPI_TYPE_PACKAGE:
        length = object->package.count;
        limit = AE_AML_PACKAGE_LIMIT;
        break;
    default:
        AcpiError(ACPI_HERE, "Invalid object type: %X", object->common.type);
        return AE_AML_INTERNAL;
    }
    // Tested on the full 64-bit index, which makes the later narrowing to 32 bits lossless. A
    // length of 4 admits 0 to 3, and an empty object admits no index.
    if (index >= length) {
        AcpiBiosError(ACPI_HERE, "Index (0x%X%8.8X) is beyond end of object (length 0x%X)",
                      static_cast<uint32_t>(index >> 32), static_cast<uint32_t>(index), length);
        return limit;
    }

    // Created only after the type and range checks, so none of the error returns has an object to
    // release.
    AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    if (!reference) {
        return AE_NO_MEMORY;
    }
    AcpiObjectReference& target = reference->reference;
    target.reference_class = ACPI_REFCLASS_INDEX;
    target.value = static_cast<uint32_t>(index);
    if (object->common.type == ACPI_TYPE_PACKAGE) {
        target.target_type = ACPI_TYPE_PACKAGE;
        // This is the address of the slot, not the element in it, so a slot that holds null can be
        // referenced too.
        target.where = &object->package.elements[index];
    } else {
        // Strings share the byte-wise form with buffers: the target type is the same, and only the
        // source of the byte pointer differs.
        target.target_type = ACPI_TYPE_BUFFER_FIELD;
        target.index_pointer = object->common.type == ACPI_TYPE_BUFFER
                                   ? &object->buffer.pointer[index]
                                   : reinterpret_cast<uint8_t*>(&object->string.pointer[index]);
    }
    // The reference keeps what it points into alive.
    AcpiUtAddReference(object);
    target.object = object;
    *result = reference;
    return AE_OK;
}

}  // namespace

// Two arguments, no target, no result: Notify.
AcpiStatus AcpiExOpcode_2A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_NOTIFY_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    // The target arrives as a name, or as a reference to one held in a Local or Arg.
    AcpiNsNode* node = nullptr;
    // The operand may be a namespace node instead of an operand object, so its descriptor kind is
    // settled before any field is read. The order of the tests below matters for the same reason:
    // type, then reference class, then a non-null object, then that object's own descriptor.
    if (AcpiIsNamespaceNode(operand[0])) {
        node = reinterpret_cast<AcpiNsNode*>(operand[0]);
    } else if (AcpiIsOperandObject(operand[0]) &&
               operand[0]->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
               operand[0]->reference.reference_class == ACPI_REFCLASS_REFOF && operand[0]->reference.object &&
               AcpiGetDescriptorType(operand[0]->reference.object) == ACPI_DESC_TYPE_NAMED) {
        node = static_cast<AcpiNsNode*>(operand[0]->reference.object);
    }
    if (!node || !AcpiEvIsNotifyObject(node)) {
        // Without a node the message names the operand's type instead, as node is null then.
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
    // Stays false when Acquire or Wait succeeds, so success yields 0 and a time-out yields all
    // ones.
    bool truth = false;
    AcpiStatus status = AE_OK;
    switch (opcode) {
    case AML_LOGICAL_AND_OP:
    case AML_LOGICAL_OR_OP:
        // Both operands are already evaluated at this point, so the second is read even when the
        // first decides the answer.
        status = AcpiExDoLogicalNumericOp(opcode, operand[0]->integer.value, operand[1]->integer.value, &truth);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;
    case AML_LOGICAL_EQUAL_OP:
    case AML_LOGICAL_GREATER_OP:
    case AML_LOGICAL_LESS_OP:
        // Takes the whole objects, not their integer values, because these comparisons also apply
        // to strings and buffers.
        status = AcpiExDoLogicalOp(opcode, operand[0], operand[1], &truth);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;
    case AML_ACQUIRE_OP:
    case AML_WAIT_OP:
        // The operands go in swapped: the AML order is object then time-out, while both calls take
        // the time-out first.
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
        return trace.Status(UnknownOpcode(opcode));
    }

    AcpiOperandObject* result = AcpiUtCreateIntegerObject(truth ? kTrue : 0);
    if (!result) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiExSetResultObject(walk_state, result);
    return trace.Status(AE_OK);
}

// Two arguments, a target, one result: arithmetic, Concatenate,
// ConcatenateResTemplate, ToString and Index.
AcpiStatus AcpiExOpcode_2A_1T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    const uint16_t opcode = walk_state->opcode;
    // Stays null until an operator has produced an object, so the shared failure path below can
    // pass it on in every case.
    AcpiOperandObject* result = nullptr;
    AcpiStatus status = AE_OK;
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
        result = AcpiUtCreateIntegerObject(
            AcpiExDoMathOp(opcode, operand[0]->integer.value, operand[1]->integer.value));
        status = result ? AE_OK : AE_NO_MEMORY;
        break;
    case AML_MOD_OP: {
        uint64_t remainder = 0;
        // Unlike the operators above, Mod can fail before an object exists, as with a zero
        // divisor. The quotient is not wanted, hence the null pointer; 17 and 5 leave 2.
        status = AcpiUtDivide(operand[0]->integer.value, operand[1]->integer.value, nullptr, &remainder);
        if (AcpiSuccess(status)) {
            result = AcpiUtCreateIntegerObject(remainder);
            status = result ? AE_OK : AE_NO_MEMORY;
        }
        break;
    }
    case AML_CONCATENATE_OP:
        status = AcpiExDoConcatenate(operand[0], operand[1], &result, walk_state);
        break;
    case AML_CONCATENATE_TEMPLATE_OP:
        status = AcpiExConcatTemplate(operand[0], operand[1], &result, walk_state);
        break;
    case AML_TO_STRING_OP:
        status = BufferToText(operand[0], operand[1]->integer.value, &result);
        break;
    case AML_INDEX_OP:
        status = IndexReference(operand[0], operand[1]->integer.value, &result);
        break;
    default:
        return trace.Status(UnknownOpcode(opcode));
    }
    if (AcpiFailure(status)) {
        return trace.Status(AcpiExFinishResult(walk_state, result, status));
    }
    return trace.Status(AcpiExStoreResult(walk_state, result, operand[2]));
}

// Divide: the remainder goes to the first target, then the quotient to the
// second; the quotient is the result.
AcpiStatus AcpiExOpcode_2A_2T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_DIVIDE_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    // For 17 and 5 the quotient is 3 and the remainder 2, so operand[2] receives 2 and operand[3]
    // receives 3.
    AcpiStatus status = AcpiUtDivide(operand[0]->integer.value, operand[1]->integer.value, &quotient, &remainder);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOperandObject* remainder_desc = AcpiUtCreateIntegerObject(remainder);
    OperandRef quotient_desc(AcpiUtCreateIntegerObject(quotient));
    // Both objects must exist before either store, so running out of memory leaves both targets
    // untouched. A failure of the second store, however, comes after the first target was written.
    status = remainder_desc && quotient_desc ? AE_OK : AE_NO_MEMORY;
    if (AcpiSuccess(status)) {
        status = AcpiExStore(remainder_desc, operand[2], walk_state);
    }
    if (AcpiSuccess(status)) {
        status = AcpiExStore(quotient_desc.Get(), operand[3], walk_state);
    }
    // Reached on success and failure alike. The remainder is held by a plain pointer, so its
    // reference has to be dropped by hand, and it is null if its creation failed.
    if (remainder_desc) {
        AcpiUtRemoveReference(remainder_desc);
    }
    if (AcpiFailure(status)) {
        quotient_desc.Reset();
        walk_state->result_obj = nullptr;
        return trace.Status(status);
    }
    // The quotient is the result even over one a field store left.
    if (walk_state->result_obj) {
        AcpiUtRemoveReference(walk_state->result_obj);
    }
    // HandOver instead of Get, since the walk state now owns this reference and quotient_desc must
    // not drop it at the end of the scope.
    walk_state->result_obj = quotient_desc.HandOver();
    return trace.Status(AE_OK);
}
