// Ops one at a time: reading an opcode into a new op, building named ops
// through the descending callback, and completing ops by control status.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psobject", ACPI_PARSER);

namespace {

// An executing walk does not link a declaration's op into the argument list
// of the statement around it; leaving the declaration's scope by Break or
// Continue skips its completion, so it is freed here or it would be lost.
void DropUnlinkedOp(AcpiWalkState* walk_state, AcpiParseObject** op)
{
    if (!*op || (*op)->common.parent || (*op)->common.aml_opcode == AML_WHILE_OP ||
        (walk_state->parse_flags & ACPI_PARSE_TREE_MASK) != ACPI_PARSE_DELETE_TREE) {
        return;
    }
    if (walk_state->op == *op) {
        walk_state->op = nullptr;
    }
    if (walk_state->method_call_op == *op) {
        walk_state->method_call_op = nullptr;
    }
    AcpiPsDeleteParseTree(*op);
    *op = nullptr;
}
// Reads the opcode at the position into the walk state: its value, row and
// grammar list.  Names are ops of their own whose one argument is the name
// string; bytes that are no operator are stepped over.
ACPI_MUST_CHECK AcpiStatus GetAmlOpcode(AcpiWalkState* walk_state)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    walk_state->aml = parser_state->aml;
    walk_state->opcode = AcpiPsPeekOpcode(parser_state);
    walk_state->op_info = AcpiPsGetOpcodeInfo(walk_state->opcode);

    switch (walk_state->op_info->op_class) {
    case AML_CLASS_ASCII:
    case AML_CLASS_PREFIX:
        walk_state->opcode = AML_INT_NAMEPATH_OP;
        walk_state->arg_types = ARGP_NAMESTRING;
        return AE_OK;
    case AML_CLASS_UNKNOWN:
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Skipping unknown opcode [0x%4.4X] at offset 0x%X\n", walk_state->opcode,
                         static_cast<uint32_t>(parser_state->aml - parser_state->aml_start));
        parser_state->aml += AcpiPsGetOpcodeSize(walk_state->opcode);
        return AE_CTRL_PARSE_CONTINUE;
    default:
        parser_state->aml += AcpiPsGetOpcodeSize(walk_state->opcode);
        walk_state->arg_types = walk_state->op_info->parse_args;
        return AE_OK;
    }
}

// An External declaration only tells a compiler what another table
// declares: its name and both bytes are stepped over, and the namespace is
// never touched.  One cut short by its package ends that package.
ACPI_MUST_CHECK AcpiStatus SkipExternal(AcpiWalkState* walk_state)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
    AcpiAmlNameInfo name{};
    uint64_t object_type = 0;
    uint64_t argument_count = 0;
    if (AcpiSuccess(AcpiPsDecodeNameString(&cursor, &name)) &&
        AcpiSuccess(AcpiPsDecodeFixedData(&cursor, 1, &object_type)) &&
        AcpiSuccess(AcpiPsDecodeFixedData(&cursor, 1, &argument_count))) {
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "External of type %u with %u arguments at offset 0x%X\n",
                         static_cast<uint32_t>(object_type), static_cast<uint32_t>(argument_count),
                         static_cast<uint32_t>(walk_state->aml - parser_state->aml_start));
        parser_state->aml = cursor.position;
    } else {
        parser_state->aml = cursor.end;
    }
    return AE_CTRL_PARSE_CONTINUE;
}

// Completes every op left on the scope stack, as the final op does.
ACPI_MUST_CHECK AcpiStatus UnwindScopes(AcpiWalkState* walk_state, AcpiParseObject** op, bool pop_control_states)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    do {
        if (*op) {
            const AcpiStatus status = AcpiPsCompleteThisOp(walk_state, *op);
            if (AcpiFailure(status)) {
                return status;
            }
            if (pop_control_states) {
                AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->control_state));
            }
        }
        AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
    } while (*op);
    return AE_OK;
}

// Runs the ascending callback on an op popped from its scope; its status
// only steers the position.
void CloseScopeOp(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    if (!walk_state->ascending_callback) {
        return;
    }
    walk_state->op = op;
    walk_state->op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    walk_state->opcode = op->common.aml_opcode;
    const AcpiStatus status = walk_state->ascending_callback(walk_state);
    (void)AcpiPsNextParseState(walk_state, op, status);  // only the position it sets counts
}

}  // namespace

// A region whose declaration failed was entered in the namespace already
// and must not stay there half made.  A deferred walk only completes a
// region declared earlier, which fields may use already: that one stays.
void AcpiPsDropFailedRegion(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    if (!op || walk_state->deferred_node || (op->common.aml_opcode != AML_REGION_OP && op->common.aml_opcode != AML_DATA_REGION_OP) ||
        !op->common.node) {
        return;
    }
    AcpiNsDeleteChildren(op->common.node);
    AcpiNsRemoveNode(op->common.node);
    op->common.node = nullptr;
}

// True for the statuses that module-level code forgives once an op is complete.
bool AcpiPsForgivenAtModuleLevel(AcpiStatus status)
{
    return status == AE_NOT_FOUND || status == AE_ALREADY_EXISTS ||
           (status & (AE_CODE_PROGRAMMER | AE_CODE_ACPI_TABLES)) != 0;
}

// Builds a named op: the arguments before its name go on the provisional
// op, then the descending callback reads the name and makes the real op,
// which takes those arguments over.
AcpiStatus AcpiPsBuildNamedOp(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject* unnamed_op,
                              AcpiParseObject** op)
{
    AcpiTraceScope trace(kThisModule);

    AcpiParseState* parser_state = &walk_state->parser_state;
    unnamed_op->common.value.arg = nullptr;
    unnamed_op->common.last_arg = nullptr;
    unnamed_op->common.arg_list_length = 0;
    unnamed_op->common.aml_opcode = walk_state->opcode;

    AcpiStatus status = AE_OK;
    // walk_state->aml stays at the opcode: the callback makes the op there.
    while (AcpiArgCurrent(walk_state->arg_types) && AcpiArgCurrent(walk_state->arg_types) != ARGP_NAME) {
        AcpiParseObject* arg = nullptr;
        status = AcpiPsGetNextArg(walk_state, parser_state, AcpiArgCurrent(walk_state->arg_types), &arg);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (arg) {
            AcpiPsAppendArgOrDelete(unnamed_op, arg);
        }
        walk_state->arg_types = AcpiArgNext(walk_state->arg_types);
    }
    if (!AcpiArgCurrent(walk_state->arg_types)) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    walk_state->arg_types = AcpiArgNext(walk_state->arg_types);  // the name is the callback's

    walk_state->op = nullptr;
    if (walk_state->skipping) {
        // Code being skipped declares nothing: the op only carries the extent.
        const char* name = nullptr;
        status = AcpiPsGetNextNamestring(parser_state, &name);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        *op = AcpiPsAllocOp(walk_state->opcode, aml_op_start);
        if (!*op) {
            return trace.Status(AE_NO_MEMORY);
        }
    } else {
        status = walk_state->descending_callback(walk_state, op);
        if (AcpiFailure(status)) {
            if (status != AE_CTRL_TERMINATE) {
                AcpiException(ACPI_HERE, status, "During name lookup/catalog");
            }
            return trace.Status(status);
        }
        if (!*op) {
            return trace.Status(AE_CTRL_PARSE_CONTINUE);
        }
        status = AcpiPsNextParseState(walk_state, *op, status);
        if (AcpiFailure(status)) {
            if (status == AE_CTRL_PENDING) {
                status = AE_CTRL_PARSE_PENDING;
            }
            return trace.Status(status);
        }
    }

    AcpiParseObject* const arguments = unnamed_op->common.value.arg;
    unnamed_op->common.value.arg = nullptr;
    unnamed_op->common.last_arg = nullptr;
    if (arguments) {
        AcpiPsAppendArgOrDelete(*op, arguments);
    }

    if ((*op)->common.aml_opcode == AML_REGION_OP || (*op)->common.aml_opcode == AML_DATA_REGION_OP) {
        // The region's address and length are evaluated later from its AML.
        (*op)->named.data = aml_op_start;
        (*op)->named.length = 0;
    }
    return trace.Status(AE_OK);
}

// Reads the opcode at the position and makes its op: named ops are built
// complete, others are appended to the op of the current scope.  The
// descending callback sees every new op.
AcpiStatus AcpiPsCreateOp(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject** new_op)
{
    AcpiTraceScope trace(kThisModule);

    AcpiStatus status = GetAmlOpcode(walk_state);
    if (status == AE_CTRL_PARSE_CONTINUE) {
        return trace.Status(status);
    }
    if (walk_state->opcode == AML_EXTERNAL_OP) {
        return trace.Status(SkipExternal(walk_state));
    }

    AcpiParseObject* op = AcpiPsAllocOp(walk_state->opcode, aml_op_start);
    if (!op) {
        return trace.Status(AE_NO_MEMORY);
    }

    if (walk_state->op_info->flags & AML_NAMED) {
        AcpiParseObject* named_op = nullptr;
        status = AcpiPsBuildNamedOp(walk_state, aml_op_start, op, &named_op);
        // Arguments that were not handed over to a real op go with the provisional one.
        AcpiPsDeleteParseTree(op);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        *new_op = named_op;
        return trace.Status(AE_OK);
    }

    if ((walk_state->op_info->flags & AML_CREATE) || walk_state->opcode == AML_BANK_FIELD_OP) {
        // Kept for the deferred evaluation of the operands; the length is set at completion.
        op->named.data = aml_op_start;
        op->named.length = 0;
    }

    AcpiParseObject* parent = AcpiPsGetParentScope(&walk_state->parser_state);
    AcpiPsAppendArg(parent, op);
    if (parent) {
        const AcpiOpcodeInfo* parent_info = AcpiPsGetOpcodeInfo(parent->common.aml_opcode);
        if (parent_info->flags & AML_HAS_TARGET) {
            if (parent->common.arg_list_length > AcpiPsGetArgumentCount(parent_info->type)) {
                op->common.flags |= ACPI_PARSEOP_TARGET;
            }
        } else if (parent->common.aml_opcode == AML_INCREMENT_OP || parent->common.aml_opcode == AML_DECREMENT_OP) {
            op->common.flags |= ACPI_PARSEOP_TARGET;
        }
    }

    *new_op = op;
    if (walk_state->descending_callback && !walk_state->skipping) {
        walk_state->op = op;
        status = walk_state->descending_callback(walk_state, &op);
        status = AcpiPsNextParseState(walk_state, op, status);
        if (status == AE_CTRL_PENDING) {
            status = AE_CTRL_PARSE_PENDING;
        }
    }
    return trace.Status(status);
}

// Completes an op, then acts on the status it was completed with: control
// statuses move through the scope stack, failures unwind it.
AcpiStatus AcpiPsCompleteOp(AcpiWalkState* walk_state, AcpiParseObject** op, AcpiStatus status)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{*op});

    AcpiParseState* parser_state = &walk_state->parser_state;
    parser_state->scope->parse_scope.arg_count--;

    AcpiStatus completion = AcpiPsCompleteThisOp(walk_state, *op);
    if (AcpiFailure(completion)) {
        return trace.Status(completion);
    }
    *op = nullptr;

    switch (status) {
    case AE_OK:
        break;

    case AE_CTRL_TRANSFER:
        // A method call follows; this walk resumes after it.
        walk_state->prev_op = nullptr;
        walk_state->prev_arg_types = walk_state->arg_types;
        return trace.Status(status);

    case AE_CTRL_END:
        AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
        if (*op) {
            CloseScopeOp(walk_state, *op);
            completion = AcpiPsCompleteThisOp(walk_state, *op);
            if (AcpiFailure(completion)) {
                return trace.Status(completion);
            }
        }
        break;

    case AE_CTRL_BREAK:
    case AE_CTRL_CONTINUE:
        // Leave every scope inside the While; without a While the walk is broken.
        while (!*op || (*op)->common.aml_opcode != AML_WHILE_OP) {
            if (!parser_state->scope->common.next) {
                return trace.Status(AE_AML_NO_WHILE);
            }
            AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
            DropUnlinkedOp(walk_state, op);
        }
        CloseScopeOp(walk_state, *op);
        completion = AcpiPsCompleteThisOp(walk_state, *op);
        if (AcpiFailure(completion)) {
            return trace.Status(completion);
        }
        break;

    case AE_CTRL_TERMINATE:
        completion = UnwindScopes(walk_state, op, true);
        return trace.Status(AcpiFailure(completion) ? completion : AE_OK);

    default:
        // A failure: give up every op of the walk.
        do {
            if (*op) {
                AcpiPsDropFailedRegion(walk_state, *op);
                completion = AcpiPsCompleteThisOp(walk_state, *op);
                if (AcpiFailure(completion)) {
                    return trace.Status(completion);
                }
            }
            AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
        } while (*op);
        walk_state->prev_op = nullptr;
        walk_state->prev_arg_types = walk_state->arg_types;
        if (walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL) {
            AcpiInfo("Ignoring error and continuing table load");
            return trace.Status(AE_OK);
        }
        return trace.Status(status);
    }

    if (AcpiPsHasCompletedScope(parser_state)) {
        AcpiPsPopScope(parser_state, op, &walk_state->arg_types, &walk_state->arg_count);
    } else {
        *op = nullptr;
    }
    return trace.Status(AE_OK);
}

// Finishes the ops still on the scope stack when the AML has ended.
AcpiStatus AcpiPsCompleteFinalOp(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiStatus status)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "AML package complete at Op %p\n", static_cast<void*>(op));
    AcpiParseState* parser_state = &walk_state->parser_state;
    do {
        if (op) {
            if (walk_state->ascending_callback) {
                walk_state->op = op;
                walk_state->op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
                walk_state->opcode = op->common.aml_opcode;
                status = walk_state->ascending_callback(walk_state);
                status = AcpiPsNextParseState(walk_state, op, status);
                if (status == AE_CTRL_PENDING) {
                    status = AcpiPsCompleteOp(walk_state, &op, AE_OK);
                    if (AcpiFailure(status)) {
                        return trace.Status(status);
                    }
                }
                if (status == AE_CTRL_TERMINATE) {
                    const AcpiStatus completion = UnwindScopes(walk_state, &op, false);
                    return trace.Status(AcpiFailure(completion) ? completion : AE_OK);
                }
                if (AcpiFailure(status)) {
                    // The first failure is the one worth reporting.
                    (void)AcpiPsCompleteThisOp(walk_state, op);
                    return trace.Status(status);
                }
            }
            const AcpiStatus completion = AcpiPsCompleteThisOp(walk_state, op);
            if (AcpiFailure(completion)) {
                return trace.Status(completion);
            }
        }
        AcpiPsPopScope(parser_state, &op, &walk_state->arg_types, &walk_state->arg_count);
    } while (op);
    return trace.Status(status);
}
