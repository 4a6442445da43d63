// The debugger's command handshake: the command thread waits for a command
// line to be ready and signals when it has been carried out; a debugger
// without its own thread prompts and reads the line itself.
#include <cstdint>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

AcpiSemaphore AcpiGbl_DbCommandReady = nullptr;
AcpiSemaphore AcpiGbl_DbCommandComplete = nullptr;
bool AcpiGbl_DbCommandSignalsInitialized = false;
uint8_t AcpiGbl_DebuggerConfiguration = DEBUGGER_MULTI_THREADED;

char AcpiGbl_DbLineBuf[ACPI_DB_LINE_BUFFER_SIZE];

namespace {

// The failure report reads as it always has, with the module name and line
// it carried before the handshake had a file of its own.
constexpr char kReportModule[] = "osunixxf";
constexpr uint32_t kReportLine = 1115;

void DeleteHandshakeSemaphores()
{
    if (AcpiGbl_DbCommandReady != nullptr) {
        // Created here and not null, so deleting cannot fail.
        (void)AcpiOsDeleteSemaphore(AcpiGbl_DbCommandReady);
        AcpiGbl_DbCommandReady = nullptr;
    }
    if (AcpiGbl_DbCommandComplete != nullptr) {
        (void)AcpiOsDeleteSemaphore(AcpiGbl_DbCommandComplete);
        AcpiGbl_DbCommandComplete = nullptr;
    }
}

}  // namespace

AcpiStatus AcpiOsInitializeDebugger()
{
    AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &AcpiGbl_DbCommandReady);
    if (AcpiFailure(status)) {
        AcpiGbl_DbCommandReady = nullptr;
        return status;
    }
    status = AcpiOsCreateSemaphore(1, 1, &AcpiGbl_DbCommandComplete);
    if (AcpiFailure(status)) {
        AcpiGbl_DbCommandComplete = nullptr;
        DeleteHandshakeSemaphores();
        return status;
    }

    // Both start empty: the first post means a real command or completion.
    status = AcpiOsWaitSemaphore(AcpiGbl_DbCommandReady, 1, ACPI_WAIT_FOREVER);
    if (AcpiFailure(status)) {
        DeleteHandshakeSemaphores();
        return status;
    }
    status = AcpiOsWaitSemaphore(AcpiGbl_DbCommandComplete, 1, ACPI_WAIT_FOREVER);
    if (AcpiFailure(status)) {
        DeleteHandshakeSemaphores();
        return status;
    }

    AcpiGbl_DbCommandSignalsInitialized = true;
    return AE_OK;
}

void AcpiOsTerminateDebugger()
{
    if (!AcpiGbl_DbCommandSignalsInitialized) {
        return;
    }
    DeleteHandshakeSemaphores();
    AcpiGbl_DbCommandSignalsInitialized = false;
}

AcpiStatus AcpiOsWaitCommandReady()
{
    AcpiStatus status = AE_OK;
    if (AcpiGbl_DebuggerConfiguration == DEBUGGER_MULTI_THREADED) {
        // Wake once a second to notice the terminate flag.
        status = AE_TIME;
        while (status == AE_TIME) {
            if (AcpiGbl_DbTerminateLoop) {
                status = AE_CTRL_TERMINATE;
                break;
            }
            status = AcpiOsWaitSemaphore(AcpiGbl_DbCommandReady, 1, 1000);
        }
    } else {
        AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
        AcpiOsPrintf("%1c ", AcpiGbl_MethodExecuting ? '%' : '-');
        status = AcpiOsGetLine(AcpiGbl_DbLineBuf, ACPI_DB_LINE_BUFFER_SIZE, nullptr);
    }

    if (AcpiFailure(status) && status != AE_CTRL_TERMINATE) {
        AcpiException(kReportModule, kReportLine, status, "While parsing/handling command line");
    }
    return status;
}

AcpiStatus AcpiOsNotifyCommandComplete()
{
    if (AcpiGbl_DebuggerConfiguration == DEBUGGER_MULTI_THREADED) {
        // A missing semaphore has no waiter and a full one wakes it anyway.
        (void)AcpiOsSignalSemaphore(AcpiGbl_DbCommandComplete, 1);
    }
    return AE_OK;
}

