// Field units from declarations: the access geometry, the Region, Bank and
// Index field objects, their connections, and the references they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

using namespace aml;

// Checks how field units are prepared, both by calling the preparation functions directly and by
// loading tables that declare fields. Tests that need a namespace call LoadTable first, then look
// up nodes and their attached objects by path. The direct calls cover the access geometry and
// records with missing objects, while the loaded tables cover refused elements, connections and
// fields made inside a method. Reference counts taken before an operation are compared afterwards,
// to show that refused or temporary fields keep no hold on the objects they used.
class FieldPrepTest : public LoadedNamespaceTest {
protected:
    // AE_OK is expected even from a table with refused field elements, so a test about refusals
    // has to look at the captured messages and the namespace. The function returns void because
    // ASSERT_EQ requires it.
    void LoadTable(const std::vector<Aml>& terms)
    {
        ASSERT_EQ(Load(InstallDsdt(terms)), AE_OK) << capture_.Text();
    }
};

// The low four bits of the flags select the access type. The byte holding the first bit is rounded
// down to the access alignment, and the bit offset is counted from there. For WordAcc at bit 13,
// byte 1 rounds down to 0, leaving bit offset 13; for DWordAcc at bit 40, byte 5 rounds down to 4,
// leaving 8. Buffer fields keep the access width but align to one byte, so the same DWordAcc case
// gives byte 5 and offset 0.
TEST_F(FieldPrepTest, GeometryFollowsTheAccessTypeAndItsAlignment)
{
    struct Case {
        const char* what;
        AcpiObjectType type;
        uint8_t flags;
        uint32_t bit_position;
        AcpiStatus status;
        uint8_t access_byte_width;
        uint32_t base_byte_offset;
        uint8_t bit_offset;
    };
    // The largest position checks the arithmetic at its limit: 0xFFFFFFFF / 8 is 0x1FFFFFFF, which
    // rounds down to 0x1FFFFFFC, and the 3 bytes and 7 bits left over make 31.
    const Case cases[] = {
        {"AnyAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 0, 13, AE_OK, 1, 1, 5},
        {"ByteAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 1, 13, AE_OK, 1, 1, 5},
        {"WordAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 2, 13, AE_OK, 2, 0, 13},
        {"DWordAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 3, 40, AE_OK, 4, 4, 8},
        {"QWordAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 4, 68, AE_OK, 8, 8, 4},
        {"BufferAcc", ACPI_TYPE_LOCAL_REGION_FIELD, 5, 13, AE_OK, 1, 1, 5},
        {"lock and update rule leave the geometry alone", ACPI_TYPE_LOCAL_REGION_FIELD, 0x73, 40, AE_OK, 4, 4, 8},
        {"the last bit position", ACPI_TYPE_LOCAL_INDEX_FIELD, 3, 0xFFFFFFFF, AE_OK, 4, 0x1FFFFFFC, 31},
        {"buffer fields start on any byte", ACPI_TYPE_BUFFER_FIELD, 3, 40, AE_OK, 4, 5, 0},
        {"buffer field QWordAcc", ACPI_TYPE_BUFFER_FIELD, 4, 68, AE_OK, 8, 8, 4},
        {"access type 6", ACPI_TYPE_LOCAL_REGION_FIELD, 6, 0, AE_AML_OPERAND_VALUE, 0, 0, 0},
        {"access type 15", ACPI_TYPE_LOCAL_BANK_FIELD, 0x0F, 0, AE_AML_OPERAND_VALUE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AcpiOperandObject* field = AcpiUtCreateInternalObjectDbg("exprep_test", 0, ACPI_EXECUTER, c.type);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(AcpiExPrepCommonFieldObject(field, c.flags, 0x0B, c.bit_position, 12), c.status);
        const AcpiObjectFieldCommon& common = field->common_field;
        // These three members are checked for refused access types as well, so they must be stored
        // before the access type is decoded.
        EXPECT_EQ(common.field_flags, c.flags);
        EXPECT_EQ(common.attribute, 0x0B);
        EXPECT_EQ(common.bit_length, 12u);
        // For a refused type the geometry columns are only fillers and are not compared.
        if (AcpiSuccess(c.status)) {
            EXPECT_EQ(common.access_byte_width, c.access_byte_width);
            EXPECT_EQ(common.base_byte_offset, c.base_byte_offset);
            EXPECT_EQ(common.start_field_bit_offset, c.bit_offset);
            // The field's first bit is where the declaration put it.
            EXPECT_EQ(8 * uint64_t{common.base_byte_offset} + common.start_field_bit_offset, c.bit_position);
        }
        // Gives back the reference that came with creating the object, once its members have been
        // read.
        AcpiUtRemoveReference(field);
    }
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("Unknown field access type 0x6"), std::string::npos);
    EXPECT_NE(text.find("Unknown field access type 0xF"), std::string::npos);
}

TEST_F(FieldPrepTest, ARefusedElementLeavesNoNameBehind)
{
    // Each bad element has its own Field term, and the good one comes last. This shows that
    // loading goes on after each refusal and that RGN0 can still be used.
    LoadTable({OperationRegion("RGN0", ACPI_ADR_SPACE_SYSTEM_IO, Zero(), Integer(8)),
               Name("NOTR", One()),
               Name("CONI", One()),
               Field("NOTR", FieldFlags(1, false, 0), {NamedField("XF00", 8)}),
               Field("RGN0", FieldFlags(6, false, 0), {NamedField("XF03", 8)}),
               Field("RGN0", FieldFlags(1, false, 0), {ConnectionField(NameString("CONI")), NamedField("XF04", 1)}),
               Field("RGN0", FieldFlags(1, false, 0), {NamedField("FINE", 8)})});
    const std::string text = capture_.Take();
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"\\XF00", "Needed Region, found type 0x1 (Integer)"},
        {"\\XF03", "Unknown field access type 0x6"},
        {"\\XF04", "Connection [CONI] is not a Buffer (Integer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The message alone is not enough: a name left in the namespace without a usable field
        // could still be found by later AML.
        EXPECT_EQ(Node(c.path), nullptr);
    }
    ASSERT_NE(ObjectAt("\\FINE"), nullptr);
    // The field refers to the very object attached to the region's node, so the pointers must be
    // equal.
    EXPECT_EQ(ObjectAt("\\FINE")->field.region_obj, ObjectAt("\\RGN0"));

}

// A name that exists but holds no object yet, as a register may be.
AcpiNsNode* EmptyNode(const char* name)
{
    // The lookup runs in load pass 1 mode, which enters a name that is not there yet. The loop
    // below asks for XFLD once per case, so a name that already exists must give AE_OK too.
    AcpiNsNode* node = nullptr;
    EXPECT_EQ(AcpiNsLookupFromNode(AcpiGbl_RootNode, name, ACPI_TYPE_ANY, ACPI_IMODE_LOAD_PASS1,
                                   ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node),
              AE_OK);
    return node;
}

TEST_F(FieldPrepTest, ARecordWithoutItsObjectsIsRefused)
{
    LoadTable({OperationRegion("RGN0", ACPI_ADR_SPACE_SYSTEM_IO, Zero(), Integer(8)),
               Field("RGN0", FieldFlags(1, false, 0), {NamedField("REG0", 8)})});
    AcpiNsNode* empty = EmptyNode("NOOB");
    // A null message means that only the status is checked for that row.
    struct Case {
        const char* what;
        AcpiObjectType type;
        AcpiNsNode* region;
        AcpiNsNode* register_node;
        AcpiNsNode* data_register;
        AcpiStatus status;
        const char* message;
    };
    // The bank row has a valid region and the last index row a valid index register, so
    // preparation can already have taken a reference to one object when it finds the other one
    // missing.
    const Case cases[] = {
        {"no region", ACPI_TYPE_LOCAL_REGION_FIELD, nullptr, nullptr, nullptr, AE_AML_NO_OPERAND, "Null RegionNode"},
        {"no bank register object", ACPI_TYPE_LOCAL_BANK_FIELD, Node("\\RGN0"), empty, nullptr, AE_AML_INTERNAL,
         "Null Bank Object during field prep"},
        {"no index register object", ACPI_TYPE_LOCAL_INDEX_FIELD, nullptr, empty, Node("\\REG0"), AE_AML_INTERNAL,
         "Null Index Object during field prep"},
        {"no data register object", ACPI_TYPE_LOCAL_INDEX_FIELD, nullptr, Node("\\REG0"), empty, AE_AML_INTERNAL,
         "Null Index Object during field prep"},
        {"not a field kind", ACPI_TYPE_INTEGER, nullptr, nullptr, nullptr, AE_AML_INTERNAL, nullptr},
    };
    AcpiOperandObject* region = ObjectAt("\\RGN0");
    AcpiOperandObject* reg0 = ObjectAt("\\REG0");
    // The counts are taken after loading, when REG0 already holds its region, so they are a
    // baseline and not expected to be zero.
    const uint16_t region_count = region->common.reference_count;
    const uint16_t register_count = reg0->common.reference_count;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AcpiNsNode* field_node = EmptyNode("XFLD");
        // Starts with every member zero, so whatever a case does not set, such as a connection, is
        // absent.
        AcpiCreateFieldInfo info{};
        info.field_type = static_cast<uint8_t>(c.type);
        info.field_node = field_node;
        info.region_node = c.region;
        info.register_node = c.register_node;
        info.data_register_node = c.data_register;
        // ByteAcc and a width of 8 bits are valid, so the refusal comes from the missing objects
        // or the type and not from the geometry.
        info.field_flags = 1;
        info.field_bit_length = 8;
        EXPECT_EQ(AcpiExPrepFieldValue(&info), c.status);
        if (c.message) {
            EXPECT_NE(capture_.Take().find(c.message), std::string::npos);
        }
        // A refused record must leave the node without an object, which also keeps it empty for
        // the next case.
        EXPECT_EQ(AcpiNsGetAttachedObject(field_node), nullptr);
        // Whatever a refused object had taken is given back.
        EXPECT_EQ(region->common.reference_count, region_count);
        EXPECT_EQ(reg0->common.reference_count, register_count);
    }
}

// Pin numbers count from the latest Connection: PIN0 and PIN1 follow the named one and get 0 and
// 1, and PIN2 starts again at 0 after the inline one. Each field also carries the resource bytes
// of the Connection in force where it was declared.
TEST_F(FieldPrepTest, RegionFieldsTakeTheirConnectionPinAndAccessLength)
{
    const std::vector<uint8_t> named = {0x8C, 0x02, 0x00, 0x79, 0x00};
    const std::vector<uint8_t> inline_template = {0x8E, 0x03, 0x00, 0x01, 0x79, 0x00};
    LoadTable({Name("CONN", Buffer(named)),
               OperationRegion("GPO0", ACPI_ADR_SPACE_GPIO, Zero(), One()),
               OperationRegion("GSB0", ACPI_ADR_SPACE_GSBUS, Zero(), Integer(0x100)),
               Field("GPO0", FieldFlags(1, false, 0),
                     {ConnectionField(NameString("CONN")), NamedField("PIN0", 1), NamedField("PIN1", 1),
                      ConnectionField(Buffer(inline_template)), NamedField("PIN2", 1)}),
               Field("GSB0", FieldFlags(5, false, 0), {ExtAccessField(5, 0x0B, 7), NamedField("GSF0", 8)})});
    const AcpiOperandObject* connection = ObjectAt("\\CONN");
    struct Case {
        const char* path;
        uint16_t pin;
        std::vector<uint8_t> resource;
    };
    const Case cases[] = {{"\\PIN0", 0, named}, {"\\PIN1", 1, named}, {"\\PIN2", 0, inline_template}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const AcpiOperandObject* field = ObjectAt(c.path);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->field.pin_number_index, c.pin);
        // The size must match first, because the next check reads that many bytes from the field's
        // buffer.
        ASSERT_EQ(field->field.resource_length, c.resource.size());
        EXPECT_EQ(std::vector<uint8_t>(field->field.resource_buffer, field->field.resource_buffer + c.resource.size()),
                  c.resource);
    }
    // Comparing addresses, not contents, shows that the field points into the Buffer of CONN and
    // has no copy.
    EXPECT_EQ(ObjectAt("\\PIN0")->field.resource_buffer, connection->buffer.pointer)
        << "a named connection is the Buffer's own bytes";
    // The extended access element sets the attribute and access length for the field that follows
    // it, so 0x0B and 7 must arrive unchanged.
    const AcpiOperandObject* serial = ObjectAt("\\GSF0");
    EXPECT_EQ(serial->field.attribute, 0x0B);
    EXPECT_EQ(serial->field.access_length, 7);
}

// TMP0 uses the region, TMP1 the index and data registers, and TMP2 the region and the index
// register as its bank register. Between them, the three temporary fields touch each of the
// objects whose counts are compared.
TEST_F(FieldPrepTest, FieldsOfAMethodGiveBackTheReferencesTheyTook)
{
    LoadTable({OperationRegion("RGN0", ACPI_ADR_SPACE_SYSTEM_IO, Zero(), Integer(8)),
               Field("RGN0", FieldFlags(1, false, 0), {NamedField("IDX0", 8), NamedField("DAT0", 8)})});
    AcpiOperandObject* region = ObjectAt("\\RGN0");
    AcpiOperandObject* index = ObjectAt("\\IDX0");
    AcpiOperandObject* data = ObjectAt("\\DAT0");
    // The order here is region, index, data, and the checks at the end rely on it.
    const uint16_t counts[] = {region->common.reference_count, index->common.reference_count,
                               data->common.reference_count};

    // The method's names are absolute or local to it, so the fields it declares are temporary. The
    // sum returned is 5 + 5 + 5 = 15, which proves that the fields existed during the run; without
    // that, unchanged counts would prove nothing.
    const Aml table = Dsdt({Method("\\TMPF", 0, false, 0,
                                   {Field("\\RGN0", FieldFlags(1, false, 0), {ReservedField(16), NamedField("TMP0", 8)}),
                                    IndexField("\\IDX0", "\\DAT0", FieldFlags(1, false, 0), {NamedField("TMP1", 8)}),
                                    BankField("\\RGN0", "\\IDX0", One(), FieldFlags(1, false, 0),
                                              {ReservedField(24), NamedField("TMP2", 8)}),
                                    // Three FieldUnits (type 5) when all three were made.
                                    Return(Op(AML_ADD_OP, {Op(AML_ADD_OP, {Op(AML_OBJECT_TYPE_OP, {NameString("TMP0")}),
                                                                           Op(AML_OBJECT_TYPE_OP, {NameString("TMP1")}),
                                                                           NullName()}),
                                                           Op(AML_OBJECT_TYPE_OP, {NameString("TMP2")}), NullName()}))})});
    // AcpiInstallMethod expects a complete table that contains the method, which is why the term
    // is wrapped by Dsdt.
    ASSERT_EQ(AcpiInstallMethod(table.data()), AE_OK);
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(ExecuteMethod("\\TMPF", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Text();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->integer.value, 15u);
    // The caller owns the returned value and has to release it.
    AcpiUtRemoveReference(value);

    // Compared only after the method has ended, since its fields hold their references until they
    // are deleted with it.
    EXPECT_EQ(region->common.reference_count, counts[0]);
    EXPECT_EQ(index->common.reference_count, counts[1]);
    EXPECT_EQ(data->common.reference_count, counts[2]);
}

}  // namespace
}  // namespace zgtest
