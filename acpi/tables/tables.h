// Tables and the subsystem's start-up stages, as other subsystems call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/executer/executer.h"  // integer width, set when the DSDT is installed
#include "acpi/include/status.h"
#include "acpi/include/table.h"
#include "acpi/include/types.h"

// Initialization flags of AcpiEnableSubsystem and AcpiInitializeObjects.
constexpr uint32_t ACPI_FULL_INITIALIZATION = 0x00;
constexpr uint32_t ACPI_NO_FACS_INIT = 0x01;
constexpr uint32_t ACPI_NO_ACPI_ENABLE = 0x02;
constexpr uint32_t ACPI_NO_EVENT_INIT = 0x08;
constexpr uint32_t ACPI_NO_HANDLER_INIT = 0x10;
constexpr uint32_t ACPI_NO_DEVICE_INIT = 0x40;
constexpr uint32_t ACPI_NO_OBJECT_INIT = 0x80;

// Seconds one AML While loop may run before it is aborted.
extern uint32_t AcpiGbl_MaxLoopIterations;

// Start-up state: which stages have run.
constexpr uint32_t ACPI_SUBSYSTEM_INITIALIZE = 0x01;
constexpr uint32_t ACPI_INITIALIZED_OK = 0x02;
extern uint32_t AcpiGbl_StartupFlags;
// True until AcpiEnableSubsystem starts.
extern bool AcpiGbl_EarlyInitialization;

// Start-up stages (utxfinit).
ACPI_MUST_CHECK AcpiStatus AcpiInitializeSubsystem();
ACPI_MUST_CHECK AcpiStatus AcpiEnableSubsystem(uint32_t flags);
ACPI_MUST_CHECK AcpiStatus AcpiInitializeObjects(uint32_t flags);
// Back to before AcpiInitializeSubsystem: namespace, tables, events, _OSI list,
// and the mutexes and caches that initialization made.
ACPI_MUST_CHECK AcpiStatus AcpiTerminate();

// Checksums (tbutils).
uint8_t AcpiTbChecksum(const uint8_t* buffer, uint32_t length);
ACPI_MUST_CHECK AcpiStatus AcpiTbVerifyChecksum(const AcpiTableHeader* table, uint32_t length);

// ---- Table layouts -------------------------------------------------------

// Root pointer: where the RSDT and XSDT live.
struct __attribute__((packed, aligned(4))) AcpiTableRsdp {
    char signature[8];  // "RSD PTR "
    uint8_t checksum;   // covers the first 20 bytes
    char oem_id[ACPI_OEM_ID_SIZE];
    uint8_t revision;
    uint32_t rsdt_physical_address;
    uint32_t length;
    uint64_t xsdt_physical_address;
    uint8_t extended_checksum;
    uint8_t reserved[3];
};
static_assert(sizeof(AcpiTableRsdp) == 36);
static_assert(offsetof(AcpiTableRsdp, revision) == 15);
static_assert(offsetof(AcpiTableRsdp, xsdt_physical_address) == 24);

constexpr uint32_t ACPI_RSDP_CHECKSUM_LENGTH = 20;

// Generic address structure: one register block of the FADT.
struct __attribute__((packed)) AcpiGenericAddress {
    uint8_t space_id;  // 1 is system I/O
    uint8_t bit_width;
    uint8_t bit_offset;
    uint8_t access_width;  // 0 is any
    uint64_t address;
};
static_assert(sizeof(AcpiGenericAddress) == 12);

// The FADT in its newest layout (version 6, 276 bytes).  Older, shorter
// FADTs are a prefix of it.  Aligned like a table header, so a pointer to
// it may be used as one.
struct __attribute__((packed, aligned(4))) AcpiTableFadt {
    AcpiTableHeader header;
    uint32_t facs;  // FIRMWARE_CTRL
    uint32_t dsdt;
    uint8_t model;
    uint8_t preferred_profile;
    uint16_t sci_interrupt;
    uint32_t smi_command;
    uint8_t acpi_enable;
    uint8_t acpi_disable;
    uint8_t s4_bios_request;
    uint8_t pstate_control;
    uint32_t pm1a_event_block;
    uint32_t pm1b_event_block;
    uint32_t pm1a_control_block;
    uint32_t pm1b_control_block;
    uint32_t pm2_control_block;
    uint32_t pm_timer_block;
    uint32_t gpe0_block;
    uint32_t gpe1_block;
    uint8_t pm1_event_length;
    uint8_t pm1_control_length;
    uint8_t pm2_control_length;
    uint8_t pm_timer_length;
    uint8_t gpe0_block_length;
    uint8_t gpe1_block_length;
    uint8_t gpe1_base;
    uint8_t cst_control;
    uint16_t c2_latency;
    uint16_t c3_latency;
    uint16_t flush_size;
    uint16_t flush_stride;
    uint8_t duty_offset;
    uint8_t duty_width;
    uint8_t day_alarm;
    uint8_t month_alarm;
    uint8_t century;
    uint16_t boot_flags;  // IAPC_BOOT_ARCH
    uint8_t reserved;
    uint32_t flags;
    AcpiGenericAddress reset_register;
    uint8_t reset_value;
    uint16_t arm_boot_flags;
    uint8_t minor_revision;
    uint64_t x_facs;  // X_FIRMWARE_CTRL
    uint64_t x_dsdt;
    AcpiGenericAddress x_pm1a_event_block;
    AcpiGenericAddress x_pm1b_event_block;
    AcpiGenericAddress x_pm1a_control_block;
    AcpiGenericAddress x_pm1b_control_block;
    AcpiGenericAddress x_pm2_control_block;
    AcpiGenericAddress x_pm_timer_block;
    AcpiGenericAddress x_gpe0_block;
    AcpiGenericAddress x_gpe1_block;
    AcpiGenericAddress sleep_control;
    AcpiGenericAddress sleep_status;
    uint64_t hypervisor_id;
};
static_assert(sizeof(AcpiTableFadt) == 276);
static_assert(offsetof(AcpiTableFadt, facs) == 36);
static_assert(offsetof(AcpiTableFadt, pm1a_event_block) == 56);
static_assert(offsetof(AcpiTableFadt, pm1_event_length) == 88);
static_assert(offsetof(AcpiTableFadt, boot_flags) == 109);
static_assert(offsetof(AcpiTableFadt, flags) == 112);
static_assert(offsetof(AcpiTableFadt, x_facs) == 132);
static_assert(offsetof(AcpiTableFadt, x_dsdt) == 140);
static_assert(offsetof(AcpiTableFadt, x_pm1a_event_block) == 148);
static_assert(offsetof(AcpiTableFadt, x_gpe1_block) == 232);

constexpr uint32_t ACPI_FADT_V6_SIZE = sizeof(AcpiTableFadt);
constexpr uint32_t ACPI_FADT_HW_REDUCED = 1u << 20;

// Firmware ACPI control structure; carries no checksum.
struct AcpiTableFacs {
    char signature[4];  // "FACS"
    uint32_t length;
    uint32_t hardware_signature;
    uint32_t firmware_waking_vector;
    uint32_t global_lock;
    uint32_t flags;
    uint64_t x_firmware_waking_vector;
    uint8_t version;
    uint8_t reserved[3];
    uint32_t ospm_flags;
    uint8_t reserved1[24];
};
static_assert(sizeof(AcpiTableFacs) == 64);
static_assert(offsetof(AcpiTableFacs, global_lock) == 16);

// ---- Root table list -----------------------------------------------------

// Descriptor flags: bits 0-1 say where the table's memory comes from.
constexpr uint8_t ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL = 0;  // caller's pointer, never freed here
constexpr uint8_t ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL = 1;  // an address to map before use
constexpr uint8_t ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL = 2;  // allocated here, freed at uninstall
constexpr uint8_t ACPI_TABLE_ORIGIN_MASK = 0x03;
constexpr uint8_t ACPI_TABLE_IS_VERIFIED = 0x04;
constexpr uint8_t ACPI_TABLE_IS_LOADED = 0x08;

// The use count sticks here once reached.
constexpr uint16_t ACPI_MAX_TABLE_VALIDATIONS = 0xFFFF;

// One installed table; its index in the root table list is its identity.
struct AcpiTableDesc {
    AcpiPhysicalAddress address;  // 0: unused or uninstalled
    AcpiTableHeader* pointer;     // mapped table, or null when not validated
    uint32_t length;
    char signature[ACPI_NAMESEG_SIZE];
    uint8_t owner_id;
    uint8_t flags;
    uint16_t use_count;  // counted holders of `pointer`
};

// Root table list flags.
constexpr uint8_t ACPI_ROOT_ORIGIN_ALLOCATED = 0x01;
constexpr uint8_t ACPI_ROOT_ALLOW_RESIZE = 0x02;

// Entries grow by this many at a time.
constexpr uint32_t ACPI_ROOT_TABLE_SIZE_INCREMENT = 4;

struct AcpiRootTableList {
    AcpiTableDesc* descriptors;
    uint32_t count;
    uint32_t capacity;
    uint8_t flags;
};

// Events handed to the table handler.
constexpr uint32_t ACPI_TABLE_EVENT_LOAD = 0;
constexpr uint32_t ACPI_TABLE_EVENT_UNLOAD = 1;
constexpr uint32_t ACPI_TABLE_EVENT_INSTALL = 2;

using AcpiTableHandler = AcpiStatus (*)(uint32_t event, void* table, void* context);

// Table-list state (tbdata, tbxface).
extern AcpiRootTableList AcpiGbl_RootTableList;
extern uint32_t AcpiGbl_DsdtIndex;
extern uint32_t AcpiGbl_FadtIndex;
extern uint32_t AcpiGbl_FacsIndex;
extern uint32_t AcpiGbl_XFacsIndex;
extern AcpiTableHeader* AcpiGbl_DSDT;
extern AcpiTableHeader AcpiGbl_OriginalDsdtHeader;
extern bool AcpiGbl_EnableTableValidation;
extern AcpiTableHandler AcpiGbl_TableHandler;
extern void* AcpiGbl_TableHandlerContext;

// Descriptors (tbdata).
void AcpiTbInitTableDescriptor(AcpiTableDesc* descriptor, AcpiPhysicalAddress address, uint8_t flags,
                               const AcpiTableHeader* table);
ACPI_MUST_CHECK AcpiStatus AcpiTbAcquireTable(AcpiTableDesc* descriptor, AcpiTableHeader** table, uint32_t* length,
                              uint8_t* flags);
void AcpiTbReleaseTable(AcpiTableHeader* table, uint32_t length, uint8_t flags);
ACPI_MUST_CHECK AcpiStatus AcpiTbValidateTable(AcpiTableDesc* descriptor);
void AcpiTbInvalidateTable(AcpiTableDesc* descriptor);
ACPI_MUST_CHECK AcpiStatus AcpiTbAcquireTempTable(AcpiTableDesc* descriptor, AcpiPhysicalAddress address, uint8_t flags);
void AcpiTbReleaseTempTable(AcpiTableDesc* descriptor);
ACPI_MUST_CHECK AcpiStatus AcpiTbVerifyTempTable(AcpiTableDesc* descriptor, uint32_t* table_index);
ACPI_MUST_CHECK AcpiStatus AcpiTbResizeRootTableList();
ACPI_MUST_CHECK AcpiStatus AcpiTbGetNextTableDescriptor(uint32_t* table_index, AcpiTableDesc** descriptor);
ACPI_MUST_CHECK AcpiStatus AcpiTbAllocateOwnerId(uint32_t table_index);
ACPI_MUST_CHECK AcpiStatus AcpiTbReleaseOwnerId(uint32_t table_index);
ACPI_MUST_CHECK AcpiStatus AcpiTbGetOwnerId(uint32_t table_index, uint8_t* owner_id);
bool AcpiTbIsTableLoaded(uint32_t table_index);
void AcpiTbSetTableLoadedFlag(uint32_t table_index, bool is_loaded);
void AcpiTbNotifyTable(uint32_t event, void* table);
// Empties the root table list and forgets the DSDT, FADT and FACS.  The
// program never shuts the subsystem down; tests use it to start clean.
void AcpiTbTerminate();

// Installation (tbinstal).
ACPI_MUST_CHECK AcpiStatus AcpiTbInstallStandardTable(AcpiPhysicalAddress address, uint8_t flags, bool reload, bool override,
                                      uint32_t* table_index);
void AcpiTbInstallTableWithOverride(AcpiTableDesc* new_table_desc, bool override, uint32_t* table_index);
void AcpiTbOverrideTable(AcpiTableDesc* old_table_desc);
void AcpiTbUninstallTable(AcpiTableDesc* table_desc);

// Counted access, root-table walk, lookups and reports (tbutils).
ACPI_MUST_CHECK AcpiStatus AcpiTbGetTable(AcpiTableDesc* descriptor, AcpiTableHeader** table);
void AcpiTbPutTable(AcpiTableDesc* descriptor);
ACPI_MUST_CHECK AcpiStatus AcpiTbParseRootTable(AcpiPhysicalAddress rsdp_address);
ACPI_MUST_CHECK AcpiStatus AcpiTbFindTable(const char* signature, const char* oem_id, const char* oem_table_id,
                           uint32_t* table_index);
void AcpiTbPrintTableHeader(AcpiPhysicalAddress address, const AcpiTableHeader* header);
void AcpiTbCheckDsdtHeader();

// Public table interface (tbxface).
ACPI_MUST_CHECK AcpiStatus AcpiInitializeTables(AcpiTableDesc* initial_table_array, uint32_t initial_table_count,
                                bool allow_resize);
ACPI_MUST_CHECK AcpiStatus AcpiGetTableHeader(const char* signature, uint32_t instance, AcpiTableHeader* out_table_header);
ACPI_MUST_CHECK AcpiStatus AcpiGetTable(const char* signature, uint32_t instance, AcpiTableHeader** out_table);
ACPI_MUST_CHECK AcpiStatus AcpiGetTableByIndex(uint32_t table_index, AcpiTableHeader** out_table);
ACPI_MUST_CHECK AcpiStatus AcpiInstallTableHandler(AcpiTableHandler handler, void* context);

// Namespace load, table side (tbxfload).
ACPI_MUST_CHECK AcpiStatus AcpiTbLoadNamespace();

// FADT and FACS (tbfadt).
extern AcpiTableFadt AcpiGbl_FADT;
extern bool AcpiGbl_ReducedHardware;
extern AcpiGenericAddress AcpiGbl_XPm1aStatus;
extern AcpiGenericAddress AcpiGbl_XPm1aEnable;
extern AcpiGenericAddress AcpiGbl_XPm1bStatus;
extern AcpiGenericAddress AcpiGbl_XPm1bEnable;
extern AcpiTableFacs* AcpiGbl_FACS;
extern bool AcpiGbl_Use32BitFadtAddresses;
extern bool AcpiGbl_UseDefaultRegisterWidths;
extern bool AcpiGbl_Use32BitFacsAddresses;
void AcpiTbParseFadt();
void AcpiTbCreateLocalFadt(const AcpiTableHeader* table, uint32_t length);
ACPI_MUST_CHECK AcpiStatus AcpiTbInitializeFacs();

// ---- Loading the tables into the namespace (utxfinit, tbxfload) ------------

struct AcpiNsNode;

// Loads the DSDT and SSDTs into the namespace and completes deferred objects.
ACPI_MUST_CHECK AcpiStatus AcpiLoadTables();
// True once AcpiLoadTables finished object initialization; before that,
// region initialization runs no _REG methods.
extern bool AcpiGbl_NamespaceInitialized;
// Process-wide settings with fixed defaults, all off and never changed here.
extern bool AcpiGbl_EnableAmlDebugObject;
// Prefixes each Debug-object line with the OS timer in microseconds.
extern bool AcpiGbl_DisplayDebugTimer;
extern bool AcpiGbl_DisableAutoRepair;
extern bool AcpiGbl_DoNotUseXsdt;
extern bool AcpiGbl_CopyDsdtLocally;
extern bool AcpiGbl_DisableSsdtTableInstall;

// Single tables (tbxfload).  AcpiTbLoadTable does not return the namespace
// load's status, only whether the table and its owner ID could be read.
ACPI_MUST_CHECK AcpiStatus AcpiTbLoadTable(uint32_t table_index, AcpiNsNode* parent_node);
ACPI_MUST_CHECK AcpiStatus AcpiTbInstallAndLoadTable(AcpiPhysicalAddress address, uint8_t flags, bool override,
                                     uint32_t* table_index);
ACPI_MUST_CHECK AcpiStatus AcpiTbUnloadTable(uint32_t table_index);
ACPI_MUST_CHECK AcpiStatus AcpiTbDeleteNamespaceByOwner(uint32_t table_index);
