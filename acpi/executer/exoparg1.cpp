// Operators with one argument and no result: Stall, Sleep, Signal, Reset,
// Release and Unload; with a target, Load.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exoparg1", ACPI_EXECUTER);

// One argument, no target, no result: the time and synchronization operators.
AcpiStatus AcpiExOpcode_1A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    switch (walk_state->opcode) {
    case AML_STALL_OP: {
        // Values that do not fit 32 bits are still far too long; the stall rejects them.
        const uint64_t requested = operand[0]->integer.value;
        return trace.Status(AcpiExSystemDoStall(
            static_cast<uint32_t>(requested > ACPI_UINT32_MAX ? ACPI_UINT32_MAX : requested)));
    }
    case AML_SLEEP_OP:
        return trace.Status(AcpiExSystemDoSleep(operand[0]->integer.value));
    case AML_SIGNAL_OP:
        return trace.Status(AcpiExSystemSignalEvent(operand[0]));
    case AML_RESET_OP:
        return trace.Status(AcpiExSystemResetEvent(operand[0]));
    case AML_RELEASE_OP:
        return trace.Status(AcpiExReleaseMutex(operand[0], walk_state));
    case AML_UNLOAD_OP:
        return trace.Status(AcpiExUnloadTable(operand[0]));
    default:
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
}

// One argument, a target, no result: Load, whose DdbHandle goes to the target.
AcpiStatus AcpiExOpcode_1A_1T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (walk_state->opcode != AML_LOAD_OP) {
        AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", walk_state->opcode);
        return trace.Status(AE_AML_BAD_OPCODE);
    }
    return trace.Status(AcpiExLoadOp(walk_state->operands[0], walk_state->operands[1], walk_state));
}
