// The port checks and the protected legacy ports.
#include <gtest/gtest.h>

#include "acpi/hardware/hardware.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/hardware/port_log.h"
#include "tests/support/capture.h"

namespace {

using zgtest::PortAccess;
using zgtest::PortLog;

TEST(PortCheck, WidthsAndRanges)
{
    zgtest::CapturedOutput output;
    struct Case {
        AcpiIoAddress address;
        uint32_t bit_width;
        AcpiStatus expected;
    };
    const Case cases[] = {
        {0x1000, 8, AE_OK},
        {0x1000, 16, AE_OK},
        {0x1000, 32, AE_OK},
        {0x1000, 0, AE_BAD_PARAMETER},
        {0x1000, 24, AE_BAD_PARAMETER},
        {0x1000, 64, AE_BAD_PARAMETER},
        {0xFFFF, 8, AE_OK},
        {0xFFFE, 16, AE_OK},
        {0xFFFC, 32, AE_OK},
        {0xFFFF, 16, AE_LIMIT},
        {0xFFFE, 32, AE_LIMIT},
        {0x10000, 8, AE_LIMIT},
        {~AcpiIoAddress{0}, 8, AE_LIMIT},  // would wrap to 0 if only the end were tested
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "/" << std::dec << c.bit_width);
        EXPECT_EQ(AcpiHwValidateIoRequest(c.address, c.bit_width), c.expected);

        // The port operations apply the same check, and a refused access never reaches the stubs.
        PortLog log;
        uint32_t value = 0x5A5A5A5A;
        EXPECT_EQ(AcpiHwReadPort(c.address, &value, c.bit_width), c.expected);
        EXPECT_EQ(AcpiHwWritePort(c.address, 0x12345678, c.bit_width), c.expected);
        if (c.expected == AE_OK) {
            EXPECT_EQ(value, c.bit_width == 32 ? 0xFFFFFFFFu : (1u << c.bit_width) - 1) << "the stub's all ones";
            const std::vector<PortAccess> expected = {{false, c.address, value, c.bit_width},
                                                      {true, c.address, 0x12345678, c.bit_width}};
            EXPECT_EQ(PortLog::Accesses(), expected);
        } else {
            EXPECT_EQ(value, 0x5A5A5A5Au);
            EXPECT_TRUE(PortLog::Accesses().empty());
        }
    }
    EXPECT_EQ(AcpiHwReadPort(0x1000, nullptr, 8), AE_BAD_PARAMETER);
}

TEST(PortCheck, ProtectedPortsAreAcceptedButKeptFromTheStubs)
{
    PortLog log;
    uint32_t value = 0;
    // The real-time clock index port: accepted, answered with all ones, never passed on.
    EXPECT_EQ(AcpiHwWritePort(0x70, 0x8F, 8), AE_OK);
    EXPECT_EQ(AcpiHwReadPort(0x71, &value, 8), AE_OK);
    EXPECT_EQ(value, 0xFFu);
    EXPECT_TRUE(PortLog::Accesses().empty());

    // A dword straddling 0x6E..0x71: only the two unprotected bytes go out, one at a time.
    EXPECT_EQ(AcpiHwWritePort(0x6E, 0x44332211, 32), AE_OK);
    EXPECT_EQ(AcpiHwReadPort(0x6E, &value, 32), AE_OK);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    const std::vector<PortAccess> straddling = {
        {true, 0x6E, 0x11, 8}, {true, 0x6F, 0x22, 8}, {false, 0x6E, 0xFF, 8}, {false, 0x6F, 0xFF, 8}};
    EXPECT_EQ(PortLog::Accesses(), straddling);

    // The PCI configuration ports are protected as a whole, their neighbours are not.
    PortLog::Accesses().clear();
    EXPECT_EQ(AcpiHwWritePort(0xCF8, 0x80000000, 32), AE_OK);
    EXPECT_EQ(AcpiHwWritePort(0xCF4, 0xAABBCCDD, 32), AE_OK);
    const std::vector<PortAccess> neighbours = {{true, 0xCF4, 0xAABBCCDD, 32}};
    EXPECT_EQ(PortLog::Accesses(), neighbours);

    EXPECT_TRUE(AcpiHwIsProtectedPort(0x20));
    EXPECT_TRUE(AcpiHwIsProtectedPort(0xCFF));
    EXPECT_FALSE(AcpiHwIsProtectedPort(0x80));
    EXPECT_FALSE(AcpiHwIsProtectedPort(0xB2));
}

TEST(PortCheck, TruncationCutsAddressesTo16Bits)
{
    PortLog log;
    AcpiGbl_TruncateIoAddresses = true;
    const AcpiStatus status = AcpiHwWritePort(0x12340400, 1, 8);
    AcpiGbl_TruncateIoAddresses = false;
    EXPECT_EQ(status, AE_OK);
    const std::vector<PortAccess> expected = {{true, 0x0400, 1, 8}};
    EXPECT_EQ(PortLog::Accesses(), expected);
    zgtest::CapturedOutput output;
    EXPECT_EQ(AcpiHwWritePort(0x12340400, 1, 8), AE_LIMIT) << "off by default";
}

}  // namespace
