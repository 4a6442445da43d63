// The host around the interpreter: table files, the local table set,
// handlers and start-up self tests.
#pragma once

#include <cstdint>
#include <cstdio>

#include "acpi/include/status.h"
#include "acpi/include/table.h"

// One table image read from a file.  The image is exactly as long as its
// header's Length; once installed it lives until the process ends.
struct TableFileEntry {
    AcpiTableHeader* Table;
    TableFileEntry* Next;
};

// Table file reader (acfileio, cmfsize).
constexpr uint32_t ACPI_FILE_SIZE_UNKNOWN = 0xFFFFFFFF;
AcpiStatus AcGetAllTablesFromFile(const char* path, bool aml_only, TableFileEntry** list_head);
bool AcIsFileBinary(FILE* file);
AcpiStatus AcValidateTableHeader(FILE* file, long table_offset);
void AcDeleteTableList(TableFileEntry* list);
uint32_t CmGetFileSize(FILE* file);

// Local table set (hstables).
extern bool AcpiGbl_HsLoadOnly;
AcpiStatus HsBuildLocalTables(TableFileEntry* list_head);
AcpiStatus HsInstallTables();
AcpiStatus HsLoadTables();
AcpiStatus HsTableOverride(AcpiTableHeader* existing_table, AcpiTableHeader** new_table);

// Host handlers (hshandlers).
AcpiStatus HsInstallEarlyHandlers();
AcpiStatus HsInstallLateHandlers();
void HsSignalHandler(int signal_number);

// Start-up self tests (hstests).
void HsMiscellaneousTests();
