// The debugger's command thread: started at start-up, idle, stopped at exit.
#include <array>
#include <string>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dbmain", ACPI_CA_DEBUGGER);

std::atomic<bool> AcpiGbl_DbTerminateLoop{false};
std::atomic<bool> AcpiGbl_DbThreadsTerminated{true};
bool AcpiGbl_MethodExecuting = false;

namespace {

// The command thread, joined at termination so that nothing of it outlives the debugger.
AcpiThread CommandThread = nullptr;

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
        (void)AcpiOsNotifyCommandComplete();  // always AE_OK: a missing waiter is no error
    }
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

    AcpiGbl_DbThreadsTerminated = false;
    status = AcpiOsCreateThread(AcpiDbExecuteThread, nullptr, &CommandThread);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not start debugger thread");
        AcpiGbl_DbThreadsTerminated = true;
        CommandThread = nullptr;
        return status;
    }
    return AE_OK;
}

void AcpiTerminateDebugger()
{
    AcpiGbl_DbTerminateLoop = true;
    // Wake the thread now instead of letting it notice within its second.
    if (AcpiGbl_DbCommandSignalsInitialized) {
        (void)AcpiOsSignalSemaphore(AcpiGbl_DbCommandReady, 1);  // cannot fail for a live semaphore
    }
    // The handshake semaphores go next; the thread must be gone before they do.
    if (CommandThread) {
        (void)AcpiOsWaitThread(CommandThread);  // frees the handle even when the join fails; nothing else to undo
        CommandThread = nullptr;
    }
    AcpiOsTerminateDebugger();
    AcpiGbl_DbOutputFlags = 0;
}
