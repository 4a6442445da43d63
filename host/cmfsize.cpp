// Size of an open file.
#include <cstdio>

#include "host/host.h"

// Returns the file's size, or ACPI_FILE_SIZE_UNKNOWN; the position is kept.
uint32_t CmGetFileSize(FILE* file)
{
    long current_offset = ftell(file);
    if (current_offset < 0) {
        fprintf(stderr, "Could not get file offset\n");
        return ACPI_FILE_SIZE_UNKNOWN;
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        fprintf(stderr, "Could not set file offset\n");
        return ACPI_FILE_SIZE_UNKNOWN;
    }
    long file_size = ftell(file);
    if (file_size < 0) {
        fprintf(stderr, "Could not get file offset\n");
        return ACPI_FILE_SIZE_UNKNOWN;
    }
    if (fseek(file, current_offset, SEEK_SET) != 0) {
        fprintf(stderr, "Could not set file offset\n");
        return ACPI_FILE_SIZE_UNKNOWN;
    }
    // Sizes are 32-bit; anything larger cannot be a table file.
    if (static_cast<unsigned long>(file_size) >= ACPI_FILE_SIZE_UNKNOWN) {
        return ACPI_FILE_SIZE_UNKNOWN;
    }
    return static_cast<uint32_t>(file_size);
}
