// Hardware access: the checked port operations, the fixed ACPI registers
// the FADT describes, bit registers, sleep-type data, ACPI mode and the PM
// timer.  On this host every access ends in the OS layer's port and memory
// stubs, so nothing reaches a device.
#pragma once

#include <cstdint>

#include "acpi/include/status.h"
#include "acpi/include/types.h"
#include "acpi/tables/tables.h"

// ---- Port access (hwvalid) -----------------------------------------------

// Highest port number the checks accept.
constexpr AcpiIoAddress ACPI_IO_ADDRESS_LIMIT = 0xFFFF;

// Off by default and never switched on here: when set, port addresses are
// cut to 16 bits before they are checked.
extern bool AcpiGbl_TruncateIoAddresses;

// Rejects widths other than 8, 16 and 32 bits (AE_BAD_PARAMETER) and port
// ranges that end above 0xFFFF (AE_LIMIT).
ACPI_MUST_CHECK AcpiStatus AcpiHwValidateIoRequest(AcpiIoAddress address, uint32_t bit_width);
// True when the port belongs to a legacy device whose bytes never reach the stubs.
bool AcpiHwIsProtectedPort(AcpiIoAddress port);

// Checked port accesses.  Bytes of a protected port are skipped: a write
// drops them and a read returns 0xFF for them, as if nothing answered.
ACPI_MUST_CHECK AcpiStatus AcpiHwReadPort(AcpiIoAddress address, uint32_t* value, uint32_t bit_width);
ACPI_MUST_CHECK AcpiStatus AcpiHwWritePort(AcpiIoAddress address, uint32_t value, uint32_t bit_width);

// For tests: called with every access that the port operations hand to the
// OS layer, after the checks (null: no observer).
using AcpiHwPortObserver = void (*)(bool is_write, AcpiIoAddress address, uint32_t value, uint32_t bit_width);
void AcpiHwSetPortObserver(AcpiHwPortObserver observer);

// ---- Registers (hwregs) --------------------------------------------------

// Fixed registers, each the combination of its A and B blocks where both exist.
constexpr uint32_t ACPI_REGISTER_PM1_STATUS = 0x01;
constexpr uint32_t ACPI_REGISTER_PM1_ENABLE = 0x02;
constexpr uint32_t ACPI_REGISTER_PM1_CONTROL = 0x03;
constexpr uint32_t ACPI_REGISTER_PM2_CONTROL = 0x04;
constexpr uint32_t ACPI_REGISTER_PM_TIMER = 0x05;
constexpr uint32_t ACPI_REGISTER_SMI_COMMAND_BLOCK = 0x06;

// Bit registers.  ORDER: the bit-register table follows these values.
constexpr uint32_t ACPI_BITREG_TIMER_STATUS = 0x00;
constexpr uint32_t ACPI_BITREG_BUS_MASTER_STATUS = 0x01;
constexpr uint32_t ACPI_BITREG_GLOBAL_LOCK_STATUS = 0x02;
constexpr uint32_t ACPI_BITREG_POWER_BUTTON_STATUS = 0x03;
constexpr uint32_t ACPI_BITREG_SLEEP_BUTTON_STATUS = 0x04;
constexpr uint32_t ACPI_BITREG_RT_CLOCK_STATUS = 0x05;
constexpr uint32_t ACPI_BITREG_WAKE_STATUS = 0x06;
constexpr uint32_t ACPI_BITREG_PCIEXP_WAKE_STATUS = 0x07;
constexpr uint32_t ACPI_BITREG_TIMER_ENABLE = 0x08;
constexpr uint32_t ACPI_BITREG_GLOBAL_LOCK_ENABLE = 0x09;
constexpr uint32_t ACPI_BITREG_POWER_BUTTON_ENABLE = 0x0A;
constexpr uint32_t ACPI_BITREG_SLEEP_BUTTON_ENABLE = 0x0B;
constexpr uint32_t ACPI_BITREG_RT_CLOCK_ENABLE = 0x0C;
constexpr uint32_t ACPI_BITREG_PCIEXP_WAKE_DISABLE = 0x0D;
constexpr uint32_t ACPI_BITREG_SCI_ENABLE = 0x0E;
constexpr uint32_t ACPI_BITREG_BUS_MASTER_RLD = 0x0F;
constexpr uint32_t ACPI_BITREG_GLOBAL_LOCK_RELEASE = 0x10;
constexpr uint32_t ACPI_BITREG_SLEEP_TYPE = 0x11;
constexpr uint32_t ACPI_BITREG_SLEEP_ENABLE = 0x12;
constexpr uint32_t ACPI_BITREG_ARB_DISABLE = 0x13;
constexpr uint32_t ACPI_BITREG_MAX = 0x13;
constexpr uint32_t ACPI_NUM_BITREG = ACPI_BITREG_MAX + 1;

struct AcpiBitRegisterInfo {
    uint8_t parent_register;  // ACPI_REGISTER_*
    uint8_t bit_position;
    uint16_t access_bit_mask;
};

// Null for an ID above ACPI_BITREG_MAX.
const AcpiBitRegisterInfo* AcpiHwGetBitRegisterInfo(uint32_t register_id);

// Checks a generic address for an access of at most max_bit_width bits:
// null → AE_BAD_PARAMETER, address 0 → AE_BAD_ADDRESS, a space other than
// system memory or I/O, a width of 0 or above the maximum → AE_SUPPORT.
ACPI_MUST_CHECK AcpiStatus AcpiHwValidateRegister(const AcpiGenericAddress* reg, uint8_t max_bit_width, uint64_t* address);
// Reads or writes the register a generic address describes (up to 64 bits);
// I/O goes through the checked port operations in units of at most 32 bits.
ACPI_MUST_CHECK AcpiStatus AcpiHwRead(uint64_t* value, const AcpiGenericAddress* reg);
ACPI_MUST_CHECK AcpiStatus AcpiHwWrite(uint64_t value, const AcpiGenericAddress* reg);
// Fixed registers by ACPI_REGISTER_* number; A and B blocks are read and
// ORed, writes go to both.  An unknown number is AE_BAD_PARAMETER.
ACPI_MUST_CHECK AcpiStatus AcpiHwRegisterRead(uint32_t register_id, uint32_t* value);
ACPI_MUST_CHECK AcpiStatus AcpiHwRegisterWrite(uint32_t register_id, uint32_t value);
// Bit registers without the reduced-hardware check of the public calls.
// Status bits are write-one-to-clear, so a status write touches only its bit.
ACPI_MUST_CHECK AcpiStatus AcpiHwReadBitRegister(uint32_t register_id, uint32_t* value);
ACPI_MUST_CHECK AcpiStatus AcpiHwWriteBitRegister(uint32_t register_id, uint32_t value);

// Public register access (hwxface).  The bit-register calls are AE_SUPPORT
// on reduced hardware, which has no fixed registers.
ACPI_MUST_CHECK AcpiStatus AcpiRead(uint64_t* value, const AcpiGenericAddress* reg);
ACPI_MUST_CHECK AcpiStatus AcpiWrite(uint64_t value, const AcpiGenericAddress* reg);
ACPI_MUST_CHECK AcpiStatus AcpiReadBitRegister(uint32_t register_id, uint32_t* value);
ACPI_MUST_CHECK AcpiStatus AcpiWriteBitRegister(uint32_t register_id, uint32_t value);

// Sleep states S0 to S5.
constexpr uint8_t ACPI_S_STATE_COUNT = 6;
// The SLP_TYP values of a sleep state from the firmware's \_Sx_ package.
ACPI_MUST_CHECK AcpiStatus AcpiGetSleepTypeData(uint8_t sleep_state, uint8_t* sleep_type_a, uint8_t* sleep_type_b);

// ---- ACPI mode (hwacpi) --------------------------------------------------

constexpr uint32_t ACPI_SYS_MODE_UNKNOWN = 0xFFFFFFFF;
constexpr uint32_t ACPI_SYS_MODE_LEGACY = 0;
constexpr uint32_t ACPI_SYS_MODE_ACPI = 1;

// The mode found when the subsystem was enabled.
extern uint32_t AcpiGbl_OriginalMode;

uint32_t AcpiHwGetMode();
ACPI_MUST_CHECK AcpiStatus AcpiHwSetMode(uint32_t mode);
// Switches the machine into ACPI mode unless it is in it already.
ACPI_MUST_CHECK AcpiStatus AcpiEnable();

// ---- PM timer (hwtimer) --------------------------------------------------

// FADT flag: the PM timer counts 32 bits instead of 24.
constexpr uint32_t ACPI_FADT_32BIT_TIMER = 1u << 8;
// Ticks per second of the PM timer.
constexpr uint64_t ACPI_PM_TIMER_FREQUENCY = 3579545;

// Bits the PM timer counts, by the FADT's flag, whether or not there is a timer.
uint32_t AcpiHwGetTimerBits();
// All AE_SUPPORT when the FADT has no PM timer.
ACPI_MUST_CHECK AcpiStatus AcpiGetTimerResolution(uint32_t* resolution);
ACPI_MUST_CHECK AcpiStatus AcpiGetTimer(uint32_t* ticks);
// Microseconds between two timer readings, allowing for one wrap of the counter.
ACPI_MUST_CHECK AcpiStatus AcpiGetTimerDuration(uint32_t start_ticks, uint32_t end_ticks, uint32_t* time_elapsed);
