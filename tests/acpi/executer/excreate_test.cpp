// Creation of declared objects, and AML name strings to internal names.
#include "acpi/include/osl.h"
#include "tests/acpi/executer/executor_fixture.h"

namespace zgtest {
namespace {

// Checks how the executer turns declarations into namespace objects, and AML name bytes into
// internal name strings. A creation test makes an untyped node for the new name, puts it and the
// declared values in the walk state's operand slots, calls one AcpiExCreate function and reads the
// result back from the node. Regions differ: their node comes from the walk state's current parse
// op. Steps of a test share the walk state, so its pointers are emptied before the test ends. Name
// parsing runs over a table of byte strings instead.
class CreateTest : public ExecutorTest {
protected:
    AcpiOperandObject* AttachedTo(AcpiNsNode* node)
    {
        return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    }
    // Nulls the slots without dropping a reference count, so it is no release: the operands must
    // be owned or freed elsewhere.
    void ClearOperands()
    {
        for (AcpiOperandObject*& operand : walk_->operands) {
            operand = nullptr;
        }
    }
};

TEST_F(CreateTest, MethodFlagsGiveArgumentsSerializationAndSyncLevel)
{
    // Static, so the bytes outlive the call: the method object keeps this very address instead of
    // a copy, as the aml_start check shows.
    static const uint8_t kBody[] = {0xA3};
    struct Case {
        uint8_t flags;
        uint8_t params;
        uint8_t info_flags;
        uint8_t sync_level;
    };
    // Bits 0-2 hold the argument count, bit 3 the Serialized flag and bits 4-7 the sync level.
    // 0xA9 is 1010 1001 in binary: count 1, Serialized set, level 10.
    const Case cases[] = {
        {0x00, 0, 0, 0},
        {0x03, 3, 0, 0},
        {0x0F, 7, ACPI_METHOD_SERIALIZED, 0},
        {0xA9, 1, ACPI_METHOD_SERIALIZED, 10},
        {0xF0, 0, 0, 0},  // a sync level without Serialized means nothing
    };
    for (const Case& c : cases) {
        AcpiNsNode* node = Node("MTHD", ACPI_TYPE_ANY);
        walk_->operands[0] = AsObject(node);
        // Not wrapped in Hold, unlike the value operands of the next test, because
        // AcpiExCreateMethod itself releases the flags and empties the slot.
        walk_->operands[1] = Integer(c.flags);
        ASSERT_EQ(AcpiExCreateMethod(kBody, sizeof(kBody), walk_), AE_OK);
        EXPECT_EQ(walk_->operands[1], nullptr) << "the flags operand is released";
        ClearOperands();
        AcpiOperandObject* method = AttachedTo(node);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(node->type, ACPI_TYPE_METHOD);
        // A count of 1 means the node is the sole owner; a creation that kept its own count would
        // show 2.
        EXPECT_EQ(method->common.reference_count, 1);
        EXPECT_EQ(method->method.param_count, c.params) << int{c.flags};
        EXPECT_EQ(method->method.info_flags, c.info_flags) << int{c.flags};
        EXPECT_EQ(method->method.sync_level, c.sync_level) << int{c.flags};
        EXPECT_EQ(method->method.aml_start, kBody);
        EXPECT_EQ(method->method.aml_length, sizeof(kBody));
        EXPECT_EQ(method->method.node, node);
    }
}

TEST_F(CreateTest, MutexEventProcessorAndPowerResourceTakeTheirOperands)
{
    AcpiNsNode* mutex_node = Node("MUT0", ACPI_TYPE_ANY);
    walk_->operands[0] = AsObject(mutex_node);
    walk_->operands[1] = Hold(Integer(0x0C));
    ASSERT_EQ(AcpiExCreateMutex(walk_), AE_OK);
    AcpiOperandObject* mutex = AttachedTo(mutex_node);
    EXPECT_EQ(mutex_node->type, ACPI_TYPE_MUTEX);
    EXPECT_EQ(mutex->mutex.sync_level, 12);
    EXPECT_EQ(mutex->mutex.node, mutex_node);
    // Shows that the mutex starts free with a single unit: the first wait takes it, the second
    // finds none and times out at once, and the signal gives it back so the mutex ends up free.
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex->mutex.os_mutex, 1, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex->mutex.os_mutex, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    EXPECT_EQ(AcpiOsSignalSemaphore(mutex->mutex.os_mutex, 1), AE_OK);

    AcpiNsNode* event_node = Node("EVT0", ACPI_TYPE_ANY);
    walk_->operands[0] = AsObject(event_node);
    ASSERT_EQ(AcpiExCreateEvent(walk_), AE_OK);
    EXPECT_EQ(event_node->type, ACPI_TYPE_EVENT);
    EXPECT_EQ(AcpiOsWaitSemaphore(AttachedTo(event_node)->event.os_semaphore, 1, ACPI_DO_NOT_WAIT), AE_TIME);

    AcpiNsNode* cpu_node = Node("CPU0", ACPI_TYPE_ANY);
    walk_->operands[0] = AsObject(cpu_node);
    walk_->operands[1] = Hold(Integer(3));
    walk_->operands[2] = Hold(Integer(0x1810));
    walk_->operands[3] = Hold(Integer(6));
    ASSERT_EQ(AcpiExCreateProcessor(walk_), AE_OK);
    AcpiOperandObject* cpu = AttachedTo(cpu_node);
    EXPECT_EQ(cpu_node->type, ACPI_TYPE_PROCESSOR);
    EXPECT_EQ(cpu->processor.proc_id, 3);
    EXPECT_EQ(cpu->processor.address, 0x1810u);
    EXPECT_EQ(cpu->processor.length, 6);

    AcpiNsNode* power_node = Node("PWR0", ACPI_TYPE_ANY);
    walk_->operands[0] = AsObject(power_node);
    // Slot 1 is the system level, slot 2 the resource order. 0x101 would shrink to 1 if the order
    // were cut to one byte.
    walk_->operands[1] = Hold(Integer(2));
    walk_->operands[2] = Hold(Integer(0x101));
    ASSERT_EQ(AcpiExCreatePowerResource(walk_), AE_OK);
    EXPECT_EQ(power_node->type, ACPI_TYPE_POWER);
    EXPECT_EQ(AttachedTo(power_node)->power_resource.system_level, 2u);
    EXPECT_EQ(AttachedTo(power_node)->power_resource.resource_order, 0x101u);
    ClearOperands();
}

TEST_F(CreateTest, AliasPointsAtTheFinalTarget)
{
    AcpiNsNode* method = Node("MTH0", ACPI_TYPE_METHOD);
    AcpiNsNode* integer = Node("INT0", ACPI_TYPE_INTEGER, Integer(5));
    AcpiNsNode* first = Node("ALS1", ACPI_TYPE_ANY);
    AcpiNsNode* second = Node("ALS2", ACPI_TYPE_ANY);
    AcpiNsNode* third = Node("ALS3", ACPI_TYPE_ANY);

    walk_->operands[0] = AsObject(first);
    walk_->operands[1] = AsObject(method);
    ASSERT_EQ(AcpiExCreateAlias(walk_), AE_OK);
    EXPECT_EQ(first->type, ACPI_TYPE_LOCAL_METHOD_ALIAS);
    EXPECT_EQ(first->object, AsObject(method));

    // An alias of an alias skips the middle one.
    walk_->operands[0] = AsObject(second);
    // first is itself an alias by now, so creation has to follow first->object; storing first
    // would fail the comparison with method below.
    walk_->operands[1] = AsObject(first);
    ASSERT_EQ(AcpiExCreateAlias(walk_), AE_OK);
    EXPECT_EQ(second->type, ACPI_TYPE_LOCAL_METHOD_ALIAS);
    EXPECT_EQ(second->object, AsObject(method));

    walk_->operands[0] = AsObject(third);
    walk_->operands[1] = AsObject(integer);
    ASSERT_EQ(AcpiExCreateAlias(walk_), AE_OK);
    EXPECT_EQ(third->type, ACPI_TYPE_LOCAL_ALIAS);
    EXPECT_EQ(third->object, AsObject(integer));

    // A value where the target name should be is refused, the alias untouched.
    AcpiNsNode* fourth = Node("ALS4", ACPI_TYPE_ANY);
    walk_->operands[0] = AsObject(fourth);
    walk_->operands[1] = Hold(Integer(7));
    EXPECT_EQ(AcpiExCreateAlias(walk_), AE_AML_OPERAND_TYPE);
    EXPECT_EQ(fourth->type, ACPI_TYPE_ANY);
    EXPECT_EQ(fourth->object, nullptr);

    // The alias nodes do not own their targets.
    first->object = second->object = third->object = nullptr;
    ClearOperands();
}

TEST_F(CreateTest, RegionStartsEmptyAndKeepsItsAml)
{
    static const uint8_t kAml[] = {0x0A, 0x10, 0x0A, 0x20};
    AcpiNsNode* node = Node("RGN0", ACPI_TYPE_ANY);
    // Region creation finds its node through walk_->op, not through an operand slot. The op lives
    // on this stack frame, so walk_->op goes back to null after each call and cannot dangle.
    AcpiParseObject op{};
    op.common.node = node;
    walk_->op = &op;
    // The unknown space ID 0x55 only draws a message: the status is still AE_OK and the ID is
    // stored as given.
    ASSERT_EQ(AcpiExCreateRegion(kAml, sizeof(kAml), 0x55, walk_), AE_OK);
    walk_->op = nullptr;
    EXPECT_NE(capture_.Take().find("Invalid/unknown Address Space ID: 0x55"), std::string::npos);

    AcpiOperandObject* region = AttachedTo(node);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(node->type, ACPI_TYPE_REGION);
    EXPECT_EQ(region->region.space_id, 0x55);
    // Creation does not work out address and length. They stay 0 with AOPOBJ_DATA_VALID clear,
    // while the AML that describes them is kept in the secondary object.
    EXPECT_EQ(region->region.address, 0u);
    EXPECT_EQ(region->region.length, 0u);
    EXPECT_EQ(region->region.node, node);
    EXPECT_FALSE(region->common.flags & AOPOBJ_DATA_VALID);
    AcpiOperandObject* extra = AcpiNsGetSecondaryObject(region);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->extra.aml_start, kAml);
    EXPECT_EQ(extra->extra.aml_length, sizeof(kAml));

    // A second creation keeps the first object.
    walk_->op = &op;
    // Length 1 and space ID 0 differ from the first call, so an overwritten region would show 0
    // instead of 0x55.
    ASSERT_EQ(AcpiExCreateRegion(kAml, 1, 0, walk_), AE_OK);
    walk_->op = nullptr;
    EXPECT_EQ(AttachedTo(node), region);
    EXPECT_EQ(region->region.space_id, 0x55);
}

struct NameCase {
    const char* label;
    std::vector<uint8_t> aml;
    AcpiObjectType type;
    AcpiStatus status;
    std::string internal;  // expected internal name
    uint32_t length;       // AML bytes used
};

TEST_F(CreateTest, NameStringsConvertOrAreRefused)
{
    // The length includes prefix bytes: the dual row uses 1 + 4 + 4 = 9, the multi row 1 + 1 + 12
    // = 14. Bytes after a name, such as 0x70 in the first row, are not consumed. A first byte that
    // cannot begin a name gives AE_CTRL_PENDING, while an invalid byte after a prefix or first
    // letter gives AE_AML_BAD_NAME. The \x03 literal is split from the letters because a hex
    // escape would swallow the A's.
    const NameCase cases[] = {
        {"one segment", {'A', 'B', 'C', 'D', 0x70}, ACPI_TYPE_ANY, AE_OK, "ABCD", 4},
        {"root alone", {'\\', 0x00}, ACPI_TYPE_ANY, AE_OK, "\\", 2},
        {"root and segment", {'\\', '_', 'S', 'B', '_'}, ACPI_TYPE_ANY, AE_OK, "\\_SB_", 5},
        {"parents", {'^', '^', 'X', 'Y', 'Z', '_'}, ACPI_TYPE_ANY, AE_OK, "^^XYZ_", 6},
        {"dual", {'.', 'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B'}, ACPI_TYPE_ANY, AE_OK, ".AAAABBBB", 9},
        {"multi", {'/', 3, 'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C'}, ACPI_TYPE_ANY, AE_OK,
         std::string("/\x03" "AAAABBBBCCCC", 14), 14},
        {"field element", {'F', 'L', 'D', '0', 0x20}, ACPI_TYPE_LOCAL_REGION_FIELD, AE_OK, "FLD0", 4},
        {"leading digit", {'1', 'A', 'B', 'C'}, ACPI_TYPE_ANY, AE_CTRL_PENDING, "", 0},
        {"not a name", {0x70, 0x01, 0x02, 0x03}, ACPI_TYPE_ANY, AE_CTRL_PENDING, "", 0},
        {"bad character", {'A', 'b', 'C', 'D'}, ACPI_TYPE_ANY, AE_AML_BAD_NAME, "", 0},
        {"prefix without segment", {'\\', 0x70, 0x01, 0x02, 0x03}, ACPI_TYPE_ANY, AE_AML_BAD_NAME, "", 0},
        {"truncated segment", {'A', 'B'}, ACPI_TYPE_ANY, AE_AML_PACKAGE_LIMIT, "", 0},
        {"truncated dual", {'.', 'A', 'A', 'A', 'A', 'B'}, ACPI_TYPE_ANY, AE_AML_PACKAGE_LIMIT, "", 0},
        {"empty multi", {'/', 0}, ACPI_TYPE_ANY, AE_AML_BAD_NAME, "", 0},
    };
    for (const NameCase& c : cases) {
        char* name = nullptr;
        uint32_t length = 0;
        const AcpiStatus status =
            AcpiExGetNameString(c.type, c.aml.data(), c.aml.data() + c.aml.size(), &name, &length);
        EXPECT_EQ(status, c.status) << c.label;
        if (AcpiSuccess(status)) {
            EXPECT_EQ(std::string(name), c.internal) << c.label;
            EXPECT_EQ(length, c.length) << c.label;
            // On success the caller owns the string and must free it; on failure there is none, as
            // the other branch checks.
            AcpiUtFreeAndTrack(name, ACPI_EXECUTER, "excreate_test", 0);
        } else {
            EXPECT_EQ(name, nullptr) << c.label;
        }
    }
}

}  // namespace
}  // namespace zgtest
