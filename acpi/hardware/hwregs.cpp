// The fixed ACPI registers: generic-address accesses, the PM1/PM2/timer/SMI
// registers of the local FADT, and the bit registers inside them.
#include <iterator>

#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Reads and writes ACPI registers at three levels. AcpiHwRead and AcpiHwWrite split a generic
// address into memory or port accesses; AcpiHwRegisterRead and AcpiHwRegisterWrite map a register
// id to its A and B blocks or to the SMI port; the bit register calls pick a field out of such a
// register through kBitRegisterInfo. Every generic access is validated first, and the widths and
// shifts below rely on that. Only AcpiHwWriteBitRegister takes AcpiGbl_HardwareLock, around its
// read and write back.
ACPI_MODULE("hwregs", ACPI_HARDWARE);

namespace {

// ORDER: ACPI_BITREG_* numbers.
constexpr AcpiBitRegisterInfo kBitRegisterInfo[] = {
    {ACPI_REGISTER_PM1_STATUS, 0, 0x0001},    // TIMER_STATUS
    {ACPI_REGISTER_PM1_STATUS, 4, 0x0010},    // BUS_MASTER_STATUS
    {ACPI_REGISTER_PM1_STATUS, 5, 0x0020},    // GLOBAL_LOCK_STATUS
    {ACPI_REGISTER_PM1_STATUS, 8, 0x0100},    // POWER_BUTTON_STATUS
    {ACPI_REGISTER_PM1_STATUS, 9, 0x0200},    // SLEEP_BUTTON_STATUS
    {ACPI_REGISTER_PM1_STATUS, 10, 0x0400},   // RT_CLOCK_STATUS
    {ACPI_REGISTER_PM1_STATUS, 15, 0x8000},   // WAKE_STATUS
    {ACPI_REGISTER_PM1_STATUS, 14, 0x4000},   // PCIEXP_WAKE_STATUS
    {ACPI_REGISTER_PM1_ENABLE, 0, 0x0001},    // TIMER_ENABLE
    {ACPI_REGISTER_PM1_ENABLE, 5, 0x0020},    // GLOBAL_LOCK_ENABLE
    {ACPI_REGISTER_PM1_ENABLE, 8, 0x0100},    // POWER_BUTTON_ENABLE
    {ACPI_REGISTER_PM1_ENABLE, 9, 0x0200},    // SLEEP_BUTTON_ENABLE
    {ACPI_REGISTER_PM1_ENABLE, 10, 0x0400},   // RT_CLOCK_ENABLE
    {ACPI_REGISTER_PM1_ENABLE, 14, 0x4000},   // PCIEXP_WAKE_DISABLE
    {ACPI_REGISTER_PM1_CONTROL, 0, 0x0001},   // SCI_ENABLE
    {ACPI_REGISTER_PM1_CONTROL, 1, 0x0002},   // BUS_MASTER_RLD
    {ACPI_REGISTER_PM1_CONTROL, 2, 0x0004},   // GLOBAL_LOCK_RELEASE
    {ACPI_REGISTER_PM1_CONTROL, 10, 0x1C00},  // SLEEP_TYPE
    {ACPI_REGISTER_PM1_CONTROL, 13, 0x2000},  // SLEEP_ENABLE
    {ACPI_REGISTER_PM2_CONTROL, 0, 0x0001},   // ARB_DISABLE
};
// Catches a missing or extra row, but not two swapped ones: the table is indexed directly by bit
// register number.
static_assert(std::size(kBitRegisterInfo) == ACPI_NUM_BITREG);

// A mask of the count lowest bits: 8 gives 0xFF, 0 gives 0. Counts of 64 and more are handled
// apart because shifting a 64-bit value by 64 is undefined.
uint64_t LowBits(uint32_t count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Width of one access: the structure's access size if it gives one, else the
// smallest unit that covers the register; ports take at most 32 bits at a time.
uint32_t AccessBits(const AcpiGenericAddress* reg)
{
    uint32_t bits;
    if (reg->access_width != 0) {
        // Codes 1 to 4 give 8, 16, 32 and 64 bits; code 3, for example, is 8 << 2 = 32. Larger
        // codes were already refused by AcpiHwValidateRegister.
        bits = 8u << (reg->access_width - 1);
    } else {
        // The offset counts too: 8 bits at offset 4 end at bit 12 and so need a 16-bit access.
        const uint32_t total = uint32_t{reg->bit_offset} + reg->bit_width;
        bits = total <= 8 ? 8 : total <= 16 ? 16 : total <= 32 ? 32 : 64;
    }
    // A 64-bit port register is then covered by two 32-bit accesses in the callers' loops.
    if (reg->space_id == ACPI_ADR_SPACE_SYSTEM_IO && bits > 32) {
        bits = 32;
    }
    return bits;
}

// Anything that is not system memory is taken as a port, which holds because
// AcpiHwValidateRegister admits only these two spaces.
ACPI_MUST_CHECK AcpiStatus ReadUnit(uint8_t space_id, uint64_t address, uint32_t bits, uint64_t* value)
{
    if (space_id == ACPI_ADR_SPACE_SYSTEM_MEMORY) {
        return AcpiOsReadMemory(address, value, bits);
    }
    uint32_t port_value = 0;
    const AcpiStatus status = AcpiHwReadPort(address, &port_value, bits);
    *value = port_value;
    return status;
}

ACPI_MUST_CHECK AcpiStatus WriteUnit(uint8_t space_id, uint64_t address, uint32_t bits, uint64_t value)
{
    if (space_id == ACPI_ADR_SPACE_SYSTEM_MEMORY) {
        return AcpiOsWriteMemory(address, value, bits);
    }
    // The cast loses nothing, since AccessBits limits port units to 32 bits.
    return AcpiHwWritePort(address, static_cast<uint32_t>(value), bits);
}

// Is the block there?  A B block may be missing, or left at address 0 by the FADT.
bool HasBlock(const AcpiGenericAddress* reg)
{
    return reg != nullptr && reg->address != 0;
}

// A register split over an A and a B block: B is optional and ORed in.
ACPI_MUST_CHECK AcpiStatus ReadMultiple(uint32_t* value, const AcpiGenericAddress* register_a, const AcpiGenericAddress* register_b)
{
    uint64_t value_a = 0;
    // The A block is mandatory: if its address is 0, AcpiHwRead fails with AE_BAD_ADDRESS, whereas
    // a missing B block is just left out.
    AcpiStatus status = AcpiHwRead(&value_a, register_a);
    if (AcpiFailure(status)) {
        return status;
    }
    uint64_t value_b = 0;
    if (HasBlock(register_b)) {
        status = AcpiHwRead(&value_b, register_b);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    *value = static_cast<uint32_t>(value_a | value_b);
    return AE_OK;
}

// Both blocks get the same value, A first. If A fails, B is not written; if B fails, A already
// holds the new value.
ACPI_MUST_CHECK AcpiStatus WriteMultiple(uint32_t value, const AcpiGenericAddress* register_a, const AcpiGenericAddress* register_b)
{
    AcpiStatus status = AcpiHwWrite(value, register_a);
    if (AcpiFailure(status)) {
        return status;
    }
    if (HasBlock(register_b)) {
        status = AcpiHwWrite(value, register_b);
    }
    return status;
}

// Where a register id lives: the SMI command port, or an A block with an
// optional B block.
struct RegisterLocation {
    // When set, both block pointers are null and the port comes from the FADT's smi_command.
    bool smi_port;
    const AcpiGenericAddress* register_a;
    // Null for registers that have no B block; otherwise its address may still be 0, which
    // HasBlock checks.
    const AcpiGenericAddress* register_b;
};

// The pointers refer to global register descriptions, so they outlast the call. An unknown id
// leaves the location as it was.
ACPI_MUST_CHECK AcpiStatus LocateRegister(uint32_t register_id, RegisterLocation* location)
{
    const AcpiTableFadt& fadt = AcpiGbl_FADT;
    switch (register_id) {
    case ACPI_REGISTER_PM1_STATUS:
        *location = {false, &AcpiGbl_XPm1aStatus, &AcpiGbl_XPm1bStatus};
        return AE_OK;
    case ACPI_REGISTER_PM1_ENABLE:
        *location = {false, &AcpiGbl_XPm1aEnable, &AcpiGbl_XPm1bEnable};
        return AE_OK;
    case ACPI_REGISTER_PM1_CONTROL:
        *location = {false, &fadt.x_pm1a_control_block, &fadt.x_pm1b_control_block};
        return AE_OK;
    case ACPI_REGISTER_PM2_CONTROL:
        *location = {false, &fadt.x_pm2_control_block, nullptr};
        return AE_OK;
    case ACPI_REGISTER_PM_TIMER:
        *location = {false, &fadt.x_pm_timer_block, nullptr};
        return AE_OK;
    case ACPI_REGISTER_SMI_COMMAND_BLOCK:
        *location = {true, nullptr, nullptr};
        return AE_OK;
    default:
        AcpiError(ACPI_HERE, "Unknown Register ID: 0x%X", register_id);
        return AE_BAD_PARAMETER;
    }
}

}  // namespace

// Returns null for an id beyond the table, which the bit register calls turn into
// AE_BAD_PARAMETER. The entry is static and must not be freed.
const AcpiBitRegisterInfo* AcpiHwGetBitRegisterInfo(uint32_t register_id)
{
    if (register_id > ACPI_BITREG_MAX) {
        AcpiError(ACPI_HERE, "Invalid BitRegister ID: 0x%X", register_id);
        return nullptr;
    }
    return &kBitRegisterInfo[register_id];
}

// Stores the address as soon as reg is known to be non-null, so it may be set even when a later
// check fails. The caller must go by the status.
AcpiStatus AcpiHwValidateRegister(const AcpiGenericAddress* reg, uint8_t max_bit_width, uint64_t* address)
{
    if (reg == nullptr) {
        return AE_BAD_PARAMETER;
    }
    *address = reg->address;
    // Reported without an error message, unlike the checks below: address 0 is how the FADT marks
    // an absent register.
    if (*address == 0) {
        return AE_BAD_ADDRESS;
    }
    if (reg->space_id != ACPI_ADR_SPACE_SYSTEM_MEMORY && reg->space_id != ACPI_ADR_SPACE_SYSTEM_IO) {
        AcpiError(ACPI_HERE, "Unsupported address space: 0x%X", reg->space_id);
        return AE_SUPPORT;
    }
    if (reg->access_width > 4) {
        AcpiError(ACPI_HERE, "Unsupported register access width: 0x%X", reg->access_width);
        return AE_SUPPORT;
    }
    // Offset plus width must fit the 64-bit value that the accesses are assembled in: 32 bits at
    // offset 40 would end at bit 72 and is refused.
    if (reg->bit_width == 0 || reg->bit_width > max_bit_width ||
        uint32_t{reg->bit_width} + reg->bit_offset > 64) {
        AcpiError(ACPI_HERE, "Unsupported register bit width: 0x%X (offset %u)", reg->bit_width, reg->bit_offset);
        return AE_SUPPORT;
    }
    return AE_OK;
}

// Collects the units lowest address first, then shifts the field down. With 8 bits at offset 4 and
// byte access, bytes 0xA0 and 0x05 combine to 0x05A0, and the result is 0x5A. The value is left
// unchanged on failure.
AcpiStatus AcpiHwRead(uint64_t* value, const AcpiGenericAddress* reg)
{
    AcpiTraceScope trace(kThisModule);
    if (value == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    uint64_t address = 0;
    AcpiStatus status = AcpiHwValidateRegister(reg, 64, &address);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    const uint32_t unit = AccessBits(reg);
    const uint32_t total = uint32_t{reg->bit_offset} + reg->bit_width;
    uint64_t result = 0;
    // done counts bits while the address moves in bytes, hence unit / 8.
    for (uint32_t done = 0; done < total; done += unit, address += unit / 8) {
        uint64_t part = 0;
        status = ReadUnit(reg->space_id, address, unit, &part);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        result |= (part & LowBits(unit)) << done;
    }
    *value = (result >> reg->bit_offset) & LowBits(reg->bit_width);
    ACPI_DEBUG_PRINT(ACPI_LV_IO, "Read:  %8.8X%8.8X width %2u from %8.8X%8.8X (%s)\n",
                     static_cast<uint32_t>(*value >> 32), static_cast<uint32_t>(*value), reg->bit_width,
                     static_cast<uint32_t>(reg->address >> 32), static_cast<uint32_t>(reg->address),
                     AcpiUtGetRegionName(reg->space_id));
    return trace.Status(AE_OK);
}

// The reverse of AcpiHwRead: 0x5A for 8 bits at offset 4 goes out as bytes 0xA0 and 0x05. Nothing
// is read first, so bits of a unit outside the field are written as zero. A failure partway leaves
// the earlier units written.
AcpiStatus AcpiHwWrite(uint64_t value, const AcpiGenericAddress* reg)
{
    AcpiTraceScope trace(kThisModule);
    uint64_t address = 0;
    AcpiStatus status = AcpiHwValidateRegister(reg, 64, &address);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    const uint32_t unit = AccessBits(reg);
    const uint32_t total = uint32_t{reg->bit_offset} + reg->bit_width;
    const uint64_t shifted = (value & LowBits(reg->bit_width)) << reg->bit_offset;
    for (uint32_t done = 0; done < total; done += unit, address += unit / 8) {
        status = WriteUnit(reg->space_id, address, unit, (shifted >> done) & LowBits(unit));
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_IO, "Wrote: %8.8X%8.8X width %2u   to %8.8X%8.8X (%s)\n",
                     static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value), reg->bit_width,
                     static_cast<uint32_t>(reg->address >> 32), static_cast<uint32_t>(reg->address),
                     AcpiUtGetRegionName(reg->space_id));
    return trace.Status(AE_OK);
}

AcpiStatus AcpiHwRegisterRead(uint32_t register_id, uint32_t* value)
{
    AcpiTraceScope trace(kThisModule);
    if (value == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    RegisterLocation location{};
    const AcpiStatus status = LocateRegister(register_id, &location);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (location.smi_port) {
        // The FADT gives the SMI command as a plain port number, so it bypasses the generic
        // address path and is accessed as one byte.
        return trace.Status(AcpiHwReadPort(AcpiGbl_FADT.smi_command, value, 8));
    }
    return trace.Status(ReadMultiple(value, location.register_a, location.register_b));
}

AcpiStatus AcpiHwRegisterWrite(uint32_t register_id, uint32_t value)
{
    AcpiTraceScope trace(kThisModule);
    RegisterLocation location{};
    const AcpiStatus status = LocateRegister(register_id, &location);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (location.smi_port) {
        return trace.Status(AcpiHwWritePort(AcpiGbl_FADT.smi_command, value, 8));
    }
    return trace.Status(WriteMultiple(value, location.register_a, location.register_b));
}

// Reads the whole parent register and moves the field down to bit 0: a PM1 control value of 0x1401
// gives 5 for the sleep type (mask 0x1C00, position 10) and 1 for SCI_ENABLE.
AcpiStatus AcpiHwReadBitRegister(uint32_t register_id, uint32_t* value)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{register_id});
    const AcpiBitRegisterInfo* info = AcpiHwGetBitRegisterInfo(register_id);
    if (info == nullptr || value == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    uint32_t register_value = 0;
    const AcpiStatus status = AcpiHwRegisterRead(info->parent_register, &register_value);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *value = (register_value & info->access_bit_mask) >> info->bit_position;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiHwWriteBitRegister(uint32_t register_id, uint32_t value)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{register_id});
    const AcpiBitRegisterInfo* info = AcpiHwGetBitRegisterInfo(register_id);
    if (info == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Excess bits are dropped without an error: for the sleep type, 5 becomes 0x1400, while 9
    // becomes 0x2400 and is cut to 0x0400.
    const uint32_t field = (value << info->bit_position) & info->access_bit_mask;

    // Held from the read to the write back, so that two callers changing different fields of one
    // register cannot undo each other's change.
    SpinLockGuard lock(AcpiGbl_HardwareLock);
    if (info->parent_register == ACPI_REGISTER_PM1_STATUS) {
        // Writing a one clears a status bit, so the others must be written as zero.
        return trace.Status(field ? AcpiHwRegisterWrite(ACPI_REGISTER_PM1_STATUS, field) : AE_OK);
    }
    uint32_t register_value = 0;
    AcpiStatus status = AcpiHwRegisterRead(info->parent_register, &register_value);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // Replaces only the chosen field; the rest of the register goes back as it was read.
    register_value = (register_value & ~uint32_t{info->access_bit_mask}) | field;
    status = AcpiHwRegisterWrite(info->parent_register, register_value);
    return trace.Status(status);
}
