// Table descriptors: counted access with its ceiling, candidate tables by
// origin, and per-table state behind index checks.
#include <gtest/gtest.h>

#include <string>

#include "acpi/tables/tables.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::AddressOf;
using zgtest::MakeTable;

// Adds nothing to TableListTest except a suite name. The tests install an image, which leaves its
// descriptor in the list unmapped, and then drive that descriptor directly through Entry(index).
// Image addresses stay fixed in images_, so a mapped table can be compared with the image by
// pointer.
class Descriptors : public zgtest::TableListTest {};

// The count goes 0, 1, 2, 1, 0 here, and the mapping follows its ends: the pointer is null after
// the install, still set after the first put, and null again after the second.
TEST_F(Descriptors, FirstHolderMapsAndLastHolderUnmaps)
{
    AcpiTableHeader* image = images_.Add(MakeTable("SSDT", 40));
    uint32_t index = 99;
    ASSERT_EQ(Install(image, &index), AE_OK);
    AcpiTableDesc& entry = Entry(index);
    ASSERT_EQ(entry.pointer, nullptr);

    AcpiTableHeader* table = nullptr;
    ASSERT_EQ(AcpiTbGetTable(&entry, &table), AE_OK);
    ASSERT_EQ(AcpiTbGetTable(&entry, &table), AE_OK);
    EXPECT_EQ(table, image);
    EXPECT_EQ(entry.use_count, 2u);
    AcpiTbPutTable(&entry);
    EXPECT_EQ(entry.pointer, image);
    AcpiTbPutTable(&entry);
    EXPECT_EQ(entry.use_count, 0u);
    EXPECT_EQ(entry.pointer, nullptr);
}

// The loop stops one short of the ceiling, so the next get is the one that reaches 0xFFFF and
// reports it. From then on the number of holders is no longer known, so gets still succeed but
// neither gets nor puts move the count, and the table stays mapped.
TEST_F(Descriptors, UseCountSticksAtItsCeiling)
{
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40)), &index), AE_OK);
    AcpiTableDesc& entry = Entry(index);
    AcpiTableHeader* table = nullptr;
    for (uint32_t i = 0; i < 0xFFFE; i++) {
        ASSERT_EQ(AcpiTbGetTable(&entry, &table), AE_OK);
    }
    EXPECT_EQ(entry.use_count, 0xFFFEu);

    zgtest::CapturedOutput output;
    ASSERT_EQ(AcpiTbGetTable(&entry, &table), AE_OK);
    EXPECT_EQ(entry.use_count, 0xFFFFu);
    EXPECT_NE(output.Text().find("Validation count overflows"), std::string::npos) << output.Text();

    ASSERT_EQ(AcpiTbGetTable(&entry, &table), AE_OK);
    AcpiTbPutTable(&entry);
    AcpiTbPutTable(&entry);
    EXPECT_EQ(entry.use_count, 0xFFFFu);
    EXPECT_NE(entry.pointer, nullptr);
}

// Taking one from a count of 0 lands on 0xFFFF, the same value the previous test shows to be
// sticky.
TEST_F(Descriptors, PutWithoutHolderUnderflowsToTheCeiling)
{
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40)), &index), AE_OK);
    zgtest::CapturedOutput output;
    AcpiTbPutTable(&Entry(index));
    EXPECT_EQ(Entry(index).use_count, 0xFFFFu);
    EXPECT_NE(output.Text().find("Validation count underflows"), std::string::npos) << output.Text();
}

TEST_F(Descriptors, CandidateByOrigin)
{
    AcpiTableHeader* image = images_.Add(MakeTable("APIC", 44));
    struct Case {
        AcpiPhysicalAddress address;
        uint8_t origin;
        AcpiStatus status;
    };
    // Origin 3 is none of the named origins, and address 0 gives no header to read. Both end in
    // AE_NO_MEMORY, not in a parameter error.
    const Case cases[] = {
        {AddressOf(image), ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, AE_OK},
        {AddressOf(image), ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL, AE_OK},
        {AddressOf(image), ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL, AE_OK},
        {AddressOf(image), 3, AE_NO_MEMORY},
        {0, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, AE_NO_MEMORY},
        {0, ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL, AE_NO_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << int{c.origin} << " address " << c.address);
        AcpiTableDesc candidate{};
        ASSERT_EQ(AcpiTbAcquireTempTable(&candidate, c.address, c.origin), c.status);
        if (c.status != AE_OK) {
            continue;
        }
        EXPECT_EQ(candidate.length, 44u);
        EXPECT_EQ(std::string(candidate.signature, 4), "APIC");
        // The header was needed just to fill in length, signature and flags. The candidate holds
        // no mapping until AcpiTbAcquireTable asks for the table.
        EXPECT_EQ(candidate.pointer, nullptr);
        EXPECT_EQ(candidate.flags, c.origin);

        AcpiTableHeader* table = nullptr;
        uint32_t length = 0;
        uint8_t flags = 0;
        ASSERT_EQ(AcpiTbAcquireTable(&candidate, &table, &length, &flags), AE_OK);
        EXPECT_EQ(table, image);
        EXPECT_EQ(length, 44u);
    }
}

TEST_F(Descriptors, PerTableStateChecksTheIndex)
{
    uint32_t index = 99;
    ASSERT_EQ(Install(images_.Add(MakeTable("SSDT", 40)), &index), AE_OK);
    const uint32_t beyond = index + 1;

    // The preset 0xEE shows that a failed AcpiTbGetOwnerId leaves its output alone. An owner ID of
    // 0 means none, which is what a release puts back.
    uint8_t owner = 0xEE;
    EXPECT_EQ(AcpiTbAllocateOwnerId(beyond), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiTbGetOwnerId(beyond, &owner), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiTbReleaseOwnerId(beyond), AE_BAD_PARAMETER);
    EXPECT_EQ(owner, 0xEE);
    EXPECT_FALSE(AcpiTbIsTableLoaded(beyond));
    AcpiTbSetTableLoadedFlag(beyond, true);
    EXPECT_FALSE(AcpiTbIsTableLoaded(beyond));

    ASSERT_EQ(AcpiTbAllocateOwnerId(index), AE_OK);
    ASSERT_EQ(AcpiTbGetOwnerId(index, &owner), AE_OK);
    EXPECT_NE(owner, 0);
    EXPECT_EQ(owner, Entry(index).owner_id);
    ASSERT_EQ(AcpiTbReleaseOwnerId(index), AE_OK);
    EXPECT_EQ(Entry(index).owner_id, 0);

    AcpiTbSetTableLoadedFlag(index, true);
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));
    EXPECT_TRUE(Entry(index).flags & ACPI_TABLE_IS_VERIFIED) << "other flags are kept";
    AcpiTbSetTableLoadedFlag(index, false);
    EXPECT_FALSE(AcpiTbIsTableLoaded(index));
}

}  // namespace
