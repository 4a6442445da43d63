// The walk-scope stack: the namespace scopes a walk has entered, the top one
// being where names are looked up and created.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/node.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dswscope", ACPI_DISPATCHER);

// Enters the scope of a node; type is the node's object type.
AcpiStatus AcpiDsScopeStackPush(AcpiNsNode* node, AcpiObjectType type, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    if (!node) {
        AcpiError(ACPI_HERE, "Null scope parameter");
        return trace.Status(AE_BAD_PARAMETER);
    }
    // An odd type is only worth a warning: the scope itself is still usable.
    if (!AcpiUtValidObjectType(type)) {
        AcpiWarning(ACPI_HERE, "Invalid object type: 0x%X", type);
    }

    AcpiGenericState* scope = AcpiUtCreateGenericState();
    if (!scope) {
        return trace.Status(AE_NO_MEMORY);
    }
    scope->common.descriptor_type = ACPI_DESC_TYPE_STATE_WSCOPE;
    scope->scope.node = node;
    scope->common.value = static_cast<uint16_t>(type);
    walk_state->scope_depth++;

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "[%.2d] Pushed scope [%4.4s] (%s), State=%p\n", walk_state->scope_depth,
                     node->name.ascii, AcpiUtGetTypeName(type), static_cast<void*>(walk_state));

    AcpiUtPushGenericState(&walk_state->scope_info, scope);
    return trace.Status(AE_OK);
}

// Leaves the innermost scope.
AcpiStatus AcpiDsScopeStackPop(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    AcpiGenericState* scope = AcpiUtPopGenericState(&walk_state->scope_info);
    if (!scope) {
        return trace.Status(AE_STACK_UNDERFLOW);
    }
    walk_state->scope_depth--;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "[%.2d] Popped scope [%4.4s] (%s), State=%p\n",
                     static_cast<uint32_t>(walk_state->scope_depth) + 1, scope->scope.node->name.ascii,
                     AcpiUtGetTypeName(scope->common.value), static_cast<void*>(walk_state));
    AcpiUtDeleteGenericState(scope);
    return trace.Status(AE_OK);
}

// Leaves every scope.
void AcpiDsScopeStackClear(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    while (AcpiGenericState* scope = AcpiUtPopGenericState(&walk_state->scope_info)) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Popped object type (%s)\n", AcpiUtGetTypeName(scope->common.value));
        AcpiUtDeleteGenericState(scope);
    }
    walk_state->scope_depth = 0;
}
