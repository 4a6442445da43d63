// Installing tables: duplicates, checksums, lengths, list growth, the DSDT's
// integer width and the install event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::AddressOf;
using zgtest::MakeTable;

// Drives table installation end to end: a test builds a table image in memory, installs it by
// address, then compares the returned status and index, the global root table list and the
// captured console text. Most tests preset the index to 99, a value these short lists never reach,
// so an unchanged 99 shows that the call stored nothing. The list, the DSDT index and the integer
// width are globals, so a test that needs a fresh start in mid-run empties the list with
// AcpiTbTerminate and sets its flags again.
class Installation : public zgtest::TableListTest {};

TEST_F(Installation, SameContentAtAnotherAddressReusesTheFirstEntry)
{
    const std::string ssdt = MakeTable("SSDT", 64, 0xA5);
    // The same bytes are added twice to get two addresses with equal content, while the third
    // table differs only in its fill value.
    AcpiTableHeader* first = images_.Add(ssdt);
    AcpiTableHeader* second = images_.Add(ssdt);
    AcpiTableHeader* other = images_.Add(MakeTable("SSDT", 64, 0x5A));

    uint32_t first_index = 99;
    uint32_t second_index = 99;
    uint32_t other_index = 99;
    ASSERT_EQ(Install(first, &first_index), AE_OK);
    ASSERT_EQ(Install(second, &second_index), AE_OK);
    ASSERT_EQ(Install(other, &other_index), AE_OK);
    EXPECT_EQ(first_index, 0u);
    EXPECT_EQ(second_index, 0u) << "identical content is one table";
    EXPECT_EQ(other_index, 1u);
    ASSERT_EQ(AcpiGbl_RootTableList.count, 2u);
    // The entry keeps the address of the copy that came first; installing the second copy does not
    // redirect it.
    EXPECT_EQ(Entry(0).address, AddressOf(first));
    EXPECT_TRUE(Entry(0).flags & ACPI_TABLE_IS_VERIFIED);
    EXPECT_EQ(Entry(0).pointer, nullptr) << "installation leaves the table unmapped";

    // Once the first copy is loaded, another copy is refused.
    AcpiTbSetTableLoadedFlag(first_index, true);
    // Capturing starts after the three good installs, so the text checked below can only come from
    // the refused one.
    zgtest::CapturedOutput output;
    uint32_t refused_index = 99;
    EXPECT_EQ(Install(second, &refused_index), AE_ALREADY_EXISTS);
    EXPECT_EQ(refused_index, 99u);
    EXPECT_EQ(AcpiGbl_RootTableList.count, 2u);
    // The message names the address of the refused copy, not that of the loaded one. Sixteen hex
    // digits and the terminating null fill the 17 bytes.
    const std::string expected = "SSDT 0x" + [&] {
        char address[17];
        snprintf(address, sizeof(address), "%16.16llX", static_cast<unsigned long long>(AddressOf(second)));
        return std::string(address);
    }() + " Table is already loaded";
    EXPECT_NE(output.Text().find("ACPI Error: AE_ALREADY_EXISTS, " + expected), std::string::npos) << output.Text();
}

TEST_F(Installation, DuplicateThatTheInterpreterAllocatedIsFreed)
{
    const std::string ssdt = MakeTable("SSDT", 48, 0x11);
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(ssdt), &index), AE_OK);

    // The sanitizer build reports this copy as a leak unless the install frees it.
    void* copy = AcpiOsAllocate(ssdt.size());
    ASSERT_NE(copy, nullptr);
    memcpy(copy, ssdt.data(), ssdt.size());
    uint32_t copy_index = 99;
    // The origin marks the memory as the interpreter's own, so the install takes ownership of the
    // copy even when it adds no entry. The copy must not be used or freed after this call.
    ASSERT_EQ(AcpiTbInstallStandardTable(AddressOf(copy), ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL, true, false, &copy_index),
              AE_OK);
    // A duplicate still succeeds and hands back the index of the entry that already holds the
    // content.
    EXPECT_EQ(copy_index, index);
    EXPECT_EQ(AcpiGbl_RootTableList.count, 1u);
}

TEST_F(Installation, BadChecksumOnlyWarns)
{
    std::string ssdt = MakeTable("SSDT", 40, 0x01);
    // Raising the checksum byte by 3 puts the sum of the table's bytes off by 3, so the right
    // value is always the stored one minus 3.
    ssdt[offsetof(AcpiTableHeader, checksum)] = static_cast<char>(ssdt[offsetof(AcpiTableHeader, checksum)] + 3);
    const uint8_t stored = static_cast<uint8_t>(ssdt[offsetof(AcpiTableHeader, checksum)]);

    zgtest::CapturedOutput output;
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(ssdt), &index), AE_OK);
    EXPECT_EQ(index, 0u);
    char expected[96];
    // The subtraction is done in int, so the cast back to eight bits is needed for wrap-around: a
    // stored 0x01 gives 0xFE, where the uncast result would print as 0xFFFFFFFE.
    snprintf(expected, sizeof(expected), "Incorrect checksum in table [SSDT] - 0x%2.2X, should be 0x%2.2X", stored,
             static_cast<uint8_t>(stored - 3));
    EXPECT_NE(output.Text().find(std::string("Firmware Warning (ACPI): ") + expected), std::string::npos)
        << output.Text();

    // A FACS has no checksum to be wrong.
    zgtest::CapturedOutput facs_output;
    ASSERT_EQ(Install(images_.Add(zgtest::MakeFacs(0x1234)), &index), AE_OK);
    EXPECT_EQ(facs_output.Text().find("Incorrect checksum"), std::string::npos);
}

TEST_F(Installation, TableLengthsAtTheHeaderBoundary)
{
    // A table with no body is a valid table.
    uint32_t index = 99;
    // The standard header is 36 bytes long, so this is the smallest length that passes.
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 36)), &index), AE_OK);
    EXPECT_EQ(Entry(index).length, 36u);

    // One that claims less than its own header is refused before anything reads it.
    std::string short_table = MakeTable("SSDT", 36, 0x22);
    // Only the length the table claims drops to 20. The checksum is renewed afterwards because the
    // length field is itself part of the sum, which leaves the length as the one thing wrong.
    zgtest::SetTableLength(&short_table, 20);
    zgtest::FixChecksum(&short_table);
    zgtest::CapturedOutput output;
    uint32_t short_index = 99;
    EXPECT_EQ(Install(images_.Add(short_table), &short_index), AE_INVALID_TABLE_LENGTH);
    EXPECT_EQ(short_index, 99u);
    // The one entry is the header-only table from above; the refused table added none.
    EXPECT_EQ(AcpiGbl_RootTableList.count, 1u);
    EXPECT_NE(output.Text().find("is shorter than its header"), std::string::npos) << output.Text();
}

TEST_F(Installation, NothingAtTheAddressIsReported)
{
    zgtest::CapturedOutput output;
    uint32_t index = 99;
    // A zero address cannot be mapped, which comes back as AE_NO_MEMORY rather than as a bad
    // parameter.
    EXPECT_EQ(AcpiTbInstallStandardTable(0, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true, &index), AE_NO_MEMORY);
    EXPECT_EQ(index, 99u);
    EXPECT_NE(output.Text().find("ACPI Error: Could not acquire table length at 0000000000000000"), std::string::npos)
        << output.Text();
}

TEST_F(Installation, ListGrowsByFourAndResizeDropsUninstalledEntries)
{
    std::vector<AcpiTableHeader*> tables;
    // Each table gets its own fill value, since equal ones would be taken for duplicates and share
    // an entry.
    for (uint8_t fill = 1; fill <= 5; fill++) {
        tables.push_back(images_.Add(MakeTable("SSDT", 40, fill)));
    }
    for (size_t i = 0; i < tables.size(); i++) {
        uint32_t index = 99;
        ASSERT_EQ(Install(tables[i], &index), AE_OK);
        EXPECT_EQ(index, i);
        // The list grows only when it is full: indexes 0 to 3 fit in the first four places, and
        // the fifth table at index 4 takes the capacity to 8.
        EXPECT_EQ(AcpiGbl_RootTableList.capacity, i < 4 ? 4u : 8u) << "after table " << i;
    }

    // Uninstalling clears the address but leaves the entry in its place, so the indexes of the
    // others hold until the list is resized.
    AcpiTbUninstallTable(&Entry(1));
    EXPECT_EQ(Entry(1).address, 0u);
    ASSERT_EQ(AcpiTbResizeRootTableList(), AE_OK);
    // The resize adds four places to the old capacity, 8 + 4 = 12, even though only four entries
    // remain to be copied.
    EXPECT_EQ(AcpiGbl_RootTableList.capacity, 12u);
    ASSERT_EQ(AcpiGbl_RootTableList.count, 4u);
    // The entries after the dropped one move down by one: tables[2] goes from index 2 to index 1.
    // An index remembered from before a resize may therefore name another table afterwards.
    const std::vector<AcpiTableHeader*> expected = {tables[0], tables[2], tables[3], tables[4]};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(Entry(i).address, AddressOf(expected[i])) << i;
    }
}

TEST_F(Installation, FixedListRefusesToGrowButInstallStillSucceeds)
{
    AcpiTableDesc fixed[1];
    // The list is pointed at a caller's array with no entries, room for one, and no flag that
    // allows resizing.
    AcpiGbl_RootTableList = AcpiRootTableList{fixed, 0, 1, 0};
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40, 1)), &index), AE_OK);
    EXPECT_EQ(index, 0u);

    zgtest::CapturedOutput output;
    uint32_t second_index = 99;
    // The status is AE_OK although the list is full, so a caller can tell only from the untouched
    // index that no entry was made.
    EXPECT_EQ(Install(images_.Add(MakeTable("SSDT", 40, 2)), &second_index), AE_OK);
    EXPECT_EQ(second_index, 99u) << "the table was not installed";
    EXPECT_EQ(AcpiGbl_RootTableList.count, 1u);
    EXPECT_NE(output.Text().find("Resize of Root Table Array is not allowed"), std::string::npos) << output.Text();
    // Called directly, the resize does report the refusal in its status.
    EXPECT_EQ(AcpiTbResizeRootTableList(), AE_SUPPORT);
    AcpiTbTerminate();  // before the array goes out of scope
}

TEST_F(Installation, DsdtRevisionSetsTheIntegerWidth)
{
    struct Case {
        uint8_t revision;
        uint8_t bits;
        uint8_t bytes;
        uint8_t digits;
    };
    // Revisions below 2 mean 32-bit integers, and 2 and above mean 64-bit ones. Bytes are bits / 8
    // and hex digits bits / 4, so 64 gives 8 and 16.
    const Case cases[] = {{0, 32, 4, 8}, {1, 32, 4, 8}, {2, 64, 8, 16}, {3, 64, 8, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.revision));
        AcpiTbTerminate();
        // Without this flag the emptied list could not grow to take the next DSDT.
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        // Start from the opposite width so that a missed update shows.
        AcpiUtSetIntegerWidth(c.bits == 32 ? 2 : 1);

        std::string dsdt = MakeTable("DSDT", 40, c.revision);
        dsdt[offsetof(AcpiTableHeader, revision)] = static_cast<char>(c.revision);
        zgtest::FixChecksum(&dsdt);
        // The index goes straight into the global that tells which entry is the DSDT, which ties
        // the new width to this table.
        ASSERT_EQ(Install(images_.Add(dsdt), &AcpiGbl_DsdtIndex), AE_OK);
        EXPECT_EQ(AcpiGbl_IntegerBitWidth, c.bits);
        EXPECT_EQ(AcpiGbl_IntegerByteWidth, c.bytes);
        EXPECT_EQ(AcpiGbl_IntegerNybbleWidth, c.digits);
    }

    // Only the DSDT's entry decides.
    AcpiUtSetIntegerWidth(2);
    // Revision 1 would switch the width to 32 bits if this table counted, so a width still at 64
    // shows that it was passed over.
    std::string ssdt = MakeTable("SSDT", 40);
    ssdt[offsetof(AcpiTableHeader, revision)] = 1;
    zgtest::FixChecksum(&ssdt);
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(ssdt), &index), AE_OK);
    EXPECT_EQ(AcpiGbl_IntegerBitWidth, 64);
}

// Holds the arguments of one handler call exactly as they arrived, including the context, so that
// a test can check what was passed through.
struct SeenEvent {
    uint32_t event;
    void* table;
    void* context;
};

// The context must point to a vector of SeenEvent that outlives the calls, because it is cast back
// without a check.
AcpiStatus RecordEvent(uint32_t event, void* table, void* context)
{
    static_cast<std::vector<SeenEvent>*>(context)->push_back({event, table, context});
    return AE_OK;
}

TEST_F(Installation, HandlerHearsEachNewTableOnce)
{
    std::vector<SeenEvent> events;
    // The refused null handler does not take up the single handler slot, so the next call can
    // still fill it.
    EXPECT_EQ(AcpiInstallTableHandler(nullptr, &events), AE_BAD_PARAMETER);
    ASSERT_EQ(AcpiInstallTableHandler(RecordEvent, &events), AE_OK);
    // A second handler is refused even if it is the same function, and the first context stays in
    // force, as the recorded event shows below.
    EXPECT_EQ(AcpiInstallTableHandler(RecordEvent, nullptr), AE_ALREADY_EXISTS);

    const std::string ssdt = MakeTable("SSDT", 40, 7);
    AcpiTableHeader* table = images_.Add(ssdt);
    uint32_t index = 99;
    ASSERT_EQ(Install(table, &index), AE_OK);
    ASSERT_EQ(Install(images_.Add(ssdt), &index), AE_OK);  // a duplicate is not new
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, ACPI_TABLE_EVENT_INSTALL);
    EXPECT_EQ(events[0].table, table);
    EXPECT_EQ(events[0].context, &events);
}

}  // namespace
