// The table side of the namespace load: finding the DSDT and watching its
// header afterwards.
#include <gtest/gtest.h>

#include <string>

#include "acpi/events/events.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::MakeTable;

// Follows the namespace load from the table side. The first tests install plain images and check
// that the load insists on a DSDT at the global DSDT index, maps it and saves a copy of its header
// for later comparison. The LoadReport tests install definition blocks built from AML, run the
// load, and check its status, its closing report and the names that ended up in the namespace.
class NamespaceLoad : public zgtest::TableListTest {};

TEST_F(NamespaceLoad, NeedsADsdtAtTheDsdtIndex)
{
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "empty list";

    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40)), &index), AE_OK);
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "index never set";
    EXPECT_EQ(Entry(index).pointer, nullptr) << "the list is not touched";

    // The index now names a real entry, so the load gets as far as the signature and refuses the
    // table for that.
    AcpiGbl_DsdtIndex = index;
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_NO_ACPI_TABLES) << "not a DSDT";
    EXPECT_EQ(AcpiGbl_DSDT, nullptr);
}

TEST_F(NamespaceLoad, MapsTheDsdtAndReportsEachLaterChangeOnce)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 64, 0x33));
    // Storing the index in the global is what lets the load find this table.
    ASSERT_EQ(Install(dsdt, &AcpiGbl_DsdtIndex), AE_OK);
    // Without a namespace the DSDT itself cannot load, but it is mapped all the same.
    ASSERT_EQ(AcpiTbLoadNamespace(), AE_CTRL_TERMINATE);
    EXPECT_EQ(AcpiGbl_DSDT, dsdt);
    // The saved header is a copy, not a pointer into the table. A later change to the table can be
    // noticed only because of that.
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.length, 64u);
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.checksum, dsdt->checksum);

    {
        zgtest::CapturedOutput output;
        AcpiTbCheckDsdtHeader();
        EXPECT_EQ(output.Text(), "") << "unchanged";
    }

    // The global DSDT pointer leads to this same image, so the edit is what the next check reads.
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
        // The header line does not show the checksum, so the old and the new line look the same.
        // The second search starts one character past the first hit to prove that there are two.
        ASSERT_NE(old_line, std::string::npos) << text;
        EXPECT_NE(text.find("ACPI: DSDT 0x0000000000000000 000040", old_line + 1), std::string::npos) << text;
    }
    // The check takes over the changed header as the new reference, which is why the next check
    // stays silent.
    EXPECT_EQ(AcpiGbl_OriginalDsdtHeader.checksum, dsdt->checksum);
    {
        zgtest::CapturedOutput output;
        AcpiTbCheckDsdtHeader();
        EXPECT_EQ(output.Text(), "") << "a change is reported once";
    }
}

// Loading every definition block and the report that ends it.
class LoadReport : public zgtest::LoadedNamespaceTest {
protected:
    // The host may make any failure one that the loader does not forgive;
    // a method failing so from module level takes its table with it.
    static AcpiStatus Unforgiving(AcpiStatus status, AcpiName, uint16_t, uint32_t, void*)
    {
        // Only AE_NOT_FOUND is replaced, the status that the missing method in FailingSsdt leads
        // to. Other statuses pass through unchanged.
        return status == AE_NOT_FOUND ? AE_NO_MEMORY : status;
    }

    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        AcpiGbl_ExceptionHandler = Unforgiving;
    }

    void TearDown() override
    {
        // The handler is a global, so it is removed before the base class cleans up and cannot
        // alter the statuses of later tests.
        AcpiGbl_ExceptionHandler = nullptr;
        LoadedNamespaceTest::TearDown();
    }

    // An SSDT whose module-level code calls a method that fails.
    static zgtest::aml::Aml FailingSsdt()
    {
        using namespace zgtest::aml;
        // Building CALL needs the result of BOOM, so the failing method runs while the table is
        // being loaded. The table ID is the one that the error message quotes.
        return Ssdt({Method("BOOM", 0, false, 0, {Return(MethodCall("\\NONE"))}), Name("CALL", MethodCall("BOOM"))},
                    TableOptions{2, "ZGTEST", "FAILSSDT", 1, 0, false});
    }
};

TEST_F(LoadReport, AFailingSsdtIsCountedAndTheOthersStillLoad)
{
    using namespace zgtest::aml;
    InstallDsdt({Name("DSD0", One())});
    Install(FailingSsdt());
    Install(Ssdt({Name("SSD1", One())}));
    // Output from the installs is taken out here, so the text checked below belongs to the load.
    capture_.Take();

    // One failed table does not stop the loop. The terminate status says that the load was only
    // partly successful, here one failure against the DSDT and the last SSDT.
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_CTRL_TERMINATE);
    const std::string text = capture_.Text();
    EXPECT_NE(text.find("ACPI Error: AE_NO_MEMORY, (SSDT:FAILSSDT) while loading table"), std::string::npos) << text;
    EXPECT_NE(text.find("ACPI Error: 1 table load failures, 2 successful"), std::string::npos) << text;
    EXPECT_EQ(text.find("successfully acquired"), std::string::npos) << text;
    EXPECT_NE(Node("\\DSD0"), nullptr);
    EXPECT_NE(Node("\\SSD1"), nullptr);
    // BOOM was defined before the failure, so its absence shows that a failed table's names are
    // removed again.
    EXPECT_EQ(Node("\\BOOM"), nullptr);
    EXPECT_EQ(AcpiGbl_DSDT, reinterpret_cast<AcpiTableHeader*>(images_.front().data()));
}

TEST_F(LoadReport, LoadTablesGoesOnToObjectInitializationAfterFailures)
{
    using namespace zgtest::aml;
    InstallDsdt({Name("DSD0", One())});
    Install(FailingSsdt());
    capture_.Take();

    // The failed SSDT shows up in the report but not in the status, and the load goes on to
    // initialize the objects.
    EXPECT_EQ(AcpiLoadTables(), AE_OK);
    EXPECT_TRUE(AcpiGbl_NamespaceInitialized);
    const std::string text = capture_.Text();
    EXPECT_NE(text.find("1 table load failures, 1 successful"), std::string::npos) << text;
    // The terminate status of a partly failed load is not reported again.
    EXPECT_EQ(text.find("While loading namespace from ACPI tables"), std::string::npos) << text;
}

TEST_F(LoadReport, OnlyDefinitionBlocksAreLoaded)
{
    using namespace zgtest::aml;
    InstallDsdt({});
    const uint32_t psdt = Install(DefinitionBlock("PSDT", {Name("PSD0", One())}));
    const uint32_t osdt = Install(DefinitionBlock("OSDT", {Name("OSD0", One())}));
    const uint32_t other = Install(DefinitionBlock("OEM1", {Name("OEM0", One())}));
    capture_.Take();

    // The three tables counted are the DSDT, which loads although it is empty, the PSDT and the
    // OSDT. The OEM1 table holds valid AML too, but its signature keeps it out.
    EXPECT_EQ(AcpiTbLoadNamespace(), AE_OK);
    EXPECT_NE(capture_.Text().find("ACPI: 3 ACPI AML tables successfully acquired and loaded"), std::string::npos)
        << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(psdt));
    EXPECT_TRUE(AcpiTbIsTableLoaded(osdt));
    EXPECT_FALSE(AcpiTbIsTableLoaded(other));
    EXPECT_NE(Node("\\PSD0"), nullptr);
    EXPECT_NE(Node("\\OSD0"), nullptr);
    EXPECT_EQ(Node("\\OEM0"), nullptr);
}

TEST_F(LoadReport, WithoutADsdtTheLoadIsReportedAndObjectsStillInitialize)
{
    capture_.Take();
    // Unlike the terminate status of a partly failed load, a missing DSDT is reported with this
    // message, yet the call still returns AE_OK.
    EXPECT_EQ(AcpiLoadTables(), AE_OK);
    EXPECT_NE(capture_.Text().find("ACPI Error: AE_NO_ACPI_TABLES, While loading namespace from ACPI tables"),
              std::string::npos)
        << capture_.Text();
}

TEST_F(LoadReport, InitializeObjectsWithStartupFlagsRunsNoIni)
{
    using namespace zgtest::aml;
    // FLAG starts at 0 and would hold 0x55 if _INI ran, so its value tells whether the method was
    // called.
    InstallDsdt({
        Name("FLAG", Zero()),
        Scope("\\_SB", {Method("_INI", 0, false, 0, {Store(Integer(0x55), NameString("\\FLAG"))})}),
    });
    ASSERT_EQ(AcpiLoadTables(), AE_OK);
    // The call below changes the global startup flags, so they are saved here and put back before
    // the test ends.
    const uint32_t flags = AcpiGbl_StartupFlags;
    EXPECT_EQ(AcpiInitializeObjects(0x72), AE_OK);
    EXPECT_TRUE(AcpiGbl_StartupFlags & ACPI_INITIALIZED_OK);
    AcpiGbl_StartupFlags = flags;
    // This must stop the test if the name is missing, because the next line reads through the
    // pointer.
    ASSERT_NE(ObjectAt("\\FLAG"), nullptr);
    EXPECT_EQ(ObjectAt("\\FLAG")->integer.value, 0u);
}

}  // namespace
