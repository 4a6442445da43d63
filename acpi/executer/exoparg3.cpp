// Operators with three arguments and neither target nor result: Fatal.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg3", ACPI_EXECUTER);

// Three arguments, no target, no result: Fatal hands type, code and argument to the host.
AcpiStatus AcpiExOpcode_3A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    if (walk_state->opcode != AML_FATAL_OP) {
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
    return trace.Status(AcpiExFatal(static_cast<uint32_t>(operand[0]->integer.value),
                                    static_cast<uint32_t>(operand[1]->integer.value),
                                    static_cast<uint32_t>(operand[2]->integer.value)));
}
