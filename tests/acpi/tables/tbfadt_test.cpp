// FADT conversion into the local version-6 copy, the tables it names and
// the FACS choice.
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
using zgtest::GetField;
using zgtest::MakeTable;
using zgtest::PutField;

// Legacy register blocks of a typical port-based machine.
void PutLegacyBlocks(std::string* fadt)
{
    // Lengths are in bytes and become bit widths on conversion, so 16 bytes of GPE0 turn into 128
    // bits. PM1b and GPE1 are not set here, and a test that wants them adds them itself. The
    // checksum is not renewed either, so an image that goes through the root-table walk needs
    // FixChecksum afterwards.
    PutField<uint32_t>(fadt, offsetof(AcpiTableFadt, pm1a_event_block), 0x400);
    PutField<uint32_t>(fadt, offsetof(AcpiTableFadt, pm1a_control_block), 0x404);
    PutField<uint32_t>(fadt, offsetof(AcpiTableFadt, pm2_control_block), 0x450);
    PutField<uint32_t>(fadt, offsetof(AcpiTableFadt, pm_timer_block), 0x408);
    PutField<uint32_t>(fadt, offsetof(AcpiTableFadt, gpe0_block), 0x420);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm1_event_length), 4);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm1_control_length), 2);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm2_control_length), 1);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm_timer_length), 4);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, gpe0_block_length), 16);
}

// The initializers passed as gas run in the order space ID, bit width, bit offset, access width,
// address. A leading 1 is therefore system I/O, and {1, 32, 0, 2, 0x1400} is a 32-bit block at
// port 0x1400 with access width 2.
void PutGas(std::string* fadt, size_t offset, AcpiGenericAddress gas)
{
    PutField<AcpiGenericAddress>(fadt, offset, gas);
}

// Generic blocks at other addresses than the legacy ones, so the source of
// each converted block can be told apart.
void PutGenericBlocks(std::string* fadt)
{
    // Each address is its legacy counterpart plus 0x1000. The widths equal the legacy byte lengths
    // times eight, for example 4 bytes and 32 bits, so an image with both sets differs in
    // addresses but not in lengths.
    PutGas(fadt, offsetof(AcpiTableFadt, x_pm1a_event_block), {1, 32, 0, 2, 0x1400});
    PutGas(fadt, offsetof(AcpiTableFadt, x_pm1a_control_block), {1, 16, 0, 2, 0x1404});
    PutGas(fadt, offsetof(AcpiTableFadt, x_pm2_control_block), {1, 8, 0, 1, 0x1450});
    PutGas(fadt, offsetof(AcpiTableFadt, x_pm_timer_block), {1, 32, 0, 3, 0x1408});
    PutGas(fadt, offsetof(AcpiTableFadt, x_gpe0_block), {1, 128, 0, 1, 0x1420});
    // Firmware keeps the legacy lengths even when it leaves the legacy addresses empty.
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm1_event_length), 4);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm1_control_length), 2);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm2_control_length), 1);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pm_timer_length), 4);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, gpe0_block_length), 16);
}

// The values are all nonzero, so a field that the conversion clears can be told from one it keeps.
void PutReservedFields(std::string* fadt)
{
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, preferred_profile), 2);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, pstate_control), 0x80);
    PutField<uint8_t>(fadt, offsetof(AcpiTableFadt, cst_control), 0x85);
    PutField<uint16_t>(fadt, offsetof(AcpiTableFadt, boot_flags), 0x0003);
}

// AcpiTbCreateLocalFadt reads the image straight from memory and writes the global AcpiGbl_FADT,
// so these tests need neither a root table nor the list fixture. Every call overwrites the result
// of the one before, which is why each row checks its copy before the next conversion.
TEST(LocalFadt, ConversionByRevisionAndLength)
{
    enum class Blocks { kLegacy, kGeneric, kBoth };
    struct Case {
        const char* name;
        uint32_t length;
        uint8_t revision;
        Blocks blocks;
        bool reserved_cleared;
        uint64_t pm1a_event;  // where the converted block ends up
        uint8_t pm1a_access_width;
        uint64_t gpe0;
        uint8_t gpe0_width;
    };
    // Blocks taken from legacy fields end up with access width 0, while generic ones keep the
    // width they came with, so the access width also tells the source. In the row with both sets
    // the generic address wins, 0x1400 over 0x400. The 116- and 132-byte tables lose the four
    // reserved fields, and the longer ones keep them.
    const Case cases[] = {
        {"ACPI 1.0, 116 bytes", 116, 1, Blocks::kLegacy, true, 0x400, 0, 0x420, 128},
        {"ACPI 2.0, 132 bytes", 132, 3, Blocks::kLegacy, true, 0x400, 0, 0x420, 128},
        {"ACPI 3.0, 244 bytes, generic only", 244, 4, Blocks::kGeneric, false, 0x1400, 2, 0x1420, 128},
        {"ACPI 5.0, 268 bytes, both", 268, 5, Blocks::kBoth, false, 0x1400, 2, 0x1420, 128},
        {"ACPI 6.1, 276 bytes, legacy only", 276, 6, Blocks::kLegacy, false, 0x400, 0, 0x420, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes past the table's Length are garbage and must not reach the copy.
        std::string image = zgtest::MakeFadt(c.length, c.revision);
        // Padding comes after MakeFadt has written the header, so the header still says c.length
        // while the buffer is as long as the local copy.
        image.resize(ACPI_FADT_V6_SIZE, '\xEE');
        PutReservedFields(&image);
        if (c.blocks != Blocks::kGeneric) {
            PutLegacyBlocks(&image);
        }
        if (c.blocks != Blocks::kLegacy) {
            PutGenericBlocks(&image);
        }

        zgtest::CapturedOutput output;
        AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), c.length);
        const AcpiTableFadt& fadt = AcpiGbl_FADT;
        // The copy is given the full version-6 length whatever the source had, but it keeps the
        // source's revision.
        EXPECT_EQ(fadt.header.length, ACPI_FADT_V6_SIZE);
        EXPECT_EQ(fadt.header.revision, c.revision);

        const AcpiGenericAddress pm1a = fadt.x_pm1a_event_block;
        EXPECT_EQ(pm1a.address, c.pm1a_event);
        EXPECT_EQ(pm1a.space_id, ACPI_ADR_SPACE_SYSTEM_IO);
        EXPECT_EQ(pm1a.bit_width, 32);
        EXPECT_EQ(pm1a.access_width, c.pm1a_access_width);
        const AcpiGenericAddress gpe0 = fadt.x_gpe0_block;
        EXPECT_EQ(gpe0.address, c.gpe0);
        EXPECT_EQ(gpe0.bit_width, c.gpe0_width);
        const AcpiGenericAddress control = fadt.x_pm1a_control_block;
        EXPECT_EQ(control.bit_width, 16);
        EXPECT_EQ(fadt.x_pm1b_event_block.address, 0u) << "absent blocks stay empty";

        EXPECT_EQ(fadt.preferred_profile, c.reserved_cleared ? 0 : 2);
        EXPECT_EQ(fadt.pstate_control, c.reserved_cleared ? 0 : 0x80);
        EXPECT_EQ(fadt.cst_control, c.reserved_cleared ? 0 : 0x85);
        EXPECT_EQ(fadt.boot_flags, c.reserved_cleared ? 0 : 3);

        // What lies past the Length is zero in the copy, apart from the generic
        // blocks that the conversion itself filled in.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&AcpiGbl_FADT);
        // For the 116-byte table this covers the bytes from 116 up to the first generic block and
        // those from sleep_control to the end. For the 276-byte table the loop does not run at
        // all.
        for (uint32_t offset = c.length; offset < ACPI_FADT_V6_SIZE; offset++) {
            const bool converted = offset >= offsetof(AcpiTableFadt, x_pm1a_event_block) &&
                                   offset < offsetof(AcpiTableFadt, sleep_control);
            if (!converted) {
                ASSERT_EQ(bytes[offset], 0) << "offset " << offset;
            }
        }
        // This does not demand silence. In the row with both sets the addresses disagree, and
        // RegisterBlockInconsistencies expects a mismatch report for that, but it must not be
        // raised as a firmware error.
        EXPECT_EQ(output.Text().find("Firmware Error"), std::string::npos) << output.Text();
    }
}

// Extra length is reported and cut rather than refused: 300 bytes become 276, and the conversion
// still goes ahead for a revision later than 6.
TEST(LocalFadt, LongerThanVersionSixIsTruncated)
{
    std::string image = zgtest::MakeFadt(300, 7);
    PutLegacyBlocks(&image);
    zgtest::CapturedOutput output;
    AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 300);
    EXPECT_EQ(AcpiGbl_FADT.header.length, ACPI_FADT_V6_SIZE);
    EXPECT_NE(output.Text().find("FADT (revision 7) is longer than ACPI 6.1 (FADT version 6) length, truncating "
                                 "length 300 to 276"),
              std::string::npos)
        << output.Text();
}

// One deviation from a consistent FADT. The setup function edits the image after the baseline is
// in place, message is a part of the expected output, and block is the offset of the generic block
// to read back from the converted copy. Of the expected block, the space ID, bit width and address
// are compared.
struct Reported {
    const char* name;
    void (*setup)(std::string*);
    const char* message;  // empty: nothing reported
    uint16_t block;
    AcpiGenericAddress expected;
};

TEST(LocalFadt, RegisterBlockInconsistencies)
{
    const Reported cases[] = {
        {"address mismatch keeps the generic address",
         [](std::string* f) {
             // The baseline PM1 event length of 4 bytes agrees with this 32-bit width, so the
             // address is the one thing that differs.
             PutGas(f, offsetof(AcpiTableFadt, x_pm1a_event_block), {1, 32, 0, 0, 0x400});
             PutField<uint32_t>(f, offsetof(AcpiTableFadt, pm1a_event_block), 0x404);
         },
         "32/64X address mismatch in FADT/Pm1aEventBlock: 0x00000404/0x0000000000000400, using 64-bit address",
         offsetof(AcpiTableFadt, x_pm1a_event_block), {1, 32, 0, 0, 0x400}},
        {"length mismatch is reported, then the default width wins",
         [](std::string* f) {
             // The legacy length of 4 bytes gives 32 bits against 24 here. The report shows both
             // numbers, and the copy ends with 32, the default width of the timer.
             PutGas(f, offsetof(AcpiTableFadt, x_pm_timer_block), {1, 24, 0, 0, 0x408});
             PutField<uint32_t>(f, offsetof(AcpiTableFadt, pm_timer_block), 0x408);
             PutField<uint8_t>(f, offsetof(AcpiTableFadt, pm_timer_length), 4);
         },
         "32/64X length mismatch in FADT/PmTimerBlock: 32/24", offsetof(AcpiTableFadt, x_pm_timer_block),
         {1, 32, 0, 0, 0x408}},
        {"a 32-byte GPE block converts without complaint",
         [](std::string* f) {
             PutField<uint32_t>(f, offsetof(AcpiTableFadt, gpe0_block), 0x420);
             // 32 bytes are 256 bits, one more than the 8-bit width field can hold, so the width
             // is capped at 255. For a GPE block this happens without a message, unlike the PM2
             // case below.
             PutField<uint8_t>(f, offsetof(AcpiTableFadt, gpe0_block_length), 32);
         },
         "", offsetof(AcpiTableFadt, x_gpe0_block), {1, 255, 0, 0, 0x420}},
        {"a 40-byte PM2 block is too long, then gets its default width",
         [](std::string* f) {
             PutField<uint32_t>(f, offsetof(AcpiTableFadt, pm2_control_block), 0x450);
             // 40 bytes are 320 bits, so the truncation to 255 is reported first. The default
             // width of 8 then replaces the truncated one, which is why 255 never shows in the
             // result.
             PutField<uint8_t>(f, offsetof(AcpiTableFadt, pm2_control_length), 40);
         },
         "Pm2ControlBlock - 32-bit FADT register is too long (40 bytes, 320 bits) to convert to GAS struct - 255 "
         "bits max, truncating",
         offsetof(AcpiTableFadt, x_pm2_control_block), {1, 8, 0, 0, 0x450}},
        {"optional block with an address but no length",
         [](std::string* f) { PutField<uint32_t>(f, offsetof(AcpiTableFadt, pm_timer_block), 0x408); },
         "Optional FADT field PmTimerBlock has valid Address but zero Length: 0x0000000000000408/0x0",
         offsetof(AcpiTableFadt, x_pm_timer_block), {1, 32, 0, 0, 0x408}},
        {"optional block with a length but no address",
         [](std::string* f) { PutField<uint8_t>(f, offsetof(AcpiTableFadt, gpe1_block_length), 8); },
         "Optional FADT field Gpe1Block has valid Length but zero Address: 0x0000000000000000/0x8",
         offsetof(AcpiTableFadt, x_gpe1_block), {0, 0, 0, 0, 0}},
    };
    for (const Reported& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = zgtest::MakeFadt(276, 6);
        PutLegacyBlocks(&image);
        // PM2, the PM timer and GPE0 are emptied so that a case can build its own block from
        // nothing. PM1a event and control stay, because they are required blocks: without them
        // their errors would join the output and the case that expects no output would fail.
        PutField<uint32_t>(&image, offsetof(AcpiTableFadt, pm2_control_block), 0);
        PutField<uint8_t>(&image, offsetof(AcpiTableFadt, pm2_control_length), 0);
        PutField<uint32_t>(&image, offsetof(AcpiTableFadt, pm_timer_block), 0);
        PutField<uint8_t>(&image, offsetof(AcpiTableFadt, pm_timer_length), 0);
        PutField<uint32_t>(&image, offsetof(AcpiTableFadt, gpe0_block), 0);
        PutField<uint8_t>(&image, offsetof(AcpiTableFadt, gpe0_block_length), 0);
        c.setup(&image);

        zgtest::CapturedOutput output;
        AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 276);
        const std::string text = output.Text();
        if (*c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        const auto gas = GetField<AcpiGenericAddress>(&AcpiGbl_FADT, c.block);
        EXPECT_EQ(gas.space_id, c.expected.space_id);
        EXPECT_EQ(gas.bit_width, c.expected.bit_width);
        EXPECT_EQ(gas.address, c.expected.address);
    }
}

// Either missing half is enough for the error. The event block has neither address nor length, and
// the control block has the address 0x404 but a length of 0. The message prints both values, so
// the two causes can be told apart.
TEST(LocalFadt, RequiredBlocksWithoutAddressAreFirmwareErrors)
{
    std::string image = zgtest::MakeFadt(276, 6);
    PutField<uint32_t>(&image, offsetof(AcpiTableFadt, pm1a_control_block), 0x404);
    zgtest::CapturedOutput output;
    AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 276);
    const std::string text = output.Text();
    EXPECT_NE(text.find("Firmware Error (ACPI): Required FADT field Pm1aEventBlock has zero address and/or length: "
                        "0x0000000000000000/0x0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Required FADT field Pm1aControlBlock has zero address and/or length: "
                        "0x0000000000000404/0x0"),
              std::string::npos)
        << text;
}

// The 4-byte event block is cut in the middle: status takes the first 2 bytes and enable the next
// 2. PM1a at 0x400 thus gives 0x400 and 0x402, each 16 bits wide, and PM1b at 0x500 gives 0x500
// and 0x502.
TEST(LocalFadt, Pm1EventBlocksSplitIntoStatusAndEnable)
{
    std::string image = zgtest::MakeFadt(276, 6);
    PutLegacyBlocks(&image);
    PutField<uint32_t>(&image, offsetof(AcpiTableFadt, pm1b_event_block), 0x500);
    // These registers are globals that outlive a conversion, so they are emptied first to make
    // sure the values checked come from this call.
    AcpiGbl_XPm1aStatus = AcpiGbl_XPm1aEnable = AcpiGbl_XPm1bStatus = AcpiGbl_XPm1bEnable = {};

    AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 276);
    struct Case {
        const AcpiGenericAddress* reg;
        uint64_t address;
    };
    const Case cases[] = {{&AcpiGbl_XPm1aStatus, 0x400},
                          {&AcpiGbl_XPm1aEnable, 0x402},
                          {&AcpiGbl_XPm1bStatus, 0x500},
                          {&AcpiGbl_XPm1bEnable, 0x502}};
    for (const Case& c : cases) {
        const AcpiGenericAddress reg = *c.reg;
        EXPECT_EQ(reg.address, c.address);
        EXPECT_EQ(reg.bit_width, 16);
        EXPECT_EQ(reg.space_id, ACPI_ADR_SPACE_SYSTEM_IO);
    }

    // Without a PM1b block its registers are left as they were.
    AcpiGbl_XPm1bStatus = AcpiGenericAddress{0, 0, 0, 0, 0x777};
    // A zero address alone makes PM1b absent. Its length field is shared with PM1a and still says
    // 4.
    PutField<uint32_t>(&image, offsetof(AcpiTableFadt, pm1b_event_block), 0);
    AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 276);
    const AcpiGenericAddress untouched = AcpiGbl_XPm1bStatus;
    EXPECT_EQ(untouched.address, 0x777u);
}

// The 64-bit address wins whenever it is nonzero, and the 32-bit one is used when it is not. The
// warning needs two nonzero addresses that differ. Two zeros pass quietly at this stage and come
// to light when the DSDT is installed, as UnusableDsdtAddressesInstallNothing shows.
TEST(LocalFadt, DsdtAddressSelection)
{
    struct Case {
        uint32_t dsdt32;
        uint64_t dsdt64;
        uint64_t chosen;
        bool warned;
    };
    const Case cases[] = {
        {0x1000, 0, 0x1000, false},
        {0, 0x2000, 0x2000, false},
        {0x2000, 0x2000, 0x2000, false},
        {0x1000, 0x2000, 0x2000, true},
        {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dsdt32 << "/" << c.dsdt64);
        std::string image = zgtest::MakeFadt(276, 6);
        PutLegacyBlocks(&image);
        PutField<uint32_t>(&image, offsetof(AcpiTableFadt, dsdt), c.dsdt32);
        PutField<uint64_t>(&image, offsetof(AcpiTableFadt, x_dsdt), c.dsdt64);
        zgtest::CapturedOutput output;
        AcpiTbCreateLocalFadt(reinterpret_cast<const AcpiTableHeader*>(image.data()), 276);
        EXPECT_EQ(AcpiGbl_FADT.x_dsdt, c.chosen);
        EXPECT_EQ(output.Text().find("32/64X DSDT address mismatch in FADT: 0x00001000/0x0000000000002000, using "
                                     "64-bit address") != std::string::npos,
                  c.warned)
            << output.Text();
    }
}

// Walk copies the FADT into images_ and builds a new XSDT and root pointer around it, so the
// caller's string can change or go away afterwards. The parse converts the FADT and installs the
// tables it names, which the tests then find through the global indexes.
class FadtTables : public zgtest::TableListTest {
protected:
    // Walks a root table that lists only this FADT.
    AcpiStatus Walk(const std::string& fadt) { return AcpiTbParseRootTable(images_.AddRoot({images_.Add(fadt)})); }
};

TEST_F(FadtTables, FacsInUseFollowsWhichAddressesAreSet)
{
    // The 32-bit FIRMWARE_CTRL field needs a FACS below 4 GiB.
    zgtest::LowMemory low(4096);
    ASSERT_TRUE(low.ok());
    auto* facs32 = reinterpret_cast<AcpiTableHeader*>(low.Place(0, zgtest::MakeFacs(1)));
    AcpiTableHeader* facs64 = images_.Add(zgtest::MakeFacs(2));
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 40));
    // No table names this FACS. It stands for one already in use, and the different global lock
    // values merely keep the three images distinct.
    auto* earlier = reinterpret_cast<AcpiTableFacs*>(images_.Add(zgtest::MakeFacs(3)));
    struct Case {
        AcpiTableHeader* facs;
        AcpiTableHeader* x_facs;
        AcpiTableFacs* in_use;
    };
    const Case cases[] = {
        {facs32, facs64, reinterpret_cast<AcpiTableFacs*>(facs32)},  // the 32-bit address is preferred
        {nullptr, facs64, reinterpret_cast<AcpiTableFacs*>(facs64)},
        {facs32, nullptr, reinterpret_cast<AcpiTableFacs*>(facs32)},
        {nullptr, nullptr, earlier},  // nothing named: the FACS in use stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.facs != nullptr) << (c.x_facs != nullptr));
        // Rows share one test, so the list is emptied and made growable again as in SetUp. The
        // expected indexes count from an empty list.
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        std::string fadt = zgtest::MakeFadt(276, 6);
        PutLegacyBlocks(&fadt);
        PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_dsdt), AddressOf(dsdt));
        // The cast loses nothing, since facs32 lies in the low mapping, and a null pointer becomes
        // 0, which means no FACS is named.
        PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, facs), static_cast<uint32_t>(AddressOf(c.facs)));
        PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_facs), AddressOf(c.x_facs));
        zgtest::FixChecksum(&fadt);
        zgtest::CapturedOutput output;
        ASSERT_EQ(Walk(fadt), AE_OK);
        // The FADT takes index 0 and the DSDT index 1, so the first FACS named gets 2. The 64-bit
        // one gets 3 if the 32-bit one came before it and 2 if it stands alone. An address of 0
        // leaves the index at ACPI_UINT32_MAX.
        EXPECT_EQ(AcpiGbl_FacsIndex, c.facs ? 2u : ACPI_UINT32_MAX);
        EXPECT_EQ(AcpiGbl_XFacsIndex, c.x_facs ? (c.facs ? 3u : 2u) : ACPI_UINT32_MAX);

        // Set after the walk, so that AcpiTbInitializeFacs has a pointer to replace or, when
        // neither index is valid, to leave in place.
        AcpiGbl_FACS = earlier;
        ASSERT_EQ(AcpiTbInitializeFacs(), AE_OK);
        EXPECT_EQ(AcpiGbl_FACS, c.in_use);
    }
}

// The image does name a FACS and legacy blocks, so their absence afterwards is due to the flag.
// The count of 2 is the FADT and the DSDT.
TEST_F(FadtTables, ReducedHardwareHasNoFacsAndNoRegisterBlocks)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 40));
    AcpiTableHeader* facs = images_.Add(zgtest::MakeFacs(1));
    std::string fadt = zgtest::MakeFadt(276, 6);
    PutLegacyBlocks(&fadt);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, flags), ACPI_FADT_HW_REDUCED);
    PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_dsdt), AddressOf(dsdt));
    PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_facs), AddressOf(facs));
    zgtest::FixChecksum(&fadt);

    ASSERT_EQ(Walk(fadt), AE_OK);
    EXPECT_TRUE(AcpiGbl_ReducedHardware);
    ASSERT_EQ(AcpiGbl_RootTableList.count, 2u);
    EXPECT_EQ(SignatureAt(AcpiGbl_DsdtIndex), "DSDT");
    EXPECT_EQ(AcpiGbl_XFacsIndex, ACPI_UINT32_MAX);
    EXPECT_EQ(AcpiGbl_FADT.x_pm1a_event_block.address, 0u) << "no conversion on reduced hardware";

    // Starting from a non-null pointer shows that reduced hardware clears the FACS in use, whereas
    // a FADT that merely names none keeps it.
    AcpiGbl_FACS = reinterpret_cast<AcpiTableFacs*>(facs);
    ASSERT_EQ(AcpiTbInitializeFacs(), AE_OK);
    EXPECT_EQ(AcpiGbl_FACS, nullptr);
}

// Both rows arrive at DSDT address 0, one because the field is zero and one because the table ends
// before it. The walk still returns AE_OK and keeps the FADT.
TEST_F(FadtTables, UnusableDsdtAddressesInstallNothing)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 40));
    struct Case {
        const char* name;
        uint32_t length;
        uint64_t x_dsdt;
    };
    // A 36-byte FADT ends before any address field, so its DSDT address is 0.
    const Case cases[] = {{"zero DSDT address", 276, 0}, {"header-only FADT", 36, AddressOf(dsdt)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        std::string fadt = zgtest::MakeFadt(276, 6);
        // The address goes in while the image still has 276 bytes, because PutField refuses an
        // offset outside the image. Only then is the table cut, and the checksum comes last since
        // it depends on the new length and contents.
        PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_dsdt), c.x_dsdt);
        zgtest::SetTableLength(&fadt, c.length);
        fadt.resize(c.length);
        zgtest::FixChecksum(&fadt);

        zgtest::CapturedOutput output;
        ASSERT_EQ(Walk(fadt), AE_OK);
        EXPECT_EQ(AcpiGbl_RootTableList.count, 1u) << "only the FADT";
        EXPECT_EQ(AcpiGbl_DsdtIndex, ACPI_UINT32_MAX);
        EXPECT_NE(output.Text().find("Could not acquire table length at 0000000000000000"), std::string::npos)
            << output.Text();
    }
}

// The checksum is right until one byte within the 244 bytes is changed afterwards. The mismatch is
// reported, but the status stays AE_OK and the DSDT is installed as usual.
TEST_F(FadtTables, FadtChecksumIsCheckedAgainstItsLength)
{
    AcpiTableHeader* dsdt = images_.Add(MakeTable("DSDT", 40));
    std::string fadt = zgtest::MakeFadt(244, 3);
    PutLegacyBlocks(&fadt);
    PutField<uint64_t>(&fadt, offsetof(AcpiTableFadt, x_dsdt), AddressOf(dsdt));
    zgtest::FixChecksum(&fadt);
    fadt[offsetof(AcpiTableFadt, century)] = 0x32;  // the firmware forgot the checksum
    zgtest::CapturedOutput output;
    ASSERT_EQ(Walk(fadt), AE_OK);
    EXPECT_EQ(SignatureAt(AcpiGbl_DsdtIndex), "DSDT") << "a bad checksum does not stop the parse";
    EXPECT_NE(output.Text().find("Incorrect checksum in table [FACP]"), std::string::npos) << output.Text();
}

}  // namespace
