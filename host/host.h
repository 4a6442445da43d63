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

// Simulated operation regions (hsregion).  Every access AML makes goes to a
// buffer of this process or to canned data, never to a device.
#include "acpi/include/types.h"

struct AcpiConnectionInfo;

// One range of one address space.  Records of a space never overlap; they
// only grow, and outlive the regions that made them.
struct SimulatedRegion {
    uint64_t Address;
    uint32_t Length;
    uint8_t* Buffer;  // Length bytes
    SimulatedRegion* Next;
    uint8_t SpaceId;
};

struct SimulatedRegionList {
    uint32_t Count;
    SimulatedRegion* RegionList;  // newest first
};

extern SimulatedRegionList HsRegions;
// The handler context given at every installation of HsRegionHandler.
extern AcpiConnectionInfo HsMyContext;

AcpiStatus HsRegionHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width, uint64_t* value,
                           void* handler_context, void* region_context);
AcpiStatus HsRegionInit(AcpiHandle region, uint32_t function, void* handler_context, void** region_context);
// Tests use this to start from no simulated regions.
void HsResetSimulatedRegions();

// Region handler installation (hsinstall); failures are reported, not returned.
void HsOverrideRegionHandlers();
void HsInstallRegionHandlers();
void HsInstallDeviceHandlers();
