// The parse loop: ops are created, given their arguments and completed one at
// a time, with the callbacks deciding what the walk does with each.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psloop", ACPI_PARSER);

namespace {
// Reads the arguments of an op whose grammar list is not empty.  Term
// arguments are not read here: they set the walk's expected count, and the
// loop parses them as ops of their own under this op's scope.
ACPI_MUST_CHECK AcpiStatus GetArguments(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiStatus status = AE_OK;
    // The decoders ask which op they read for; never one completed before.
    walk_state->op = op;

    const uint32_t row_args = AcpiPsGetOpcodeInfo(op->common.aml_opcode)->parse_args;
    if (walk_state->skipping && AcpiArgCurrent(row_args) == ARGP_PKGLENGTH) {
        // Code being skipped steps over a package whole; a named op has
        // decoded its package end with the arguments before its name.
        const uint8_t* package_end = parser_state->pkg_end;
        if (AcpiArgCurrent(walk_state->arg_types) == ARGP_PKGLENGTH) {
            status = AcpiPsGetNextPackageEnd(parser_state, &package_end);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        parser_state->aml = package_end;
        walk_state->arg_types = 0;
        return trace.Status(AE_OK);
    }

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

// Resumes a walk whose method call has returned: either its scope is done
// (finishing a predicate if the call was one) or the op in progress goes on.
ACPI_MUST_CHECK AcpiStatus ResumeAfterCall(AcpiWalkState* walk_state, AcpiParseObject** op)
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
            // The predicate's outcome lives in the position this sets.
            (void)AcpiPsNextParseState(walk_state, scope_op, status);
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

// True for a list of statements: the body of the table, a Scope, Device or
// other named object, an If, Else or While.  Package elements are not
// statements.
bool IsStatementList(const AcpiGenericState* scope)
{
    if (!AcpiPsScopeIsList(scope)) {
        return false;
    }
    const AcpiParseObject* op = scope->parse_scope.op;
    const uint8_t op_class = op ? AcpiPsGetOpcodeInfo(op->common.aml_opcode)->op_class : AML_CLASS_NAMED_OBJECT;
    return op_class == AML_CLASS_CONTROL || op_class == AML_CLASS_NAMED_OBJECT;
}

// Notes, in the list the next statement belongs to, where it starts and how
// the walk's stacks stand, so that a failure can take back just that statement.
void RecordStatementStart(AcpiWalkState* walk_state, AcpiGenericState* list)
{
    AcpiPscopeState& scope = list->parse_scope;
    scope.statement_aml = walk_state->parser_state.aml;
    AcpiGenericState* control = walk_state->control_state;
    // A While that loops again starts here with the record it already has.
    if (control && control->control.aml_predicate_start == scope.statement_aml) {
        control = control->common.next;
    }
    scope.statement_control = control;
    scope.statement_scope = walk_state->scope_info;
    scope.statement_results = walk_state->result_count;
}

// Frees the ops of a statement that is given up: the op in progress and
// those waiting on the scope stack above its list.  An op linked into
// another's arguments goes with that op's subtree; the statement's own op is
// taken out of its list first.
void FreeStatementOps(AcpiWalkState* walk_state, AcpiGenericState* list, AcpiParseObject* op)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiParseObject* const list_op = list->parse_scope.op;
    auto release = [list_op, walk_state](AcpiParseObject* chain_op) {
        if (!chain_op) {
            return;
        }
        AcpiPsDropFailedRegion(walk_state, chain_op);
        AcpiDsReleasePackageElements(chain_op);
        if (chain_op->common.parent && chain_op->common.parent != list_op) {
            return;
        }
        AcpiPsReplaceArg(chain_op, nullptr);
        AcpiPsDeleteParseTree(chain_op);
    };
    // From the innermost op outwards: each is done with before the op whose
    // subtree holds it is freed.
    release(op);
    while (parser_state->scope != list) {
        AcpiParseObject* waiting = nullptr;
        uint32_t arg_types = 0;
        uint32_t arg_count = 0;
        AcpiPsPopScope(parser_state, &waiting, &arg_types, &arg_count);
        release(waiting);
    }
}

// Puts the walk's stacks back as they were when the statement started.
void RestoreStatementStacks(AcpiWalkState* walk_state, const AcpiPscopeState& list)
{
    while (walk_state->result_count > list.statement_results) {
        AcpiOperandObject* value = nullptr;
        if (AcpiFailure(AcpiDsResultPop(&value, walk_state))) {
            break;
        }
        if (value) {
            AcpiUtRemoveReference(value);
        }
    }
    while (walk_state->control_state && walk_state->control_state != list.statement_control) {
        AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->control_state));
    }
    while (walk_state->scope_info && walk_state->scope_info != list.statement_scope) {
        if (AcpiFailure(AcpiDsScopeStackPop(walk_state))) {
            break;
        }
    }
}

// Steps over an If or While whose header failed, and over an Else that
// belongs to it; false when its package cannot be decoded.
bool SkipControlBlock(AcpiParseState* parser_state, const uint8_t* statement)
{
    AcpiError(ACPI_HERE, "Skipping While/If block");
    parser_state->aml = statement + 1;
    const uint8_t* package_end = nullptr;
    if (AcpiFailure(AcpiPsGetNextPackageEnd(parser_state, &package_end))) {
        return false;
    }
    parser_state->aml = package_end;
    if (AcpiPsPeekOpcode(parser_state) == AML_ELSE_OP) {
        AcpiError(ACPI_HERE, "Skipping Else block");
        parser_state->aml++;
        if (AcpiFailure(AcpiPsGetNextPackageEnd(parser_state, &package_end))) {
            return false;
        }
        parser_state->aml = package_end;
    }
    return true;
}

// Says that module-level code goes on after a failure; once per statement.
void ReportIgnoredError(const AcpiWalkState* walk_state)
{
    if (!walk_state->skipping) {
        AcpiInfo("Ignoring error and continuing table load");
    }
}

// Gives up, at module level, the statement a failure belongs to: its ops
// are freed, what it left on the walk's stacks is dropped, and it is parsed
// again from its start without running, so that exactly its extent is
// skipped and the walk goes on after it, in the scope it stands in.  An If
// or While whose header failed is stepped over with its Else.  A statement
// that fails again while it is being skipped ends its list: nothing more of
// that package can be decoded.  The walk goes on: AE_OK.
ACPI_MUST_CHECK AcpiStatus SkipFailedStatement(AcpiWalkState* walk_state, AcpiParseObject** op)
{
    AcpiParseState* parser_state = &walk_state->parser_state;
    AcpiGenericState* list = parser_state->scope;
    while (list->common.next && !IsStatementList(list)) {
        list = list->common.next;
    }
    FreeStatementOps(walk_state, list, *op);
    *op = nullptr;
    walk_state->op = nullptr;
    walk_state->prev_op = nullptr;
    walk_state->arg_types = 0;
    walk_state->arg_count = 0;
    const AcpiPscopeState& scope = list->parse_scope;
    RestoreStatementStacks(walk_state, scope);

    const uint8_t* const statement = scope.statement_aml;
    const bool failed_again = walk_state->skipping;
    walk_state->skipping = false;
    walk_state->skipped_op = nullptr;
    const bool recorded = statement && statement >= parser_state->aml_start && statement < scope.arg_end;
    if (failed_again || !recorded) {
        parser_state->aml = scope.arg_end;
        return AE_OK;
    }
    if (*statement == AML_IF_OP || *statement == AML_WHILE_OP) {
        if (!SkipControlBlock(parser_state, statement)) {
            parser_state->aml = scope.arg_end;
        }
        return AE_OK;
    }
    parser_state->aml = statement;
    walk_state->skipping = true;
    return AE_OK;
}

}  // namespace

// Parses the walk's AML until it ends, a method must be called, or a failure
// stops it.  Nesting lives on the parse scope stack, never on the native stack.
// At module level a failed statement is skipped and the walk goes on.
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
    const bool module_level = walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL;
    const bool method_walk = AcpiPsIsMethodWalk(walk_state);

    if (walk_state->walk_type & ACPI_WALK_METHOD_RESTART) {
        if (walk_state->skip_after_call) {
            walk_state->skip_after_call = false;
            status = SkipFailedStatement(walk_state, &op);
        } else {
            status = ResumeAfterCall(walk_state, &op);
            if (AcpiFailure(status)) {
                if (!module_level) {
                    return trace.Status(status);
                }
                status = SkipFailedStatement(walk_state, &op);
            }
        }
    }

    for (;;) {
        const uint8_t* const aml_op_start = parser_state->aml;

        if (!op) {
            AcpiGenericState* scope = parser_state->scope;
            if (scope->common.next && AcpiPsScopeIsList(scope) && AcpiPsHasCompletedScope(parser_state)) {
                // A list whose last statement was stepped over is complete as well.
                AcpiPsPopScope(parser_state, &op, &walk_state->arg_types, &walk_state->arg_count);
                continue;
            }
            if (!AcpiPsScopeIsList(scope) && parser_state->aml >= scope->parse_scope.package_limit) {
                // An op still waits for operands where its package ends: it was cut short.
                if (!module_level) {
                    return trace.Status(AcpiPsCompleteOp(walk_state, &op, AE_AML_PACKAGE_LIMIT));
                }
                ReportIgnoredError(walk_state);
                status = SkipFailedStatement(walk_state, &op);
                continue;
            }
            if (parser_state->aml >= parser_state->aml_end) {
                break;
            }
            // Control-C asked for the running method to stop: it stops here,
            // before its next op, and the request is used up.
            if (method_walk && AcpiGbl_AbortMethod.load(std::memory_order_relaxed) &&
                AcpiGbl_AbortMethod.exchange(false)) {
                return trace.Status(AcpiPsCompleteOp(walk_state, &op, AE_ABORT_METHOD));
            }
            if (module_level && !walk_state->skipping && IsStatementList(scope)) {
                RecordStatementStart(walk_state, scope);
            }

            status = AcpiPsCreateOp(walk_state, aml_op_start, &op);
            if (AcpiFailure(status)) {
                if (status == AE_CTRL_PARSE_CONTINUE) {
                    op = nullptr;
                    continue;
                }
                if (status == AE_CTRL_TERMINATE) {
                    return trace.Status(status);
                }
                if (status == AE_CTRL_PARSE_PENDING) {
                    // The callback has moved the position already: the op is done.
                    status = AcpiPsCompleteOp(walk_state, &op, AE_OK);
                    if (AcpiFailure(status)) {
                        return trace.Status(status);
                    }
                    continue;
                }
                if (!module_level) {
                    return trace.Status(AcpiPsCompleteOp(walk_state, &op, status));
                }
                if (status != AE_ALREADY_EXISTS && status != AE_NOT_FOUND) {
                    ReportIgnoredError(walk_state);
                }
                // A declaration that could not be made takes its whole extent with it.
                if (AcpiNsOpensScope(walk_state->op_info->object_type)) {
                    AcpiInfo("Skipping parse of AML opcode: %s (0x%4.4X)", AcpiPsGetOpcodeName(walk_state->opcode),
                             walk_state->opcode);
                }
                status = SkipFailedStatement(walk_state, &op);
                continue;
            }
            if (walk_state->skipping && !walk_state->skipped_op) {
                walk_state->skipped_op = op;
            }
            AcpiExStartTraceOpcode(op, walk_state);
        }

        walk_state->arg_count = 0;
        if (walk_state->arg_types) {
            status = GetArguments(walk_state, aml_op_start, op);
            if (AcpiFailure(status)) {
                if (!module_level) {
                    return trace.Status(AcpiPsCompleteOp(walk_state, &op, status));
                }
                ReportIgnoredError(walk_state);
                status = SkipFailedStatement(walk_state, &op);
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

        if (walk_state->ascending_callback && !walk_state->skipping) {
            walk_state->op = op;
            walk_state->opcode = opcode;
            status = walk_state->ascending_callback(walk_state);
            status = AcpiPsNextParseState(walk_state, op, status);
            if (status == AE_CTRL_PENDING) {
                status = AE_OK;
            }
            if (module_level && AcpiFailure(status) && (status & AE_CODE_MASK) != AE_CODE_CONTROL) {
                // A forgiven statement is done; an operand that failed, forgiven
                // or not, leaves its statement nothing to run on.
                const bool forgiven = AcpiPsForgivenAtModuleLevel(status);
                if (forgiven && IsStatementList(parser_state->scope)) {
                    status = AE_OK;
                } else {
                    if (!forgiven) {
                        ReportIgnoredError(walk_state);
                    }
                    status = SkipFailedStatement(walk_state, &op);
                    continue;
                }
            }
        }
        const AcpiParseObject* const completed = op;
        status = AcpiPsCompleteOp(walk_state, &op, status);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (walk_state->skipping && completed == walk_state->skipped_op) {
            // The failed statement has been stepped over; what follows runs again.
            walk_state->skipping = false;
            walk_state->skipped_op = nullptr;
        }
    }

    status = AcpiPsCompleteFinalOp(walk_state, op, status);
    return trace.Status(status);
}
