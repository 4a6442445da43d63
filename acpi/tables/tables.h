// Tables and the subsystem's start-up stages, as other subsystems call them.
#pragma once

#include <cstdint>

#include "acpi/include/status.h"
#include "acpi/include/table.h"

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

// Start-up stages (utxfinit).
AcpiStatus AcpiInitializeSubsystem();
AcpiStatus AcpiEnableSubsystem(uint32_t flags);
AcpiStatus AcpiInitializeObjects(uint32_t flags);

// Checksums (tbutils).
uint8_t AcpiTbChecksum(const uint8_t* buffer, uint32_t length);
AcpiStatus AcpiTbVerifyChecksum(const AcpiTableHeader* table, uint32_t length);
