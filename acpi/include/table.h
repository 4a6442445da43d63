// The standard header that starts every ACPI table.
#pragma once

#include <cstddef>
#include <cstdint>

// Lays out the fixed header at the start of an ACPI table, with asserts that stop the build if its
// size or a checked offset changes.
constexpr uint32_t ACPI_OEM_ID_SIZE = 6;
constexpr uint32_t ACPI_OEM_TABLE_ID_SIZE = 8;

struct AcpiTableHeader {
    // Fixed-width text with no terminator guaranteed; bound reads by the array size.
    char signature[4];
    uint32_t length;  // whole table in bytes, header included
    uint8_t revision;
    uint8_t checksum;
    char oem_id[ACPI_OEM_ID_SIZE];
    char oem_table_id[ACPI_OEM_TABLE_ID_SIZE];
    uint32_t oem_revision;
    char asl_compiler_id[4];
    uint32_t asl_compiler_revision;
};

// 4+4+1+1+6+8+4+4+4 = 36: each 32-bit field falls on a multiple of four, so no padding appears.
static_assert(sizeof(AcpiTableHeader) == 36);
static_assert(offsetof(AcpiTableHeader, length) == 4);
static_assert(offsetof(AcpiTableHeader, checksum) == 9);
static_assert(offsetof(AcpiTableHeader, oem_table_id) == 16);
static_assert(offsetof(AcpiTableHeader, asl_compiler_id) == 28);
