// The debugger's command thread: started at start-up, idle, stopped at exit.
#include <array>
#include <string>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dbmain", ACPI_CA_DEBUGGER);

volatile bool AcpiGbl_DbTerminateLoop = false;
volatile bool AcpiGbl_DbThreadsTerminated = true;
bool AcpiGbl_MethodExecuting = false;

namespace {

// Posted by the command thread when it leaves, so termination need not sleep.
AcpiSemaphore ThreadEnded = nullptr;

constexpr uint32_t kHistorySize = 20;
std::array<std::string, kHistorySize> History;
uint32_t HistoryCount = 0;

// Waits for commands until told to stop.  Nothing in this tool posts one,
// so the thread only wakes for its periodic check of the terminate flag.
void AcpiDbExecuteThread(void* /*context*/)
{
    while (!AcpiGbl_DbTerminateLoop) {
        AcpiStatus status = AcpiOsWaitCommandReady();
        if (AcpiFailure(status) || AcpiGbl_DbTerminateLoop) {
            break;
        }
        AcpiOsNotifyCommandComplete();
    }
    // Post before raising the flag: once the flag is seen the semaphore may go.
    AcpiOsSignalSemaphore(ThreadEnded, 1);
    AcpiGbl_DbThreadsTerminated = true;
}

}  // namespace

// Remembers an entered command line for the line editor's history.
void AcpiDbAddToHistory(const char* line)
{
    History[HistoryCount % kHistorySize] = line;
    HistoryCount++;
}

const char* AcpiDbGetHistoryEntry(uint32_t back)
{
    if (back == 0 || back > HistoryCount || back > kHistorySize) {
        return nullptr;
    }
    return History[(HistoryCount - back) % kHistorySize].c_str();
}

AcpiStatus AcpiInitializeDebugger()
{
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    AcpiGbl_DbTerminateLoop = false;

    AcpiStatus status = AcpiOsInitializeDebugger();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not get debugger mutex");
        return status;
    }
    status = AcpiOsCreateSemaphore(1, 0, &ThreadEnded);
    if (AcpiFailure(status)) {
        AcpiOsTerminateDebugger();
        return status;
    }

    AcpiGbl_DbThreadsTerminated = false;
    status = AcpiOsExecute(OSL_DEBUGGER_MAIN_THREAD, AcpiDbExecuteThread, nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not start debugger thread");
        AcpiGbl_DbThreadsTerminated = true;
        return status;
    }
    return AE_OK;
}

void AcpiTerminateDebugger()
{
    AcpiGbl_DbTerminateLoop = true;
    // Wake the thread now instead of letting it notice within its second.
    if (AcpiGbl_DbCommandSignalsInitialized) {
        AcpiOsSignalSemaphore(AcpiGbl_DbCommandReady, 1);
    }
    while (!AcpiGbl_DbThreadsTerminated) {
        AcpiOsWaitSemaphore(ThreadEnded, 1, 100);
    }
    AcpiOsTerminateDebugger();
    if (ThreadEnded) {
        AcpiOsDeleteSemaphore(ThreadEnded);
        ThreadEnded = nullptr;
    }
    AcpiGbl_DbOutputFlags = 0;
}
