// Operators with six arguments and a result: LoadTable, and Match.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg6", ACPI_EXECUTER);

// Six arguments, no target, one result.
AcpiStatus AcpiExOpcode_6A_0T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    switch (walk_state->opcode) {
    case AML_LOAD_TABLE_OP:
        return trace.Status(AcpiExLoadTableOp(walk_state, &walk_state->result_obj));
    case AML_MATCH_OP:
        return trace.Status(AcpiExOperatorNotBuilt(walk_state));
    default:
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
}
