// The AML builder is what every interpreter test stands on, so its encodings
// are checked byte for byte here and its tables are read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "acpi/include/table.h"
#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/parser/term_walker.h"
#include "tests/support/aml_builder.h"

namespace {

using namespace zgtest::aml;

// Adds all bytes modulo 256. A table whose checksum byte is right gives 0.
uint8_t Sum(const Aml& image)
{
    uint8_t sum = 0;
    for (uint8_t byte : image) {
        // The addition is done in int, so the cast brings it back to eight bits.
        sum = static_cast<uint8_t>(sum + byte);
    }
    return sum;
}

AcpiTableHeader HeaderOf(const Aml& image)
{
    // Copying avoids reading a struct through a byte pointer of unknown alignment. The image must
    // hold at least a whole header.
    AcpiTableHeader header{};
    std::memcpy(&header, image.data(), sizeof(header));
    return header;
}

TEST(AmlBuilder, IntegersTakeTheShortestEncoding)
{
    struct Case {
        uint64_t value;
        Aml bytes;
    };
    // Values on both sides of each width change. Operands are stored low byte first, so 0x100
    // becomes the word opcode, 0x00, 0x01. The value with all 64 bits set has an opcode of its own
    // and needs no operand, which leaves 0xFFFFFFFFFFFFFFFE as the largest one written as a qword.
    const Case cases[] = {
        {0, {AML_ZERO_OP}},
        {1, {AML_ONE_OP}},
        {2, {AML_BYTE_OP, 0x02}},
        {0xFF, {AML_BYTE_OP, 0xFF}},
        {0x100, {AML_WORD_OP, 0x00, 0x01}},
        {0xFFFF, {AML_WORD_OP, 0xFF, 0xFF}},
        {0x10000, {AML_DWORD_OP, 0x00, 0x00, 0x01, 0x00}},
        {0xFFFFFFFF, {AML_DWORD_OP, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x100000000, {AML_QWORD_OP, 0, 0, 0, 0, 1, 0, 0, 0}},
        {0xFFFFFFFFFFFFFFFE, {AML_QWORD_OP, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFFFFFFFFFF, {AML_ONES_OP}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Integer(c.value), c.bytes) << std::hex << c.value;
    }
}

// Names are split at the dots and each segment is padded to four characters with underscores. Two
// segments get the dual prefix 0x2E; three get 0x2F and a count. A bare root or an empty name ends
// in a zero byte.
TEST(AmlBuilder, NameStringsAndTermEncodings)
{
    struct Case {
        const char* what;
        Aml built;
        Aml bytes;
    };
    // Package lengths count their own bytes: the buffer's 0x05 is one length byte, two for the
    // size term and two of data. Method flags combine 3 arguments, 0x08 for serialized and level 5
    // shifted by four: 0x03 + 0x08 + 0x50 = 0x5B. Field flags give 0x03 + 0x10 + 0x40 = 0x53. A
    // field width of 64 does not count its length bytes and is split into low nibble 0 and 4 in
    // the next byte. The wrong length is the true 2 plus 3.
    const Case cases[] = {
        {"segment", NameString("_SB"), {'_', 'S', 'B', '_'}},
        {"rooted dual name", NameString("\\_SB.PCI0"), {0x5C, 0x2E, '_', 'S', 'B', '_', 'P', 'C', 'I', '0'}},
        {"multi name", NameString("A.B.C"), {0x2F, 3, 'A', '_', '_', '_', 'B', '_', '_', '_', 'C', '_', '_', '_'}},
        {"parents", NameString("^^X"), {0x5E, 0x5E, 'X', '_', '_', '_'}},
        {"root", NameString("\\"), {0x5C, 0x00}},
        {"null name", NameString(""), {0x00}},
        {"extended opcode", Opcode(AML_DEVICE_OP), {0x5B, 0x82}},
        {"method flags", Method("M", 3, true, 5, {}), {0x14, 0x06, 'M', '_', '_', '_', 0x5B}},
        {"string", String("Hi"), {0x0D, 'H', 'i', 0x00}},
        {"buffer", Buffer({7, 8}), {0x11, 0x05, 0x0A, 0x02, 7, 8}},
        {"package", Package({One(), Zero()}), {0x12, 0x04, 0x02, 0x01, 0x00}},
        {"store", Store(Arg(1), Local(2)), {0x70, 0x69, 0x62}},
        {"if", If(One(), {Noop()}), {0xA0, 0x03, 0x01, 0xA3}},
        {"field flags", {FieldFlags(3, true, 2)}, {0x53}},
        {"named field", NamedField("F0", 64), {'F', '0', '_', '_', 0x40, 0x04}},
        {"forced width", WithPkgLength({0xAA}, {.width = 2}), {0x43, 0x00, 0xAA}},
        {"wrong length", WithPkgLength({0xAA}, {.adjust = 3}), {0x05, 0xAA}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.built, c.bytes) << c.what;
    }
}

TEST(AmlBuilder, TablesHaveTheirLengthRevisionAndChecksum)
{
    const Aml body_term = Scope("\\_SB", {Name("X___", Integer(5))});
    const Aml ssdt = Ssdt({body_term}, {.revision = 1});
    const AcpiTableHeader header = HeaderOf(ssdt);
    EXPECT_EQ(std::memcmp(header.signature, "SSDT", 4), 0);
    EXPECT_EQ(header.length, ssdt.size());
    // The header and the terms make up the whole image, with no padding between or after them.
    EXPECT_EQ(ssdt.size(), sizeof(AcpiTableHeader) + body_term.size());
    EXPECT_EQ(header.revision, 1);
    // The checksum byte is chosen so that the whole table, header included, adds up to 0.
    EXPECT_EQ(Sum(ssdt), 0);

    const Aml dsdt = Dsdt({body_term});
    EXPECT_EQ(std::memcmp(HeaderOf(dsdt).signature, "DSDT", 4), 0);
    // No options were given, so this is the builder's default revision.
    EXPECT_EQ(HeaderOf(dsdt).revision, 2);
    EXPECT_EQ(Sum(dsdt), 0);

    // Bad-input variants: a length that lies, with a checksum that still
    // matches; and a checksum that does not.
    const Aml long_claim = Ssdt({body_term}, {.length_adjust = 8});
    // The header claims 8 bytes more than the image really has.
    EXPECT_EQ(HeaderOf(long_claim).length, long_claim.size() + 8);
    // The checksum already covers the changed length field, so a reader that tests the sum alone
    // would accept this table.
    EXPECT_EQ(Sum(long_claim), 0);
    EXPECT_NE(Sum(Ssdt({body_term}, {.bad_checksum = true})), 0);
}

// A table body using every kind of term the builder writes walks cleanly to
// its end with the opcode table and the decoders.
TEST(AmlBuilder, ARealisticBodyWalksToItsEnd)
{
    // Access type 1 with no lock and update rule 0, which makes the byte 0x01.
    const uint8_t flags = FieldFlags(1, false, 0);
    // The inner terms are built first, since each enclosing package needs their size for its
    // length. Some operands are not terms: the two 0xFF bytes after MUT0 are the raw timeout word
    // of the acquire opcode. The walker must take them as such, or it would read them as opcodes
    // and lose its place for the rest of the body.
    const Aml ssdt = Ssdt({
        External("\\_SB_.PCI0", ACPI_TYPE_DEVICE, 0),
        Scope("\\_SB", {
            Device("IETM", {
                Name("_HID", String("INTC1040")),
                Name("_UID", Integer(1)),
                Name("PKG0", Package({Integer(0x1234), String("a"), Buffer({1, 2}), Package({Ones()})})),
                Name("VPK0", VarPackage(Integer(300), {})),
                OperationRegion("RGN0", 0, Integer(0xFED40000), Integer(0x100)),
                Field("RGN0", flags, {NamedField("FLD0", 8), ReservedField(24), AccessField(3, 0),
                                      NamedField("FLD1", 32)}),
                IndexField("FLD0", "FLD1", flags, {NamedField("IDX0", 8)}),
                BankField("RGN0", "FLD0", Integer(2), flags, {ExtAccessField(1, 0x0B, 4), NamedField("BNK0", 16),
                                                               ConnectionField(Buffer({0x8E, 0, 0}))}),
                Mutex("MUT0", 0),
                Event("EVT0"),
                Alias("PKG0", "PKGA"),
                Method("GDDV", 0, true, 2, {
                    CreateDWordField(Buffer({0, 0, 0, 0, 0, 0, 0, 0}), Zero(), "DW00"),
                    Store(Zero(), Local(0)),
                    While(Op(AML_LOGICAL_LESS_OP, {Local(0), Integer(4)}), {
                        If(Op(AML_LOGICAL_EQUAL_OP, {Local(0), Integer(2)}), {Continue()}),
                        Else({Op(AML_INCREMENT_OP, {Local(1)})}),
                        Op(AML_INCREMENT_OP, {Local(0)}),
                    }),
                    Op(AML_ACQUIRE_OP, {NameString("MUT0"), {0xFF, 0xFF}}),
                    Op(AML_RELEASE_OP, {NameString("MUT0")}),
                    Return(Package({NameString("PKG0")})),
                }),
            }),
            Processor("CPU0", 0, 0x410, 6, {}),
            PowerResource("PWR0", 0, 0, {}),
            ThermalZone("TZ00", {Method("_TMP", 0, false, 0, {Return(Integer(3000))})}),
        }),
    });
    EXPECT_EQ(HeaderOf(ssdt).length, ssdt.size());
    EXPECT_EQ(Sum(ssdt), 0);

    // The walk starts behind the header, which is not AML, and its end is the end of the image.
    AcpiAmlCursor cursor{ssdt.data() + sizeof(AcpiTableHeader), ssdt.data() + ssdt.size()};
    ASSERT_EQ(zgtest::WalkTermList(&cursor), AE_OK);
    // Success alone could hide a walk that stopped early, so the position must be exactly the end.
    EXPECT_EQ(cursor.position, ssdt.data() + ssdt.size());
}

}  // namespace
