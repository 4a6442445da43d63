// Completion of buffer fields and operation regions from their operands.
#include "tests/acpi/dispatcher/data_object_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Checks how buffer fields and operation regions get their geometry from operands, and what state
// is left when those operands are bad. The buffer field tests call AcpiDsInitBufferField directly
// with ready-made objects, while the region tests parse AML, create the region object first and
// only then evaluate its operands from the parse tree. In both, AOPOBJ_DATA_VALID marks a
// completed object, so a failing case has to leave it clear.
struct FieldCase {
    const char* label;
    uint16_t opcode;
    uint32_t buffer_length;
    // Counts bits for CreateBitField and CreateField but bytes for the fixed-width operators: bit
    // index 11 lands in byte 1 at bit 3, while byte index 3 is simply byte 3.
    uint64_t index;
    uint64_t length;  // CreateField only
    AcpiStatus status;
    uint32_t bit_length;
    uint32_t base_byte_offset;
    uint8_t bit_offset;
    uint8_t access_width;
};

TEST_F(DataObjectTest, BufferFieldGeometryAndLimits)
{
    const FieldCase cases[] = {
        {"bit", AML_CREATE_BIT_FIELD_OP, 2, 11, 0, AE_OK, 1, 1, 3, 1},
        {"byte", AML_CREATE_BYTE_FIELD_OP, 4, 3, 0, AE_OK, 8, 3, 0, 1},
        {"word", AML_CREATE_WORD_FIELD_OP, 4, 1, 0, AE_OK, 16, 1, 0, 2},
        {"dword filling the buffer", AML_CREATE_DWORD_FIELD_OP, 4, 0, 0, AE_OK, 32, 0, 0, 4},
        {"dword past the end", AML_CREATE_DWORD_FIELD_OP, 4, 2, 0, AE_AML_BUFFER_LIMIT, 0, 0, 0, 0},
        {"qword", AML_CREATE_QWORD_FIELD_OP, 8, 0, 0, AE_OK, 64, 0, 0, 8},
        {"field", AML_CREATE_FIELD_OP, 4, 5, 12, AE_OK, 12, 0, 5, 1},
        {"field of length zero", AML_CREATE_FIELD_OP, 4, 0, 0, AE_AML_OPERAND_VALUE, 0, 0, 0, 0},
        {"field with a huge length", AML_CREATE_FIELD_OP, 4, 0, uint64_t{1} << 40, AE_AML_BUFFER_LIMIT, 0, 0, 0, 0},
        {"not a creator", AML_ADD_OP, 4, 0, 0, AE_AML_BAD_OPCODE, 0, 0, 0, 0},
    };
    for (const FieldCase& c : cases) {
        AcpiNsNode* node = Node("BFLD", ACPI_TYPE_BUFFER_FIELD);
        AcpiOperandObject* field = Hold(Object(ACPI_TYPE_BUFFER_FIELD));
        AcpiOperandObject* buffer = Buffer(std::vector<uint8_t>(c.buffer_length, 0));
        AcpiOperandObject* keeper = Hold(buffer);  // one count of our own, to watch the field's
        // The call takes over one count of the buffer, so a second is added for the test. A
        // failing call drops its count and leaves 1; a successful one hands it to the field and
        // leaves 2.
        AcpiUtAddReference(keeper);
        // Only CreateField has a length operand. The other operators pass null because their width
        // follows from the opcode, such as 16 bits for CreateWordField.
        AcpiOperandObject* length = c.opcode == AML_CREATE_FIELD_OP ? Integer(c.length) : nullptr;
        const AcpiStatus status =
            AcpiDsInitBufferField(c.opcode, field, buffer, Integer(c.index), length, AsObject(node));
        EXPECT_EQ(status, c.status) << c.label;
        if (AcpiFailure(c.status)) {
            EXPECT_FALSE(field->common.flags & AOPOBJ_DATA_VALID) << c.label;
            EXPECT_EQ(keeper->common.reference_count, 1) << c.label;
            continue;
        }
        EXPECT_TRUE(field->common.flags & AOPOBJ_DATA_VALID) << c.label;
        EXPECT_EQ(field->buffer_field.buffer_obj, buffer) << c.label;
        EXPECT_EQ(field->common_field.bit_length, c.bit_length) << c.label;
        EXPECT_EQ(field->common_field.base_byte_offset, c.base_byte_offset) << c.label;
        EXPECT_EQ(field->common_field.start_field_bit_offset, c.bit_offset) << c.label;
        EXPECT_EQ(field->common_field.access_byte_width, c.access_width) << c.label;
        // The buffer lives as long as the field: it carries the field's count too.
        EXPECT_EQ(keeper->common.reference_count, 2) << c.label;
        // Undo the field's hold by hand: the count returns to 1 and the pointer is cleared, so the
        // field no longer refers to a buffer whose count it has given up.
        keeper->common.reference_count = 1;
        field->buffer_field.buffer_obj = nullptr;
    }
    const std::string text = capture_.Take();
    // Byte index 2 becomes bit offset 16, and 16 + 32 = 48 bits do not fit the 32 bits of a 4-byte
    // buffer.
    EXPECT_NE(text.find("Field [BFLD] at bit offset/length 16/32 exceeds size of target Buffer (32 bits)"),
              std::string::npos);
    EXPECT_NE(text.find("Attempt to CreateField of length zero"), std::string::npos);
    EXPECT_NE(text.find("Unknown field creation opcode 0x72"), std::string::npos);
}

TEST_F(DataObjectTest, BufferFieldNeedsABuffer)
{
    AcpiNsNode* node = Node("BFL2", ACPI_TYPE_BUFFER_FIELD);
    AcpiOperandObject* field = Hold(Object(ACPI_TYPE_BUFFER_FIELD));
    EXPECT_EQ(AcpiDsInitBufferField(AML_CREATE_BYTE_FIELD_OP, field, Integer(5), Integer(0), nullptr, AsObject(node)),
              AE_AML_OPERAND_TYPE);
    EXPECT_NE(capture_.Take().find("Target of Create Field is not a Buffer object - Integer"), std::string::npos);
}

struct RegionCase {
    const char* label;
    uint8_t space_id;
    Aml address;
    Aml length;
    AcpiStatus status;
    uint64_t expected_address;
    uint32_t expected_length;
};

TEST_F(DataObjectTest, RegionAddressAndLength)
{
    SetLocal(0, Integer(0x40));
    // A length must fit in 32 bits, and the region must not pass the top of the 64-bit space. From
    // 0xFFFFFFFFFFFFFFF0 a length of 0x10 ends exactly at the last address, while 0x20 would run
    // 0x10 bytes beyond it.
    const RegionCase cases[] = {
        {"memory", 0, DWordConst(0xFED40000), aml::Integer(0x100), AE_OK, 0xFED40000, 0x100},
        {"length from a local", 1, WordConst(0x800), Local(0), AE_OK, 0x800, 0x40},
        {"zero length", 0, aml::Integer(0x1000), Zero(), AE_OK, 0x1000, 0},
        {"negative length", 0, aml::Integer(0x1000), Ones(), AE_AML_REGION_LIMIT, 0, 0},
        {"length above 32 bits", 0, Zero(), QWordConst(uint64_t{1} << 32), AE_AML_REGION_LIMIT, 0, 0},
        {"wraps past the end", 0, QWordConst(0xFFFFFFFFFFFFFFF0), aml::Integer(0x20), AE_AML_REGION_LIMIT, 0, 0},
        {"ends at the last byte", 0, QWordConst(0xFFFFFFFFFFFFFFF0), aml::Integer(0x10), AE_OK, 0xFFFFFFFFFFFFFFF0,
         0x10},
    };
    for (const RegionCase& c : cases) {
        AcpiParseObject* op = Parse(OperationRegion("RGN0", c.space_id, c.address, c.length));
        ASSERT_NE(op, nullptr) << c.label;
        AcpiNsNode* node = Node("RGN0", ACPI_TYPE_ANY);
        op->common.node = node;
        // AcpiExCreateRegion is given no node; it finds the one to attach the region to through
        // the walk state's current op.
        walk_->op = op;
        ASSERT_EQ(AcpiExCreateRegion(op->common.aml, 0, c.space_id, walk_), AE_OK) << c.label;
        walk_->op = nullptr;
        // Drop whatever creation printed, so that the text checked below comes from operand
        // evaluation alone.
        capture_.Take();

        EXPECT_EQ(AcpiDsEvalRegionOperands(walk_, op), c.status) << c.label;
        EXPECT_EQ(walk_->num_operands, 0) << c.label;
        AcpiOperandObject* region = AttachedTo(node);
        const std::string text = capture_.Take();
        if (AcpiFailure(c.status)) {
            EXPECT_FALSE(region->common.flags & AOPOBJ_DATA_VALID) << c.label;
            EXPECT_EQ(region->region.length, 0u) << c.label;
            continue;
        }
        EXPECT_TRUE(region->common.flags & AOPOBJ_DATA_VALID) << c.label;
        EXPECT_EQ(region->region.address, c.expected_address) << c.label;
        EXPECT_EQ(region->region.length, c.expected_length) << c.label;
        // A zero length is reported but still accepted, so the message must appear for that row
        // and for no other successful one.
        EXPECT_EQ(text.find("has zero length") != std::string::npos, c.expected_length == 0) << c.label;
    }
}

TEST_F(DataObjectTest, DataTableRegionNamingAMissingTable)
{
    AcpiParseObject* op =
        Parse(DataTableRegion("DTR0", aml::String("ZZZZ"), aml::String("NOOEM"), aml::String("NOTABLE")));
    ASSERT_NE(op, nullptr);
    AcpiNsNode* node = Node("DTR0", ACPI_TYPE_ANY);
    op->common.node = node;
    walk_->op = op;
    ASSERT_EQ(AcpiExCreateRegion(op->common.aml, 0, 0x7E, walk_), AE_OK);
    walk_->op = nullptr;
    // The table search fails after the region object already exists. The region therefore stays on
    // its node without the valid flag, and the operands still have to come off the stack.
    EXPECT_EQ(AcpiDsEvalTableRegionOperands(walk_, op), AE_NOT_FOUND);
    EXPECT_NE(capture_.Take().find("ACPI Table [ZZZZ] OEM:(NOOEM, NOTABLE) not found in RSDT/XSDT"),
              std::string::npos);
    EXPECT_FALSE(AttachedTo(node)->common.flags & AOPOBJ_DATA_VALID);
    EXPECT_EQ(walk_->num_operands, 0);
}

}  // namespace
}  // namespace zgtest
