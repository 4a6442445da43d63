// A namespace with its predefined objects plus the built-in local table set
// installed, the port log running, and events torn down after each test.
#pragma once

#include <gtest/gtest.h>

#include "acpi/events/events.h"
#include "acpi/hardware/hardware.h"
#include "acpi/tables/tables.h"
#include "host/host.h"
#include "tests/acpi/hardware/port_log.h"
#include "tests/acpi/namespace/namespace_fixture.h"

namespace zgtest {

// Ports of the built-in FADT after conversion: PM1a event block 0x1AAA
// (status, then enable at +2), PM1b 0x1BBB, GPE0 0x3210 and GPE1 0xBA98 of
// 32 bytes each (16 status registers, then 16 enable registers).
constexpr AcpiIoAddress kPm1aEnable = 0x1AAC;
constexpr AcpiIoAddress kPm1bEnable = 0x1BBD;
constexpr AcpiIoAddress kGpe0Block = 0x3210;
constexpr AcpiIoAddress kGpe1Block = 0xBA98;
constexpr uint32_t kGpeRegistersPerBlock = 16;

class EventsTest : public NamespaceTest {
protected:
    void SetUp() override
    {
        NamespaceTest::SetUp();
        AcpiTbTerminate();
        ASSERT_EQ(HsBuildLocalTables(nullptr), AE_OK);
        ASSERT_EQ(HsInstallTables(), AE_OK);
        PortLog::Accesses().clear();
    }
    void TearDown() override
    {
        AcpiEvTerminate();
        AcpiTbTerminate();
        NamespaceTest::TearDown();
    }

    PortLog port_log_;
};

}  // namespace zgtest
