// Completion of op subtrees, the control statuses that steer the position,
// and the driver that runs a walk and the methods it calls.
#include <initializer_list>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psparse", ACPI_PARSER);

thread_local AcpiThreadState* AcpiGbl_CurrentWalkList = nullptr;

namespace {

bool OpcodeIn(const AcpiParseObject* op, std::initializer_list<uint16_t> opcodes)
{
    for (uint16_t opcode : opcodes) {
        if (op->common.aml_opcode == opcode) {
            return true;
        }
    }
    return false;
}

// The op that takes a completed op's place in its parent's argument list,
// so the parent still finds an operand there; null when none is needed.
ACPI_MUST_CHECK AcpiStatus MakeReplacement(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiParseObject** replacement)
{
    *replacement = nullptr;
    AcpiParseObject* parent = op->common.parent;
    const AcpiOpcodeInfo* parent_info = AcpiPsGetOpcodeInfo(parent->common.aml_opcode);
    bool return_value = false;
    switch (parent_info->op_class) {
    case AML_CLASS_CONTROL:
        return AE_OK;
    case AML_CLASS_NAMED_OBJECT:
        if (OpcodeIn(parent, {AML_REGION_OP, AML_DATA_REGION_OP, AML_BUFFER_OP, AML_PACKAGE_OP, AML_BANK_FIELD_OP,
                              AML_VARIABLE_PACKAGE_OP})) {
            return_value = true;
            break;
        }
        if (parent->common.aml_opcode == AML_NAME_OP && walk_state->pass_number <= ACPI_IMODE_LOAD_PASS2 &&
            OpcodeIn(op, {AML_BUFFER_OP, AML_PACKAGE_OP, AML_VARIABLE_PACKAGE_OP})) {
            // The Name's object is built later from the kept AML.
            AcpiParseObject* kept = AcpiPsAllocOp(op->common.aml_opcode, op->common.aml);
            if (!kept) {
                return AE_NO_MEMORY;
            }
            kept->named.data = op->named.data;
            kept->named.length = op->named.length;
            *replacement = kept;
        }
        return AE_OK;
    default:
        return_value = true;
        break;
    }
    if (return_value) {
        *replacement = AcpiPsAllocOp(AML_INT_RETURN_VALUE_OP, op->common.aml);
        if (!*replacement) {
            return AE_NO_MEMORY;
        }
    }
    return AE_OK;
}

bool IsArgumentOfParent(AcpiParseObject* op)
{
    AcpiParseObject* parent = op->common.parent;
    for (AcpiParseObject* arg = parent ? AcpiPsGetArg(parent, 0) : nullptr; arg; arg = arg->common.next) {
        if (arg == op) {
            return true;
        }
    }
    return false;
}

// Frees the ops a failed walk still waits on.  A walk that failed while it
// was suspended for a call never completes them; without a root op of its
// own (a called method) nothing else would free them.
void DeleteSuspendedOps(AcpiWalkState* walk_state)
{
    // An op in its parent's argument list goes with the parent; one that
    // is not (a statement the execution pass took out of a Scope, say) has
    // no other owner.
    for (AcpiGenericState* scope = walk_state->parser_state.scope; scope; scope = scope->common.next) {
        AcpiParseObject* op = scope->parse_scope.op;
        if (op && op != walk_state->parser_state.start_op && !IsArgumentOfParent(op)) {
            scope->parse_scope.op = nullptr;
            AcpiPsDeleteParseTree(op);
        }
    }
}

// A method that module-level code called has failed: when the status is one
// the table's own ops would be forgiven, or Control-C aborted the method, the
// walk goes on without the statement that made the call instead of taking
// the whole table with it.
void ForgiveFailedCall(AcpiWalkState* caller, AcpiStatus* status)
{
    if (AcpiSuccess(*status) || !(caller->parse_flags & ACPI_PARSE_MODULE_LEVEL) ||
        !(AcpiPsForgivenAtModuleLevel(*status) || *status == AE_ABORT_METHOD)) {
        return;
    }
    *status = AE_OK;
    caller->skip_after_call = true;
    caller->walk_type |= ACPI_WALK_METHOD_RESTART;
}

// Keeps AcpiGbl_MethodsRunning up to date for the method walks of one
// driver run: each counts from when it is pushed until it is popped, so the
// count never drops to zero between a call and its callee.
class RunningMethods {
public:
    RunningMethods() = default;
    RunningMethods(const RunningMethods&) = delete;
    RunningMethods& operator=(const RunningMethods&) = delete;
    ~RunningMethods()
    {
        while (held_ > 0) {
            Drop();
        }
    }

    void Enter(const AcpiWalkState* walk_state)
    {
        if (walk_state && AcpiPsIsMethodWalk(walk_state)) {
            held_++;
            AcpiGbl_MethodsRunning.fetch_add(1);
        }
    }
    void Leave(const AcpiWalkState* walk_state)
    {
        if (walk_state && AcpiPsIsMethodWalk(walk_state) && held_ > 0) {
            Drop();
        }
    }

private:
    void Drop()
    {
        held_--;
        // A press that came as the last method ended finds nothing to abort;
        // it must not abort whichever method runs next.
        if (AcpiGbl_MethodsRunning.fetch_sub(1) == 1) {
            AcpiGbl_AbortMethod = false;
        }
    }

    uint32_t held_ = 0;
};

}  // namespace

bool AcpiPsIsMethodWalk(const AcpiWalkState* walk_state)
{
    const uint32_t flags = walk_state->parse_flags;
    return (flags & ACPI_PARSE_MODE_MASK) == ACPI_PARSE_EXECUTE &&
           !(flags & (ACPI_PARSE_MODULE_LEVEL | ACPI_PARSE_DEFERRED_OP));
}

// Frees a completed op's subtree when the walk deletes its tree; argument
// ops stay until their parent completes.
AcpiStatus AcpiPsCompleteThisOp(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    if (!op) {
        return trace.Status(AE_OK);
    }
    AcpiExStopTraceOpcode(op, walk_state);
    if ((walk_state->parse_flags & ACPI_PARSE_TREE_MASK) != ACPI_PARSE_DELETE_TREE) {
        return trace.Status(AE_OK);
    }
    // An argument stays for its parent, which frees it with its own list; one
    // without a parent (a statement of a called method, whose walk has no
    // root op) has nobody else to free it.
    if (walk_state->op_info && walk_state->op_info->op_class == AML_CLASS_ARGUMENT && op->common.parent) {
        return trace.Status(AE_OK);
    }

    AcpiStatus status = AE_OK;
    if (op->common.parent && op->common.parent->common.value.arg) {
        AcpiParseObject* replacement = nullptr;
        status = MakeReplacement(walk_state, op, &replacement);
        AcpiPsReplaceArg(op, replacement);
    }
    AcpiPsDeleteParseTree(op);
    // Nothing may reach the freed op through the walk (the host's exception
    // handler is told the position of walk_state->op).
    if (walk_state->op == op) {
        walk_state->op = nullptr;
    }
    if (walk_state->method_call_op == op) {
        walk_state->method_call_op = nullptr;
    }
    return trace.Status(status);
}

// Acts on a callback's control status: moves the position where the status
// says the walk goes on, and tells the loop what to do.
AcpiStatus AcpiPsNextParseState(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiStatus callback_status)
{
    // The answer to nearly every op moves nothing and prints nothing: unless
    // functions are traced, it needs no trace scope either.
    if (callback_status == AE_OK && !AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, kThisModule.component)) {
        return AE_OK;
    }
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseState* parser_state = &walk_state->parser_state;
    switch (callback_status) {
    case AE_CTRL_TERMINATE:
        // Return: the rest of the method is not parsed.
        parser_state->aml = parser_state->aml_end;
        return trace.Status(AE_CTRL_TERMINATE);

    case AE_CTRL_BREAK:
        parser_state->aml = walk_state->aml_last_while;
        if (walk_state->control_state) {
            walk_state->control_state->common.value = false;
        }
        return trace.Status(AE_CTRL_BREAK);

    case AE_CTRL_CONTINUE:
        parser_state->aml = walk_state->aml_last_while;
        return trace.Status(AE_CTRL_CONTINUE);

    case AE_CTRL_PENDING:
        parser_state->aml = walk_state->aml_last_while;
        return trace.Status(AE_CTRL_PENDING);

    case AE_CTRL_TRUE: {
        // The If was taken: its Else package is skipped.
        const uint8_t* package_end = nullptr;
        if (AcpiFailure(AcpiPsGetNextPackageEnd(parser_state, &package_end))) {
            package_end = parser_state->aml_end;
        }
        parser_state->aml = package_end;
        return trace.Status(AE_CTRL_PENDING);
    }

    case AE_CTRL_FALSE:
        // The predicate is false: the body is skipped.
        parser_state->aml = parser_state->scope->parse_scope.pkg_end;
        if (walk_state->control_state) {
            walk_state->control_state->common.value = false;
        }
        return trace.Status(AE_CTRL_END);

    case AE_CTRL_TRANSFER:
        walk_state->prev_op = op;
        walk_state->method_call_op = op;
        walk_state->method_call_node = op->common.value.arg ? op->common.value.arg->common.node : nullptr;
        walk_state->return_used = AcpiDsIsResultUsed(op, walk_state);
        return trace.Status(AE_CTRL_TRANSFER);

    default:
        if ((callback_status & AE_CODE_MASK) == AE_CODE_CONTROL) {
            return trace.Status(AE_OK);
        }
        return trace.Status(callback_status);
    }
}

// Runs a walk to its end, and every method it calls: a call pushes the
// callee's walk on the thread and the loop switches to it, so nested calls
// never recurse.  Every walk state it finishes, this one included, is deleted.
AcpiStatus AcpiPsParseAml(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    if (!walk_state->parser_state.aml) {
        // The walk is ours to delete on every path, this one too.
        if (walk_state->method_desc) {
            AcpiDsTerminateControlMethod(walk_state->method_desc, walk_state);
        }
        AcpiPsCleanupScope(&walk_state->parser_state);
        AcpiDsDeleteWalkState(walk_state);
        return trace.Status(AE_BAD_ADDRESS);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Entered with WalkState=%p Aml=%p size=%X\n", static_cast<void*>(walk_state),
                     static_cast<const void*>(walk_state->parser_state.aml), walk_state->parser_state.aml_size);

    AcpiThreadState* thread = AcpiUtCreateThreadState();
    if (!thread) {
        if (walk_state->method_desc) {
            AcpiDsTerminateControlMethod(walk_state->method_desc, walk_state);
        }
        AcpiDsDeleteWalkState(walk_state);
        return trace.Status(AE_NO_MEMORY);
    }
    walk_state->thread = thread;
    if (walk_state->method_desc) {
        thread->current_sync_level = walk_state->method_desc->method.sync_level;
    }
    AcpiDsPushWalkState(walk_state, thread);
    AcpiThreadState* const previous_walk_list = AcpiGbl_CurrentWalkList;
    AcpiGbl_CurrentWalkList = thread;
    RunningMethods running;
    running.Enter(walk_state);

    AcpiStatus status = AE_OK;
    while (walk_state) {
        if (AcpiSuccess(status)) {
            status = AcpiPsParseLoop(walk_state);
        }
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Completed one call to walk loop, %s State=%p\n",
                         AcpiFormatException(status), static_cast<void*>(walk_state));

        if (walk_state->method_is_nested) {
            // Prints may have come on since the call, which then left the path unbuilt.
            AcpiDsBuildNestedPath(walk_state);
        }
        if (walk_state->method_pathname && walk_state->method_is_nested) {
            const char* path = walk_state->method_pathname;
            ACPI_DEBUG_PRINT_RAW(ACPI_LV_EVALUATION, "%-26s:  %*s%s\n", "   Exit nested method",
                                 (walk_state->method_nesting_depth + 1) * 3, " ", path[0] == '\\' ? path + 1 : path);
            ACPI_FREE(walk_state->method_pathname);
            walk_state->method_pathname = nullptr;
        }
        walk_state->method_is_nested = false;

        if (status == AE_CTRL_TRANSFER) {
            AcpiWalkState* const caller = walk_state;
            status = AcpiDsCallControlMethod(thread, walk_state, nullptr);
            if (AcpiFailure(status)) {
                status = AcpiDsMethodError(status, walk_state);
            }
            // With a failure the loop does not parse; it only unwinds.
            walk_state = AcpiDsGetCurrentWalkState(thread);
            if (walk_state != caller) {
                running.Enter(walk_state);
            }
            ForgiveFailedCall(walk_state, &status);
            continue;
        }
        if (status == AE_CTRL_TERMINATE) {
            status = AE_OK;
        } else if (AcpiFailure(status) && walk_state->method_desc) {
            // A nested walk has given up its trace path by now; the node still names the method.
            char* node_path = walk_state->method_node ? AcpiNsGetNormalizedPathname(walk_state->method_node, true)
                                                      : nullptr;
            const char* path = node_path ? node_path : walk_state->method_pathname ? walk_state->method_pathname : "";
            {
                InterpreterUnlock unlock;
                if (status == AE_ABORT_METHOD) {
                    AcpiOsPrintf("Aborting method %s\n", path);
                } else {
                    AcpiError(ACPI_HERE, "Aborting method %s due to previous error (%s)", path,
                              AcpiFormatException(status));
                }
            }
            if (node_path) {
                ACPI_FREE(node_path);
            }
            AcpiOperandObject* method = walk_state->method_desc;
            if (status == AE_ALREADY_EXISTS && !(method->method.info_flags & ACPI_METHOD_SERIALIZED)) {
                method->method.info_flags |= ACPI_METHOD_SERIALIZED_PENDING;
            }
        }

        walk_state = AcpiDsPopWalkState(thread);
        running.Leave(walk_state);
        AcpiDsScopeStackClear(walk_state);
        const bool executing = (walk_state->parse_flags & ACPI_PARSE_MODE_MASK) == ACPI_PARSE_EXECUTE;
        if ((executing && !(walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL)) || AcpiFailure(status)) {
            AcpiDsTerminateControlMethod(walk_state->method_desc, walk_state);
        }
        if (executing) {
            // A table walk has no method to terminate, but its locals go too.
            AcpiDsMethodDataDeleteAll(walk_state);
        }
        if (AcpiFailure(status)) {
            DeleteSuspendedOps(walk_state);
        }
        AcpiPsCleanupScope(&walk_state->parser_state);

        AcpiWalkState* const finished = walk_state;
        walk_state = AcpiDsGetCurrentWalkState(thread);
        if (walk_state) {
            // The finished walk was a method called by this one.
            if (AcpiSuccess(status)) {
                AcpiOperandObject* value = finished->return_desc;
                if (!value) {
                    value = finished->implicit_return_obj;
                    if (!value && AcpiGbl_EnableInterpreterSlack) {
                        value = AcpiUtCreateIntegerObject(0);
                        if (!value) {
                            status = AE_NO_MEMORY;
                        }
                    }
                } else if (finished->implicit_return_obj) {
                    AcpiUtRemoveReference(finished->implicit_return_obj);
                }
                finished->implicit_return_obj = nullptr;
                if (AcpiSuccess(status)) {
                    status = AcpiDsRestartControlMethod(walk_state, value);
                }
                if (AcpiSuccess(status)) {
                    walk_state->walk_type |= ACPI_WALK_METHOD_RESTART;
                }
            } else {
                if (finished->return_desc) {
                    AcpiUtRemoveReference(finished->return_desc);
                }
                if (finished->implicit_return_obj) {
                    AcpiUtRemoveReference(finished->implicit_return_obj);
                }
            }
            AcpiDsDeleteWalkState(finished);
            ForgiveFailedCall(walk_state, &status);
            continue;
        }

        if (finished->caller_return_desc) {
            *finished->caller_return_desc =
                finished->implicit_return_obj ? finished->implicit_return_obj : finished->return_desc;
        } else {
            if (finished->return_desc) {
                AcpiUtRemoveReference(finished->return_desc);
            }
            if (finished->implicit_return_obj) {
                AcpiUtRemoveReference(finished->implicit_return_obj);
            }
        }
        AcpiDsDeleteWalkState(finished);
    }

    AcpiExReleaseAllMutexes(thread);
    AcpiUtDeleteGenericState(reinterpret_cast<AcpiGenericState*>(thread));
    AcpiGbl_CurrentWalkList = previous_walk_list;
    return trace.Status(status);
}
