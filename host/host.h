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
ACPI_MUST_CHECK AcpiStatus AcGetAllTablesFromFile(const char* path, bool aml_only, TableFileEntry** list_head);
bool AcIsFileBinary(FILE* file);
ACPI_MUST_CHECK AcpiStatus AcValidateTableHeader(FILE* file, long table_offset);
void AcDeleteTableList(TableFileEntry* list);
uint32_t CmGetFileSize(FILE* file);

// Local table set (hstables).
extern bool AcpiGbl_HsLoadOnly;
ACPI_MUST_CHECK AcpiStatus HsBuildLocalTables(TableFileEntry* list_head);
ACPI_MUST_CHECK AcpiStatus HsInstallTables();
ACPI_MUST_CHECK AcpiStatus HsLoadTables();
ACPI_MUST_CHECK AcpiStatus HsTableOverride(AcpiTableHeader* existing_table, AcpiTableHeader** new_table);

// Host handlers (hshandlers).
ACPI_MUST_CHECK AcpiStatus HsInstallEarlyHandlers();
ACPI_MUST_CHECK AcpiStatus HsInstallLateHandlers();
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

ACPI_MUST_CHECK AcpiStatus HsRegionHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width, uint64_t* value,
                           void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus HsRegionInit(AcpiHandle region, uint32_t function, void* handler_context, void** region_context);
// Tests use this to start from no simulated regions.
void HsResetSimulatedRegions();

// Region handler installation (hsinstall); failures are reported, not returned.
void HsOverrideRegionHandlers();
void HsInstallRegionHandlers();
void HsInstallDeviceHandlers();

// Host event callbacks (hshandlers, hsexception).  The installation passes
// above put them in the interpreter's slots; tests call some directly.
#include "acpi/include/object.h"

// Indexed by table event number; numbers above 4 use the last entry.
extern const char* const TableEvents[5];

void HsSystemNotifyHandler(AcpiHandle device, uint32_t value, void* context);
void HsDeviceNotifyHandler(AcpiHandle device, uint32_t value, void* context);
void HsNotifyHandler1(AcpiHandle device, uint32_t value, void* context);
void HsNotifyHandler2(AcpiHandle device, uint32_t value, void* context);
void HsCommonNotifyHandler(AcpiHandle device, uint32_t value, uint32_t handler_id);
ACPI_MUST_CHECK AcpiStatus HsTableHandler(uint32_t event, void* table, void* context);
ACPI_MUST_CHECK AcpiStatus HsExceptionHandler(AcpiStatus status, AcpiName name, uint16_t opcode, uint32_t aml_offset,
                              void* context);
uint32_t HsInterfaceHandler(const char* interface_name, uint32_t supported);
void HsAttachedDataHandler(AcpiHandle object, void* data);
void HsAttachedDataHandler2(AcpiHandle object, void* data);
uint32_t HsSciHandler(void* context);
uint32_t HsEventHandler(void* context);
uint32_t HsGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, void* context);
void HsGlobalEventHandler(uint32_t event_type, AcpiHandle device, uint32_t event_number, void* context);
ACPI_MUST_CHECK AcpiStatus HsLookupInitFileEntry(const char* pathname, AcpiOperandObject** value);

// Start-up self test helpers (hsexec, hstests).
// Evaluates \_OSI(osi_string): AE_OK when it answers expected_result (the
// firmware's OS rank is reset then), AE_ERROR for any other answer.
ACPI_MUST_CHECK AcpiStatus ExecuteOSI(const char* osi_string, uint64_t expected_result);
// GPE blocks on the firmware's \GPE2 and \GPE3 devices, when it has them.
void AfInstallGpeBlock();
// The built-in "OEM9" image, never installed: \_CFG is handed its address.
const AcpiTableHeader* HsGetOem9Table();
