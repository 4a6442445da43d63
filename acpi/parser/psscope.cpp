// The parse scope stack: the ops whose arguments are still being gathered.
// AML nesting lives here rather than on the native stack.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psscope", ACPI_PARSER);

// Puts the root op at the bottom of the scope stack; it takes terms up to the end of the AML.
AcpiStatus AcpiPsInitScope(AcpiParseState* parser_state, AcpiParseObject* root_op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{root_op});

    AcpiGenericState* scope = AcpiUtCreateGenericState();
    if (!scope) {
        return trace.Status(AE_NO_MEMORY);
    }
    scope->common.descriptor_type = ACPI_DESC_TYPE_STATE_RPSCOPE;
    scope->parse_scope.op = root_op;
    scope->parse_scope.arg_count = ACPI_VAR_ARGS;
    scope->parse_scope.arg_end = parser_state->aml_end;
    scope->parse_scope.pkg_end = parser_state->aml_end;
    scope->parse_scope.package_limit = parser_state->aml_end;
    parser_state->scope = scope;
    parser_state->start_op = root_op;
    return trace.Status(AE_OK);
}

// Suspends an op until its remaining arguments have been parsed.
AcpiStatus AcpiPsPushScope(AcpiParseState* parser_state, AcpiParseObject* op, uint32_t remaining_args,
                           uint32_t arg_count)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiGenericState* scope = AcpiUtCreateGenericState();
    if (!scope) {
        return trace.Status(AE_NO_MEMORY);
    }
    scope->common.descriptor_type = ACPI_DESC_TYPE_STATE_PSCOPE;
    scope->parse_scope.op = op;
    scope->parse_scope.arg_list = remaining_args;
    scope->parse_scope.arg_count = arg_count;
    scope->parse_scope.pkg_end = parser_state->pkg_end;
    // A list runs to the package end; a fixed count ends by counting down.
    scope->parse_scope.arg_end = arg_count == ACPI_VAR_ARGS ? parser_state->pkg_end : AcpiPsNoArgumentEnd();
    // An op with a package of its own has just decoded it; others stay within their parent's.
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    const bool own_package = AcpiArgCurrent(op_info->parse_args) == ARGP_PKGLENGTH;
    scope->parse_scope.package_limit = own_package ? parser_state->pkg_end : AcpiPsPackageLimit(parser_state);
    AcpiUtPushGenericState(&parser_state->scope, scope);
    return trace.Status(AE_OK);
}

// Resumes the op of the current scope with its saved grammar list and count,
// and restores its package end.  The root scope is never popped: at the
// bottom the op comes back null.
void AcpiPsPopScope(AcpiParseState* parser_state, AcpiParseObject** op, uint32_t* arg_list, uint32_t* arg_count)
{
    AcpiTraceScope trace(kThisModule);

    AcpiGenericState* scope = parser_state->scope;
    if (!scope || !scope->common.next) {
        *op = nullptr;
        *arg_list = 0;
        *arg_count = 0;
        return;
    }
    AcpiUtPopGenericState(&parser_state->scope);
    *op = scope->parse_scope.op;
    *arg_list = scope->parse_scope.arg_list;
    *arg_count = scope->parse_scope.arg_count;
    parser_state->pkg_end = scope->parse_scope.pkg_end;
    AcpiUtDeleteGenericState(scope);
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Popped Op %p Args %X\n", static_cast<void*>(*op), *arg_count);
}

// Frees the whole scope stack, the root entry included.
void AcpiPsCleanupScope(AcpiParseState* parser_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{parser_state});

    if (!parser_state) {
        return;
    }
    while (AcpiGenericState* scope = AcpiUtPopGenericState(&parser_state->scope)) {
        AcpiUtDeleteGenericState(scope);
    }
}
