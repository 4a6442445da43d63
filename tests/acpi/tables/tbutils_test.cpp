// The root-table walk, lookup by signature and OEM fields, the header line
// and the DSDT header check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acpi/tables/tables.h"
#include "tests/acpi/tables/tablefixture.h"
#include "tests/support/capture.h"
#include "tests/support/tables.h"

namespace {

using zgtest::AddressOf;
using zgtest::MakeTable;
using zgtest::PutField;

// Checks how tables are found, from the root pointer down to a single entry. The walk tests build
// an RSDP that leads to an XSDT or RSDT, parse it, and compare the order of the global table list
// and the printed header lines with what the root table holds. The remaining tests cover the
// header line for each kind of table and the search by signature and OEM fields. Images are edited
// field by field, and the checksum is renewed after the last edit wherever the table goes on to be
// installed or parsed.
class RootTableWalk : public zgtest::TableListTest {};

TEST_F(RootTableWalk, FadtBringsItsDsdtAndFacsRightBehindIt)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 48, 0x10));
    AcpiTableHeader* facs = images_.Add(zgtest::MakeFacs(0));
    std::string fadt = zgtest::MakeFadt(276, 6);
    // The addresses go into the 64-bit fields of the FADT, so the FACS is recorded under the index
    // for the extended address.
    PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_dsdt), AddressOf(dsdt));
    PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_facs), AddressOf(facs));
    zgtest::FixChecksum(&fadt);
    AcpiTableHeader* ssdt = images_.Add(MakeTable("SSDT", 40, 0x20));
    AcpiTableHeader* apic = images_.Add(MakeTable("APIC", 44, 0x30));

    // A zero entry in the middle is skipped.
    const AcpiPhysicalAddress rsdp = images_.AddRoot({images_.Add(fadt), ssdt, nullptr, apic});
    zgtest::CapturedOutput output;
    ASSERT_EQ(AcpiTbParseRootTable(rsdp), AE_OK);

    // Installing the FADT brings in the DSDT and the FACS before the walk reaches the next root
    // entry. The APIC table is therefore at index 4, although it is only the third table that the
    // root names.
    const std::vector<std::string> expected = {"FACP", "DSDT", "FACS", "SSDT", "APIC"};
    ASSERT_EQ(AcpiGbl_RootTableList.count, expected.size());
    for (uint32_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(SignatureAt(i), expected[i]) << i;
    }
    EXPECT_EQ(AcpiGbl_FadtIndex, 0u);
    EXPECT_EQ(AcpiGbl_DsdtIndex, 1u);
    EXPECT_EQ(AcpiGbl_XFacsIndex, 2u);
    EXPECT_EQ(AcpiGbl_FacsIndex, ACPI_UINT32_MAX) << "the FADT has no 32-bit FACS address";
    EXPECT_EQ(Entry(1).address, AddressOf(dsdt));
    EXPECT_EQ(Entry(4).address, AddressOf(apic));

    // Every table reported its header line, the root pointer and XSDT first.
    const std::string text = output.Text();
    EXPECT_EQ(text.find("ACPI: RSDP "), 0u) << text;
    // Each search starts where the last line was found, so a line out of order fails. If the XSDT
    // line is missing, position is npos and every later search fails too.
    size_t position = text.find("ACPI: XSDT ");
    for (const std::string& signature : expected) {
        const size_t next = text.find("ACPI: " + signature + " ", position);
        EXPECT_NE(next, std::string::npos) << signature;
        position = next;
    }
}

TEST_F(RootTableWalk, RootTableLengthMustHoldOneEntry)
{
    struct Case {
        uint32_t length;
        AcpiStatus status;
        uint32_t installed;
    };
    // An XSDT needs its 36-byte header and one 8-byte entry, 44 bytes in all. A length of 40
    // leaves room for only half an entry and is refused like 36.
    const Case cases[] = {{36, AE_INVALID_TABLE_LENGTH, 0}, {40, AE_INVALID_TABLE_LENGTH, 0}, {44, AE_OK, 1}};
    AcpiTableHeader* ssdt = images_.Add(MakeTable("SSDT", 40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        // The image is 44 bytes long in every case and only the claimed length changes, so the
        // entry at offset 36 is always there in memory.
        std::string xsdt = MakeTable("XSDT", 44);
        PutField<uint64_t>(&xsdt, 36, AddressOf(ssdt));
        zgtest::SetTableLength(&xsdt, c.length);
        zgtest::FixChecksum(&xsdt);
        const AcpiPhysicalAddress rsdp = images_.AddRsdp(2, AddressOf(images_.Add(xsdt)), 0);

        zgtest::CapturedOutput output;
        EXPECT_EQ(AcpiTbParseRootTable(rsdp), c.status);
        EXPECT_EQ(AcpiGbl_RootTableList.count, c.installed);
        if (c.status == AE_INVALID_TABLE_LENGTH) {
            char message[64];
            snprintf(message, sizeof(message), "Invalid table length 0x%X in RSDT/XSDT", c.length);
            EXPECT_NE(output.Text().find(message), std::string::npos) << output.Text();
        }
    }
}

TEST_F(RootTableWalk, RsdpWithoutXsdtFallsBackToTheRsdt)
{
    // An RSDT holds 32-bit addresses, and so does the RSDP's field that points to it. Both tables
    // must lie below 4 GiB, or the casts below would cut off the upper half of their addresses.
    zgtest::LowMemory low(4096);
    ASSERT_TRUE(low.ok());
    const std::string ssdt = MakeTable("SSDT", 40, 0x44);
    // The RSDT takes the first 44 bytes of the block, so offset 256 keeps the two tables apart.
    const uint8_t* low_ssdt = low.Place(256, ssdt);
    std::string rsdt = MakeTable("RSDT", 44);
    PutField<uint32_t>(&rsdt, 36, static_cast<uint32_t>(AddressOf(low_ssdt)));
    zgtest::FixChecksum(&rsdt);  // the second 32-bit entry stays 0
    const uint8_t* low_rsdt = low.Place(0, rsdt);

    struct Case {
        uint8_t revision;
        uint64_t xsdt;
    };
    // An XSDT is used only from revision 2 on and only when its address is set.
    AcpiTableHeader* decoy = images_.Add(MakeTable("XSDT", 36));
    const Case cases[] = {{2, 0}, {1, AddressOf(decoy)}, {0, AddressOf(decoy)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.revision));
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        const AcpiPhysicalAddress rsdp =
            images_.AddRsdp(c.revision, c.xsdt, static_cast<uint32_t>(AddressOf(low_rsdt)));
        zgtest::CapturedOutput output;
        ASSERT_EQ(AcpiTbParseRootTable(rsdp), AE_OK);
        ASSERT_EQ(AcpiGbl_RootTableList.count, 1u);
        EXPECT_EQ(Entry(0).address, AddressOf(low_ssdt));
        EXPECT_NE(output.Text().find("ACPI: RSDT "), std::string::npos) << output.Text();
    }
}

TEST(TableHeaderLine, FormatsByKindOfTable)
{
    std::string facs = zgtest::MakeFacs(0);

    AcpiTableRsdp rsdp{};
    memcpy(rsdp.signature, "RSD PTR ", 8);
    // Five bytes are copied into the zeroed field. In the expected line the 0x01 shows as a
    // question mark and the zero after it as a blank, which gives "VANT? ".
    memcpy(rsdp.oem_id, "VANT\x01", 5);
    rsdp.length = 36;
    std::string rsdp_v0(reinterpret_cast<const char*>(&rsdp), sizeof(rsdp));
    // The first string was copied while the revision was still 0. Both copies hold 36 in the
    // length field, but the revision 0 line prints 0x14, the 20 bytes of the old layout, and the
    // revision 2 line prints 0x24 from the field.
    rsdp.revision = 2;
    std::string rsdp_v2(reinterpret_cast<const char*>(&rsdp), sizeof(rsdp));

    std::string ssdt = MakeTable("SSDT", 0x1234);
    ssdt[offsetof(AcpiTableHeader, oem_id) + 2] = '\x7F';  // not printable
    // Everything from the zero on prints as blanks, so only "TES" is left of the name, padded to
    // the field's eight characters.
    ssdt[offsetof(AcpiTableHeader, oem_table_id) + 3] = '\0';  // the field ends early

    struct Case {
        const std::string* table;
        const char* line;
    };
    const Case cases[] = {
        {&facs, "ACPI: FACS 0x00000001000000AB 000040\n"},
        {&rsdp_v0, "ACPI: RSDP 0x00000001000000AB 000014 (v00 VANT? )\n"},
        {&rsdp_v2, "ACPI: RSDP 0x00000001000000AB 000024 (v02 VANT? )\n"},
        {&ssdt, "ACPI: SSDT 0x00000001000000AB 001234 (v02 ZG?EST TES      00000001 ZGEN 00000001)\n"},
    };
    for (const Case& c : cases) {
        zgtest::CapturedOutput output;
        // The address is only printed, and the fields are read through the pointer. A value above
        // 32 bits shows that the upper half is printed as well.
        AcpiTbPrintTableHeader(0x1000000AB, reinterpret_cast<const AcpiTableHeader*>(c.table->data()));
        EXPECT_EQ(output.Text(), c.line);
    }
}

class FindTable : public zgtest::TableListTest {};

TEST_F(FindTable, MatchesSignatureAndTheOemFieldsGiven)
{
    std::string first = MakeTable("SSDT", 40, 1);
    std::string second = MakeTable("SSDT", 40, 2);
    // All six bytes of the field are written, with zero padding, so nothing of the former ID is
    // left behind.
    memcpy(second.data() + offsetof(AcpiTableHeader, oem_id), "OTHER\0", 6);
    memcpy(second.data() + offsetof(AcpiTableHeader, oem_table_id), "CPUTABLE", 8);
    zgtest::FixChecksum(&second);
    uint32_t index = 99;
    // The APIC table takes index 0, which puts the two SSDTs at 1 and 2 and keeps a right answer
    // apart from a default of 0.
    ASSERT_EQ(Install(images_.Add(MakeTable("APIC", 40)), &index), AE_OK);
    ASSERT_EQ(Install(images_.Add(first), &index), AE_OK);
    ASSERT_EQ(Install(images_.Add(second), &index), AE_OK);

    struct Case {
        const char* signature;
        const char* oem_id;
        const char* oem_table_id;
        AcpiStatus status;
        uint32_t index;
    };
    // All the fields given must match in one entry: "OTHER" belongs to entry 2 and "TESTTABL" to
    // entry 1, so the pair finds nothing. IDs longer than their fields, 7 characters against 6 or
    // 9 against 8, are refused as errors instead of being cut short. The index in a failing row is
    // not used.
    const Case cases[] = {
        {"SSDT", "", "", AE_OK, 1},
        {"SSDT", "OTHER", "", AE_OK, 2},
        {"SSDT", "", "CPUTABLE", AE_OK, 2},
        {"SSDT", "ZGTEST", "TESTTABL", AE_OK, 1},
        {"SSDT", "OTHER", "TESTTABL", AE_NOT_FOUND, 0},
        {"SSDT", "OTHE", "", AE_NOT_FOUND, 0},  // zero padding is compared too
        {"HPET", "", "", AE_NOT_FOUND, 0},
        {"SSDT", "SEVENCH", "", AE_AML_STRING_LIMIT, 0},
        {"SSDT", "", "NINECHARS", AE_AML_STRING_LIMIT, 0},
        {"ssdt", "", "", AE_BAD_SIGNATURE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signature << "/" << c.oem_id << "/" << c.oem_table_id);
        uint32_t found = 99;
        EXPECT_EQ(AcpiTbFindTable(c.signature, c.oem_id, c.oem_table_id, &found), c.status);
        // A failed search must leave the caller's index as it was.
        EXPECT_EQ(found, c.status == AE_OK ? c.index : 99u);
    }
}

}  // namespace
