// Running a control method or a table body through the parse loop, and the
// method-trace settings.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Runs a block of AML by wrapping it in a scope op and a walk state and handing the walk to
// AcpiPsParseAml. Methods and table bodies share the sequence: create the op, create and
// initialize the walk state, parse, then delete the op tree. A walk state that fails before
// parsing is torn down here; once passed to AcpiPsParseAml it is not touched again. The method
// path also brackets the run with parameter references and method begin and terminate calls, while
// the table path holds the interpreter lock around the parse.
ACPI_MODULE("psxface", ACPI_PARSER);

// AcpiDebugTrace sets these four together under the namespace mutex.
const char* AcpiGbl_TraceMethodName = nullptr;
uint32_t AcpiGbl_TraceDbgLevel = 0x10;
uint32_t AcpiGbl_TraceDbgLayer = 0x80;
uint32_t AcpiGbl_TraceFlags = 0;

namespace {

// Adds or takes back one reference on every parameter, for the duration of a call.
void UpdateParameterReferences(AcpiOperandObject** parameters, bool add)
{
    // The list ends at its first null entry, and a null array means no parameters. The array must
    // stay unchanged between the adding and the removing call, or the counts no longer balance.
    for (AcpiOperandObject** parameter = parameters; parameter && *parameter; parameter++) {
        if (add) {
            AcpiUtAddReference(*parameter);
        } else {
            AcpiUtRemoveReference(*parameter);
        }
    }
}

// Frees a walk state that never reached the parse loop.
void DiscardWalk(AcpiWalkState* walk_state)
{
    // Both cleanups work through the walk state, so its deletion comes last.
    AcpiDsScopeStackClear(walk_state);
    AcpiPsCleanupScope(&walk_state->parser_state);
    AcpiDsDeleteWalkState(walk_state);
}

}  // namespace

// Runs a control method with the request's parameters; a value it returns
// lands in the request and makes the result AE_CTRL_RETURN_VALUE.
AcpiStatus AcpiPsExecuteMethod(AcpiEvaluateInfo* info)
{
    AcpiTraceScope trace(kThisModule);

    AcpiTbCheckDsdtHeader();
    if (!info || !info->node) {
        return trace.Status(AE_NULL_ENTRY);
    }
    AcpiOperandObject* method = info->obj_desc;
    // A failure here returns directly because no reference, op or walk state exists yet. After
    // success, each path that ends before the parse loop must call AcpiDsTerminateControlMethod
    // itself.
    AcpiStatus status = AcpiDsBeginMethodExecution(info->node, method, nullptr);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    UpdateParameterReferences(info->parameters, true);
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "**** Begin Method Parse/Execute [%4.4s] **** Node=%p Obj=%p\n",
                     info->node->name.ascii, static_cast<void*>(info->node), static_cast<void*>(method));

    // If either allocation fails, walk_state is null, so one test covers both; an op that was
    // created is still deleted at the end.
    AcpiParseObject* op = AcpiPsCreateScopeOp(method->method.aml_start);
    AcpiWalkState* walk_state = op ? AcpiDsCreateWalkState(method->method.owner_id, nullptr, nullptr, nullptr)
                                   : nullptr;
    if (!walk_state) {
        status = AE_NO_MEMORY;
        AcpiDsTerminateControlMethod(method, nullptr);
    } else {
        status = AcpiDsInitAmlWalk(walk_state, op, info->node, method->method.aml_start, method->method.aml_length,
                                   info, ACPI_IMODE_EXECUTE);
        if (AcpiFailure(status)) {
            AcpiDsTerminateControlMethod(method, walk_state);
            DiscardWalk(walk_state);
        }
    }
    // On failure walk_state is null or already deleted, so it may be used only inside this branch.
    if (AcpiSuccess(status)) {
        walk_state->method_pathname = info->full_pathname;
        walk_state->method_is_nested = false;
        if (method->method.info_flags & ACPI_METHOD_MODULE_LEVEL) {
            walk_state->parse_flags |= ACPI_PARSE_MODULE_LEVEL;
        }
        if (method->method.info_flags & ACPI_METHOD_INTERNAL_ONLY) {
            // A built-in method runs its own code instead of AML.
            status = method->method.dispatch(walk_state);
            // The result is taken out before DiscardWalk deletes the walk state holding it. The
            // dispatch status is kept, and cleanup runs whether or not it succeeded.
            info->return_object = walk_state->return_desc;
            AcpiDsTerminateControlMethod(walk_state->method_desc, walk_state);
            DiscardWalk(walk_state);
        } else {
            if (AcpiGbl_EnableInterpreterSlack) {
                walk_state->implicit_return_obj = AcpiUtCreateIntegerObject(0);
                if (!walk_state->implicit_return_obj) {
                    status = AE_NO_MEMORY;
                    AcpiDsTerminateControlMethod(method, walk_state);
                    DiscardWalk(walk_state);
                }
            }
            // Tested again because a failed allocation of the implicit return value has already
            // discarded the walk state.
            if (AcpiSuccess(status)) {
                status = AcpiPsParseAml(walk_state);
            }
        }
    }

    if (op) {
        AcpiPsDeleteParseTree(op);
    }
    UpdateParameterReferences(info->parameters, false);
    // A failure takes precedence over any return object.
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (info->return_object) {
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Method returned ObjDesc=%p\n", static_cast<void*>(info->return_object));
        status = AE_CTRL_RETURN_VALUE;
    }
    return trace.Status(status);
}

// Runs a table body as the request's pseudo-method, in the request's pass.
AcpiStatus AcpiPsExecuteTable(AcpiEvaluateInfo* info)
{
    AcpiTraceScope trace(kThisModule);

    if (!info || !info->obj_desc) {
        return trace.Status(AE_NULL_ENTRY);
    }
    AcpiOperandObject* method = info->obj_desc;
    AcpiParseObject* op = AcpiPsCreateScopeOp(method->method.aml_start);
    if (!op) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiStatus status = AE_OK;
    AcpiWalkState* walk_state = AcpiDsCreateWalkState(method->method.owner_id, nullptr, nullptr, nullptr);
    if (!walk_state) {
        status = AE_NO_MEMORY;
    } else {
        status = AcpiDsInitAmlWalk(walk_state, op, info->node, method->method.aml_start, method->method.aml_length,
                                   info, info->pass_number);
        if (AcpiSuccess(status)) {
            walk_state->method_pathname = info->full_pathname;
            walk_state->method_is_nested = false;
            if (method->method.info_flags & ACPI_METHOD_MODULE_LEVEL) {
                walk_state->parse_flags |= ACPI_PARSE_MODULE_LEVEL;
            }
            // A null node or the root gets no scope push of its own.
            if (info->node && info->node != AcpiGbl_RootNode) {
                status = AcpiDsScopeStackPush(info->node, ACPI_TYPE_METHOD, walk_state);
            }
        }
        // Catches a failed initialization and a failed scope push alike, since neither walk
        // reaches the parse loop.
        if (AcpiFailure(status)) {
            DiscardWalk(walk_state);
        }
    }
    if (AcpiSuccess(status)) {
        // The lock covers the parse alone and is released before the op tree is deleted.
        InterpreterLock lock;
        status = AcpiPsParseAml(walk_state);
    }
    AcpiPsDeleteParseTree(op);
    return trace.Status(status);
}

// Stores the settings of method tracing.
AcpiStatus AcpiDebugTrace(const char* name, uint32_t debug_level, uint32_t debug_layer, uint32_t flags)
{
    // If the mutex cannot be taken, all four settings keep their old values.
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return lock.Status();
    }
    // Only the pointer is stored, so the caller's string must outlive its use as a setting.
    AcpiGbl_TraceMethodName = name;
    AcpiGbl_TraceFlags = flags;
    AcpiGbl_TraceDbgLevel = debug_level;
    AcpiGbl_TraceDbgLayer = debug_layer;
    return AE_OK;
}
