// The line editor kept apart from the terminal and the command history so
// that it can be exercised with chosen input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/status.h"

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
