// The parse loop: ops are created, given their arguments and completed one at
// a time, with the callbacks deciding what the walk does with each.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psloop", ACPI_PARSER);

namespace {
// Reads the arguments of an op whose grammar list is not empty.  Term
// arguments are not read here: they set the walk's expected count, and the
// loop parses them as ops of their own under this op's scope.
AcpiStatus GetArguments(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiStatus status = AE_OK;

    switch (op->common.aml_opcode) {
    case AML_BYTE_OP:
    case AML_WORD_OP:
    case AML_DWORD_OP:
    case AML_QWORD_OP:
    case AML_STRING_OP:
        return trace.Status(AcpiPsGetNextSimpleArg(parser_state, AcpiArgCurrent(walk_state->arg_types), op));

    case AML_INT_NAMEPATH_OP:
        status = AcpiPsGetNextNamepath(walk_state, parser_state, op, true);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        walk_state->arg_types = 0;
        return trace.Status(AE_OK);

    default:
        break;
    }

    while (AcpiArgCurrent(walk_state->arg_types) && !walk_state->arg_count) {
        walk_state->aml = parser_state->aml;
        AcpiParseObject* arg = nullptr;
        status = AcpiPsGetNextArg(walk_state, parser_state, AcpiArgCurrent(walk_state->arg_types), &arg);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (arg) {
            AcpiPsAppendArgOrDelete(op, arg);
        }
        walk_state->arg_types = AcpiArgNext(walk_state->arg_types);
    }

    switch (op->common.aml_opcode) {
    case AML_METHOD_OP:
        if (parser_state->aml > parser_state->pkg_end) {
            // The name and flags ran past the package: there is no body to keep.
            return trace.Status(AE_AML_PACKAGE_LIMIT);
        }
        // A method body is parsed when the method runs, never where it is declared.
        op->named.data = parser_state->aml;
        op->named.length = static_cast<uint32_t>(parser_state->pkg_end - parser_state->aml);
        parser_state->aml = parser_state->pkg_end;
        walk_state->arg_count = 0;
        break;

    case AML_BUFFER_OP:
    case AML_PACKAGE_OP:
    case AML_VARIABLE_PACKAGE_OP:
        // The value of a Name is built later from the kept AML.
        if (op->common.parent && op->common.parent->common.aml_opcode == AML_NAME_OP &&
            walk_state->pass_number <= ACPI_IMODE_LOAD_PASS2) {
            op->named.data = aml_op_start;
            op->named.length = static_cast<uint32_t>(parser_state->pkg_end - aml_op_start);
            parser_state->aml = parser_state->pkg_end;
            walk_state->arg_count = 0;
        }
        break;

    case AML_WHILE_OP:
        if (walk_state->control_state) {
            walk_state->control_state->control.package_end = parser_state->pkg_end;
        }
        break;

    default:
        break;
    }
    return trace.Status(AE_OK);
}

// After a failed If or While header at module level, steps over the whole
// statement, and over an Else that belongs to it.
void SkipFailedControlBlock(AcpiWalkState* walk_state)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiGenericState* control = walk_state->control_state;
    if (!control || (control->control.opcode != AML_IF_OP && control->control.opcode != AML_WHILE_OP)) {
        return;
    }
    AcpiError(ACPI_HERE, "Skipping While/If block");
    const uint8_t* package_end = nullptr;
    parser_state->aml = control->control.aml_predicate_start + 1;
    if (AcpiSuccess(AcpiPsGetNextPackageEnd(parser_state, &package_end))) {
        parser_state->aml = package_end;
        if (parser_state->aml < parser_state->aml_end && *parser_state->aml == AML_ELSE_OP) {
            AcpiError(ACPI_HERE, "Skipping Else block");
            parser_state->aml++;
            if (AcpiSuccess(AcpiPsGetNextPackageEnd(parser_state, &package_end))) {
                parser_state->aml = package_end;
            }
        }
    } else {
        parser_state->aml = parser_state->aml_end;  // the header itself is broken: nothing after it can be trusted
    }
    AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->control_state));
}

// Resumes a walk whose method call has returned: either its scope is done
// (finishing a predicate if the call was one) or the op in progress goes on.
AcpiStatus ResumeAfterCall(AcpiWalkState* walk_state, AcpiParseObject** op)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    if (AcpiPsHasCompletedScope(parser_state)) {
        AcpiParseObject* scope_op = parser_state->scope->parse_scope.op;
        AcpiGenericState* control = walk_state->control_state;
        if (scope_op && (scope_op->common.aml_opcode == AML_IF_OP || scope_op->common.aml_opcode == AML_WHILE_OP) &&
            control && control->common.state == ACPI_CONTROL_PREDICATE_EXECUTING) {
            // The call's op is gone by now, so without a value there is nothing to evaluate.
            AcpiStatus status = walk_state->return_desc ? AcpiDsGetPredicateValue(walk_state, walk_state->return_desc)
                                                        : AE_AML_NO_RETURN_VALUE;
            if (AcpiFailure(status) && (status & AE_CODE_MASK) != AE_CODE_CONTROL) {
                if (status == AE_AML_NO_RETURN_VALUE) {
                    AcpiException(ACPI_HERE, status, "Invoked method did not return a value");
                }
                AcpiException(ACPI_HERE, status, "GetPredicate Failed");
                return status;
            }
            AcpiPsNextParseState(walk_state, scope_op, status);
        }
        AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Popped scope, Op=%p\n", static_cast<void*>(*op));
        return AE_OK;
    }
    if (walk_state->prev_op) {
        *op = walk_state->prev_op;
        walk_state->arg_types = walk_state->prev_arg_types;
    }
    return AE_OK;
}

// True for the statuses that module-level code forgives once an op is complete.
bool ForgivenAtModuleLevel(AcpiStatus status)
{
    return status == AE_NOT_FOUND || status == AE_ALREADY_EXISTS ||
           (status & (AE_CODE_PROGRAMMER | AE_CODE_ACPI_TABLES)) != 0;
}

}  // namespace

// Parses the walk's AML until it ends, a method must be called, or a failure
// stops it.  Nesting lives on the parse scope stack, never on the native stack.
AcpiStatus AcpiPsParseLoop(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (!walk_state->descending_callback) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiParseState* parser_state = &walk_state->parser_state;
    walk_state->arg_types = 0;
    AcpiParseObject* op = nullptr;
    AcpiStatus status = AE_OK;

    if (walk_state->walk_type & ACPI_WALK_METHOD_RESTART) {
        status = ResumeAfterCall(walk_state, &op);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    const bool module_level = walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL;
    while (parser_state->aml < parser_state->aml_end || op) {
        const uint8_t* const aml_op_start = parser_state->aml;

        if (!op) {
            status = AcpiPsCreateOp(walk_state, aml_op_start, &op);
            if (AcpiFailure(status)) {
                if (module_level && (status == AE_ALREADY_EXISTS || status == AE_NOT_FOUND)) {
                    status = AE_OK;
                }
                if (status == AE_CTRL_PARSE_CONTINUE) {
                    op = nullptr;
                    continue;
                }
                if (status == AE_CTRL_PARSE_PENDING) {
                    status = AE_OK;
                }
                if (status == AE_CTRL_TERMINATE) {
                    return trace.Status(status);
                }
                status = AcpiPsCompleteOp(walk_state, &op, status);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
                // A declaration that opens a scope but could not be made takes its whole package with it.
                if (AcpiNsOpensScope(walk_state->op_info->object_type)) {
                    AcpiInfo("Skipping parse of AML opcode: %s (0x%4.4X)",
                             AcpiPsGetOpcodeName(walk_state->opcode), walk_state->opcode);
                    parser_state->aml = walk_state->aml + AcpiPsGetOpcodeSize(walk_state->opcode);
                    const uint8_t* package_end = nullptr;
                    status = AcpiPsGetNextPackageEnd(parser_state, &package_end);
                    parser_state->aml = AcpiSuccess(status) ? package_end : parser_state->aml_end;
                    walk_state->aml = parser_state->aml;
                    status = AE_OK;
                }
                continue;
            }
            AcpiExStartTraceOpcode(op, walk_state);
        }

        walk_state->arg_count = 0;
        if (walk_state->arg_types) {
            status = GetArguments(walk_state, aml_op_start, op);
            if (AcpiFailure(status)) {
                status = AcpiPsCompleteOp(walk_state, &op, status);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
                SkipFailedControlBlock(walk_state);
                // The bounded decoders leave the position where they failed; when that
                // is still this op, nothing in this package can be decoded any further.
                if (parser_state->aml <= aml_op_start) {
                    const uint8_t* package_end = parser_state->pkg_end;
                    parser_state->aml =
                        package_end && package_end > aml_op_start ? package_end : parser_state->aml_end;
                }
                op = nullptr;
                continue;
            }
        }

        if (walk_state->arg_count) {
            // Complex arguments follow: the op waits on the scope stack for them.
            status = AcpiPsPushScope(parser_state, op, walk_state->arg_types, walk_state->arg_count);
            if (AcpiFailure(status)) {
                status = AcpiPsCompleteOp(walk_state, &op, status);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
            }
            op = nullptr;
            continue;
        }

        // All arguments are in: the op is complete.
        walk_state->op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
        const uint16_t opcode = op->common.aml_opcode;
        if (opcode == AML_REGION_OP || opcode == AML_DATA_REGION_OP || (walk_state->op_info->flags & AML_CREATE) ||
            opcode == AML_BANK_FIELD_OP) {
            op->named.length = static_cast<uint32_t>(parser_state->aml - op->named.data);
        }

        if (walk_state->ascending_callback) {
            walk_state->op = op;
            walk_state->opcode = opcode;
            status = walk_state->ascending_callback(walk_state);
            status = AcpiPsNextParseState(walk_state, op, status);
            if (status == AE_CTRL_PENDING) {
                status = AE_OK;
            } else if (module_level && ForgivenAtModuleLevel(status)) {
                status = AE_OK;
            }
        }
        status = AcpiPsCompleteOp(walk_state, &op, status);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    status = AcpiPsCompleteFinalOp(walk_state, op, status);
    return trace.Status(status);
}
