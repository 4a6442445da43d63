// The table side of the namespace load: finding the DSDT and watching its
// header afterwards.
#include <gtest/gtest.h>

#include <string>

#include "acpi/tables/tables.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::MakeTable;

class NamespaceLoad : public zgtest::TableListTest {};

TEST_F(NamespaceLoad, NeedsADsdtAtTheDsdtIndex)
{
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "empty list";

    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40)), &index), AE_OK);
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "index never set";
    EXPECT_EQ(Entry(index).pointer, nullptr) << "the list is not touched";

    AcpiGbl_DsdtIndex = index;
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "not a DSDT";
    EXPECT_EQ(AcpiGbl_DSDT, nullptr);
}

TEST_F(NamespaceLoad, MapsTheDsdtAndReportsEachLaterChangeOnce)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 64, 0x33));
    ASSERT_EQ(Install(dsdt, &AcpiGbl_DsdtIndex), AE_OK);
    ASSERT_EQ(AcpiTbLoadNamespace(), AE_OK);
    EXPECT_EQ(AcpiGbl_DSDT, dsdt);
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.length, 64u);
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.checksum, dsdt->checksum);

    {
        zgtest::CapturedOutput output;
        AcpiTbCheckDsdtHeader();
        EXPECT_EQ(output.Text(), "") << "unchanged";
    }

    dsdt->checksum = static_cast<uint8_t>(dsdt->checksum + 1);
    {
        zgtest::CapturedOutput output;
        AcpiTbCheckDsdtHeader();
        const std::string text = output.Text();
        EXPECT_NE(text.find("Firmware Error (ACPI): The DSDT has been corrupted or replaced - old, new headers below"),
                  std::string::npos)
            << text;
        // The old and the new header, both at address 0.
        const size_t old_line = text.find("ACPI: DSDT 0x0000000000000000 000040");
        ASSERT_NE(old_line, std::string::npos) << text;
        EXPECT_NE(text.find("ACPI: DSDT 0x0000000000000000 000040", old_line + 1), std::string::npos) << text;
    }
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.checksum, dsdt->checksum);
    {
        zgtest::CapturedOutput output;
        AcpiTbCheckDsdtHeader();
        EXPECT_EQ(output.Text(), "") << "a change is reported once";
    }
}

}  // namespace
