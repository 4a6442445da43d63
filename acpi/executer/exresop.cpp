// Resolution of an operator's operand stack against the operand kinds of
// its opcode row: dereferencing, type checks and implicit conversion.
#include <cstdint>
#include <iterator>

#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/opcodes.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Prepares the operands on a walk's stack in place before an operator runs, replacing each slot's
// object with the one the operator can use. AcpiExResolveOperands reads the opcode's packed kinds
// and goes down from the last operand. It classifies each slot by descriptor type, then either
// leaves a target unresolved or fetches its value and passes the slot to CheckResolvedOperand,
// which tests the type or converts through ConvertSlot. The first failure ends the walk, and slots
// already handled keep their new objects. The downward order matters: a Debug target is seen
// before the source whose check it relaxes.
ACPI_MODULE("exresop", ACPI_EXECUTER);

namespace {

// Reads the type through the header that nodes and operand objects share, so a caller need not
// know which of the two a slot holds.
AcpiObjectType TypeOf(const void* object)
{
    return static_cast<const AcpiDescriptorHeader*>(object)->type;
}

// Logs the mismatch and returns the same status every time, so a check can report and fail in one
// return statement.
ACPI_MUST_CHECK AcpiStatus OperandTypeError(const char* needed, const void* object)
{
    AcpiError(ACPI_HERE, "Needed %s, found [%s] %p", needed, AcpiUtGetObjectTypeName(object), object);
    return AE_AML_OPERAND_TYPE;
}

// Selects the conversion routine in ConvertSlot; each value stands for the type the slot must hold
// afterwards.
enum class Conversion { kInteger, kString, kBuffer };

// Converts the slot's object and puts the result into the slot, moving the slot's reference.
ACPI_MUST_CHECK AcpiStatus ConvertSlot(Conversion conversion, AcpiOperandObject** stack_ptr)
{
    AcpiOperandObject* converted = nullptr;
    AcpiStatus status = AE_OK;
    switch (conversion) {
    case Conversion::kInteger:
        status = AcpiExConvertToInteger(*stack_ptr, &converted, ACPI_IMPLICIT_CONVERSION);
        break;
    case Conversion::kString:
        // Implicit conversion to a String asks for the hexadecimal form.
        status = AcpiExConvertToString(*stack_ptr, &converted, ACPI_IMPLICIT_CONVERT_HEX);
        break;
    case Conversion::kBuffer:
        status = AcpiExConvertToBuffer(*stack_ptr, &converted);
        break;
    }
    // AE_TYPE means the source has no conversion to the wanted type. It becomes the operand type
    // error that the other checks return, while failures such as lack of memory pass through
    // unchanged. In both cases the slot keeps its old object and reference.
    if (status == AE_TYPE) {
        return OperandTypeError("[Integer/String/Buffer]", *stack_ptr);
    }
    if (AcpiFailure(status)) {
        return status;
    }
    // An object that already has the right type comes back as itself, and its reference must then
    // stay. Only a new object takes over the slot, after the old one's reference is dropped.
    if (converted != *stack_ptr) {
        AcpiUtRemoveReference(*stack_ptr);
        *stack_ptr = converted;
    }
    return AE_OK;
}

// A range test, so it depends on the reference kinds having consecutive values from
// ARGI_INTEGER_REF to ARGI_STORE_TARGET. A new kind placed between them would be treated as an
// unresolved target.
bool IsReferenceKind(uint32_t kind)
{
    return kind >= ARGI_INTEGER_REF && kind <= ARGI_STORE_TARGET;
}

// Checks or converts one resolved operand as its kind asks.
ACPI_MUST_CHECK AcpiStatus CheckResolvedOperand(uint32_t kind, AcpiOperandObject** stack_ptr, bool target_is_debug)
{
    // Read from the slot again because resolving may have replaced the object the caller looked at
    // earlier.
    AcpiOperandObject* obj_desc = *stack_ptr;
    const AcpiObjectType type = TypeOf(obj_desc);

    switch (kind) {
    case ARGI_ANY:
        return AcpiExCheckObjectType(ACPI_TYPE_ANY, type, obj_desc);
    case ARGI_PACKAGE:
        return AcpiExCheckObjectType(ACPI_TYPE_PACKAGE, type, obj_desc);
    case ARGI_EVENT:
        return AcpiExCheckObjectType(ACPI_TYPE_EVENT, type, obj_desc);
    case ARGI_MUTEX:
        return AcpiExCheckObjectType(ACPI_TYPE_MUTEX, type, obj_desc);
    case ARGI_DDBHANDLE:
        // A table handle is held as a Reference, so that is the type to ask for.
        return AcpiExCheckObjectType(ACPI_TYPE_LOCAL_REFERENCE, type, obj_desc);

    case ARGI_INTEGER:
        return ConvertSlot(Conversion::kInteger, stack_ptr);
    case ARGI_STRING:
        return ConvertSlot(Conversion::kString, stack_ptr);
    case ARGI_BUFFER:
        return ConvertSlot(Conversion::kBuffer, stack_ptr);

    // Strings and Buffers stay as they are; only an Integer needs converting, and it becomes a
    // Buffer.
    case ARGI_BUFFER_OR_STRING:
        if (type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER) {
            return AE_OK;
        }
        if (type == ACPI_TYPE_INTEGER) {
            return ConvertSlot(Conversion::kBuffer, stack_ptr);
        }
        return OperandTypeError("[Integer/String/Buffer]", obj_desc);

    // The three types pass unconverted, so the operator still sees which one it was given.
    case ARGI_COMPUTEDATA:
        if (type == ACPI_TYPE_INTEGER || type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER) {
            return AE_OK;
        }
        return OperandTypeError("[Integer/String/Buffer]", obj_desc);

    // Takes a Reference but refuses an Integer, unlike the compute-data case above.
    case ARGI_DATAOBJECT:
        if (type == ACPI_TYPE_PACKAGE || type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER ||
            type == ACPI_TYPE_LOCAL_REFERENCE) {
            return AE_OK;
        }
        return OperandTypeError("[Buffer/String/Package/Reference]", obj_desc);

    case ARGI_COMPLEXOBJ:
        if (type == ACPI_TYPE_PACKAGE || type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER) {
            return AE_OK;
        }
        return OperandTypeError("[Buffer/String/Package]", obj_desc);

    case ARGI_REGION_OR_BUFFER:
        if (type == ACPI_TYPE_BUFFER || type == ACPI_TYPE_REGION) {
            return AE_OK;
        }
        return OperandTypeError("[Region/Buffer]", obj_desc);

    case ARGI_DATAREFOBJ:
        switch (type) {
        case ACPI_TYPE_INTEGER:
        case ACPI_TYPE_PACKAGE:
        case ACPI_TYPE_STRING:
        case ACPI_TYPE_BUFFER:
        case ACPI_TYPE_BUFFER_FIELD:
        case ACPI_TYPE_LOCAL_REGION_FIELD:
        case ACPI_TYPE_LOCAL_BANK_FIELD:
        case ACPI_TYPE_LOCAL_INDEX_FIELD:
        case ACPI_TYPE_LOCAL_REFERENCE:
        case ACPI_TYPE_DDB_HANDLE:
            return AE_OK;
        default:
            // The Debug object prints anything.
            if (AcpiGbl_EnableInterpreterSlack || target_is_debug) {
                return AE_OK;
            }
            return OperandTypeError("Integer/Buffer/String/Package/Ref/Ddb]", obj_desc);
        }

    default:
        // Callers validated the kind before resolving.
        return AE_BAD_PARAMETER;
    }
}

void DumpOperands(uint16_t opcode, AcpiOperandObject** first_slot, uint32_t count)
{
    // Tested once up front so that the loop costs nothing when this output is off.
    if (!AcpiUtDebugEnabled(ACPI_LV_EXEC, kThisModule.component)) {
        return;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Operands of %s after resolution: %u\n", AcpiPsGetOpcodeName(opcode), count);
    for (uint32_t i = 0; i < count; i++) {
        // Operands lie downwards from the first slot, so entry 0 is the operator's last operand.
        const void* object = *(first_slot - i);
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_EXEC, "    [%u] %p [%s]\n", i, object,
                             object ? AcpiUtGetObjectTypeName(object) : "NULL");
    }
}

}  // namespace

// Checks that an object has the type an operand needs.  A Reference may also
// be an AML constant (Zero, One, Ones), since stores to those are allowed and ignored.
AcpiStatus AcpiExCheckObjectType(AcpiObjectType type_needed, AcpiObjectType this_type, const void* object)
{
    if (type_needed == ACPI_TYPE_ANY) {
        return AE_OK;
    }
    // The object may be a node, so it must be known to be an operand object before its flags are
    // read. A target of Zero passes here, while an ordinary Integer lacks the flag, falls to the
    // comparison below and fails with AE_AML_OPERAND_TYPE.
    if (type_needed == ACPI_TYPE_LOCAL_REFERENCE && this_type == ACPI_TYPE_INTEGER && AcpiIsOperandObject(object) &&
        (static_cast<const AcpiOperandObject*>(object)->common.flags & AOPOBJ_AML_CONSTANT)) {
        return AE_OK;
    }
    if (type_needed != this_type) {
        AcpiError(ACPI_HERE, "Needed type [%s], found [%s] %p", AcpiUtGetTypeName(type_needed),
                  AcpiUtGetTypeName(this_type), object);
        return AE_AML_OPERAND_TYPE;
    }
    return AE_OK;
}

// Resolves the operands of an operator, from the last (top of the stack)
// downwards, as the opcode's operand kinds prescribe.
AcpiStatus AcpiExResolveOperands(uint16_t opcode, AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{opcode});

    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(opcode);
    if (op_info->op_class == AML_CLASS_UNKNOWN) {
        return trace.Status(AE_AML_BAD_OPCODE);
    }
    // One word packs a kind for each operand, with the last operand's kind taken first. The loop
    // consumes it kind by kind, and zero means that none are left.
    uint32_t arg_types = op_info->runtime_args;
    if (arg_types == ARGI_INVALID_OPCODE) {
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
        return trace.Status(AE_AML_INTERNAL);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Opcode %X [%s] RequiredOperandTypes=%8.8X\n", opcode, op_info->name,
                     arg_types);
    // Returns before the stack is touched, so an operator without operands needs no valid slot.
    if (!arg_types) {
        DumpOperands(opcode, stack_ptr, 0);
        return trace.Status(AE_OK);
    }

    // Inside the walk's operand array the slots below the first are known,
    // so running out of operands is an error rather than a read before it.
    uint32_t slots_left = ACPI_UINT32_MAX;
    // With no walk state, or a slot outside its array, the count stays at its maximum and only the
    // null checks below can stop the loop.
    if (walk_state) {
        // Compared as addresses: the slot need not lie in the array at all.
        const auto slot = reinterpret_cast<uintptr_t>(stack_ptr);
        const auto first = reinterpret_cast<uintptr_t>(&walk_state->operands[0]);
        // Wraps to a huge value when the slot lies below the array, which is why the next test
        // compares the addresses first. With 8-byte pointers, a slot at operands[2] gives offset
        // 16 and index 2, so three slots are left: 2, 1 and 0.
        const uintptr_t offset = slot - first;
        if (slot >= first && offset % sizeof(AcpiOperandObject*) == 0 &&
            offset / sizeof(AcpiOperandObject*) < std::size(walk_state->operands)) {
            slots_left = static_cast<uint32_t>(offset / sizeof(AcpiOperandObject*)) + 1;
        }
    }

    // Kept for the dump, since stack_ptr moves down in the loop.
    AcpiOperandObject** const first_slot = stack_ptr;
    uint32_t resolved = 0;
    bool target_is_debug = false;

    while (arg_types) {
        // The count is tested first: once it is zero, stack_ptr still points at the lowest slot,
        // which has already been used and must not serve as another operand.
        if (slots_left == 0 || !stack_ptr || !*stack_ptr) {
            AcpiError(ACPI_HERE, "Null stack entry at %p", static_cast<void*>(slots_left ? stack_ptr : nullptr));
            return trace.Status(AE_AML_INTERNAL);
        }

        AcpiOperandObject* obj_desc = *stack_ptr;
        AcpiObjectType object_type = 0;
        // Nodes and operand objects have different layouts, so the descriptor type must be known
        // before other members are read.
        switch (AcpiGetDescriptorType(obj_desc)) {
        case ACPI_DESC_TYPE_NAMED: {
            auto* node = reinterpret_cast<AcpiNsNode*>(obj_desc);
            // An alias node is replaced in the slot by the node it points to, so the later steps
            // work on the real target. One level is followed.
            if (node->type == ACPI_TYPE_LOCAL_ALIAS && node->object &&
                AcpiGetDescriptorType(node->object) == ACPI_DESC_TYPE_NAMED) {
                obj_desc = node->object;
                *stack_ptr = obj_desc;
            }
            object_type = TypeOf(obj_desc);
            break;
        }
        case ACPI_DESC_TYPE_OPERAND:
            object_type = obj_desc->common.type;
            if (!AcpiUtValidObjectType(object_type)) {
                AcpiError(ACPI_HERE, "Bad operand object type [0x%X]", object_type);
                return trace.Status(AE_AML_OPERAND_TYPE);
            }
            if (object_type == ACPI_TYPE_LOCAL_REFERENCE) {
                const uint8_t reference_class = obj_desc->reference.reference_class;
                // Checked before the class is compared with particular values further down.
                if (reference_class > ACPI_REFCLASS_MAX) {
                    AcpiError(ACPI_HERE, "Unknown Reference Class 0x%2.2X in %p", reference_class,
                              static_cast<void*>(obj_desc));
                    return trace.Status(AE_AML_OPERAND_TYPE);
                }
                // Remembered for the operands still to come. In a Store to Debug the target is
                // handled first, so the source may then be of a type that ARGI_DATAREFOBJ would
                // otherwise refuse.
                if (reference_class == ACPI_REFCLASS_DEBUG) {
                    target_is_debug = true;
                }
            }
            break;
        default:
            AcpiError(ACPI_HERE, "Invalid descriptor %p [%s]", static_cast<void*>(obj_desc),
                      AcpiUtGetDescriptorName(obj_desc));
            return trace.Status(AE_AML_OPERAND_TYPE);
        }

        const uint32_t kind = AcpiArgCurrent(arg_types);
        // A zero kind can still turn up here when higher kinds remain in the word, so a gap in a
        // row is caught before anything is resolved.
        if (kind == 0 || kind > ARGI_MAX) {
            AcpiError(ACPI_HERE, "Internal - Unknown ARGI (required operand) type 0x%X", kind);
            return trace.Status(AE_BAD_PARAMETER);
        }

        // The type alone is not enough, since a node naming a String has the same type value. Such
        // a node must be handled as a name, not as text.
        const bool is_string = AcpiIsOperandObject(obj_desc) && object_type == ACPI_TYPE_STRING;
        const bool is_index_reference = AcpiIsOperandObject(obj_desc) && object_type == ACPI_TYPE_LOCAL_REFERENCE &&
                                        obj_desc->reference.reference_class == ACPI_REFCLASS_INDEX;
        AcpiStatus status = AE_OK;
        // Comes before the reference branch, whose type check would refuse a String.
        if (kind == ARGI_REF_OR_STRING && is_string) {
            // A String names its target; it stays as it is.
        } else if (IsReferenceKind(kind) || kind == ARGI_REF_OR_STRING) {
            // Targets are not resolved: a name, a reference or an AML constant.
            if (AcpiGetDescriptorType(obj_desc) != ACPI_DESC_TYPE_NAMED) {
                // Nodes skip this check whatever their type; other objects must be a Reference or
                // an AML constant.
                status = AcpiExCheckObjectType(ACPI_TYPE_LOCAL_REFERENCE, object_type, obj_desc);
            }
        } else if (kind == ARGI_DATAREFOBJ && opcode == AML_STORE_OP && is_index_reference) {
            // Store of an Index reference stores the reference itself.
        } else {
            // Works on the slot's address and may replace the object there, so obj_desc must not
            // be used for this operand afterwards.
            status = AcpiExResolveToValue(stack_ptr, walk_state);
            if (AcpiSuccess(status)) {
                status = CheckResolvedOperand(kind, stack_ptr, target_is_debug);
            }
        }
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }

        resolved++;
        arg_types = AcpiArgNext(arg_types);
        slots_left--;
        // Moves down only if another operand is due and a slot remains, so the pointer never
        // leaves the array. If kinds remain without slots, the test at the top of the loop reports
        // it.
        if (arg_types && slots_left) {
            stack_ptr--;
        }
    }

    DumpOperands(opcode, first_slot, resolved);
    return trace.Status(AE_OK);
}
