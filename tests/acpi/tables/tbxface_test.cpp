// The public table interface: lookups by signature, instance and index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::AddressOf;
using zgtest::MakeTable;

// Exercises the public lookups against a list with an APIC table at index 0 and two SSDTs at 1 and
// 2. A header lookup copies the header out and keeps no mapping, while a table lookup returns a
// pointer and raises the entry's use count. The last test does without the fixture: it sets up the
// mutexes itself and checks how the table list is first created.
class TableInterface : public zgtest::TableListTest {
protected:
    void SetUp() override
    {
        TableListTest::SetUp();
        first_ = images_.Add(MakeTable("SSDT", 40, 1));
        // The two SSDTs differ in length, 40 and 48, so a copied header tells by its length which
        // of them was found.
        second_ = images_.Add(MakeTable("SSDT", 48, 2));
        uint32_t index = 99;
        ASSERT_EQ(Install(images_.Add(MakeTable("APIC", 44)), &index), AE_OK);
        ASSERT_EQ(Install(first_, &index), AE_OK);
        ASSERT_EQ(Install(second_, &index), AE_OK);
    }

    AcpiTableHeader* first_ = nullptr;
    AcpiTableHeader* second_ = nullptr;
};

TEST_F(TableInterface, HeaderByInstance)
{
    struct Case {
        uint32_t instance;
        AcpiStatus status;
        uint32_t length;
    };
    // Instances count from 1, and 0 is taken as the first, so 0 and 1 both give the 40-byte table.
    // There is no third SSDT.
    const Case cases[] = {{0, AE_OK, 40}, {1, AE_OK, 40}, {2, AE_OK, 48}, {3, AE_NOT_FOUND, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        // The header is cleared for each case, so a length of 0 after AE_NOT_FOUND shows that
        // nothing was copied.
        AcpiTableHeader header{};
        ASSERT_EQ(AcpiGetTableHeader("SSDT", c.instance, &header), c.status);
        EXPECT_EQ(header.length, c.length);
    }
    AcpiTableHeader header{};
    EXPECT_EQ(AcpiGetTableHeader("HPET", 1, &header), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGetTableHeader(nullptr, 1, &header), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetTableHeader("SSDT", 1, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(Entry(1).pointer, nullptr) << "reading a header holds nothing";
}

TEST_F(TableInterface, HeaderOfAnUnmappedCallerTableIsNotFound)
{
    // A caller's pointer cannot be mapped afresh, so without a mapping there is no header.
    AcpiTableHeader* hpet = images_.Add(MakeTable("HPET", 56));
    uint32_t index = 99;
    ASSERT_EQ(AcpiTbInstallStandardTable(AddressOf(hpet), ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL, false, false, &index),
              AE_OK);
    AcpiTableHeader header{};
    EXPECT_EQ(AcpiGetTableHeader("HPET", 1, &header), AE_NOT_FOUND);

    AcpiTableHeader* held = nullptr;
    // This lookup maps the table and keeps it in use, so the header call that failed above now has
    // a mapping to copy from.
    ASSERT_EQ(AcpiGetTable("HPET", 1, &held), AE_OK);
    ASSERT_EQ(AcpiGetTableHeader("HPET", 1, &header), AE_OK);
    EXPECT_EQ(header.length, 56u);
}

TEST_F(TableInterface, TableByInstanceIsCounted)
{
    // The pointer starts out set, so that the null found below must come from the failed lookup.
    AcpiTableHeader* table = first_;
    EXPECT_EQ(AcpiGetTable("HPET", 1, &table), AE_NOT_FOUND);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(AcpiGetTable(nullptr, 1, &table), AE_BAD_PARAMETER);

    ASSERT_EQ(AcpiGetTable("SSDT", 2, &table), AE_OK);
    EXPECT_EQ(table, second_);
    // The second lookup returns the same table and counts again. Uses are counted for each entry,
    // so the other SSDT stays at 0.
    ASSERT_EQ(AcpiGetTable("SSDT", 2, &table), AE_OK);
    EXPECT_EQ(Entry(2).use_count, 2u);
    EXPECT_EQ(Entry(1).use_count, 0u);
}

TEST_F(TableInterface, TableByIndex)
{
    AcpiTableHeader* table = nullptr;
    ASSERT_EQ(AcpiGetTableByIndex(1, &table), AE_OK);
    EXPECT_EQ(table, first_);
    EXPECT_EQ(Entry(1).use_count, 1u);

    table = first_;
    // Three tables are installed, so 3 is the first index past the end. The pointer was set again
    // just before to show that this failure clears it too.
    EXPECT_EQ(AcpiGetTableByIndex(3, &table), AE_BAD_PARAMETER);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(AcpiGetTableByIndex(0, nullptr), AE_BAD_PARAMETER);
}

TEST(TableInitialization, ListStartsWithFourEntriesAndNeedsARootPointer)
{
    ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
    // The list is global, so whatever earlier tests in the same program left in it is dropped
    // first.
    AcpiTbTerminate();

    // This program never built a local table set, so the host has no root pointer.
    ASSERT_EQ(AcpiOsGetRootPointer(), 0u);
    // The call fails for want of a root pointer, but the list is set up before that, which is why
    // its state can be checked below.
    EXPECT_EQ(AcpiInitializeTables(nullptr, 32, true), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGbl_RootTableList.capacity, 4u) << "the count does not size the list";
    EXPECT_EQ(AcpiGbl_RootTableList.count, 0u);
    EXPECT_EQ(AcpiGbl_RootTableList.flags, ACPI_ROOT_ALLOW_RESIZE | ACPI_ROOT_ORIGIN_ALLOCATED);

    // A caller's array is used as it is.
    AcpiTbTerminate();
    AcpiTableDesc initial[2];
    // The array is filled with ones so that the zero address checked below proves that the call
    // cleared it, up to the last entry.
    memset(initial, 0xFF, sizeof(initial));
    EXPECT_EQ(AcpiInitializeTables(initial, 2, false), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGbl_RootTableList.descriptors, initial);
    EXPECT_EQ(AcpiGbl_RootTableList.capacity, 2u);
    // With neither flag set, the list may not grow and is not marked as memory of the
    // interpreter's own.
    EXPECT_EQ(AcpiGbl_RootTableList.flags, 0u);
    EXPECT_EQ(initial[1].address, 0u);

    // The list must let go of the caller's array while that is still in scope.
    AcpiTbTerminate();
    AcpiUtMutexTerminate();
}

}  // namespace
