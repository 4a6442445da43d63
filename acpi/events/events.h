// Events: fixed events, general-purpose event (GPE) blocks, and the handler
// slots the host fills (notify, SCI, global event, exception, GPE handlers).
// No SCI is ever delivered on this host: the handlers are kept, their
// registers are programmed through the port stubs, nothing dispatches them.
#pragma once

#include <cstdint>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"
#include "acpi/tables/tables.h"

// ---- Handler types -------------------------------------------------------

// Fixed-event and SCI handlers: context in, interrupt-handled flags out.
using AcpiEventHandler = uint32_t (*)(void* context);
using AcpiSciHandler = uint32_t (*)(void* context);
// GPE handler: returns ACPI_REENABLE_GPE to have the GPE enabled again.
using AcpiGpeHandler = uint32_t (*)(AcpiHandle gpe_device, uint32_t gpe_number, void* context);
// Called for every GPE or fixed event before its own handler.
using AcpiGblEventHandler = void (*)(uint32_t event_type, AcpiHandle device, uint32_t event_number, void* context);
// A control method failed; the returned status replaces the failure (AE_OK forgives it).
using AcpiExceptionHandler = AcpiStatus (*)(AcpiStatus status, AcpiName name, uint16_t opcode, uint32_t aml_offset,
                                            void* context);

constexpr uint32_t ACPI_INTERRUPT_NOT_HANDLED = 0x00;
constexpr uint32_t ACPI_INTERRUPT_HANDLED = 0x01;
constexpr uint32_t ACPI_REENABLE_GPE = 0x80;

// Event types of the global event handler.
constexpr uint32_t ACPI_EVENT_TYPE_GPE = 0;
constexpr uint32_t ACPI_EVENT_TYPE_FIXED = 1;

// ---- Fixed events (evevent) ----------------------------------------------

// ORDER: the fixed-event table and the fixed-event names follow these numbers.
constexpr uint32_t ACPI_EVENT_PMTIMER = 0;
constexpr uint32_t ACPI_EVENT_GLOBAL = 1;
constexpr uint32_t ACPI_EVENT_POWER_BUTTON = 2;
constexpr uint32_t ACPI_EVENT_SLEEP_BUTTON = 3;
constexpr uint32_t ACPI_EVENT_RTC = 4;
constexpr uint32_t ACPI_EVENT_MAX = 4;
constexpr uint32_t ACPI_NUM_FIXED_EVENTS = ACPI_EVENT_MAX + 1;

// Where a fixed event's status and enable bits live (bit-register IDs).
struct AcpiFixedEventInfo {
    uint8_t status_register_id;
    uint8_t enable_register_id;
    uint16_t status_bit_mask;
    uint16_t enable_bit_mask;
};
extern const AcpiFixedEventInfo AcpiGbl_FixedEventInfo[ACPI_NUM_FIXED_EVENTS];

struct AcpiFixedEventHandler {
    AcpiEventHandler handler;
    void* context;
};
extern AcpiFixedEventHandler AcpiGbl_FixedEventHandlers[ACPI_NUM_FIXED_EVENTS];

// Unless the hardware is reduced: clears the fixed-event handlers, writes 0
// to their enable bits and builds the FADT's GPE blocks.
ACPI_MUST_CHECK AcpiStatus AcpiEvInitializeEvents();
// Unless the hardware is reduced: the SCI interrupt handler with the OS layer.
ACPI_MUST_CHECK AcpiStatus AcpiEvInstallXruptHandlers();
// Sets a fixed event's enable bit (ACPI_EVENT_*); reads it back to be sure.
ACPI_MUST_CHECK AcpiStatus AcpiEnableEvent(uint32_t event, uint32_t flags);

// ---- GPE blocks (evgpeblk) -----------------------------------------------

// GPE flags: trigger type, wake capability and dispatch kind.
constexpr uint8_t ACPI_GPE_EDGE_TRIGGERED = 0x00;
constexpr uint8_t ACPI_GPE_LEVEL_TRIGGERED = 0x08;
constexpr uint8_t ACPI_GPE_XRUPT_TYPE_MASK = 0x08;
constexpr uint8_t ACPI_GPE_CAN_WAKE = 0x10;
constexpr uint8_t ACPI_GPE_DISPATCH_NONE = 0x00;
constexpr uint8_t ACPI_GPE_DISPATCH_METHOD = 0x01;
constexpr uint8_t ACPI_GPE_DISPATCH_HANDLER = 0x02;
constexpr uint8_t ACPI_GPE_DISPATCH_NOTIFY = 0x03;
constexpr uint8_t ACPI_GPE_DISPATCH_MASK = 0x07;

// Actions of AcpiSetGpe and AcpiSetGpeWakeMask.
constexpr uint8_t ACPI_GPE_ENABLE = 0;
constexpr uint8_t ACPI_GPE_DISABLE = 1;

// Each GPE register holds eight GPEs; a block is its status registers
// followed by as many enable registers.
constexpr uint32_t ACPI_GPE_REGISTER_WIDTH = 8;

// Devices notified when a wake GPE without handler or method fires.
struct AcpiGpeNotifyInfo {
    AcpiNsNode* device_node;
    AcpiGpeNotifyInfo* next;
};

struct AcpiGpeHandlerInfo;

// What a GPE runs, selected by the dispatch kind in its flags.
union AcpiGpeDispatch {
    AcpiNsNode* method_node;
    AcpiGpeHandlerInfo* handler;
    AcpiGpeNotifyInfo* notify_list;
};

struct AcpiGpeHandlerInfo {
    AcpiGpeHandler address;
    void* context;
    AcpiGpeDispatch original_dispatch;  // given back when the handler is removed
    uint8_t original_flags;
};

struct AcpiGpeRegisterInfo {
    AcpiGenericAddress status_address;
    AcpiGenericAddress enable_address;
    uint32_t base_gpe_number;
    uint8_t enable_for_wake;
    uint8_t enable_for_run;
    uint8_t enable_mask;  // what the enable register was last given
};

struct AcpiGpeEventInfo {
    AcpiGpeDispatch dispatch;
    AcpiGpeRegisterInfo* register_info;
    uint32_t gpe_number;
    uint8_t flags;
    uint8_t runtime_count;
};

struct AcpiGpeBlockInfo {
    AcpiNsNode* node;  // the block's device; _GPE for the FADT blocks
    AcpiGpeBlockInfo* next;
    AcpiGpeRegisterInfo* register_info;
    AcpiGpeEventInfo* event_info;
    uint64_t address;
    uint32_t register_count;
    uint32_t gpe_count;
    uint32_t block_base_number;
    uint32_t interrupt_number;
    uint8_t space_id;
};

// All blocks in creation order; the FADT's come first.
extern AcpiGpeBlockInfo* AcpiGbl_GpeBlockListHead;
extern AcpiGpeBlockInfo* AcpiGbl_GpeFadtBlocks[2];
// GPEs of all blocks together: the index range of AcpiGetGpeDevice.
extern uint32_t AcpiCurrentGpeCount;
extern bool AcpiGbl_AllGpesInitialized;

// Builds the GPE0 and GPE1 blocks the FADT describes (under ACPI_MTX_Events).
ACPI_MUST_CHECK AcpiStatus AcpiEvGpeInitialize();
// A block of register_count status and enable registers at address; every
// GPE starts disabled with its status cleared.  The caller holds ACPI_MTX_Events.
ACPI_MUST_CHECK AcpiStatus AcpiEvCreateGpeBlock(AcpiNsNode* gpe_device, uint64_t address, uint8_t space_id,
                                uint32_t register_count, uint32_t gpe_block_base_number, uint32_t interrupt_number,
                                AcpiGpeBlockInfo** return_gpe_block);
// Unlinks and frees one block, with its handler and notify records.
ACPI_MUST_CHECK AcpiStatus AcpiEvDeleteGpeBlock(AcpiGpeBlockInfo* gpe_block);
// The GPE of a block device, or of the FADT blocks when gpe_device is null; null if none.
AcpiGpeEventInfo* AcpiEvGetGpeEventInfo(AcpiHandle gpe_device, uint32_t gpe_number);

// GPE registers (hwgpe).  The caller holds AcpiGbl_GpeLock.
// Sets (ACPI_GPE_ENABLE) or clears this GPE's bit in its enable register.
ACPI_MUST_CHECK AcpiStatus AcpiHwLowSetGpe(AcpiGpeEventInfo* gpe_event_info, uint8_t action);
// Clears this GPE's status bit (write one to clear).
ACPI_MUST_CHECK AcpiStatus AcpiHwClearGpe(AcpiGpeEventInfo* gpe_event_info);
// Disables every GPE of a block and clears their status.
ACPI_MUST_CHECK AcpiStatus AcpiHwClearGpeBlock(AcpiGpeBlockInfo* gpe_block);

// ---- Handler installation (evxface) --------------------------------------

// One global notify handler per kind (index 0 system, 1 device), installed on the root.
struct AcpiGlobalNotifyHandler {
    AcpiNotifyHandler handler;
    void* context;
};
extern AcpiGlobalNotifyHandler AcpiGbl_GlobalNotify[ACPI_NUM_NOTIFY_TYPES];

struct AcpiSciHandlerInfo {
    AcpiSciHandlerInfo* next;
    AcpiSciHandler address;
    void* context;
};
extern AcpiSciHandlerInfo* AcpiGbl_SciHandlerList;

extern AcpiGblEventHandler AcpiGbl_GlobalEventHandler;
extern void* AcpiGbl_GlobalEventHandlerContext;
extern AcpiExceptionHandler AcpiGbl_ExceptionHandler;

// Event counters; nothing raises an event on this host, so they stay 0.
extern uint32_t AcpiSciCount;
extern uint32_t AcpiGpeCount;
extern uint32_t AcpiFixedEventCount[ACPI_NUM_FIXED_EVENTS];

// Notify handlers (kind ACPI_SYSTEM_NOTIFY, ACPI_DEVICE_NOTIFY or both) on
// the root (global) or on a Device, Processor or Thermal zone.
ACPI_MUST_CHECK AcpiStatus AcpiInstallNotifyHandler(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler,
                                    void* context);
ACPI_MUST_CHECK AcpiStatus AcpiRemoveNotifyHandler(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler);

ACPI_MUST_CHECK AcpiStatus AcpiInstallExceptionHandler(AcpiExceptionHandler handler);
ACPI_MUST_CHECK AcpiStatus AcpiInstallGlobalEventHandler(AcpiGblEventHandler handler, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiInstallSciHandler(AcpiSciHandler address, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiRemoveSciHandler(AcpiSciHandler address);
ACPI_MUST_CHECK AcpiStatus AcpiInstallFixedEventHandler(uint32_t event, AcpiEventHandler handler, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiInstallGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, uint32_t type, AcpiGpeHandler address,
                                 void* context);
ACPI_MUST_CHECK AcpiStatus AcpiRemoveGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, AcpiGpeHandler address);

// ---- GPE interface (evxfgpe) ---------------------------------------------

ACPI_MUST_CHECK AcpiStatus AcpiEnableGpe(AcpiHandle gpe_device, uint32_t gpe_number);
ACPI_MUST_CHECK AcpiStatus AcpiDisableGpe(AcpiHandle gpe_device, uint32_t gpe_number);
ACPI_MUST_CHECK AcpiStatus AcpiSetGpe(AcpiHandle gpe_device, uint32_t gpe_number, uint8_t action);
ACPI_MUST_CHECK AcpiStatus AcpiSetupGpeForWake(AcpiHandle wake_device, AcpiHandle gpe_device, uint32_t gpe_number);
ACPI_MUST_CHECK AcpiStatus AcpiSetGpeWakeMask(AcpiHandle gpe_device, uint32_t gpe_number, uint8_t action);
ACPI_MUST_CHECK AcpiStatus AcpiGetGpeDevice(uint32_t index, AcpiHandle* gpe_device);
ACPI_MUST_CHECK AcpiStatus AcpiInstallGpeBlock(AcpiHandle gpe_device, const AcpiGenericAddress* gpe_block_address,
                               uint32_t register_count, uint32_t interrupt_number);
ACPI_MUST_CHECK AcpiStatus AcpiUpdateAllGpes();

// The global lock for callers outside AML (evxface).  The owning thread may
// acquire it again: each acquisition returns the same handle and needs one
// release.  A handle of no current acquisition is AE_NOT_ACQUIRED.  Without
// the FACS lock (reduced hardware) it still orders this process's threads.
ACPI_MUST_CHECK AcpiStatus AcpiAcquireGlobalLock(uint16_t timeout, uint32_t* handle);
ACPI_MUST_CHECK AcpiStatus AcpiReleaseGlobalLock(uint32_t handle);

// Event counters as the host's statistics call returns them.
struct AcpiEventStatistics {
    uint32_t sci_count;
    uint32_t gpe_count;
    uint32_t fixed_event_count[ACPI_NUM_FIXED_EVENTS];
};
ACPI_MUST_CHECK AcpiStatus AcpiGetEventStatistics(AcpiEventStatistics* statistics);

// Frees every GPE block and SCI handler record and empties all handler
// slots.  The program never shuts events down; tests use it to start clean.
void AcpiEvTerminate();
