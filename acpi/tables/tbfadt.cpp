// The FADT: conversion of any installed FADT into the local version-6 copy
// with generic address structures, the DSDT and FACS it names, and the
// choice of the FACS in use.
#include <algorithm>
#include <cstring>

#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbfadt", ACPI_TABLES);

AcpiTableFadt AcpiGbl_FADT = {};
bool AcpiGbl_ReducedHardware = false;
AcpiGenericAddress AcpiGbl_XPm1aStatus = {};
AcpiGenericAddress AcpiGbl_XPm1aEnable = {};
AcpiGenericAddress AcpiGbl_XPm1bStatus = {};
AcpiGenericAddress AcpiGbl_XPm1bEnable = {};
AcpiTableFacs* AcpiGbl_FACS = nullptr;
bool AcpiGbl_Use32BitFadtAddresses = false;
bool AcpiGbl_UseDefaultRegisterWidths = true;
bool AcpiGbl_Use32BitFacsAddresses = true;

namespace {

// Flags of a register block row.
constexpr uint8_t ACPI_FADT_REQUIRED = 1;
constexpr uint8_t ACPI_FADT_SEPARATE_LENGTH = 2;
constexpr uint8_t ACPI_FADT_GPE_REGISTER = 4;

// Legacy lengths above this many bytes do not fit the 8-bit BitWidth.
constexpr uint8_t kMaxGasByteLength = 31;
constexpr uint8_t kMaxGasBitWidth = 255;

// Fields an ACPI 1.0/2.0 FADT (up to this length) had reserved.
constexpr uint32_t kLegacyFadtLength = 132;

struct FadtInfo {
    const char* name;
    uint16_t address64;  // offset of the generic address structure
    uint16_t address32;  // offset of the legacy 32-bit address
    uint16_t length;     // offset of the legacy byte length
    uint8_t default_width;
    uint8_t flags;
};

// ORDER: the register blocks in the FADT's own order.
constexpr FadtInfo kFadtInfoTable[] = {
    {"Pm1aEventBlock", offsetof(AcpiTableFadt, x_pm1a_event_block), offsetof(AcpiTableFadt, pm1a_event_block),
     offsetof(AcpiTableFadt, pm1_event_length), 32, ACPI_FADT_REQUIRED},
    {"Pm1bEventBlock", offsetof(AcpiTableFadt, x_pm1b_event_block), offsetof(AcpiTableFadt, pm1b_event_block),
     offsetof(AcpiTableFadt, pm1_event_length), 32, 0},
    {"Pm1aControlBlock", offsetof(AcpiTableFadt, x_pm1a_control_block), offsetof(AcpiTableFadt, pm1a_control_block),
     offsetof(AcpiTableFadt, pm1_control_length), 16, ACPI_FADT_REQUIRED},
    {"Pm1bControlBlock", offsetof(AcpiTableFadt, x_pm1b_control_block), offsetof(AcpiTableFadt, pm1b_control_block),
     offsetof(AcpiTableFadt, pm1_control_length), 16, 0},
    {"Pm2ControlBlock", offsetof(AcpiTableFadt, x_pm2_control_block), offsetof(AcpiTableFadt, pm2_control_block),
     offsetof(AcpiTableFadt, pm2_control_length), 8, ACPI_FADT_SEPARATE_LENGTH},
    {"PmTimerBlock", offsetof(AcpiTableFadt, x_pm_timer_block), offsetof(AcpiTableFadt, pm_timer_block),
     offsetof(AcpiTableFadt, pm_timer_length), 32, ACPI_FADT_SEPARATE_LENGTH},
    {"Gpe0Block", offsetof(AcpiTableFadt, x_gpe0_block), offsetof(AcpiTableFadt, gpe0_block),
     offsetof(AcpiTableFadt, gpe0_block_length), 0, ACPI_FADT_SEPARATE_LENGTH | ACPI_FADT_GPE_REGISTER},
    {"Gpe1Block", offsetof(AcpiTableFadt, x_gpe1_block), offsetof(AcpiTableFadt, gpe1_block),
     offsetof(AcpiTableFadt, gpe1_block_length), 0, ACPI_FADT_SEPARATE_LENGTH | ACPI_FADT_GPE_REGISTER},
};

struct FadtPmInfo {
    AcpiGenericAddress* target;
    uint16_t source;  // offset of the event block it lies in
    uint8_t register_number;  // 0 status, 1 enable
};

// ORDER: status before enable, PM1a before PM1b.
const FadtPmInfo kFadtPmInfoTable[] = {
    {&AcpiGbl_XPm1aStatus, offsetof(AcpiTableFadt, x_pm1a_event_block), 0},
    {&AcpiGbl_XPm1aEnable, offsetof(AcpiTableFadt, x_pm1a_event_block), 1},
    {&AcpiGbl_XPm1bStatus, offsetof(AcpiTableFadt, x_pm1b_event_block), 0},
    {&AcpiGbl_XPm1bEnable, offsetof(AcpiTableFadt, x_pm1b_event_block), 1},
};

uint8_t* FadtBytes()
{
    return reinterpret_cast<uint8_t*>(&AcpiGbl_FADT);
}

uint32_t Read32(uint16_t offset)
{
    uint32_t value;
    memcpy(&value, FadtBytes() + offset, sizeof(value));
    return value;
}

AcpiGenericAddress ReadGas(uint16_t offset)
{
    AcpiGenericAddress gas;
    memcpy(&gas, FadtBytes() + offset, sizeof(gas));
    return gas;
}

void WriteGas(uint16_t offset, const AcpiGenericAddress& gas)
{
    memcpy(FadtBytes() + offset, &gas, sizeof(gas));
}

uint32_t High32(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

uint32_t Low32(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

// Gives every register block a generic address, from the legacy fields where
// the firmware left it empty, and reports what does not add up.
void ConvertRegisterBlocks()
{
    for (const FadtInfo& info : kFadtInfoTable) {
        const uint32_t address32 = Read32(info.address32);
        const uint8_t byte_length = FadtBytes()[info.length];
        const uint32_t bit_length = byte_length * 8u;
        AcpiGenericAddress gas = ReadGas(info.address64);

        if (address32 && gas.address) {
            if (gas.address != address32) {
                AcpiBiosWarning(ACPI_HERE, "32/64X address mismatch in FADT/%s: 0x%8.8X/0x%8.8X%8.8X, using %u-bit address",
                                info.name, address32, High32(gas.address), Low32(gas.address), 64u);
            }
            if (bit_length <= kMaxGasBitWidth && bit_length != gas.bit_width) {
                AcpiBiosWarning(ACPI_HERE, "32/64X length mismatch in FADT/%s: %u/%u", info.name, bit_length,
                                static_cast<uint32_t>(gas.bit_width));
            }
        } else if (address32) {
            gas.space_id = ACPI_ADR_SPACE_SYSTEM_IO;
            gas.bit_offset = 0;
            gas.access_width = 0;
            gas.address = address32;
            gas.bit_width = static_cast<uint8_t>(bit_length);
            if (byte_length > kMaxGasByteLength) {
                gas.bit_width = kMaxGasBitWidth;
                // GPE blocks are sized by their length field, not by the structure.
                if (!(info.flags & ACPI_FADT_GPE_REGISTER)) {
                    AcpiError(ACPI_HERE,
                              "%s - 32-bit FADT register is too long (%u bytes, %u bits) to convert to GAS struct "
                              "- 255 bits max, truncating",
                              info.name, static_cast<uint32_t>(byte_length), bit_length);
                }
            }
            WriteGas(info.address64, gas);
        }

        if (info.flags & ACPI_FADT_REQUIRED) {
            if (!gas.address || !byte_length) {
                AcpiBiosError(ACPI_HERE, "Required FADT field %s has zero address and/or length: 0x%8.8X%8.8X/0x%X",
                              info.name, High32(gas.address), Low32(gas.address), static_cast<uint32_t>(byte_length));
            }
        } else if (info.flags & ACPI_FADT_SEPARATE_LENGTH) {
            if (gas.address && !byte_length) {
                AcpiBiosWarning(ACPI_HERE, "Optional FADT field %s has valid %s but zero %s: 0x%8.8X%8.8X/0x%X",
                                info.name, "Address", "Length", High32(gas.address), Low32(gas.address),
                                static_cast<uint32_t>(byte_length));
            } else if (!gas.address && byte_length) {
                AcpiBiosWarning(ACPI_HERE, "Optional FADT field %s has valid %s but zero %s: 0x%8.8X%8.8X/0x%X",
                                info.name, "Length", "Address", High32(gas.address), Low32(gas.address),
                                static_cast<uint32_t>(byte_length));
            }
        }
    }
}

// Forces the register widths the hardware code relies on.
void EnforceDefaultWidths()
{
    for (const FadtInfo& info : kFadtInfoTable) {
        AcpiGenericAddress gas = ReadGas(info.address64);
        if (!gas.address || !info.default_width || gas.bit_width == info.default_width) {
            continue;
        }
        AcpiBiosWarning(ACPI_HERE, "Invalid length for FADT/%s: %u, using default %u", info.name,
                        static_cast<uint32_t>(gas.bit_width), static_cast<uint32_t>(info.default_width));
        gas.bit_width = info.default_width;
        WriteGas(info.address64, gas);
    }
}

// Splits each PM1 event block into its status and enable registers.
void DerivePm1Registers()
{
    const uint8_t byte_width = AcpiGbl_FADT.x_pm1a_event_block.bit_width / 16;
    for (const FadtPmInfo& info : kFadtPmInfoTable) {
        const AcpiGenericAddress source = ReadGas(info.source);
        if (!source.address) {
            continue;
        }
        AcpiGenericAddress target{};
        target.space_id = source.space_id;
        target.bit_width = static_cast<uint8_t>(byte_width * 8);
        target.address = source.address + uint64_t{info.register_number} * byte_width;
        *info.target = target;
    }
}

}  // namespace

// Builds the local FADT from the installed one and installs the DSDT and the
// FACS it names.  An FADT that cannot be fetched stops this silently.
void AcpiTbParseFadt()
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_FadtIndex >= AcpiGbl_RootTableList.count) {
        return;
    }
    AcpiTableDesc* descriptor = &AcpiGbl_RootTableList.descriptors[AcpiGbl_FadtIndex];
    AcpiTableHeader* table = nullptr;
    if (AcpiFailure(AcpiTbGetTable(descriptor, &table))) {
        return;
    }
    const uint32_t length = descriptor->length;
    (void)AcpiTbVerifyChecksum(table, length);  // a wrong checksum is warned about; the FADT is used as read
    AcpiTbCreateLocalFadt(table, length);
    // Given back before the DSDT goes in: a growing list moves its descriptors.
    AcpiTbPutTable(descriptor);

    // A DSDT that does not install leaves no DSDT index; loading the namespace then answers for it.
    (void)AcpiTbInstallStandardTable(AcpiGbl_FADT.x_dsdt, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true,
                                     &AcpiGbl_DsdtIndex);
    if (AcpiGbl_ReducedHardware) {
        return;
    }
    // The FACS is optional here: one that does not install leaves its index unset, and
    // finding no FACS at that index is not an error.
    if (AcpiGbl_FADT.facs) {
        (void)AcpiTbInstallStandardTable(AcpiGbl_FADT.facs, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true,
                                         &AcpiGbl_FacsIndex);
    }
    if (AcpiGbl_FADT.x_facs) {
        (void)AcpiTbInstallStandardTable(AcpiGbl_FADT.x_facs, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true,
                                         &AcpiGbl_XFacsIndex);
    }
}

// Copies an FADT of any revision into AcpiGbl_FADT; fields beyond a short
// table's end stay 0.
void AcpiTbCreateLocalFadt(const AcpiTableHeader* table, uint32_t length)
{
    AcpiTraceScope trace(kThisModule);

    if (length > ACPI_FADT_V6_SIZE) {
        AcpiBiosWarning(ACPI_HERE, "FADT (revision %u) is longer than %s length, truncating length %u to %u",
                        static_cast<uint32_t>(table->revision), "ACPI 6.1 (FADT version 6)", length,
                        ACPI_FADT_V6_SIZE);
    }
    AcpiGbl_FADT = AcpiTableFadt{};
    memcpy(&AcpiGbl_FADT, table, std::min(length, ACPI_FADT_V6_SIZE));

    AcpiGbl_ReducedHardware = AcpiGbl_FADT.flags & ACPI_FADT_HW_REDUCED;

    if (AcpiGbl_FADT.header.length <= kLegacyFadtLength) {
        AcpiGbl_FADT.preferred_profile = 0;
        AcpiGbl_FADT.pstate_control = 0;
        AcpiGbl_FADT.cst_control = 0;
        AcpiGbl_FADT.boot_flags = 0;
    }
    AcpiGbl_FADT.header.length = ACPI_FADT_V6_SIZE;

    const uint32_t dsdt32 = AcpiGbl_FADT.dsdt;
    const uint64_t dsdt64 = AcpiGbl_FADT.x_dsdt;
    if (!dsdt64) {
        AcpiGbl_FADT.x_dsdt = dsdt32;
    } else if (dsdt32 && dsdt32 != dsdt64) {
        AcpiBiosWarning(ACPI_HERE, "32/64X %s address mismatch in FADT: 0x%8.8X/0x%8.8X%8.8X, using %u-bit address",
                        "DSDT", dsdt32, High32(dsdt64), Low32(dsdt64), 64u);
    }

    if (!AcpiGbl_ReducedHardware) {
        ConvertRegisterBlocks();
    }
    if (AcpiGbl_UseDefaultRegisterWidths) {
        EnforceDefaultWidths();
    }
    DerivePm1Registers();
}

// Chooses the FACS in use among the ones the FADT named; the 32-bit address
// wins when both are given.
AcpiStatus AcpiTbInitializeFacs()
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        AcpiGbl_FACS = nullptr;
        return trace.Status(AE_OK);
    }

    uint32_t facs_index;
    if (AcpiGbl_FADT.x_facs) {
        facs_index = (AcpiGbl_FADT.facs && AcpiGbl_Use32BitFacsAddresses) ? AcpiGbl_FacsIndex : AcpiGbl_XFacsIndex;
    } else if (AcpiGbl_FADT.facs) {
        facs_index = AcpiGbl_FacsIndex;
    } else {
        return trace.Status(AE_OK);
    }

    AcpiTableHeader* facs = nullptr;
    if (AcpiFailure(AcpiGetTableByIndex(facs_index, &facs))) {
        facs = nullptr;
    }
    AcpiGbl_FACS = reinterpret_cast<AcpiTableFacs*>(facs);
    return trace.Status(AE_OK);
}
