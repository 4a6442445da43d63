// Pieces of the OS services layer kept apart from the real clock, terminal
// and command history so that they can be exercised with chosen inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "acpi/include/status.h"

// The absolute real-time deadline of a wait of timeout_ms that starts at now.
timespec OslDeadlineAfter(const timespec& now, uint16_t timeout_ms);

// A time of day in the 100-nanosecond units that AcpiOsGetTimer returns.
uint64_t OslTimerUnits(uint64_t seconds, uint64_t microseconds);

// Where the line editor takes its bytes from, sends its echo and finds
// earlier command lines.
struct OslLineIo {
    int (*read_byte)(void* context);                                 // next byte or EOF
    void (*write)(void* context, const char* text, size_t length);  // echo
    const char* (*history)(void* context, uint32_t back);           // 1 = newest; null if none
    void* context;
};

// Reads one edited line through io into buffer; AcpiOsGetLine runs it over
// standard input, standard output and the debugger's history.
ACPI_MUST_CHECK AcpiStatus OslEditLine(const OslLineIo& io, char* buffer, uint32_t buffer_length, uint32_t* bytes_read);
