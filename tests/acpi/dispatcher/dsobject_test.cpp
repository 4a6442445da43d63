// Data objects from parse ops: Buffer sizes against their initializers,
// strings that stay in the AML, and Name declarations.
#include "tests/acpi/dispatcher/data_object_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// One row of the buffer table: the size expression and initializer bytes that go into the AML,
// then the expected status and contents. The bytes matter only if the status is a success.
struct BufferCase {
    const char* label;
    Aml size;
    std::vector<uint8_t> initializer;
    AcpiStatus status;
    std::vector<uint8_t> bytes;
};

TEST_F(DataObjectTest, BufferLengthIsTheLargerOfSizeAndInitializer)
{
    // Fills the Local that one row uses as its size, which shows that a size is evaluated at run
    // time and need not be a constant.
    SetLocal(0, Integer(4));
    // The result has the larger of the two lengths, with zeros after the initializer: size 8 with
    // one byte gives that byte and seven zeros. The low 32 bits of 1 << 40 are zero, so a size cut
    // to 32 bits would pass as an empty buffer instead of being refused.
    const BufferCase cases[] = {
        {"initializer longer than size", aml::Integer(2), {1, 2, 3}, AE_OK, {1, 2, 3}},
        {"size larger than initializer", aml::Integer(8), {1}, AE_OK, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", aml::Integer(0), {}, AE_OK, {}},
        {"size from a local", Local(0), {9}, AE_OK, {9, 0, 0, 0}},
        {"huge size", QWordConst(uint64_t{1} << 40), {1}, AE_NO_MEMORY, {}},
        {"size just above the limit", DWordConst(ACPI_MAX_AML_OBJECT_SIZE + 1), {}, AE_NO_MEMORY, {}},
    };
    for (const BufferCase& c : cases) {
        AcpiParseObject* op = Parse(aml::Buffer(c.size, c.initializer));
        ASSERT_NE(op, nullptr) << c.label;
        // Cleared so that a result seen after the call can only come from this case.
        walk_->result_obj = nullptr;
        EXPECT_EQ(AcpiDsEvalDataObjectOperands(walk_, op, nullptr), c.status) << c.label;
        // The size operand must be off the walk's operand stack after a failure as well, or it
        // would be taken for an operand of the next case.
        EXPECT_EQ(walk_->num_operands, 0) << c.label;
        AcpiOperandObject* buffer = walk_->result_obj;
        // Takes the buffer away from the walk, so that the release at the end of the loop is the
        // only one.
        walk_->result_obj = nullptr;
        if (AcpiFailure(c.status)) {
            EXPECT_EQ(buffer, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(buffer, nullptr) << c.label;
        EXPECT_EQ(buffer->common.type, ACPI_TYPE_BUFFER) << c.label;
        EXPECT_TRUE(buffer->common.flags & AOPOBJ_DATA_VALID) << c.label;
        EXPECT_EQ(buffer->buffer.length, c.bytes.size()) << c.label;
        if (!c.bytes.empty()) {
            EXPECT_EQ(BytesOf(buffer), c.bytes) << c.label;
            // Buffers get their own storage, outside the AML.
            EXPECT_FALSE(buffer->buffer.pointer >= LastAml().data() &&
                         buffer->buffer.pointer < LastAml().data() + LastAml().size())
                << c.label;
        } else {
            // An empty buffer has no storage at all, so its pointer must not be read.
            EXPECT_EQ(buffer->buffer.pointer, nullptr) << c.label;
        }
        AcpiUtRemoveReference(buffer);
    }
}

TEST_F(DataObjectTest, BufferInitializerMustBeAByteList)
{
    AcpiParseObject* op = Parse(aml::Buffer({1, 2}));
    ASSERT_NE(op, nullptr);
    // Replace the byte list by something else.
    AcpiParseObject* byte_list = op->common.value.arg->common.next;
    // The first argument of Buffer is the size and the next one the byte list. Changing only the
    // opcode leaves the rest of the tree as it was parsed.
    byte_list->common.aml_opcode = AML_ONE_OP;
    AcpiOperandObject* buffer = nullptr;
    EXPECT_EQ(AcpiDsBuildInternalBufferObj(walk_, op, 2, &buffer), AE_TYPE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_NE(capture_.Take().find("Expecting bytelist, found AML opcode 0x1"), std::string::npos);
    // Puts the opcode back, so that the tree is again what the parser built.
    byte_list->common.aml_opcode = AML_INT_BYTELIST_OP;
}

TEST_F(DataObjectTest, StringsPointIntoTheAml)
{
    AcpiParseObject* op = Parse(aml::Package({aml::String("HELLO")}));
    ASSERT_NE(op, nullptr);
    // The first argument of Package is the element count, so the string is the argument after it.
    AcpiParseObject* string_op = op->common.value.arg->common.next;
    AcpiOperandObject* string = nullptr;
    ASSERT_EQ(AcpiDsBuildInternalObject(walk_, string_op, &string), AE_OK);
    EXPECT_EQ(TextOf(string), "HELLO");
    // The flag tells the release that the text is not separately allocated and must not be freed.
    // The AML in turn has to outlive the string object.
    EXPECT_TRUE(string->common.flags & AOPOBJ_STATIC_POINTER);
    const auto* text = reinterpret_cast<const uint8_t*>(string->string.pointer);
    EXPECT_TRUE(text >= LastAml().data() && text < LastAml().data() + LastAml().size());
    AcpiUtRemoveReference(string);
}

TEST_F(DataObjectTest, NameOutsidePackageMustExist)
{
    Declare("INT0", ACPI_TYPE_INTEGER, Integer(7));
    AcpiParseObject* store = Parse(Store(NameString("INT0"), NameString("MISS")));
    ASSERT_NE(store, nullptr);
    // The source of the Store is a name that exists, and the argument after it, the target, is one
    // that does not.
    AcpiParseObject* found = store->common.value.arg;
    AcpiOperandObject* reference = nullptr;
    ASSERT_EQ(AcpiDsBuildInternalObject(walk_, found, &reference), AE_OK);
    EXPECT_EQ(reference->reference.reference_class, ACPI_REFCLASS_NAME);
    // The reference carries the object attached to the node that the name resolved to, not a new
    // integer.
    EXPECT_EQ(reference->reference.object, AttachedTo(found->common.node));
    AcpiUtRemoveReference(reference);

    AcpiOperandObject* missing = nullptr;
    EXPECT_EQ(AcpiDsBuildInternalObject(walk_, found->common.next, &missing), AE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(DataObjectTest, NameDeclarationAttachesItsValueOnce)
{
    AcpiParseObject* op = Parse(Name("VAL0", aml::Integer(0x1234)));
    ASSERT_NE(op, nullptr);
    AcpiNsNode* node = Declare("VAL0", ACPI_TYPE_ANY);
    ASSERT_EQ(AcpiDsCreateNode(walk_, node, op), AE_OK);
    // The node was declared without a type and takes it from the value it is given.
    EXPECT_EQ(node->type, ACPI_TYPE_INTEGER);
    AcpiOperandObject* value = AttachedTo(node);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->integer.value, 0x1234u);
    // Only the node still holds the value, so the reference used while building it has been
    // released.
    EXPECT_EQ(value->common.reference_count, 1);

    // A node that already has an object keeps it.
    ASSERT_EQ(AcpiDsCreateNode(walk_, node, op), AE_OK);
    EXPECT_EQ(AttachedTo(node), value);
}

}  // namespace
}  // namespace zgtest
