// The interpreter's debugger as far as this tool uses it: an idle command
// thread that is started at start-up and stopped at exit.
#pragma once

#include <atomic>
#include <cstdint>

#include "acpi/include/status.h"

// Set to make the command thread leave its loop.
extern std::atomic<bool> AcpiGbl_DbTerminateLoop;
// Set by the command thread once it has left its loop (or never ran).
extern std::atomic<bool> AcpiGbl_DbThreadsTerminated;
// True while a control method is being single-stepped (prompt "%").
extern bool AcpiGbl_MethodExecuting;

ACPI_MUST_CHECK AcpiStatus AcpiInitializeDebugger();
// Stops the command thread and returns once it has ended.
void AcpiTerminateDebugger();

// Command history for line editing: the line entered `back` commands ago
// (1 = the newest), or null when there is none.
const char* AcpiDbGetHistoryEntry(uint32_t back);
void AcpiDbAddToHistory(const char* line);
