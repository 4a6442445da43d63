// Control statements: If, Else, While with its time-out, Break, Continue,
// Return, Noop and BreakPoint.  They steer the parse loop by control status.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dscontrol", ACPI_DISPATCHER);

namespace {

// OS timer units (100 ns) per second of the loop time-out.
constexpr uint64_t kTimerUnitsPerSecond = 10'000'000;

// Opens an If or a While: a new control record remembers where the
// statement starts and when a loop must have ended.
ACPI_MUST_CHECK AcpiStatus PushControlRecord(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiGenericState* control = AcpiUtCreateControlState();
    if (!control) {
        return AE_NO_MEMORY;
    }
    control->control.opcode = op->common.aml_opcode;
    control->control.aml_predicate_start = op->common.aml;
    control->control.package_end = walk_state->parser_state.pkg_end;
    control->control.loop_timeout =
        AcpiOsGetTimer() + static_cast<uint64_t>(AcpiGbl_MaxLoopIterations) * kTimerUnitsPerSecond;
    AcpiUtPushGenericState(&walk_state->control_state, control);
    return AE_OK;
}

// Return: the operand, resolved to a value (a reference to a Local or Arg
// would not outlive the method), becomes the walk's return value.
ACPI_MUST_CHECK AcpiStatus EndReturn(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiStatus status = AE_OK;
    if (op->common.value.arg) {
        AcpiDsClearImplicitReturn(walk_state);
        status = AcpiDsCreateOperands(walk_state, op->common.value.arg);
        if (AcpiFailure(status)) {
            return status;
        }
        status = AcpiExResolveToValue(&walk_state->operands[0], walk_state);
        if (AcpiFailure(status)) {
            AcpiDsClearOperands(walk_state);
            return status;
        }
        walk_state->return_desc = walk_state->operands[0];
        walk_state->operands[0] = nullptr;
        walk_state->num_operands = 0;
    } else if (walk_state->result_count) {
        // The operand was a method call whose value the restart left on the result stack.
        AcpiDsClearImplicitReturn(walk_state);
        AcpiOperandObject*& bottom = walk_state->results->results.obj_desc[0];
        AcpiOperandObject* value = bottom;
        if (value && AcpiGetDescriptorType(value) == ACPI_DESC_TYPE_OPERAND &&
            value->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
            value->reference.reference_class != ACPI_REFCLASS_INDEX) {
            status = AcpiExResolveToValue(&value, walk_state);
            if (AcpiFailure(status)) {
                return status;
            }
        }
        bottom = nullptr;
        walk_state->result_count--;
        if (walk_state->result_count % ACPI_RESULTS_FRAME_OBJ_NUM == 0) {
            AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->results));
            walk_state->result_size = static_cast<uint8_t>(walk_state->result_size - ACPI_RESULTS_FRAME_OBJ_NUM);
        }
        walk_state->return_desc = value;
    } else {
        AcpiDsClearOperands(walk_state);
        walk_state->return_desc = nullptr;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Completed RETURN_OP State=%p, RetVal=%p\n", static_cast<void*>(walk_state),
                     static_cast<void*>(walk_state->return_desc));
    return AE_CTRL_TERMINATE;
}

// Break and Continue: leave every If inside the innermost While; parsing
// goes on at that While's end (Continue then runs its predicate again).
ACPI_MUST_CHECK AcpiStatus EndBreakOrContinue(AcpiWalkState* walk_state, uint16_t opcode)
{
    while (walk_state->control_state && walk_state->control_state->control.opcode != AML_WHILE_OP) {
        AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->control_state));
    }
    if (!walk_state->control_state) {
        return AE_AML_NO_WHILE;
    }
    walk_state->aml_last_while = walk_state->control_state->control.package_end;
    return opcode == AML_BREAK_OP ? AE_CTRL_BREAK : AE_CTRL_CONTINUE;
}

}  // namespace

// Opens a control statement as its op begins.
AcpiStatus AcpiDsExecBeginControlOp(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Op=%p Opcode=%2.2X State=%p\n", static_cast<void*>(op),
                     op->common.aml_opcode, static_cast<void*>(walk_state));
    switch (op->common.aml_opcode) {
    case AML_WHILE_OP:
        // Back at the top of a running loop: the next iteration reuses its record.
        if (walk_state->control_state && walk_state->control_state->control.aml_predicate_start == op->common.aml) {
            walk_state->control_state->common.state = ACPI_CONTROL_CONDITIONAL_EXECUTING;
            return AE_OK;
        }
        return PushControlRecord(walk_state, op);
    case AML_IF_OP:
        return PushControlRecord(walk_state, op);
    case AML_ELSE_OP:
        // A taken If skips its Else.
        return walk_state->last_predicate ? AE_CTRL_TRUE : AE_OK;
    default:
        return AE_OK;
    }
}

// Closes a control statement as its op completes.
AcpiStatus AcpiDsExecEndControlOp(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    switch (op->common.aml_opcode) {
    case AML_IF_OP: {
        AcpiGenericState* control = AcpiUtPopGenericState(&walk_state->control_state);
        if (control) {
            walk_state->last_predicate = control->common.value;
            AcpiUtDeleteGenericState(control);
        }
        return AE_OK;
    }

    case AML_ELSE_OP:
    case AML_NOOP_OP:
        return AE_OK;

    case AML_WHILE_OP: {
        AcpiGenericState* control = walk_state->control_state;
        if (control && control->common.value) {
            // The body has just run: go round again unless the time is up.
            const uint64_t now = AcpiOsGetTimer();
            if (static_cast<int64_t>(control->control.loop_timeout - now) < 0) {
                return AE_AML_LOOP_TIMEOUT;
            }
            walk_state->aml_last_while = control->control.aml_predicate_start;
            return AE_CTRL_PENDING;
        }
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "[WHILE_OP] termination! Op=%p\n", static_cast<void*>(op));
        AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->control_state));
        return AE_OK;
    }

    case AML_BREAK_OP:
    case AML_CONTINUE_OP:
        return EndBreakOrContinue(walk_state, op->common.aml_opcode);

    case AML_RETURN_OP:
        return EndReturn(walk_state, op);

    case AML_BREAKPOINT_OP:
        // Placeholder: the debugger is signalled here once the interactive debugger can take AML breakpoints.
        return AcpiOsSignal(ACPI_SIGNAL_BREAKPOINT, const_cast<char*>("Executed AML Breakpoint opcode"));

    default:
        AcpiError(ACPI_HERE, "Unknown control opcode=0x%X Op=%p", op->common.aml_opcode, static_cast<void*>(op));
        return AE_AML_BAD_OPCODE;
    }
}
