// Operands from argument ops, their resolution, name paths evaluated as
// values, whether a result is used, and the implicit return value.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dsutils", ACPI_DISPATCHER);

namespace {

uint16_t OpcodeOf(const AcpiParseObject* op)
{
    return op ? op->common.aml_opcode : 0;
}

// The node a name operand stands for.  A missing name is not always an
// error: CondRefOf asks exactly that.
ACPI_MUST_CHECK AcpiStatus LookupNameOperand(AcpiWalkState* walk_state, AcpiParseObject* arg, uint32_t operand_index,
                             AcpiNsNode** node)
{
    AcpiParseObject* parent = arg->common.parent;
    const uint16_t parent_opcode = OpcodeOf(parent);

    // Evaluating a buffer field's own declaration: the name is the field itself.
    if ((walk_state->parse_flags & ACPI_PARSE_DEFERRED_OP) && walk_state->deferred_node &&
        walk_state->deferred_node->type == ACPI_TYPE_BUFFER_FIELD &&
        operand_index == (parent_opcode == AML_CREATE_FIELD_OP ? 3u : 2u)) {
        *node = walk_state->deferred_node;
        return AE_OK;
    }

    AcpiInterpreterMode mode = ACPI_IMODE_EXECUTE;
    if (parent) {
        const AcpiOpcodeInfo* parent_info = AcpiPsGetOpcodeInfo(parent_opcode);
        if ((parent_info->flags & AML_NSNODE) && parent_opcode != AML_INT_METHODCALL_OP &&
            parent_opcode != AML_REGION_OP && parent_opcode != AML_INT_NAMEPATH_OP) {
            mode = ACPI_IMODE_LOAD_PASS2;
        }
    }

    const char* name_string = arg->common.value.name;
    AcpiStatus status = AcpiNsLookup(walk_state->scope_info, name_string, ACPI_TYPE_ANY, mode,
                                     ACPI_NS_SEARCH_PARENT | ACPI_NS_DONT_OPEN_SCOPE, walk_state, node);
    if (status == AE_NOT_FOUND) {
        if (parent_opcode == AML_COND_REF_OF_OP) {
            // The root stands for "not found"; CondRefOf answers false for it.
            *node = AcpiGbl_RootNode;
            return AE_OK;
        }
        status = parent_opcode == AML_EXTERNAL_OP ? AE_AML_BAD_OPCODE : AE_AML_NAME_NOT_FOUND;
    }
    if (AcpiFailure(status)) {
        AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name_string, status);
    }
    return status;
}

}  // namespace

// Turns the argument list starting at first_arg into operands, pushed after
// those already on the stack.  They are made from the last to the first,
// because evaluated arguments left their values on the result stack in order.
AcpiStatus AcpiDsCreateOperands(AcpiWalkState* walk_state, AcpiParseObject* first_arg)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{first_arg});

    AcpiParseObject* arguments[ACPI_OBJ_NUM_OPERANDS];
    const uint32_t first_index = walk_state->num_operands;
    uint32_t count = 0;
    for (AcpiParseObject* arg = first_arg; arg; arg = arg->common.next) {
        if (first_index + count >= ACPI_OBJ_NUM_OPERANDS) {
            return trace.Status(AE_BAD_DATA);
        }
        arguments[count++] = arg;
    }

    for (uint32_t i = count; i-- > 0;) {
        walk_state->operand_index = static_cast<uint8_t>(first_index + i);
        const AcpiStatus status = AcpiDsCreateOperand(walk_state, arguments[i], first_index + i);
        if (AcpiFailure(status)) {
            AcpiDsObjStackPopAndDelete(first_index + count, walk_state);
            AcpiException(ACPI_HERE, status, "While creating Arg %u", i);
            return trace.Status(status);
        }
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Created Arg #%u (%p) %u args total\n", i,
                         static_cast<void*>(arguments[i]), count);
    }
    walk_state->operand_index = walk_state->num_operands;
    return trace.Status(AE_OK);
}

// Makes the operand for one argument op and pushes it into the slot named by
// the walk's operand index: a name's node, a value left on the result stack,
// or a new object built from the op.
AcpiStatus AcpiDsCreateOperand(AcpiWalkState* walk_state, AcpiParseObject* arg, uint32_t operand_index)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{arg});

    const bool in_stack = arg->common.flags & ACPI_PARSEOP_IN_STACK;
    uint16_t opcode = arg->common.aml_opcode;
    if (opcode == AML_INT_NAMEPATH_OP && !in_stack) {
        if (arg->common.value.name) {
            AcpiNsNode* node = nullptr;
            const AcpiStatus status = LookupNameOperand(walk_state, arg, operand_index, &node);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
            return trace.Status(AcpiDsObjStackPush(node, walk_state));
        }
        // A null name: "no target", which behaves as the constant Zero.
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Null namepath: Arg=%p\n", static_cast<void*>(arg));
        opcode = AML_ZERO_OP;
    }

    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(opcode);
    if (op_info->object_type == ACPI_TYPE_INVALID) {
        return trace.Status(AE_NOT_IMPLEMENTED);
    }

    AcpiOperandObject* obj_desc = nullptr;
    if ((op_info->flags & AML_HAS_RETVAL) || in_stack) {
        // The argument was evaluated already; its value waits on the result stack.
        const AcpiStatus status = AcpiDsResultPop(&obj_desc, walk_state);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "Missing or null operand");
            return trace.Status(status);
        }
    } else {
        obj_desc = AcpiUtCreateInternalObject(op_info->object_type);
        if (!obj_desc) {
            return trace.Status(AE_NO_MEMORY);
        }
        const AcpiStatus status = AcpiDsInitObjectFromOp(walk_state, arg, opcode, &obj_desc);
        if (AcpiFailure(status)) {
            AcpiUtDeleteObjectDesc(obj_desc);
            return trace.Status(status);
        }
    }
    return trace.Status(AcpiDsObjStackPush(obj_desc, walk_state));
}

// Where operand resolution starts: the last operand's slot, or with no
// operands the empty first slot, so that an op cut off before its
// arguments is refused there instead of reading before the array.
AcpiOperandObject** AcpiDsLastOperandSlot(AcpiWalkState* walk_state)
{
    return &walk_state->operands[walk_state->num_operands ? walk_state->num_operands - 1 : 0];
}

// Releases the values that the arguments left on the result stack, for an op
// that fails before it takes them as operands; left there, they would be
// popped by whatever op comes next.
void AcpiDsDropStackedArguments(AcpiWalkState* walk_state, AcpiParseObject* first_arg)
{
    for (AcpiParseObject* arg = first_arg; arg; arg = arg->common.next) {
        const bool in_stack = arg->common.flags & ACPI_PARSEOP_IN_STACK;
        if (!in_stack && !(AcpiPsGetOpcodeInfo(arg->common.aml_opcode)->flags & AML_HAS_RETVAL)) {
            continue;
        }
        AcpiOperandObject* value = nullptr;
        if (AcpiSuccess(AcpiDsResultPop(&value, walk_state)) && value) {
            AcpiUtRemoveReference(value);
        }
    }
}

// Resolves every operand on the stack to a value, in order, up to the first failure.
AcpiStatus AcpiDsResolveOperands(AcpiWalkState* walk_state)
{
    for (uint32_t i = 0; i < walk_state->num_operands; i++) {
        const AcpiStatus status = AcpiExResolveToValue(&walk_state->operands[i], walk_state);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// Releases every operand and empties the stack.
void AcpiDsClearOperands(AcpiWalkState* walk_state)
{
    for (uint32_t i = 0; i < walk_state->num_operands; i++) {
        AcpiUtRemoveReference(walk_state->operands[i]);
        walk_state->operands[i] = nullptr;
    }
    walk_state->num_operands = 0;
}

// Evaluates a "-NamePath-" that completes on its own: its value (or, as a
// target, its node) goes on the result stack for the parent to pop.
AcpiStatus AcpiDsEvaluateNamePath(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiParseObject* op = walk_state->op;
    const uint16_t parent_opcode = OpcodeOf(op->common.parent);
    if (!op->common.parent || parent_opcode == AML_PACKAGE_OP || parent_opcode == AML_VARIABLE_PACKAGE_OP ||
        parent_opcode == AML_REF_OF_OP) {
        // Those consume the name themselves.
        return trace.Status(AE_OK);
    }

    walk_state->operand_index = static_cast<uint8_t>(walk_state->num_operands);
    AcpiStatus status = AcpiDsCreateOperand(walk_state, op, walk_state->num_operands);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The operand's reference moves to the result; the slot is emptied by hand.
    AcpiOperandObject** slot = &walk_state->operands[walk_state->num_operands - 1];
    if (!(op->common.flags & ACPI_PARSEOP_TARGET)) {
        const bool named_integer = AcpiGetDescriptorType(*slot) == ACPI_DESC_TYPE_NAMED &&
                                   reinterpret_cast<AcpiNsNode*>(*slot)->type == ACPI_TYPE_INTEGER;
        status = AcpiExResolveToValue(slot, walk_state);
        if (AcpiSuccess(status) && named_integer) {
            // The named Integer must never be shared with whatever uses the value.
            AcpiOperandObject* copy = nullptr;
            status = AcpiUtCopyIobjectToIobject(*slot, &copy, walk_state);
            if (AcpiSuccess(status)) {
                AcpiUtRemoveReference(*slot);
                *slot = copy;
            }
        }
        if (AcpiFailure(status)) {
            AcpiUtRemoveReference(*slot);
            *slot = nullptr;
            walk_state->num_operands--;
            return trace.Status(status);
        }
    }
    AcpiOperandObject* new_obj_desc = *slot;
    *slot = nullptr;
    walk_state->num_operands--;

    walk_state->result_obj = new_obj_desc;
    status = AcpiDsResultPush(new_obj_desc, walk_state);
    if (AcpiFailure(status)) {
        AcpiUtRemoveReference(new_obj_desc);
        walk_state->result_obj = nullptr;
        return trace.Status(status);
    }
    op->common.flags |= ACPI_PARSEOP_IN_STACK;
    return trace.Status(AE_OK);
}

// Whether the parent of op consumes the value op produced.
bool AcpiDsIsResultUsed(AcpiParseObject* op, AcpiWalkState* walk_state)
{
    if (!op) {
        AcpiError(ACPI_HERE, "Null Op");
        return true;
    }
    // Only whether the result may be the implicit return matters here, not the status.
    (void)AcpiDsDoImplicitReturn(walk_state->result_obj, walk_state, true);

    AcpiParseObject* parent = op->common.parent;
    if (!parent || parent->common.aml_opcode == AML_SCOPE_OP) {
        // Method or table level: nobody takes the value.
        return false;
    }
    const AcpiOpcodeInfo* parent_info = AcpiPsGetOpcodeInfo(parent->common.aml_opcode);
    switch (parent_info->op_class) {
    case AML_CLASS_UNKNOWN:
        AcpiError(ACPI_HERE, "Unknown parent opcode Op=%p", static_cast<void*>(op));
        return false;

    case AML_CLASS_CONTROL:
        switch (parent->common.aml_opcode) {
        case AML_RETURN_OP:
            return true;
        case AML_IF_OP:
        case AML_WHILE_OP: {
            // Only the predicate of an If or While is used by it.
            const AcpiGenericState* control = walk_state->control_state;
            return control && control->common.state == ACPI_CONTROL_PREDICATE_EXECUTING &&
                   control->control.predicate_op == op;
        }
        default:
            return false;
        }

    case AML_CLASS_CREATE:
        return true;

    case AML_CLASS_NAMED_OBJECT:
        switch (parent->common.aml_opcode) {
        case AML_REGION_OP:
        case AML_DATA_REGION_OP:
        case AML_PACKAGE_OP:
        case AML_BUFFER_OP:
        case AML_VARIABLE_PACKAGE_OP:
        case AML_INT_EVAL_SUBTREE_OP:
        case AML_BANK_FIELD_OP:
            return true;
        default:
            return false;
        }

    default:
        return true;
    }
}

// Pops and releases op's result when its parent will not take it.
void AcpiDsDeleteResultIfNotUsed(AcpiParseObject* op, AcpiOperandObject* result_obj, AcpiWalkState* walk_state)
{
    if (!op) {
        AcpiError(ACPI_HERE, "Null Op");
        return;
    }
    if (!result_obj || AcpiDsIsResultUsed(op, walk_state)) {
        return;
    }
    AcpiOperandObject* popped = nullptr;
    if (AcpiSuccess(AcpiDsResultPop(&popped, walk_state))) {
        AcpiUtRemoveReference(popped);
    }
}

// Offers a result as the walk's implicit return value; only in slack mode.
// True when the walk kept it.
bool AcpiDsDoImplicitReturn(AcpiOperandObject* return_desc, AcpiWalkState* walk_state, bool add_reference)
{
    if (!AcpiGbl_EnableInterpreterSlack || !return_desc) {
        return false;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Result %p will be implicitly returned; Prev=%p\n",
                     static_cast<void*>(return_desc), static_cast<void*>(walk_state->implicit_return_obj));
    if (walk_state->implicit_return_obj) {
        if (walk_state->implicit_return_obj == return_desc) {
            return true;
        }
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Removing reference on stale implicit return obj %p\n",
                         static_cast<void*>(walk_state->implicit_return_obj));
        AcpiUtRemoveReference(walk_state->implicit_return_obj);
    }
    walk_state->implicit_return_obj = return_desc;
    if (add_reference) {
        AcpiUtAddReference(return_desc);
    }
    return true;
}

// Drops the walk's implicit return value, if any.
void AcpiDsClearImplicitReturn(AcpiWalkState* walk_state)
{
    if (walk_state->implicit_return_obj) {
        AcpiUtRemoveReference(walk_state->implicit_return_obj);
        walk_state->implicit_return_obj = nullptr;
    }
}
