// Control methods: entry with the reentrancy limit, serialization and owner
// IDs, calls from AML, handing the return value back, termination and
// clean-up, method errors and the automatic serialization scan.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dsmethod", ACPI_DISPATCHER);

uint32_t AcpiGbl_MethodCount = 0;

namespace {

// Invocations of one method that may be in progress at once.
constexpr uint8_t kMaxMethodThreads = 255;

// The parse flag bits of opcodes that make a method create named objects.
constexpr uint16_t kSerializingFlags = AML_NAMED | AML_CREATE | AML_FIELD;

AcpiThreadId CallerThreadId(AcpiWalkState* walk_state)
{
    return walk_state && walk_state->thread ? walk_state->thread->thread_id : AcpiOsGetThreadId();
}

// The mutex of a serialized method, made on its first serialized entry.
ACPI_MUST_CHECK AcpiStatus CreateMethodMutex(AcpiOperandObject* method_desc)
{
    AcpiOperandObject* mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
    if (!mutex) {
        return AE_NO_MEMORY;
    }
    const AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &mutex->mutex.os_mutex);
    if (AcpiFailure(status)) {
        AcpiUtDeleteObjectDesc(mutex);
        return status;
    }
    mutex->mutex.sync_level = method_desc->method.sync_level;
    method_desc->method.mutex = mutex;
    return AE_OK;
}

// Takes the method mutex back from a failed entry.
void GiveBackMethodMutex(AcpiOperandObject* mutex)
{
    if (--mutex->mutex.acquisition_depth == 0) {
        mutex->mutex.thread_id = 0;
        (void)AcpiOsSignalSemaphore(mutex->mutex.os_mutex, 1);  // cannot fail: the method holds the live semaphore
    }
}


// The part of method entry that may fail after the trace point started.
ACPI_MUST_CHECK AcpiStatus EnterMethod(AcpiNsNode* method_node, AcpiOperandObject* obj_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{method_node});

    AcpiObjectMethod& method = obj_desc->method;
    if (method.thread_count == kMaxMethodThreads) {
        AcpiError(ACPI_HERE, "Method reached maximum reentrancy limit (255)");
        return trace.Status(AE_AML_METHOD_LIMIT);
    }

    AcpiOperandObject* mutex = nullptr;
    if (method.info_flags & ACPI_METHOD_SERIALIZED) {
        if (!method.mutex) {
            const AcpiStatus status = CreateMethodMutex(obj_desc);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        mutex = method.mutex;
        const bool checks_sync_level = !(method.info_flags & ACPI_METHOD_IGNORE_SYNC_LEVEL);
        if (walk_state && walk_state->thread && checks_sync_level &&
            walk_state->thread->current_sync_level > mutex->mutex.sync_level) {
            AcpiError(ACPI_HERE, "Cannot acquire Mutex for method [%4.4s], current SyncLevel is too large (%u)",
                      method_node->name.ascii, walk_state->thread->current_sync_level);
            return trace.Status(AE_AML_MUTEX_ORDER);
        }

        const AcpiThreadId caller = CallerThreadId(walk_state);
        if (!mutex->mutex.acquisition_depth || mutex->mutex.thread_id != caller) {
            // Blocks outside the interpreter lock until the owner leaves the method.
            const AcpiStatus status = AcpiExSystemWaitMutex(mutex->mutex.os_mutex, ACPI_WAIT_FOREVER);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
            mutex->mutex.thread_id = caller;
            if (walk_state && walk_state->thread) {
                mutex->mutex.original_sync_level = walk_state->thread->current_sync_level;
                if (checks_sync_level) {
                    walk_state->thread->current_sync_level = method.sync_level;
                }
            } else {
                mutex->mutex.original_sync_level = mutex->mutex.sync_level;
            }
        }
        mutex->mutex.acquisition_depth++;
    }

    if (!method.owner_id) {
        const AcpiStatus status = AcpiUtAllocateOwnerId(&method.owner_id);
        if (AcpiFailure(status)) {
            if (mutex) {
                GiveBackMethodMutex(mutex);
            }
            return trace.Status(status);
        }
    }

    method.thread_count++;
    AcpiGbl_MethodCount++;
    return trace.Status(AE_OK);
}

}  // namespace

// Enters a method: refuses a 256th invocation, serializes it when it is
// marked so, and gives it an owner ID shared by all its running invocations.
AcpiStatus AcpiDsBeginMethodExecution(AcpiNsNode* method_node, AcpiOperandObject* obj_desc,
                                      AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{method_node});

    if (!method_node) {
        return trace.Status(AE_NULL_ENTRY);
    }
    AcpiExStartTraceMethod(method_node, obj_desc, walk_state);
    const AcpiStatus status = EnterMethod(method_node, obj_desc, walk_state);
    if (AcpiFailure(status)) {
        AcpiExStopTraceMethod(method_node, obj_desc, walk_state);
    }
    return trace.Status(status);
}


// Starts a method called from AML: the caller's resolved operands become
// the callee's arguments and the callee's walk goes on top of the thread.
AcpiStatus AcpiDsCallControlMethod(AcpiThreadState* thread, AcpiWalkState* this_walk_state, AcpiParseObject* /*op*/)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{this_walk_state});

    // A call that cannot start still owns the resolved arguments on the caller's stack.
    AcpiNsNode* method_node = this_walk_state->method_call_node;
    if (!method_node) {
        AcpiDsClearOperands(this_walk_state);
        return trace.Status(AE_NULL_ENTRY);
    }
    auto* obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(method_node));
    if (!obj_desc) {
        AcpiDsClearOperands(this_walk_state);
        return trace.Status(AE_NULL_OBJECT);
    }
    AcpiStatus status = AcpiDsBeginMethodExecution(method_node, obj_desc, this_walk_state);
    if (AcpiFailure(status)) {
        AcpiDsClearOperands(this_walk_state);
        return trace.Status(status);
    }

    AcpiWalkState* next_walk_state =
        AcpiDsCreateWalkState(obj_desc->method.owner_id, nullptr, obj_desc, thread);
    if (!next_walk_state) {
        AcpiDsClearOperands(this_walk_state);
        AcpiDsTerminateControlMethod(obj_desc, nullptr);
        return trace.Status(AE_NO_MEMORY);
    }

    // The caller's operand stack, cut after its last operand, is the parameter list.
    this_walk_state->operands[this_walk_state->num_operands] = nullptr;
    AcpiEvaluateInfo info{};
    info.parameters = this_walk_state->operands;
    status = AcpiDsInitAmlWalk(next_walk_state, nullptr, method_node, obj_desc->method.aml_start,
                               obj_desc->method.aml_length, &info, ACPI_IMODE_EXECUTE);
    // Only the first walk of a thread hands its value to a request.
    next_walk_state->caller_return_desc = nullptr;
    next_walk_state->params = nullptr;
    if (AcpiSuccess(status)) {
        next_walk_state->method_nesting_depth = static_cast<uint16_t>(this_walk_state->method_nesting_depth + 1);
    }

    // The arguments hold their own references now; the caller's go.
    for (uint32_t i = 0; i < obj_desc->method.param_count && i < this_walk_state->num_operands; i++) {
        AcpiUtRemoveReference(this_walk_state->operands[i]);
        this_walk_state->operands[i] = nullptr;
    }
    this_walk_state->num_operands = 0;

    if (AcpiSuccess(status)) {
        next_walk_state->method_is_nested = true;
        AcpiDsBuildNestedPath(next_walk_state);
        if (next_walk_state->method_pathname) {
            const char* path = next_walk_state->method_pathname;
            ACPI_DEBUG_PRINT_RAW(ACPI_LV_EVALUATION, "%-26s:  %*s%s\n", "   Nested method call",
                                 next_walk_state->method_nesting_depth * 3, " ", path[0] == '\\' ? path + 1 : path);
        }
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "**** Begin nested execution of [%4.4s] **** WalkState=%p\n",
                         method_node->name.ascii, static_cast<void*>(next_walk_state));
        if (obj_desc->method.info_flags & ACPI_METHOD_INTERNAL_ONLY) {
            status = obj_desc->method.dispatch(next_walk_state);
            if (status == AE_OK) {
                status = AE_CTRL_TERMINATE;
            }
        }
        if (AcpiSuccess(status) || status == AE_CTRL_TERMINATE) {
            return trace.Status(status);
        }
    }

    // The callee never ran: undo the entry and drop its walk.
    AcpiDsMethodDataDeleteAll(next_walk_state);
    AcpiDsTerminateControlMethod(obj_desc, next_walk_state);
    AcpiDsPopWalkState(thread);
    AcpiDsScopeStackClear(next_walk_state);
    AcpiPsCleanupScope(&next_walk_state->parser_state);
    if (next_walk_state->method_pathname) {
        ACPI_FREE(next_walk_state->method_pathname);
        next_walk_state->method_pathname = nullptr;
    }
    if (next_walk_state->return_desc) {
        AcpiUtRemoveReference(next_walk_state->return_desc);
    }
    AcpiDsDeleteWalkState(next_walk_state);
    return trace.Status(status);
}

void AcpiDsBuildNestedPath(AcpiWalkState* walk_state)
{
    // Nothing prints while prints are off, and the path is only printed.
    if (walk_state->method_pathname || (AcpiGbl_DisablePrints && !AcpiGbl_DisplayFinalMemStats)) {
        return;
    }
    // Without trailing underscores; without memory the nested lines are left out.
    walk_state->method_pathname = AcpiNsGetNormalizedPathname(walk_state->method_node, true);
    if (!walk_state->method_pathname) {
        walk_state->method_is_nested = false;
    }
}

// Gives the caller the value its callee returned: on the result stack when
// the call's value is used, as implicit return value otherwise.
AcpiStatus AcpiDsRestartControlMethod(AcpiWalkState* walk_state, AcpiOperandObject* return_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (!return_desc) {
        return trace.Status(AE_OK);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "****Restart [%4.4s] Op %p ReturnValueFromCallee %p\n",
                     AcpiUtGetNodeName(walk_state->method_node), static_cast<void*>(walk_state->method_call_op),
                     static_cast<void*>(return_desc));
    if (walk_state->return_used) {
        const AcpiStatus status = AcpiDsResultPush(return_desc, walk_state);
        if (AcpiFailure(status)) {
            AcpiUtRemoveReference(return_desc);
            return trace.Status(status);
        }
        // In case the caller returns it at once.
        walk_state->return_desc = return_desc;
        return trace.Status(AE_OK);
    }
    const bool was_implicit_return = walk_state->implicit_return_obj == return_desc;
    if (!AcpiDsDoImplicitReturn(return_desc, walk_state, false) || was_implicit_return) {
        AcpiUtRemoveReference(return_desc);
    }
    return trace.Status(AE_OK);
}

// Ends one invocation: empties the slots, deletes what the method created
// when its last invocation leaves, gives back the mutex and the owner ID.
namespace {

// Whether a name directly below the method node belongs to another owner.
bool HoldsForeignNames(const AcpiNsNode* method_node, uint8_t owner_id)
{
    for (const AcpiNsNode* child = method_node->child; child; child = child->peer) {
        if (child->owner_id != owner_id) {
            return true;
        }
    }
    return false;
}

}  // namespace

void AcpiDsTerminateControlMethod(AcpiOperandObject* method_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (!method_desc) {
        return;
    }
    AcpiObjectMethod& method = method_desc->method;
    const bool module_level = method.info_flags & ACPI_METHOD_MODULE_LEVEL;

    if (walk_state) {
        AcpiDsMethodDataDeleteAll(walk_state);
        if (!module_level && method.thread_count == 1) {
            {
                // Deletion takes the namespace lock itself.
                InterpreterUnlock unlocked;
                if (AcpiNsNode* node = walk_state->method_node; node && HoldsForeignNames(node, method.owner_id)) {
                    // Module-level code named objects through the method's path;
                    // only what this invocation created goes.
                    AcpiNsDeleteNamespaceByOwner(method.owner_id);
                } else if (node) {
                    AcpiNsDeleteNamespaceSubtree(node);
                }
            }
            if (method.info_flags & ACPI_METHOD_MODIFIED_NAMESPACE) {
                {
                    InterpreterUnlock unlocked;
                    AcpiNsDeleteNamespaceByOwner(method.owner_id);
                }
                method.info_flags &= static_cast<uint8_t>(~ACPI_METHOD_MODIFIED_NAMESPACE);
            }
        }
        if (AcpiOperandObject* mutex = method.mutex; mutex && mutex->mutex.acquisition_depth) {
            if (--mutex->mutex.acquisition_depth == 0) {
                if (walk_state->thread) {
                    walk_state->thread->current_sync_level = mutex->mutex.original_sync_level;
                }
                mutex->mutex.thread_id = 0;
                (void)AcpiOsSignalSemaphore(mutex->mutex.os_mutex, 1);  // cannot fail: the method holds the live semaphore
            }
        }
    }

    if (method.thread_count) {
        method.thread_count--;
    } else {
        AcpiError(ACPI_HERE, "Invalid zero thread count in method");
    }

    if (!method.thread_count) {
        if (method.info_flags & ACPI_METHOD_SERIALIZED_PENDING) {
            if (walk_state) {
                AcpiInfo("Marking method %4.4s as Serialized because of AE_ALREADY_EXISTS error",
                         AcpiUtGetNodeName(walk_state->method_node));
            }
            method.info_flags = static_cast<uint8_t>((method.info_flags & ~ACPI_METHOD_SERIALIZED_PENDING) |
                                                     ACPI_METHOD_SERIALIZED | ACPI_METHOD_IGNORE_SYNC_LEVEL);
            method.sync_level = 0;
        }
        if (!module_level && method.owner_id) {
            AcpiUtReleaseOwnerId(&method.owner_id);
        }
    } else {
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "*** Completed execution of one thread, %u threads remaining\n",
                         method.thread_count);
    }
    AcpiExStopTraceMethod(walk_state && walk_state->method_node ? walk_state->method_node : method.node, method_desc,
                          walk_state);
}

// Lets the host's exception handler see a failure of a method walk; its
// answer replaces the status.  Control statuses pass unchanged.
AcpiStatus AcpiDsMethodError(AcpiStatus status, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (AcpiSuccess(status) || (status & AE_CODE_MASK) == AE_CODE_CONTROL) {
        return trace.Status(status);
    }
    if (AcpiGbl_ExceptionHandler) {
        AcpiName name = 0;
        if (walk_state->method_node) {
            name = walk_state->method_node->name.integer;
        } else if (walk_state->deferred_node) {
            name = walk_state->deferred_node->name.integer;
        }
        uint32_t aml_offset = 0;
        if (walk_state->op && walk_state->op->common.aml && walk_state->parser_state.aml_start) {
            aml_offset = static_cast<uint32_t>(walk_state->op->common.aml - walk_state->parser_state.aml_start);
        }
        InterpreterUnlock unlocked;
        status = AcpiGbl_ExceptionHandler(status, name, walk_state->opcode, aml_offset, nullptr);
    }
    AcpiDsClearImplicitReturn(walk_state);
    if (AcpiFailure(status)) {
        AcpiDsDumpMethodStack(status, walk_state, walk_state->op);
    }
    return trace.Status(status);
}

// Names the op a method failed at, and lists the method stack in debug output.
void AcpiDsDumpMethodStack(AcpiStatus status, AcpiWalkState* walk_state, AcpiParseObject* op)
{
    if ((status & AE_CODE_MASK) == AE_CODE_CONTROL || (walk_state->parse_flags & ACPI_PARSE_DEFERRED_OP)) {
        return;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "**** Exception %s during execution of method ", AcpiFormatException(status));
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_DISPATCH, "Method Execution Stack:\n");
    AcpiWalkState* next = walk_state->thread ? walk_state->thread->walk_state_list : walk_state;
    for (; next; next = walk_state->thread ? next->next : nullptr) {
        AcpiExStopTraceMethod(next->method_node, next->method_desc, next);
        if (next == walk_state && op && walk_state->method_node && walk_state->method_node != AcpiGbl_RootNode) {
            // Without a disassembler the failing op is named by its opcode only.
            AcpiOsPrintf("Failed at %s\n", AcpiPsGetOpcodeName(op->common.aml_opcode));
        }
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_DISPATCH, "    Method [%4.4s] executing: \n",
                             AcpiUtGetNodeName(next->method_node));
    }
}

// Scans a method body for declarations; a method that would create named
// objects is serialized so that two invocations never create them twice.
AcpiStatus AcpiDsAutoSerializeMethod(AcpiNsNode* node, AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Method auto-serialization parse [%4.4s] %p\n", AcpiUtGetNodeName(node),
                     static_cast<void*>(node));
    AcpiParseObject* op = AcpiPsAllocOp(AML_METHOD_OP, obj_desc->method.aml_start);
    if (!op) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiPsSetName(op, node->name.integer);
    op->common.node = node;

    AcpiWalkState* walk_state = AcpiDsCreateWalkState(node->owner_id, nullptr, nullptr, nullptr);
    if (!walk_state) {
        AcpiPsFreeOp(op);
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiStatus status = AcpiDsInitAmlWalk(walk_state, op, node, obj_desc->method.aml_start,
                                          obj_desc->method.aml_length, nullptr, ACPI_IMODE_PARSE_ONLY);
    if (AcpiFailure(status)) {
        AcpiDsScopeStackClear(walk_state);
        AcpiPsCleanupScope(&walk_state->parser_state);
        AcpiDsDeleteWalkState(walk_state);
        AcpiPsFreeOp(op);
        return trace.Status(status);
    }
    walk_state->descending_callback = AcpiDsDetectNamedOpcodes;
    status = AcpiPsParseAml(walk_state);
    AcpiPsDeleteParseTree(op);
    return trace.Status(status == AE_NO_MEMORY ? AE_NO_MEMORY : AE_OK);
}

// Descending callback of the serialization scan: stops at the first op that
// declares a name, a field or a buffer field, and marks the method.
AcpiStatus AcpiDsDetectNamedOpcodes(AcpiWalkState* walk_state, AcpiParseObject** /*out_op*/)
{
    if (!(walk_state->op_info->flags & kSerializingFlags)) {
        return AE_OK;
    }
    AcpiOperandObject* method = walk_state->method_desc;
    if (method) {
        method->method.info_flags |= ACPI_METHOD_SERIALIZED | ACPI_METHOD_IGNORE_SYNC_LEVEL;
        method->method.sync_level = 0;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Method serialized [%4.4s] %p - [%s] (%4.4X)\n",
                     AcpiUtGetNodeName(walk_state->method_node), static_cast<void*>(walk_state->method_node),
                     walk_state->op_info->name, walk_state->opcode);
    return AE_CTRL_TERMINATE;
}
