// The execution pass: the begin and end handlers of execute-mode walks.
// Arguments complete before their parent, so values flow upward through
// the result stack and the parent pops them as operands.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dswexec", ACPI_DISPATCHER);

namespace {

// An element of a Package or VarPackage list.  The first argument of a
// VarPackage is its count, an expression like any other, so a method named
// there is called.
bool IsPackageElement(const AcpiParseObject* op)
{
    const AcpiParseObject* parent = op->common.parent;
    if (!parent) {
        return false;
    }
    return parent->common.aml_opcode == AML_PACKAGE_OP ||
           (parent->common.aml_opcode == AML_VARIABLE_PACKAGE_OP && parent->common.value.arg != op);
}

// Regions and bank fields evaluate their operands only after the declaration
// handler; the others have taken them as operands by then.
bool OperandsComeAfterDeclaration(const AcpiParseObject* op)
{
    const uint16_t opcode = op->common.aml_opcode;
    return opcode == AML_REGION_OP || opcode == AML_DATA_REGION_OP || opcode == AML_BANK_FIELD_OP;
}

// The control record whose predicate this op is, if any.
AcpiGenericState* PredicateRecord(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiGenericState* control = walk_state->control_state;
    if (control && control->common.state == ACPI_CONTROL_PREDICATE_EXECUTING &&
        control->control.predicate_op == op) {
        return control;
    }
    return nullptr;
}

// Store(LocalX, LocalX) with LocalX never set: the store is skipped.
bool IsSelfStoreOfEmptyLocal(AcpiWalkState* walk_state, AcpiStatus status)
{
    if (status != AE_AML_UNINITIALIZED_LOCAL || walk_state->opcode != AML_STORE_OP ||
        walk_state->num_operands < 2) {
        return false;
    }
    AcpiOperandObject* source = walk_state->operands[0];
    AcpiOperandObject* target = walk_state->operands[1];
    auto is_reference = [](const AcpiOperandObject* object) {
        return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND &&
               object->common.type == ACPI_TYPE_LOCAL_REFERENCE;
    };
    return is_reference(source) && is_reference(target) &&
           source->reference.reference_class == target->reference.reference_class &&
           source->reference.value == target->reference.value;
}

// A method call: its arguments become resolved operands for the callee, or,
// inside a package list, the name is a reference to the method.
ACPI_MUST_CHECK AcpiStatus EndMethodCall(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiParseObject* name_op = op->common.value.arg;
    if (IsPackageElement(op)) {
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Method Reference in a Package, Op=%p\n", static_cast<void*>(op));
        op->common.node = name_op ? name_op->common.node : nullptr;
        if (op->common.node) {
            AcpiUtAddReference(static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(op->common.node)));
        }
        return AE_OK;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Method invocation, Op=%p\n", static_cast<void*>(op));

    AcpiStatus status = AcpiDsCreateOperands(walk_state, name_op ? name_op->common.next : nullptr);
    if (AcpiFailure(status)) {
        return status;
    }
    // The caller's Locals and Args must reach the callee as values.
    for (uint32_t i = 0; i < walk_state->num_operands; i++) {
        status = AcpiExResolveToValue(&walk_state->operands[i], walk_state);
        if (AcpiFailure(status)) {
            AcpiDsClearOperands(walk_state);
            return status;
        }
    }
    return AE_CTRL_TRANSFER;
}

// A Buffer or Package: the value of a Name is built into the Name's node,
// that of a deferred evaluation into its root's node, any other into a new object.
ACPI_MUST_CHECK AcpiStatus EndCreateObject(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiParseObject* parent = op->common.parent;
    const uint16_t parent_opcode = parent ? parent->common.aml_opcode : 0;
    AcpiStatus status = AE_OK;
    if (parent_opcode == AML_NAME_OP) {
        walk_state->operands[0] = reinterpret_cast<AcpiOperandObject*>(parent->common.node);
        walk_state->num_operands = 1;
        status = AcpiDsCreateNode(walk_state, parent->common.node, parent);
        if (AcpiSuccess(status)) {
            status = AcpiDsEvalDataObjectOperands(
                walk_state, op, static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(parent->common.node)));
        }
    } else if (parent_opcode == AML_INT_EVAL_SUBTREE_OP) {
        status = AcpiDsEvalDataObjectOperands(
            walk_state, op, static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(parent->common.node)));
    } else {
        status = AcpiDsEvalDataObjectOperands(walk_state, op, nullptr);
    }
    if (walk_state->result_obj) {
        const AcpiStatus push_status = AcpiDsResultPush(walk_state->result_obj, walk_state);
        if (AcpiSuccess(status)) {
            status = push_status;
        }
    }
    return status;
}

// An operator: operands from the argument list, resolved, handed to the
// executor's routine for the op's shape; a result goes on the result stack.
ACPI_MUST_CHECK AcpiStatus EndExecuteOp(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    const AcpiOpcodeInfo* op_info = walk_state->op_info;
    AcpiStatus status = AcpiDsCreateOperands(walk_state, op->common.value.arg);
    if (AcpiSuccess(status)) {
        if (!(op_info->flags & AML_NO_OPERAND_RESOLVE)) {
            status = AcpiExResolveOperands(walk_state->opcode, AcpiDsLastOperandSlot(walk_state), walk_state);
        }
        if (AcpiSuccess(status)) {
            status = AcpiGbl_OpTypeDispatch[op_info->type](walk_state);
        } else if (IsSelfStoreOfEmptyLocal(walk_state, status)) {
            status = AE_OK;
        } else {
            AcpiException(ACPI_HERE, status, "While resolving operands for [%s]",
                          AcpiPsGetOpcodeName(walk_state->opcode));
        }
    }
    AcpiDsClearOperands(walk_state);
    if (AcpiSuccess(status) && walk_state->result_obj) {
        status = AcpiDsResultPush(walk_state->result_obj, walk_state);
    }
    return status;
}

}  // namespace

// The executor's routine for each execution shape.  ORDER: AML_TYPE_EXEC_0A_0T_1R to AML_TYPE_EXEC_6A_0T_1R.
const AcpiOpHandler AcpiGbl_OpTypeDispatch[AML_TYPE_EXEC_MAX + 1] = {
    AcpiExOpcode_0A_0T_1R,  // 0A0T1R
    AcpiExOpcode_1A_0T_0R,  // 1A0T0R
    AcpiExOpcode_1A_0T_1R,  // 1A0T1R
    AcpiExOpcode_1A_1T_0R,  // 1A1T0R
    AcpiExOpcode_1A_1T_1R,  // 1A1T1R
    AcpiExOpcode_2A_0T_0R,  // 2A0T0R
    AcpiExOpcode_2A_0T_1R,  // 2A0T1R
    AcpiExOpcode_2A_1T_1R,  // 2A1T1R
    AcpiExOpcode_2A_2T_1R,  // 2A2T1R
    AcpiExOpcode_3A_0T_0R,  // 3A0T0R
    AcpiExOpcode_3A_1T_1R,  // 3A1T1R
    AcpiExOpcode_6A_0T_1R,  // 6A0T1R
};
static_assert(sizeof(AcpiGbl_OpTypeDispatch) / sizeof(AcpiGbl_OpTypeDispatch[0]) == AML_TYPE_EXEC_6A_0T_1R + 1);

// Begin handler: declarations go to the declaration handler, control
// statements open, and the first op inside a new If or While is its predicate.
AcpiStatus AcpiDsExecBeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiParseObject* op = walk_state->op;
    AcpiStatus status = AE_OK;
    if (!op) {
        // A named op being built: the declaration handler makes it.
        status = AcpiDsLoad2BeginOp(walk_state, out_op);
        if (AcpiFailure(status)) {
            return trace.Status(AcpiDsMethodError(status, walk_state));
        }
        op = *out_op;
        walk_state->op = op;
        walk_state->opcode = op->common.aml_opcode;
        walk_state->op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
        if (AcpiNsOpensScope(walk_state->op_info->object_type)) {
            // Pushed again below for method walks.
            status = AcpiDsScopeStackPop(walk_state);
            if (AcpiFailure(status)) {
                return trace.Status(AcpiDsMethodError(status, walk_state));
            }
        }
    }

    if (op == walk_state->origin) {
        if (out_op) {
            *out_op = op;
        }
        return trace.Status(AE_OK);
    }

    AcpiGenericState* control = walk_state->control_state;
    if (control && control->common.state == ACPI_CONTROL_CONDITIONAL_EXECUTING) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Exec predicate Op=%p State=%p\n", static_cast<void*>(op),
                         static_cast<void*>(walk_state));
        control->common.state = ACPI_CONTROL_PREDICATE_EXECUTING;
        control->control.predicate_op = op;
    }

    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    uint8_t op_class = op_info->op_class;
    if (op->common.aml_opcode == AML_INT_NAMEPATH_OP) {
        op_class = AML_CLASS_NAMED_OBJECT;
    }
    switch (op_class) {
    case AML_CLASS_CONTROL:
        status = AcpiDsExecBeginControlOp(walk_state, op);
        break;
    case AML_CLASS_NAMED_OBJECT:
        if (walk_state->walk_type & ACPI_WALK_METHOD) {
            if (op->common.aml_opcode == AML_SCOPE_OP && op->common.node) {
                status = AcpiDsScopeStackPush(op->common.node, op->common.node->type, walk_state);
            } else {
                status = AcpiDsLoad2BeginOp(walk_state, nullptr);
            }
        }
        break;
    default:
        break;
    }
    return trace.Status(status);
}

// End handler: executes the completed op, keeps or drops its result, and
// evaluates it when it is the predicate of an If or While.
AcpiStatus AcpiDsExecEndOp(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiParseObject* op = walk_state->op;
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    walk_state->op_info = op_info;
    walk_state->opcode = op->common.aml_opcode;
    if (op_info->op_class == AML_CLASS_UNKNOWN) {
        AcpiError(ACPI_HERE, "Unknown opcode 0x%X", op->common.aml_opcode);
        return trace.Status(AE_NOT_IMPLEMENTED);
    }

    walk_state->num_operands = 0;
    walk_state->operand_index = 0;
    walk_state->return_desc = nullptr;
    walk_state->result_obj = nullptr;

    AcpiStatus status = AE_OK;
    switch (op_info->op_class) {
    case AML_CLASS_ARGUMENT:
        if (op->common.aml_opcode == AML_INT_NAMEPATH_OP) {
            status = AcpiDsEvaluateNamePath(walk_state);
        }
        break;

    case AML_CLASS_EXECUTE:
        status = EndExecuteOp(walk_state, op);
        break;

    default:
        switch (op_info->type) {
        case AML_TYPE_CONTROL:
            status = AcpiDsExecEndControlOp(walk_state, op);
            break;

        case AML_TYPE_METHOD_CALL:
            status = EndMethodCall(walk_state, op);
            if (status == AE_CTRL_TRANSFER || AcpiSuccess(status)) {
                // The operands stay on the stack for the call.
                return trace.Status(status);
            }
            break;

        case AML_TYPE_CREATE_FIELD:
            status = AcpiDsLoad2EndOp(walk_state);
            if (AcpiSuccess(status)) {
                status = AcpiDsEvalBufferFieldOperands(walk_state, op);
            } else {
                AcpiDsDropStackedArguments(walk_state, op->common.value.arg);
            }
            break;

        case AML_TYPE_CREATE_OBJECT:
            status = EndCreateObject(walk_state, op);
            break;

        case AML_TYPE_NAMED_FIELD:
        case AML_TYPE_NAMED_COMPLEX:
        case AML_TYPE_NAMED_SIMPLE:
        case AML_TYPE_NAMED_NO_OBJ:
            status = AcpiDsLoad2EndOp(walk_state);
            if (AcpiFailure(status)) {
                if (OperandsComeAfterDeclaration(op)) {
                    AcpiDsDropStackedArguments(walk_state, op->common.value.arg);
                }
                break;
            }
            if (op->common.aml_opcode == AML_REGION_OP) {
                ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Executing OpRegion Address/Length Op=%p\n", static_cast<void*>(op));
                status = AcpiDsEvalRegionOperands(walk_state, op);
            } else if (op->common.aml_opcode == AML_DATA_REGION_OP) {
                status = AcpiDsEvalTableRegionOperands(walk_state, op);
            } else if (op->common.aml_opcode == AML_BANK_FIELD_OP) {
                status = AcpiDsEvalBankFieldOperands(walk_state, op);
            }
            break;

        case AML_TYPE_UNDEFINED:
            AcpiError(ACPI_HERE, "Undefined opcode type Op=%p", static_cast<void*>(op));
            status = AE_NOT_IMPLEMENTED;
            break;

        case AML_TYPE_BOGUS:
            ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Internal opcode=%X type Op=%p\n", op->common.aml_opcode,
                             static_cast<void*>(op));
            break;

        default:
            AcpiError(ACPI_HERE, "Unimplemented opcode, class=0x%X type=0x%X Opcode=0x%X Op=%p", op_info->op_class,
                      op_info->type, op->common.aml_opcode, static_cast<void*>(op));
            status = AE_NOT_IMPLEMENTED;
            break;
        }
        break;
    }

    if (walk_state->result_obj && AcpiGetDescriptorType(walk_state->result_obj) == ACPI_DESC_TYPE_OPERAND) {
        (void)AcpiExTruncateFor32bitTable(walk_state->result_obj);
    }

    if (AcpiSuccess(status) && PredicateRecord(walk_state, op)) {
        status = AcpiDsGetPredicateValue(walk_state, walk_state->result_obj);
        walk_state->result_obj = nullptr;
    }

    if (walk_state->result_obj) {
        AcpiDsDeleteResultIfNotUsed(op, walk_state->result_obj, walk_state);
        walk_state->result_obj = nullptr;
    }

    if (AcpiFailure(status)) {
        status = AcpiDsMethodError(status, walk_state);
    }
    walk_state->num_operands = 0;
    return trace.Status(status);
}

// Evaluates the predicate of the If or While being executed; AE_CTRL_FALSE
// when it is false.  With a result object the value is on the result stack,
// otherwise it comes from the current op itself.
AcpiStatus AcpiDsGetPredicateValue(AcpiWalkState* walk_state, AcpiOperandObject* result_obj)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiGenericState* control = walk_state->control_state;
    control->common.state = 0;

    AcpiOperandObject* obj_desc = nullptr;
    AcpiStatus status = AE_OK;
    if (result_obj) {
        status = AcpiDsResultPop(&obj_desc, walk_state);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "Could not get result from predicate evaluation");
            return trace.Status(status);
        }
    } else {
        walk_state->num_operands = 0;
        walk_state->operand_index = 0;
        status = AcpiDsCreateOperand(walk_state, walk_state->op, 0);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        status = AcpiExResolveToValue(&walk_state->operands[0], walk_state);
        obj_desc = walk_state->operands[0];
        walk_state->operands[0] = nullptr;
        walk_state->num_operands = 0;
        if (AcpiFailure(status)) {
            AcpiUtRemoveReference(obj_desc);
            return trace.Status(status);
        }
    }
    if (!obj_desc) {
        AcpiError(ACPI_HERE, "No predicate ObjDesc=%p State=%p", static_cast<void*>(obj_desc),
                  static_cast<void*>(walk_state));
        return trace.Status(AE_AML_NO_OPERAND);
    }

    AcpiOperandObject* local_obj_desc = nullptr;
    status = AcpiExConvertToInteger(obj_desc, &local_obj_desc, ACPI_IMPLICIT_CONVERSION);
    // AE_TYPE: a value no conversion makes an Integer (a Package, a Device).
    if (status == AE_TYPE || (AcpiSuccess(status) && local_obj_desc->common.type != ACPI_TYPE_INTEGER)) {
        AcpiError(ACPI_HERE, "Bad predicate (not an integer) ObjDesc=%p State=%p Type=0x%X",
                  static_cast<void*>(obj_desc), static_cast<void*>(walk_state),
                  AcpiGetDescriptorType(obj_desc) == ACPI_DESC_TYPE_OPERAND ? obj_desc->common.type : 0u);
        local_obj_desc = nullptr;
        status = AE_AML_OPERAND_TYPE;
    }
    if (AcpiSuccess(status)) {
        (void)AcpiExTruncateFor32bitTable(local_obj_desc);
        if (local_obj_desc->integer.value) {
            control->common.value = true;
        } else {
            control->common.value = false;
            status = AE_CTRL_FALSE;
        }
        // The predicate's value may become the implicit return; the predicate's status stands.
        (void)AcpiDsDoImplicitReturn(local_obj_desc, walk_state, true);
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Completed a predicate eval=%X Op=%p\n", control->common.value,
                         static_cast<void*>(walk_state->op));
    }

    if (local_obj_desc && local_obj_desc != obj_desc) {
        AcpiUtRemoveReference(local_obj_desc);
    }
    AcpiUtRemoveReference(obj_desc);
    control->common.state = ACPI_CONTROL_NORMAL;
    return trace.Status(status);
}
