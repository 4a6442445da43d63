// The table of reserved names: its layout as a whole, the rows of every
// signature, the lookups and the texts of expected return types.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "acpi/evaluate/predefined.h"

namespace {

// Tells whether a row is followed by a second one that describes the package. The package bit
// alone does not decide it: a name that may return anything, such as _DSM with 0x3F, has the bit
// but no fixed layout, hence no descriptor. _WAK with 0x13 has one.
bool HasDescriptor(const AcpiPredefinedInfo* entry)
{
    const uint8_t bits = entry->info.expected_btypes;
    return (bits & ACPI_RTYPE_PACKAGE) && bits != ACPI_RTYPE_ANY;
}

std::string NameOf(const AcpiPredefinedInfo* entry)
{
    // The name fills its four bytes without a terminator, so it must not be read as a C string.
    return std::string(entry->info.name, 4);
}

// Follows the same stepping function that the lookups can be checked against, testing each row on
// the way, and then compares the totals and the size in bytes. Adding or removing a name means
// changing the totals at the end.
TEST(PredefinedTable, WalkCoversEveryRowAndEndsAtTheTerminator)
{
    const auto* table = AcpiGbl_PredefinedMethods;
    uint32_t names = 0;
    uint32_t descriptors = 0;
    std::set<std::string> seen;
    const AcpiPredefinedInfo* entry = table;
    // A zero first byte of the name marks the terminator. The step function must jump over
    // descriptors, or one of them would be taken for a name here.
    for (; entry->info.name[0]; entry = AcpiUtGetNextPredefinedMethod(entry)) {
        // The table has 248 names and 73 descriptors, so the terminator is at index 321. The bound
        // leaves room for growth and stops a walk that missed the end.
        ASSERT_LT(entry - table, 400) << "the walk ran past the table";
        const std::string name = NameOf(entry);
        names++;
        EXPECT_EQ(name[0], '_') << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " appears twice";
        // Looking up the row's own name must lead back to this very row, not merely to one with an
        // equal name.
        EXPECT_EQ(AcpiUtMatchPredefinedMethod(entry->info.name), entry) << name;

        const uint32_t count = AcpiPredefinedArgumentCount(entry);
        EXPECT_LE(count, 4u) << name;
        // All four type slots are read whatever the count is, because the unused ones must hold
        // ACPI_TYPE_ARG_ANY.
        for (uint32_t index = 0; index < 4; index++) {
            const uint8_t type = AcpiPredefinedArgumentType(entry, index);
            EXPECT_LE(type, ACPI_TYPE_ARG_PACKAGE) << name << " argument " << index;
            if (index >= count) {
                EXPECT_EQ(type, ACPI_TYPE_ARG_ANY) << name << ": a type beyond the count";
            }
        }
        // No bit may be set outside the mask of known return types.
        EXPECT_EQ(entry->info.expected_btypes & ~ACPI_RTYPE_ANY, 0) << name;

        const AcpiPredefinedInfo* next = AcpiUtGetNextPredefinedMethod(entry);
        if (HasDescriptor(entry)) {
            descriptors++;
            // Checked with ASSERT because the lines below read entry[1] as a descriptor, which
            // holds just when the next name is two rows on.
            ASSERT_EQ(next, entry + 2) << name;
            const uint8_t kind = entry[1].ret_info.type;
            // The layout kinds form one unbroken range; the sample rows below use 0x01 to 0x0D.
            EXPECT_GE(kind, ACPI_PTYPE1_FIXED) << name;
            EXPECT_LE(kind, ACPI_PTYPE_CUSTOM) << name;
            EXPECT_EQ(entry[1].ret_info.reserved[1], 0) << name;
        } else {
            ASSERT_EQ(next, entry + 1) << name;
        }
    }
    EXPECT_EQ(names, 248u);
    EXPECT_EQ(descriptors, 73u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    // The entry now points at the terminator, and one more row counts it in: 248 names, 73
    // descriptors and 1 terminator are 322 rows of 7 bytes, which makes 2254. Padding in the row
    // type would break this sum.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(entry + 1) - bytes, 2254);
    EXPECT_EQ(std::memcmp(entry, "\0\0\0\0\0\0\0", 7), 0) << "the terminator is all zero";
}

// Short names for the argument lists of the sample rows. They are type codes, one per argument,
// and not the return bits, which can be combined.
constexpr uint8_t I = ACPI_TYPE_ARG_INTEGER;
constexpr uint8_t S = ACPI_TYPE_ARG_STRING;
constexpr uint8_t B = ACPI_TYPE_ARG_BUFFER;
constexpr uint8_t P = ACPI_TYPE_ARG_PACKAGE;

using Descriptor = std::array<uint8_t, 7>;

// What a row must say once decoded, written out by hand so that the table is compared with
// independent values.
struct SampleRow {
    const char* name;
    // In order of the call; the size is also the expected argument count.
    std::vector<uint8_t> arguments;
    // True when the count is a lower bound and callers may pass more, as for _SCP.
    bool minimum;
    // A mask: 0x02 Integer, 0x04 String, 0x08 Buffer, 0x10 Package, 0x20 Reference, and 0x01 for a
    // name that may return nothing. _CID has 0x16, so Integer, String or Package.
    uint8_t return_bits;
    // The seven raw bytes of the row that follows, or empty when none does. For _BIF, 0x01 is the
    // layout kind, then come nine elements of type 0x02 and four of type 0x04: nine Integers and
    // four Strings.
    std::optional<Descriptor> descriptor;
};

// One row of each signature, and one name of every package layout.
const SampleRow kSampleRows[] = {
    {"_STA", {}, false, 0x02, {}},
    {"_AC9", {}, false, 0x02, {}},
    {"_EC_", {}, false, 0x02, {}},
    {"_CRS", {}, false, 0x08, {}},
    {"_EJ0", {I}, false, 0x00, {}},
    {"_GWS", {I}, false, 0x02, {}},
    {"_DSW", {I, I, I}, false, 0x00, {}},
    {"_DDC", {I}, false, 0x0A, {}},
    {"_DDN", {}, false, 0x04, {}},
    {"_INI", {}, false, 0x00, {}},
    {"_ON_", {}, false, 0x00, {}},
    {"_DSM", {B, I, I, P}, false, 0x3F, {}},
    {"_ERR", {I, S, I}, false, 0x02, {}},
    {"_HID", {}, false, 0x06, {}},
    {"_LSW", {I, I, B}, false, 0x02, {}},
    {"_MSM", {I, I, I, I}, false, 0x02, {}},
    {"_NIG", {B}, false, 0x08, {}},
    {"_OSC", {B, I, I, B}, false, 0x08, {}},
    {"_OST", {I, I, B}, false, 0x00, {}},
    {"_SRS", {B}, false, 0x00, {}},
    {"_STP", {I, I}, false, 0x02, {}},
    {"_REG", {I, I}, false, 0x00, {}},
    {"_ROM", {I, I}, false, 0x08, {}},
    {"_SCP", {I}, true, 0x00, {}},
    {"_SRT", {B}, false, 0x02, {}},
    {"_STM", {B, B, B}, false, 0x00, {}},
    {"_TZM", {}, false, 0x20, {}},
    {"_WED", {I}, false, 0x0E, {}},
    {"_AL0", {}, false, 0x10, Descriptor{0x02, 0x20, 0, 0, 0, 0, 0}},
    {"_ALR", {}, false, 0x10, Descriptor{0x04, 0x02, 0x02, 0, 0, 0, 0}},
    {"_ART", {}, false, 0x10, Descriptor{0x09, 0x20, 0x02, 0x02, 0x0B, 0, 0}},
    {"_BCL", {}, false, 0x10, Descriptor{0x02, 0x02, 0, 0, 0, 0, 0}},
    {"_BIF", {}, false, 0x10, Descriptor{0x01, 0x02, 0x09, 0x04, 0x04, 0, 0}},
    {"_BIX", {}, false, 0x10, Descriptor{0x0D, 0x02, 0x10, 0x04, 0x04, 0, 0}},
    {"_BMD", {}, false, 0x10, Descriptor{0x01, 0x02, 0x05, 0, 0, 0, 0}},
    {"_UPC", {}, false, 0x10, Descriptor{0x01, 0x02, 0x04, 0, 0, 0, 0}},
    {"_CID", {}, false, 0x16, Descriptor{0x02, 0x06, 0, 0, 0, 0, 0}},
    {"_LSI", {}, false, 0x10, Descriptor{0x01, 0x02, 0x03, 0, 0, 0, 0}},
    {"_CPC", {}, false, 0x10, Descriptor{0x02, 0x0A, 0, 0, 0, 0, 0}},
    {"_PSD", {}, false, 0x10, Descriptor{0x05, 0x02, 0, 0, 0, 0, 0}},
    {"_CST", {}, false, 0x10, Descriptor{0x06, 0x08, 0x01, 0x02, 0x03, 0, 0}},
    {"_DLM", {}, false, 0x10, Descriptor{0x0A, 0x20, 0x01, 0x28, 0, 0, 0}},
    {"_DSD", {}, false, 0x10, Descriptor{0x0C, 0x08, 0x01, 0x10, 0x01, 0, 0}},
    {"_FDI", {}, false, 0x10, Descriptor{0x01, 0x02, 0x10, 0, 0, 0, 0}},
    {"_FPS", {}, false, 0x10, Descriptor{0x09, 0x02, 0x05, 0, 0, 0, 0}},
    {"_HPX", {}, false, 0x10, Descriptor{0x08, 0x02, 0x05, 0, 0, 0, 0}},
    {"_LPD", {}, false, 0x10, Descriptor{0x09, 0x02, 0x02, 0, 0, 0, 0}},
    {"_LPI", {}, false, 0x10, Descriptor{0x0B, 0x02, 0x03, 0x0E, 0x0A, 0, 0}},
    {"_LSR", {I, I}, false, 0x10, Descriptor{0x01, 0x02, 0x01, 0x08, 0x01, 0, 0}},
    {"_MBM", {}, false, 0x10, Descriptor{0x01, 0x02, 0x08, 0, 0, 0, 0}},
    {"_MLS", {}, false, 0x10, Descriptor{0x04, 0x04, 0x01, 0x08, 0x01, 0, 0}},
    {"_PTC", {}, false, 0x10, Descriptor{0x01, 0x08, 0x02, 0, 0, 0, 0}},
    {"_PIF", {}, false, 0x10, Descriptor{0x01, 0x02, 0x03, 0x04, 0x03, 0, 0}},
    {"_PLD", {}, false, 0x10, Descriptor{0x02, 0x08, 0, 0, 0, 0, 0}},
    {"_PMC", {}, false, 0x10, Descriptor{0x01, 0x02, 0x0B, 0x04, 0x03, 0, 0}},
    {"_PRR", {}, false, 0x10, Descriptor{0x01, 0x20, 0x01, 0, 0, 0, 0}},
    {"_PRT", {}, false, 0x10, Descriptor{0x07, 0x04, 0x02, 0x02, 0x22, 0x02, 0}},
    {"_PRW", {}, false, 0x10, Descriptor{0x03, 0x02, 0x12, 0x02, 0x20, 0, 0}},
    {"_PSS", {}, false, 0x10, Descriptor{0x04, 0x02, 0x06, 0, 0, 0, 0}},
    {"_PUR", {}, false, 0x10, Descriptor{0x01, 0x02, 0x02, 0, 0, 0, 0}},
    {"_RDI", {}, false, 0x10, Descriptor{0x0B, 0x02, 0x01, 0x20, 0, 0, 0}},
    {"_S5_", {}, false, 0x10, Descriptor{0x02, 0x02, 0x01, 0, 0, 0, 0}},
    {"_TRT", {}, false, 0x10, Descriptor{0x04, 0x20, 0x02, 0x02, 0x06, 0, 0}},
    {"_TSD", {}, false, 0x10, Descriptor{0x05, 0x02, 0x05, 0, 0, 0, 0}},
    {"_TSS", {}, false, 0x10, Descriptor{0x04, 0x02, 0x05, 0, 0, 0, 0}},
    {"_TZD", {}, false, 0x10, Descriptor{0x02, 0x20, 0, 0, 0, 0, 0}},
    {"_WAK", {I}, false, 0x13, Descriptor{0x01, 0x02, 0x02, 0, 0, 0, 0}},
};

TEST(PredefinedTable, RowsOfEverySignature)
{
    for (const SampleRow& row : kSampleRows) {
        const AcpiPredefinedInfo* entry = AcpiUtMatchPredefinedMethod(row.name);
        // The pointer is read on the next lines, so a missing name has to end the test here.
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(NameOf(entry), row.name);
        EXPECT_EQ(AcpiPredefinedArgumentCount(entry), row.arguments.size()) << row.name;
        // Slots past the expected count are left to the walk test, which requires them to be
        // untyped.
        for (uint32_t index = 0; index < row.arguments.size(); index++) {
            EXPECT_EQ(AcpiPredefinedArgumentType(entry, index), row.arguments[index]) << row.name << " #" << index;
        }
        // The minimum flag is stored in the same encoded word as the count and types, so it is
        // tested on the raw value.
        EXPECT_EQ((AcpiPredefinedArguments(entry) & ACPI_ARG_COUNT_IS_MINIMUM) != 0, row.minimum) << row.name;
        EXPECT_EQ(entry->info.expected_btypes, row.return_bits) << row.name;
        // Without a descriptor, the row behind this one belongs to the next name, so the byte
        // comparison below must not be reached on a mismatch.
        ASSERT_EQ(HasDescriptor(entry), row.descriptor.has_value()) << row.name;
        if (row.descriptor) {
            EXPECT_EQ(std::memcmp(entry + 1, row.descriptor->data(), 7), 0) << row.name;
        }
    }
}

// A failed lookup must give null, not the terminator or a near match: _ST_ differs from _STA, _STM
// and _STP in its last character alone.
TEST(PredefinedTable, NamesOutsideTheTableHaveNoRow)
{
    // Thermal objects of this program, the interpreter's own _OSI, a name
    // without the leading underscore, and one that is simply not reserved.
    for (const char* name : {"PSVT", "GDDV", "_OSI", "STA_", "_XYZ", "_ST_"}) {
        EXPECT_EQ(AcpiUtMatchPredefinedMethod(name), nullptr) << name;
    }
    // Names are compared over all four characters.
    EXPECT_EQ(NameOf(AcpiUtMatchPredefinedMethod("_S0_")), "_S0_");
    // Shares its first three characters with _S0_, so a shorter comparison would return the same
    // row for both.
    EXPECT_EQ(NameOf(AcpiUtMatchPredefinedMethod("_S0W")), "_S0W");
}

// The names are joined with slashes in the order of their bits, and a mask without a named bit
// gives NONE.
TEST(PredefinedTable, ExpectedReturnTypeTexts)
{
    const struct {
        uint32_t bits;
        const char* text;
    } cases[] = {
        {0x00, "NONE"},
        {0x02, "Integer"},
        {0x06, "Integer/String"},
        {0x13, "Integer/Package"},  // "may return nothing" has no name
        {0x28, "Buffer/Reference"},
        {0x3F, "Integer/String/Buffer/Package/Reference"},
    };
    for (const auto& c : cases) {
        char text[ACPI_EXPECTED_TYPES_TEXT];
        // Filling the buffer first shows whether the function starts writing at the beginning and
        // ends the text itself. With zeroed memory a missing terminator would go unnoticed.
        std::memset(text, 'x', sizeof(text));
        AcpiUtGetExpectedReturnTypes(text, c.bits);
        // The mask is printed in hexadecimal on failure, as it is written in the cases.
        EXPECT_STREQ(text, c.text) << std::hex << c.bits;
    }
}

}  // namespace
