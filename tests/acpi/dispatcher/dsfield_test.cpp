// Field declarations: element names, the field-creation record, and the
// refusal while field objects cannot be prepared.
#include "tests/acpi/dispatcher/data_object_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Gives each test an executing walk and a region node, RGN0, with a region object attached, so
// that a Field declaration has a region to refer to. The usual path is to parse a Field, let
// AcpiDsInitFieldObjects enter the element names, and then let AcpiDsCreateField prepare the
// objects, after which Find reads the namespace back.
class FieldTest : public DataObjectTest {
protected:
    void SetUp() override
    {
        DataObjectTest::SetUp();
        walk_->parse_flags = ACPI_PARSE_EXECUTE;
        region_ = Declare("RGN0", ACPI_TYPE_ANY);
        AcpiParseObject op{};
        op.common.node = region_;
        walk_->op = &op;
        ASSERT_EQ(AcpiExCreateRegion(nullptr, 0, 0, walk_), AE_OK);
        // The op lives on this function's stack and only lends its node to the region creation, so
        // the walk must not keep pointing at it.
        walk_->op = nullptr;
    }

    // Searches from the root without creating the name. A failed lookup gives null, so a test can
    // check that a name is gone by comparing with nullptr.
    AcpiNsNode* Find(const char* name)
    {
        AcpiNsNode* node = nullptr;
        return AcpiSuccess(AcpiNsLookupFromNode(AcpiGbl_RootNode, name, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                                                ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node))
                   ? node
                   : nullptr;
    }

    AcpiNsNode* region_ = nullptr;
};

TEST_F(FieldTest, ElementsFillTheCreationRecord)
{
    AcpiParseObject* op = Parse(Field("RGN0", FieldFlags(1, false, 0),
                                      {ReservedField(8), NamedField("FLD0", 16), AccessField(3, 0x0B),
                                       NamedField("FLD1", 4)}));
    ASSERT_NE(op, nullptr);
    // Elements that already have objects need no preparation.
    Declare("FLD0", ACPI_TYPE_LOCAL_REGION_FIELD, Object(ACPI_TYPE_LOCAL_REGION_FIELD));
    Declare("FLD1", ACPI_TYPE_LOCAL_REGION_FIELD, Object(ACPI_TYPE_LOCAL_REGION_FIELD));

    AcpiCreateFieldInfo info{};
    info.field_type = static_cast<uint8_t>(ACPI_TYPE_LOCAL_REGION_FIELD);
    // The low four bits hold access type 1. AccessField(3, 0x0B) changes them to 3 and keeps the
    // 0x10 above, which gives 0x13.
    info.field_flags = 0x11;
    ASSERT_EQ(AcpiDsGetFieldNames(&info, walk_, AcpiPsGetArg(op, 2)), AE_OK);
    // The position is a running sum over the list: 8 reserved bits, 16 for FLD0 and 4 for FLD1
    // make 28. Length and node are overwritten by each named element, so they describe FLD1 at the
    // end.
    EXPECT_EQ(info.field_bit_position, 8u + 16u + 4u);
    EXPECT_EQ(info.field_bit_length, 4u);
    EXPECT_EQ(info.field_node, Find("FLD1"));
    EXPECT_EQ(info.field_flags, 0x13) << "AccessAs replaces the access type only";
    EXPECT_EQ(info.attribute, 0x0B);
    // Only the two named elements are counted, not the reserved gap or the access change.
    EXPECT_EQ(info.pin_number_index, 2);
}

TEST_F(FieldTest, FieldIsRefusedWithoutLeavingItsNames)
{
    // Access type 6 does not exist.
    AcpiParseObject* op = Parse(Field("RGN0", FieldFlags(6, false, 0), {NamedField("FLDA", 8)}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_OK);
    // Shows that the name was entered first, so its absence after the refusal means that it was
    // removed.
    ASSERT_NE(Find("FLDA"), nullptr);

    EXPECT_EQ(AcpiDsCreateField(op, nullptr, walk_), AE_AML_OPERAND_VALUE);
    EXPECT_NE(capture_.Take().find("Unknown field access type 0x6"), std::string::npos);
    EXPECT_EQ(Find("FLDA"), nullptr);
}

TEST_F(FieldTest, FieldIsPreparedFromItsDeclaration)
{
    AcpiParseObject* op = Parse(Field("RGN0", FieldFlags(3, false, 2), {ReservedField(12), NamedField("FLDA", 12)}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_OK);
    ASSERT_EQ(AcpiDsCreateField(op, nullptr, walk_), AE_OK) << capture_.Text();
    AcpiNsNode* node = Find("FLDA");
    ASSERT_NE(node, nullptr);
    AcpiOperandObject* field = AttachedTo(node);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->common.type, ACPI_TYPE_LOCAL_REGION_FIELD);
    // Access type 3 works in units of 4 bytes. Bit 12 lies in the first unit, so the base stays at
    // byte 0 and the field starts 12 bits into it, ending before bit 24.
    EXPECT_EQ(field->field.access_byte_width, 4u);
    EXPECT_EQ(field->field.base_byte_offset, 0u);
    EXPECT_EQ(field->field.start_field_bit_offset, 12u);
    EXPECT_EQ(field->field.bit_length, 12u);
}

TEST_F(FieldTest, RedeclaredElementNameIsTakenOver)
{
    AcpiNsNode* old_node = Declare("FLDB", ACPI_TYPE_LOCAL_REGION_FIELD, Object(ACPI_TYPE_LOCAL_REGION_FIELD));
    AcpiParseObject* op = Parse(Field("RGN0", FieldFlags(1, false, 0), {NamedField("FLDB", 8)}));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_OK);
    // Arguments 0 and 1 are the region name and the flags, so argument 2 is the first element.
    AcpiParseObject* element = AcpiPsGetArg(op, 2);
    EXPECT_EQ(element->common.node, old_node);
    EXPECT_EQ(AttachedTo(old_node), nullptr) << "the old field object is released";
}

TEST_F(FieldTest, ARefusedElementKeepsTheNodeItTookOver)
{
    // The name may still be in use by whatever declared it first.
    AcpiNsNode* old_node = Declare("FLDD", ACPI_TYPE_INTEGER, Object(ACPI_TYPE_INTEGER));
    AcpiParseObject* op = Parse(Field("RGN0", FieldFlags(6, false, 0), {NamedField("FLDD", 8)}));
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_OK);
    EXPECT_EQ(AcpiDsCreateField(op, nullptr, walk_), AE_AML_OPERAND_VALUE);
    // Unlike a name that the declaration itself created, this node existed before, so the cleanup
    // after the refusal must leave it in place.
    EXPECT_EQ(Find("FLDD"), old_node);
}

TEST_F(FieldTest, DeclarationErrors)
{
    AcpiParseObject* op = Parse(Field("NOPE", FieldFlags(1, false, 0), {NamedField("FLDC", 8)}));
    ASSERT_NE(op, nullptr);
    // The region name is resolved when the field is created, and NOPE was never declared.
    EXPECT_EQ(AcpiDsCreateField(op, nullptr, walk_), AE_NOT_FOUND);

    walk_->parse_flags = 0;
    EXPECT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("Parse deferred mode is not set"), std::string::npos);
    walk_->parse_flags = ACPI_PARSE_DEFERRED_OP;
    // With only the deferred flag set, the call succeeds without doing anything, which is why FLDC
    // is still missing below.
    EXPECT_EQ(AcpiDsInitFieldObjects(op, walk_), AE_OK);
    EXPECT_EQ(Find("FLDC"), nullptr);
}

}  // namespace
}  // namespace zgtest
