// Walk states and the stacks inside them: generic state records, the
// thread's walk list, the result stack and the operand stack.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dswstate", ACPI_DISPATCHER);

namespace {

// Adds a frame of eight result slots on top of the result stack.
ACPI_MUST_CHECK AcpiStatus ResultStackPush(AcpiWalkState* walk_state)
{
    if (static_cast<uint32_t>(walk_state->result_size) + ACPI_RESULTS_FRAME_OBJ_NUM > ACPI_RESULTS_OBJ_NUM_MAX) {
        AcpiError(ACPI_HERE, "Result stack overflow: State=%p Num=%u", static_cast<void*>(walk_state),
                  walk_state->result_size);
        return AE_STACK_OVERFLOW;
    }
    AcpiGenericState* frame = AcpiUtCreateGenericState();
    if (!frame) {
        return AE_NO_MEMORY;
    }
    frame->common.descriptor_type = ACPI_DESC_TYPE_STATE_RESULT;
    AcpiUtPushGenericState(&walk_state->results, frame);
    walk_state->result_size = static_cast<uint8_t>(walk_state->result_size + ACPI_RESULTS_FRAME_OBJ_NUM);
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Results=%p State=%p\n", static_cast<void*>(frame),
                     static_cast<void*>(walk_state));
    return AE_OK;
}

// Removes the top frame of the result stack.
ACPI_MUST_CHECK AcpiStatus ResultStackPop(AcpiWalkState* walk_state)
{
    if (!walk_state->results) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Result stack underflow - State=%p\n", static_cast<void*>(walk_state));
        return AE_AML_NO_OPERAND;
    }
    if (walk_state->result_size < ACPI_RESULTS_FRAME_OBJ_NUM) {
        AcpiError(ACPI_HERE, "Insufficient result stack size");
        return AE_AML_INTERNAL;
    }
    AcpiUtDeleteGenericState(AcpiUtPopGenericState(&walk_state->results));
    walk_state->result_size = static_cast<uint8_t>(walk_state->result_size - ACPI_RESULTS_FRAME_OBJ_NUM);
    return AE_OK;
}

}  // namespace

// A zeroed generic state of kind "generic".
AcpiGenericState* AcpiUtCreateGenericState()
{
    auto* state = static_cast<AcpiGenericState*>(AcpiOsAcquireObject(AcpiGbl_StateCache));
    if (state) {
        state->common.descriptor_type = ACPI_DESC_TYPE_STATE;
    }
    return state;
}

// The record that identifies the current thread to the interpreter.
AcpiThreadState* AcpiUtCreateThreadState()
{
    AcpiTraceScope trace(kThisModule);

    AcpiGenericState* state = AcpiUtCreateGenericState();
    if (!state) {
        return trace.Pointer<AcpiThreadState>(nullptr);
    }
    state->common.descriptor_type = ACPI_DESC_TYPE_STATE_THREAD;
    state->thread.thread_id = AcpiOsGetThreadId();
    // Zero means "no owner" to the mutex code, so it must never name a thread.
    if (!state->thread.thread_id) {
        AcpiError(ACPI_HERE, "Invalid zero ID from AcpiOsGetThreadId");
        state->thread.thread_id = 1;
    }
    return trace.Pointer(&state->thread);
}

// One step of a reference-count update walk.
AcpiGenericState* AcpiUtCreateUpdateState(AcpiOperandObject* object, uint16_t action)
{
    AcpiGenericState* state = AcpiUtCreateGenericState();
    if (!state) {
        return nullptr;
    }
    state->common.descriptor_type = ACPI_DESC_TYPE_STATE_UPDATE;
    state->update.object = object;
    state->common.value = action;
    return state;
}

// One level of a package tree walk.
AcpiGenericState* AcpiUtCreatePkgState(void* internal_object, void* external_object, uint32_t index)
{
    AcpiGenericState* state = AcpiUtCreateGenericState();
    if (!state) {
        return nullptr;
    }
    state->common.descriptor_type = ACPI_DESC_TYPE_STATE_PACKAGE;
    state->pkg.source_object = static_cast<AcpiOperandObject*>(internal_object);
    state->pkg.dest_object = external_object;
    state->pkg.index = index;
    state->pkg.num_packages = 1;
    return state;
}

// A control record for If, Else or While; it starts inside the body.
AcpiGenericState* AcpiUtCreateControlState()
{
    AcpiGenericState* state = AcpiUtCreateGenericState();
    if (!state) {
        return nullptr;
    }
    state->common.descriptor_type = ACPI_DESC_TYPE_STATE_CONTROL;
    state->common.state = ACPI_CONTROL_CONDITIONAL_EXECUTING;
    return state;
}

void AcpiUtDeleteGenericState(AcpiGenericState* state)
{
    if (state) {
        (void)AcpiOsReleaseObject(AcpiGbl_StateCache, state);  // fails only once the caches are gone
    }
}

void AcpiUtPushGenericState(AcpiGenericState** list_head, AcpiGenericState* state)
{
    state->common.next = *list_head;
    *list_head = state;
}

// The top record of the list, unlinked; null for an empty list.
AcpiGenericState* AcpiUtPopGenericState(AcpiGenericState** list_head)
{
    AcpiGenericState* state = *list_head;
    if (state) {
        *list_head = state->common.next;
    }
    return state;
}

// A new walk state; null when memory is short.  A given thread gets it on its list.
AcpiWalkState* AcpiDsCreateWalkState(uint8_t owner_id, AcpiParseObject* origin, AcpiOperandObject* method_desc,
                                     AcpiThreadState* thread)
{
    AcpiTraceScope trace(kThisModule);

    auto* walk_state = static_cast<AcpiWalkState*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiWalkState)));
    if (!walk_state) {
        return trace.Pointer<AcpiWalkState>(nullptr);
    }
    walk_state->descriptor_type = ACPI_DESC_TYPE_WALK;
    walk_state->method_desc = method_desc;
    walk_state->owner_id = owner_id;
    walk_state->origin = origin;
    walk_state->thread = thread;
    walk_state->parser_state.start_op = origin;
    AcpiDsMethodDataInit(walk_state);
    if (thread) {
        AcpiDsPushWalkState(walk_state, thread);
    }
    return trace.Pointer(walk_state);
}

// Points the walk at its AML, sets up its parse scope and first walk scope,
// and installs the callbacks of its pass.
AcpiStatus AcpiDsInitAmlWalk(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiNsNode* method_node,
                             const uint8_t* aml_start, uint32_t aml_length, AcpiEvaluateInfo* info,
                             uint8_t pass_number)
{
    AcpiTraceScope trace(kThisModule);

    AcpiParseState* parser_state = &walk_state->parser_state;
    parser_state->aml_start = aml_start;
    parser_state->aml = aml_start;
    parser_state->pkg_start = aml_start;
    parser_state->aml_end = aml_start + aml_length;
    parser_state->pkg_end = parser_state->aml_end;
    parser_state->aml_size = aml_length;
    walk_state->next_op = nullptr;
    walk_state->pass_number = pass_number;

    if (info) {
        walk_state->params = info->parameters;
        walk_state->caller_return_desc = &info->return_object;
    }

    AcpiStatus status = AcpiPsInitScope(parser_state, op);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    if (method_node) {
        parser_state->start_node = method_node;
        walk_state->walk_type = ACPI_WALK_METHOD;
        walk_state->method_node = method_node;
        walk_state->method_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(method_node));
        status = AcpiDsScopeStackPush(method_node, ACPI_TYPE_METHOD, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        status = AcpiDsMethodDataInitArgs(walk_state->params, ACPI_METHOD_NUM_ARGS, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    } else {
        // A walk below some op (deferred arguments) starts in the scope of the
        // nearest op up the chain that has a node; there may be none.
        AcpiParseObject* scope_op = parser_state->start_op;
        while (scope_op && !scope_op->common.node) {
            scope_op = scope_op->common.parent;
        }
        if (!scope_op) {
            parser_state->start_node = nullptr;
        } else {
            AcpiNsNode* node = scope_op->common.node;
            parser_state->start_node = node;
            status = AcpiDsScopeStackPush(node, node->type, walk_state);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
    }

    return trace.Status(AcpiDsInitCallbacks(walk_state, pass_number));
}

// Sets the parse flags of a pass and the callbacks that carry it out.
AcpiStatus AcpiDsInitCallbacks(AcpiWalkState* walk_state, uint32_t pass_number)
{
    switch (pass_number) {
    case ACPI_IMODE_PARSE_ONLY:
        walk_state->parse_flags = ACPI_PARSE_LOAD_PASS | ACPI_PARSE_DELETE_TREE | ACPI_PARSE_DISASSEMBLE;
        walk_state->descending_callback = nullptr;
        walk_state->ascending_callback = nullptr;
        return AE_OK;
    case ACPI_IMODE_LOAD_PASS1:
        walk_state->parse_flags = ACPI_PARSE_LOAD_PASS | ACPI_PARSE_DELETE_TREE;
        walk_state->descending_callback = AcpiDsLoad1BeginOp;
        walk_state->ascending_callback = AcpiDsLoad1EndOp;
        return AE_OK;
    case ACPI_IMODE_EXECUTE:
        walk_state->parse_flags |= ACPI_PARSE_EXECUTE | ACPI_PARSE_DELETE_TREE;
        walk_state->descending_callback = AcpiDsExecBeginOp;
        walk_state->ascending_callback = AcpiDsExecEndOp;
        return AE_OK;
    default:
        return AE_BAD_PARAMETER;
    }
}

// Frees a walk state and whatever is left on its stacks.
void AcpiDsDeleteWalkState(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (!walk_state) {
        return;
    }
    if (walk_state->descriptor_type != ACPI_DESC_TYPE_WALK) {
        AcpiError(ACPI_HERE, "%p is not a valid walk state", static_cast<void*>(walk_state));
        return;
    }
    if (walk_state->parser_state.scope) {
        AcpiError(ACPI_HERE, "%p walk still has a scope list", static_cast<void*>(walk_state));
        AcpiPsCleanupScope(&walk_state->parser_state);
    }
    while (AcpiGenericState* state = AcpiUtPopGenericState(&walk_state->control_state)) {
        AcpiUtDeleteGenericState(state);
    }
    while (AcpiGenericState* state = AcpiUtPopGenericState(&walk_state->scope_info)) {
        AcpiUtDeleteGenericState(state);
    }
    while (AcpiGenericState* state = AcpiUtPopGenericState(&walk_state->results)) {
        // A walk that failed between producing a value and consuming it
        // leaves the value here; the stack owns it, so it goes with the frame.
        for (AcpiOperandObject*& result : state->results.obj_desc) {
            AcpiUtRemoveReference(result);
            result = nullptr;
        }
        AcpiUtDeleteGenericState(state);
    }
    ACPI_FREE(walk_state);
}

void AcpiDsPushWalkState(AcpiWalkState* walk_state, AcpiThreadState* thread)
{
    walk_state->next = thread->walk_state_list;
    thread->walk_state_list = walk_state;
}

// Unlinks the thread's current walk state; null when there is none.
AcpiWalkState* AcpiDsPopWalkState(AcpiThreadState* thread)
{
    AcpiWalkState* walk_state = thread->walk_state_list;
    if (walk_state) {
        thread->walk_state_list = walk_state->next;
        walk_state->next = nullptr;
    }
    return walk_state;
}

AcpiWalkState* AcpiDsGetCurrentWalkState(AcpiThreadState* thread)
{
    if (!thread) {
        return nullptr;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Current WalkState %p\n", static_cast<void*>(thread->walk_state_list));
    return thread->walk_state_list;
}

// Pushes a result; the stack grows by a frame of eight when it is full.
AcpiStatus AcpiDsResultPush(AcpiOperandObject* object, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    if (walk_state->result_size < walk_state->result_count) {
        AcpiError(ACPI_HERE, "Result stack is full");
        return trace.Status(AE_AML_INTERNAL);
    }
    if (walk_state->result_size == walk_state->result_count) {
        const AcpiStatus status = ResultStackPush(walk_state);
        if (AcpiFailure(status)) {
            AcpiError(ACPI_HERE, "Failed to extend the result stack");
            return trace.Status(status);
        }
    }
    if (walk_state->result_count >= walk_state->result_size) {
        AcpiError(ACPI_HERE, "No free elements in result stack");
        return trace.Status(AE_AML_INTERNAL);
    }
    AcpiGenericState* frame = walk_state->results;
    if (!frame) {
        AcpiError(ACPI_HERE, "No result stack frame during push");
        return trace.Status(AE_AML_INTERNAL);
    }
    if (!object) {
        AcpiError(ACPI_HERE, "Null Object! Obj=%p State=%p Num=%u", static_cast<void*>(object),
                  static_cast<void*>(walk_state), walk_state->result_count);
        return trace.Status(AE_BAD_PARAMETER);
    }

    const uint32_t index = walk_state->result_count % ACPI_RESULTS_FRAME_OBJ_NUM;
    frame->results.obj_desc[index] = object;
    walk_state->result_count++;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Obj=%p [%s] State=%p Num=%X Cur=%X\n", static_cast<void*>(object),
                     AcpiUtGetObjectTypeName(object), static_cast<void*>(walk_state), walk_state->result_count,
                     walk_state->current_result);
    return trace.Status(AE_OK);
}

// Pops the newest result; the top frame goes when its last slot empties.
AcpiStatus AcpiDsResultPop(AcpiOperandObject** object, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    AcpiGenericState* frame = walk_state->results;
    if (frame && !walk_state->result_count) {
        AcpiError(ACPI_HERE, "No results on result stack");
        return trace.Status(AE_AML_INTERNAL);
    }
    if (!frame && walk_state->result_count) {
        AcpiError(ACPI_HERE, "No result state for result stack");
        return trace.Status(AE_AML_INTERNAL);
    }
    if (!frame) {
        AcpiError(ACPI_HERE, "Result stack is empty! State=%p", static_cast<void*>(walk_state));
        return trace.Status(AE_AML_NO_RETURN_VALUE);
    }

    walk_state->result_count--;
    const uint32_t index = walk_state->result_count % ACPI_RESULTS_FRAME_OBJ_NUM;
    *object = frame->results.obj_desc[index];
    if (!*object) {
        AcpiError(ACPI_HERE, "No result objects on result stack, State=%p", static_cast<void*>(walk_state));
        return trace.Status(AE_AML_NO_RETURN_VALUE);
    }
    frame->results.obj_desc[index] = nullptr;
    if (index == 0) {
        const AcpiStatus status = ResultStackPop(walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Obj=%p [%s] Index=%X State=%p Num=%X\n", static_cast<void*>(*object),
                     AcpiUtGetObjectTypeName(*object), index, static_cast<void*>(walk_state),
                     walk_state->result_count);
    return trace.Status(AE_OK);
}

// Pushes an operand (an operand object or a namespace node).
AcpiStatus AcpiDsObjStackPush(void* object, AcpiWalkState* walk_state)
{
    if (walk_state->num_operands >= ACPI_OBJ_NUM_OPERANDS) {
        AcpiError(ACPI_HERE, "Object stack overflow! Obj=%p State=%p #Ops=%u", object,
                  static_cast<void*>(walk_state), walk_state->num_operands);
        return AE_STACK_OVERFLOW;
    }
    walk_state->operands[walk_state->operand_index] = static_cast<AcpiOperandObject*>(object);
    walk_state->num_operands++;
    walk_state->operand_index++;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Obj=%p [%s] State=%p #Ops=%u\n", object, AcpiUtGetObjectTypeName(object),
                     static_cast<void*>(walk_state), walk_state->num_operands);
    return AE_OK;
}

// Pops operands without releasing them.
AcpiStatus AcpiDsObjStackPop(uint32_t pop_count, AcpiWalkState* walk_state)
{
    for (uint32_t i = 0; i < pop_count; i++) {
        if (walk_state->num_operands == 0) {
            AcpiError(ACPI_HERE, "Object stack underflow! Count=%X State=%p #Ops=%u", pop_count,
                      static_cast<void*>(walk_state), walk_state->num_operands);
            return AE_STACK_UNDERFLOW;
        }
        walk_state->num_operands--;
        walk_state->operands[walk_state->num_operands] = nullptr;
    }
    // The next push must land just above the operands still live.
    walk_state->operand_index = walk_state->num_operands;
    return AE_OK;
}

// Pops operands from the highest of the given slots down, releasing each.
void AcpiDsObjStackPopAndDelete(uint32_t pop_count, AcpiWalkState* walk_state)
{
    if (pop_count > ACPI_OBJ_NUM_OPERANDS) {
        pop_count = ACPI_OBJ_NUM_OPERANDS;
    }
    for (uint32_t slot = pop_count; slot > 0 && walk_state->num_operands; slot--) {
        walk_state->num_operands--;
        AcpiOperandObject*& operand = walk_state->operands[slot - 1];
        if (operand) {
            AcpiUtRemoveReference(operand);
            operand = nullptr;
        }
    }
    walk_state->operand_index = walk_state->num_operands;
}
