// Generic-address accesses, the fixed registers of the local FADT, bit
// registers, ACPI mode and the PM timer.
#include <gtest/gtest.h>

#include "acpi/hardware/hardware.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/hardware/port_log.h"
#include "tests/support/capture.h"

namespace {

using zgtest::PortAccess;
using zgtest::PortLog;

// Bit offset and access width are left at 0; the tests that need other values spell out the whole
// structure.
AcpiGenericAddress Io(uint64_t address, uint8_t bit_width)
{
    return AcpiGenericAddress{ACPI_ADR_SPACE_SYSTEM_IO, bit_width, 0, 0, address};
}

// Close to the layout the built-in FADT converts to: PM1a/PM1b event
// blocks of 4 bytes (2-byte status, 2-byte enable), 16-bit control, 8-bit
// PM2 control and a 24-bit PM timer.  PM2 moves off 0xC0, a protected port.
class Registers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
        AcpiTbTerminate();
        AcpiGbl_XPm1aStatus = Io(0x1AAA, 16);
        AcpiGbl_XPm1aEnable = Io(0x1AAC, 16);
        AcpiGbl_XPm1bStatus = Io(0x1BBB, 16);
        AcpiGbl_XPm1bEnable = Io(0x1BBD, 16);
        AcpiGbl_FADT.x_pm1a_control_block = Io(0xB0, 16);
        AcpiGbl_FADT.x_pm2_control_block = Io(0x800, 8);
        // The register is 32 bits wide, but the counter in it has 24 bits unless the FADT flags
        // say otherwise.
        AcpiGbl_FADT.x_pm_timer_block = Io(0xA0, 32);
    }
    void TearDown() override
    {
        AcpiTbTerminate();
        AcpiUtMutexTerminate();
    }

    // Port reads are answered with all ones, which explains many values expected below. The log is
    // reached through static calls and keeps growing, so tests clear it between steps.
    PortLog log_;
    zgtest::CapturedOutput output_;
};

TEST_F(Registers, GenericAddressChecks)
{
    struct Case {
        const char* what;
        AcpiGenericAddress reg;
        AcpiStatus expected;
    };
    // Apart from the first two, each entry breaks one rule. In the last one the width alone would
    // fit, but offset 8 plus 60 bits ends at bit 68.
    const Case cases[] = {
        {"I/O", Io(0x1234, 32), AE_OK},
        {"memory", {ACPI_ADR_SPACE_SYSTEM_MEMORY, 64, 0, 0, 0x12345678}, AE_OK},
        {"address 0", Io(0, 8), AE_BAD_ADDRESS},
        {"PCI space", {2, 32, 0, 0, 0x1000}, AE_SUPPORT},
        {"bit width 0", Io(0x1234, 0), AE_SUPPORT},
        {"a whole GPE block", Io(0x3210, 255), AE_SUPPORT},
        {"access width 5", {ACPI_ADR_SPACE_SYSTEM_IO, 8, 0, 5, 0x1234}, AE_SUPPORT},
        {"offset beyond 64 bits", {ACPI_ADR_SPACE_SYSTEM_IO, 60, 8, 0, 0x1234}, AE_SUPPORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t value = 0;
        EXPECT_EQ(AcpiRead(&value, &c.reg), c.expected);
        EXPECT_EQ(AcpiWrite(value, &c.reg), c.expected);
    }
    uint64_t value = 0;
    EXPECT_EQ(AcpiRead(&value, nullptr), AE_BAD_PARAMETER);
    // Entry 0 is a register that reads successfully above, so only the missing output can cause
    // the error.
    EXPECT_EQ(AcpiRead(nullptr, &cases[0].reg), AE_BAD_PARAMETER);
}

TEST_F(Registers, WideIoRegistersSplitIntoDwordPorts)
{
    const AcpiGenericAddress reg = Io(0x1234, 64);
    uint64_t value = 0;
    ASSERT_EQ(AcpiRead(&value, &reg), AE_OK);
    EXPECT_EQ(value, ~uint64_t{0});
    ASSERT_EQ(AcpiWrite(0x1122334455667788, &reg), AE_OK);
    // Each entry holds write flag, port, value and width. The low half comes first: 0x55667788
    // goes to port 0x1234 and 0x11223344 to the port four bytes higher.
    const std::vector<PortAccess> expected = {{false, 0x1234, 0xFFFFFFFF, 32},
                                              {false, 0x1238, 0xFFFFFFFF, 32},
                                              {true, 0x1234, 0x55667788, 32},
                                              {true, 0x1238, 0x11223344, 32}};
    EXPECT_EQ(PortLog::Accesses(), expected);

    // Memory goes to the memory stubs, which read 0.
    PortLog::Accesses().clear();
    const AcpiGenericAddress memory{ACPI_ADR_SPACE_SYSTEM_MEMORY, 64, 0, 0, 0x12345678};
    ASSERT_EQ(AcpiRead(&value, &memory), AE_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(PortLog::Accesses().empty());
}

TEST_F(Registers, BitRegisterWrites)
{
    // An enable bit is read, modified and written to both blocks.
    ASSERT_EQ(AcpiWriteBitRegister(ACPI_BITREG_GLOBAL_LOCK_ENABLE, 0), AE_OK);
    // The ports read as 0xFFFF, and clearing bit 5 leaves 0xFFDF.
    EXPECT_EQ(PortLog::Writes(), (std::vector<PortAccess>{{true, 0x1AAC, 0xFFDF, 16}, {true, 0x1BBD, 0xFFDF, 16}}));

    // A status bit is write-one-to-clear: only its bit is written, nothing is read.
    PortLog::Accesses().clear();
    ASSERT_EQ(AcpiWriteBitRegister(ACPI_BITREG_WAKE_STATUS, 1), AE_OK);
    EXPECT_EQ(PortLog::Accesses(),
              (std::vector<PortAccess>{{true, 0x1AAA, 0x8000, 16}, {true, 0x1BBB, 0x8000, 16}}));

    PortLog::Accesses().clear();
    ASSERT_EQ(AcpiWriteBitRegister(ACPI_BITREG_SLEEP_ENABLE, 0), AE_OK);
    ASSERT_EQ(AcpiWriteBitRegister(ACPI_BITREG_ARB_DISABLE, 1), AE_OK);
    // 0xDFFF is the all-ones value read back with bit 13 cleared. The PM2 write is 0xFF because
    // setting a bit in a register that already reads as all ones changes nothing.
    EXPECT_EQ(PortLog::Writes(), (std::vector<PortAccess>{{true, 0xB0, 0xDFFF, 16}, {true, 0x800, 0xFF, 8}}))
        << "PM1b control is absent and skipped";

    uint32_t value = 0;
    ASSERT_EQ(AcpiReadBitRegister(ACPI_BITREG_SLEEP_TYPE, &value), AE_OK);
    EXPECT_EQ(value, 7u) << "three bits of all ones";
    EXPECT_EQ(AcpiReadBitRegister(ACPI_BITREG_MAX + 1, &value), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiWriteBitRegister(ACPI_BITREG_MAX + 1, 1), AE_BAD_PARAMETER);

    // With reduced hardware both directions must be refused before any port is touched, hence the
    // empty log.
    AcpiGbl_ReducedHardware = true;
    PortLog::Accesses().clear();
    EXPECT_EQ(AcpiWriteBitRegister(ACPI_BITREG_WAKE_STATUS, 1), AE_SUPPORT);
    EXPECT_EQ(AcpiReadBitRegister(ACPI_BITREG_WAKE_STATUS, &value), AE_SUPPORT);
    EXPECT_TRUE(PortLog::Accesses().empty());
}

TEST_F(Registers, FixedRegisterNumbers)
{
    uint32_t value = 0;
    EXPECT_EQ(AcpiHwRegisterRead(0, &value), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiHwRegisterWrite(7, 0), AE_BAD_PARAMETER);
    AcpiGbl_FADT.smi_command = 0xB2;
    // The command goes to the port named in the FADT as a single byte.
    ASSERT_EQ(AcpiHwRegisterWrite(ACPI_REGISTER_SMI_COMMAND_BLOCK, 0xA0), AE_OK);
    EXPECT_EQ(PortLog::Writes(), (std::vector<PortAccess>{{true, 0xB2, 0xA0, 8}}));
}

TEST_F(Registers, EnableFindsTheStubsAlreadyInAcpiMode)
{
    // Index 0 stands for a FADT that was found, while ACPI_UINT32_MAX below means there is none.
    // Command port and enable value are both set, so the missing write comes from the mode check
    // and not from an incomplete FADT.
    AcpiGbl_FadtIndex = 0;
    AcpiGbl_FADT.smi_command = 0xB2;
    AcpiGbl_FADT.acpi_enable = 0xA0;
    EXPECT_EQ(AcpiHwGetMode(), ACPI_SYS_MODE_ACPI) << "SCI_EN reads as one";
    EXPECT_EQ(AcpiEnable(), AE_OK);
    EXPECT_EQ(PortLog::LastWrite(0xB2), -1) << "nothing to switch, so the SMI command port stays untouched";

    AcpiGbl_FadtIndex = ACPI_UINT32_MAX;
    EXPECT_EQ(AcpiEnable(), AE_NO_ACPI_TABLES);
}

TEST_F(Registers, PmTimer)
{
    uint32_t resolution = 0;
    ASSERT_EQ(AcpiGetTimerResolution(&resolution), AE_OK);
    EXPECT_EQ(resolution, 24u);
    uint32_t ticks = 0;
    ASSERT_EQ(AcpiGetTimer(&ticks), AE_OK);
    EXPECT_EQ(ticks, 0x00FFFFFFu) << "all ones cut to the 24-bit counter";

    struct Case {
        bool extended;
        uint32_t start;
        uint32_t end;
        uint32_t microseconds;
    };
    // Results are cut to whole microseconds: 4096 ticks last 1144.28 and 8192 ticks 2288.56,
    // giving 1144 and 2288. From 0xFFF000 to 0x001000 the 24-bit counter wraps, and the difference
    // is 0x2000, or 8192 ticks. A single tick lasts about 0.28 microseconds and gives 0. The last
    // entry is one full second of ticks.
    const Case cases[] = {
        {false, 0x1000, 0x2000, 1144},    // 4096 ticks of 3.579545 MHz
        {false, 0xFFFFFF, 0x000000, 0},   // one tick across the 24-bit wrap
        {false, 0xFFF000, 0x001000, 2288},
        {true, 0xFFFFF000, 0x00001000, 2288},
        {true, 0, 3579545, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << ".." << c.end);
        // The flag decides whether a wrap is computed over 32 or 24 bits.
        AcpiGbl_FADT.flags = c.extended ? ACPI_FADT_32BIT_TIMER : 0;
        uint32_t elapsed = 0;
        ASSERT_EQ(AcpiGetTimerDuration(c.start, c.end, &elapsed), AE_OK);
        EXPECT_EQ(elapsed, c.microseconds);
    }

    // An all-zero address means there is no timer, so reading it and asking its resolution are
    // unsupported. The null output is still reported as a bad parameter.
    AcpiGbl_FADT.x_pm_timer_block = AcpiGenericAddress{};
    EXPECT_EQ(AcpiGetTimer(&ticks), AE_SUPPORT);
    EXPECT_EQ(AcpiGetTimerResolution(&resolution), AE_SUPPORT);
    EXPECT_EQ(AcpiGetTimerDuration(0, 1, nullptr), AE_BAD_PARAMETER);
}

TEST(SleepTypeData, RefusesStatesBeyondS5AndMissingOutputs)
{
    uint8_t a = 0;
    uint8_t b = 0;
    // The count is the first value past the valid states. The next two calls use the valid state
    // 5, so only the missing output can be refused.
    EXPECT_EQ(AcpiGetSleepTypeData(ACPI_S_STATE_COUNT, &a, &b), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetSleepTypeData(5, nullptr, &b), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetSleepTypeData(5, &a, nullptr), AE_BAD_PARAMETER);
}

}  // namespace
