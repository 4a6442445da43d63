/*
 * Checks what can hang on a namespace node: one value object, counted by reference, and caller
 * data entries, each identified by its handler function. Both live in one chain that starts at the
 * node, with the value in front and the data behind it, so the tests change one part and check
 * that the other survives. Handlers record their calls in two file-level lists, which show when
 * data is handed back and when it is not. Tests drop their own reference after attaching, which
 * leaves the node as the owner.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

// The node is kept as an address to compare, since it may already be deleted when a test looks at
// the record.
struct HandlerCall {
    AcpiHandle node;
    void* data;
};
// File-level because handlers are plain functions without access to the fixture; SetUp empties
// both lists so that calls from an earlier test do not count.
std::vector<HandlerCall> first_calls;
std::vector<HandlerCall> second_calls;

void FirstHandler(AcpiHandle node, void* data)
{
    first_calls.push_back({node, data});
}
// Differs from the first handler in its address and its list; the address is what tells two data
// entries on one node apart.
void SecondHandler(AcpiHandle node, void* data)
{
    second_calls.push_back({node, data});
}

class AttachedObjects : public NamespaceTest {
protected:
    void SetUp() override
    {
        NamespaceTest::SetUp();
        first_calls.clear();
        second_calls.clear();
        node_ = AddNode(Root(), "OBJ0", ACPI_TYPE_ANY);
    }

    AcpiNsNode* node_ = nullptr;
};

TEST_F(AttachedObjects, AttachReplaceAndDetach)
{
    AcpiOperandObject* first = AcpiUtCreateIntegerObject(1);
    ASSERT_EQ(AcpiNsAttachObject(node_, first, ACPI_TYPE_INTEGER), AE_OK);
    // Creation gives the test one reference and attaching adds the node's own, hence 2.
    EXPECT_EQ(first->common.reference_count, 2);
    // The same object again changes nothing.
    ASSERT_EQ(AcpiNsAttachObject(node_, first, ACPI_TYPE_INTEGER), AE_OK);
    EXPECT_EQ(first->common.reference_count, 2);
    EXPECT_EQ(node_->type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(AcpiNsGetAttachedObject(node_), first);

    // A new object replaces it and the old one loses the node's reference.
    AcpiOperandObject* second = AcpiUtCreateStringObject(3);
    ASSERT_EQ(AcpiNsAttachObject(node_, second, ACPI_TYPE_STRING), AE_OK);
    EXPECT_EQ(first->common.reference_count, 1);
    EXPECT_EQ(node_->type, ACPI_TYPE_STRING);
    // This was the last reference to the first object. The second still has the node's, which the
    // detach below gives up.
    AcpiUtRemoveReference(first);
    AcpiUtRemoveReference(second);

    AcpiNsDetachObject(node_);
    EXPECT_EQ(node_->object, nullptr);
    EXPECT_EQ(node_->type, ACPI_TYPE_ANY);

    EXPECT_EQ(AcpiNsAttachObject(nullptr, nullptr, 0), AE_BAD_PARAMETER);
    // A null object is accepted only together with ACPI_TYPE_ANY, as the next call shows; with a
    // concrete type it is refused.
    EXPECT_EQ(AcpiNsAttachObject(node_, nullptr, ACPI_TYPE_INTEGER), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiNsAttachObject(node_, nullptr, ACPI_TYPE_ANY), AE_OK);
    const std::string messages = capture_.Take();
    EXPECT_NE(messages.find("Null NamedObj handle"), std::string::npos);
    EXPECT_NE(messages.find("Null object, but type not ACPI_TYPE_ANY"), std::string::npos);
}

TEST_F(AttachedObjects, AttachingANodeBorrowsItsObjectAndType)
{
    AcpiNsNode* source = AddNode(Root(), "SRC0", ACPI_TYPE_ANY);
    AcpiOperandObject* value = AcpiUtCreateIntegerObject(9);
    ASSERT_EQ(AcpiNsAttachObject(source, value, ACPI_TYPE_INTEGER), AE_OK);
    AcpiUtRemoveReference(value);

    // The type passed here is not used: the source has an object, so node_ takes over that object
    // and the source's integer type.
    ASSERT_EQ(AcpiNsAttachObject(node_, source, ACPI_TYPE_LOCAL_ALIAS), AE_OK);
    EXPECT_EQ(node_->object, value);
    EXPECT_EQ(node_->type, ACPI_TYPE_INTEGER);
    // One reference for each of the two nodes, as the test has already given up its own.
    EXPECT_EQ(value->common.reference_count, 2);

    // A node without an object is itself the target, as for an alias.
    AcpiNsNode* target = AddNode(Root(), "TGT0", ACPI_TYPE_DEVICE);
    AcpiNsNode* alias = AddNode(Root(), "ALI0", ACPI_TYPE_LOCAL_ALIAS);
    ASSERT_EQ(AcpiNsAttachObject(alias, target, ACPI_TYPE_LOCAL_ALIAS), AE_OK);
    // With no object to borrow, the alias stores the target node itself and keeps the type it was
    // given.
    EXPECT_EQ(AcpiNsGetAttachedObject(alias), target);
    EXPECT_EQ(alias->type, ACPI_TYPE_LOCAL_ALIAS);
}

TEST_F(AttachedObjects, RegionKeepsItsExtraObjectOffTheNode)
{
    AcpiOperandObject* region = AcpiUtCreateInternalObjectDbg("test", 1, ACPI_NAMESPACE, ACPI_TYPE_REGION);
    ASSERT_NE(region, nullptr);
    // A region is created with a second object already linked behind it, which must travel with
    // the region and not be mistaken for caller data.
    AcpiOperandObject* extra = region->common.next_object;
    ASSERT_NE(extra, nullptr);
    // Data goes on first, so attaching the region has to link the existing entry behind the extra
    // object: region, extra, data.
    ASSERT_EQ(AcpiNsAttachData(node_, FirstHandler, this), AE_OK);
    ASSERT_EQ(AcpiNsAttachObject(node_, region, ACPI_TYPE_REGION), AE_OK);
    // The node now holds the region alone; region and extra may be used until the detach and not
    // after it.
    AcpiUtRemoveReference(region);

    EXPECT_EQ(AcpiNsGetSecondaryObject(region), extra);
    EXPECT_EQ(extra->common.next_object->common.type, ACPI_TYPE_LOCAL_DATA);

    // Detaching leaves the caller data alone on the node, unlinked from the extra object.
    AcpiNsDetachObject(node_);
    ASSERT_NE(node_->object, nullptr);
    EXPECT_EQ(node_->object->common.type, ACPI_TYPE_LOCAL_DATA);
    EXPECT_EQ(node_->object->common.next_object, nullptr);
    // Caller data does not count as the node's value, so the lookup gives null although the object
    // field is set.
    EXPECT_EQ(AcpiNsGetAttachedObject(node_), nullptr);
    EXPECT_EQ(AcpiNsGetSecondaryObject(node_->object), nullptr);
}

TEST_F(AttachedObjects, CallerDataByHandler)
{
    int first_data = 1;
    int second_data = 2;
    ASSERT_EQ(AcpiAttachData(node_, FirstHandler, &first_data), AE_OK);
    // The handler is the key, so different data under the same handler is refused and the first
    // entry stays, as the lookup further down confirms.
    EXPECT_EQ(AcpiAttachData(node_, FirstHandler, &second_data), AE_ALREADY_EXISTS);
    ASSERT_EQ(AcpiAttachData(node_, SecondHandler, &second_data), AE_OK);

    // Data survive a change of the node's value.
    AcpiOperandObject* value = AcpiUtCreateIntegerObject(3);
    ASSERT_EQ(AcpiNsAttachObject(node_, value, ACPI_TYPE_INTEGER), AE_OK);
    AcpiUtRemoveReference(value);
    AcpiOperandObject* other = AcpiUtCreateIntegerObject(4);
    // The first attach met a node with data only, while this one replaces a value that has data
    // behind it; both must keep the chain.
    ASSERT_EQ(AcpiNsAttachObject(node_, other, ACPI_TYPE_INTEGER), AE_OK);
    AcpiUtRemoveReference(other);
    EXPECT_EQ(AcpiNsGetAttachedObject(node_), other);

    void* data = nullptr;
    // Asked for in the reverse order of attaching, so the entry is found by handler and not by
    // position.
    ASSERT_EQ(AcpiGetData(node_, SecondHandler, &data), AE_OK);
    EXPECT_EQ(data, &second_data);
    ASSERT_EQ(AcpiGetData(node_, FirstHandler, &data), AE_OK);
    EXPECT_EQ(data, &first_data);

    ASSERT_EQ(AcpiDetachData(node_, FirstHandler), AE_OK);
    EXPECT_EQ(AcpiDetachData(node_, FirstHandler), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGetData(node_, FirstHandler, &data), AE_NOT_FOUND);
    // An explicit detach does not call the handler, because the caller asked for the removal
    // itself.
    EXPECT_TRUE(first_calls.empty());

    // Deleting the node hands the remaining data to its handler.
    AcpiNsRemoveNode(node_);
    ASSERT_EQ(second_calls.size(), 1u);
    // The node is gone by now, so its address is compared without being read.
    EXPECT_EQ(second_calls[0].node, node_);
    EXPECT_EQ(second_calls[0].data, &second_data);
    EXPECT_TRUE(first_calls.empty());
}

TEST_F(AttachedObjects, PublicDataCallsRefuseBadArguments)
{
    int data = 0;
    void* out = nullptr;
    // Stands in for a handle of the wrong kind: it is not null, but it is no node either.
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    EXPECT_EQ(AcpiAttachData(nullptr, FirstHandler, &data), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiAttachData(node_, nullptr, &data), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiAttachData(node_, FirstHandler, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiAttachData(integer, FirstHandler, &data), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiDetachData(node_, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiDetachData(integer, FirstHandler), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetData(node_, FirstHandler, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetData(integer, FirstHandler, &out), AE_BAD_PARAMETER);
    AcpiUtRemoveReference(integer);
}

TEST_F(AttachedObjects, RootDataIsHandedBackAtTermination)
{
    int data = 5;
    ASSERT_EQ(AcpiAttachData(ACPI_ROOT_OBJECT, FirstHandler, &data), AE_OK);
    AcpiNsTerminate();
    ASSERT_EQ(first_calls.size(), 1u);
    // The handler gets the address of the real root node, not the special root handle that was
    // used to attach.
    EXPECT_EQ(first_calls[0].node, &AcpiGbl_RootNodeStruct);
    EXPECT_EQ(first_calls[0].data, &data);
    // The root node is a global structure and not an allocation, so its fields can still be read
    // after termination.
    EXPECT_EQ(AcpiGbl_RootNodeStruct.object, nullptr);
    EXPECT_EQ(AcpiGbl_RootNodeStruct.child, nullptr);
}

TEST_F(AttachedObjects, NullNodeHasNoObject)
{
    EXPECT_EQ(AcpiNsGetAttachedObject(nullptr), nullptr);
    EXPECT_NE(capture_.Take().find("Null Node ptr"), std::string::npos);
    // A node without a value also gives null, so the result alone does not tell it from a null
    // node.
    EXPECT_EQ(AcpiNsGetAttachedObject(node_), nullptr);
}

}  // namespace
