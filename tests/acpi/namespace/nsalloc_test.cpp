/*
 * Builds small trees of namespace nodes below the root, then removes nodes singly, by owner or by
 * subtree, and checks what is left. Results are read from the child and peer links, the attached
 * objects, the node list's counters and the captured output. The last test compares name search
 * with a plain walk of the list through thousands of random changes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

// Names are four bytes with no terminator, so the length is given explicitly. A space follows each
// name, the last one too, which is why expected strings end in a space; a node without children
// gives an empty string.
std::string ChildNames(AcpiNsNode* parent)
{
    std::string names;
    for (AcpiNsNode* child = parent->child; child; child = child->peer) {
        names += std::string(child->name.ascii, 4) + " ";
    }
    return names;
}

// The creation reference is dropped once the object is attached, so the node alone keeps it alive.
// Returning the node lets the call wrap AddNode.
AcpiNsNode* WithValue(AcpiNsNode* node, uint64_t value)
{
    AcpiOperandObject* object = AcpiUtCreateIntegerObject(value);
    EXPECT_EQ(AcpiNsAttachObject(node, object, ACPI_TYPE_INTEGER), AE_OK);
    AcpiUtRemoveReference(object);
    return node;
}

TEST_F(NamespaceTest, NodesAreCountedAndLinkedInCreationOrder)
{
    // The counters already include nodes made before this test, so only differences from these
    // starting values are compared.
    const uint32_t allocated = AcpiGbl_NsNodeList->total_allocated;
    const uint32_t freed = AcpiGbl_NsNodeList->total_freed;

    AcpiNsNode* parent = AddNode(Root(), "PAR_", ACPI_TYPE_DEVICE);
    AddNode(parent, "ONE_", ACPI_TYPE_INTEGER);
    AcpiNsNode* two = AddNode(parent, "TWO_", ACPI_TYPE_INTEGER);
    AddNode(parent, "THRE", ACPI_TYPE_INTEGER);
    EXPECT_EQ(ChildNames(parent), "ONE_ TWO_ THRE ");
    EXPECT_EQ(two->descriptor_type, ACPI_DESC_TYPE_NAMED);
    EXPECT_EQ(two->parent, parent);
    EXPECT_EQ(AcpiGbl_NsNodeList->total_allocated, allocated + 4);

    // The middle child goes first, then the head, so both ways of relinking the list are covered.
    AcpiNsRemoveNode(two);
    EXPECT_EQ(ChildNames(parent), "ONE_ THRE ");
    AcpiNsRemoveNode(parent->child);
    EXPECT_EQ(ChildNames(parent), "THRE ");
    AcpiNsDeleteChildren(parent);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(AcpiGbl_NsNodeList->total_freed, freed + 3);
    // The right side is the number of nodes still live, allocated - freed + 1 (four added, three
    // freed), and the peak cannot be below that.
    EXPECT_GE(AcpiGbl_NsNodeList->max_occupied, AcpiGbl_NsNodeList->total_allocated - freed - 3);
}

TEST_F(NamespaceTest, DeletionByOwnerLeavesOtherOwnersInPlace)
{
    // TBL1 (owner 1) holds KID2 (owner 2) and KID1; OTH2 (owner 2) holds SUB1 (owner 1).
    AcpiNsNode* table_device = WithValue(AddNode(Root(), "TBL1", ACPI_TYPE_DEVICE, 1), 1);
    WithValue(AddNode(table_device, "KID2", ACPI_TYPE_INTEGER, 2), 2);
    WithValue(AddNode(table_device, "KID1", ACPI_TYPE_INTEGER, 1), 3);
    AcpiNsNode* other = WithValue(AddNode(Root(), "OTH2", ACPI_TYPE_DEVICE, 2), 4);
    WithValue(AddNode(other, "SUB1", ACPI_TYPE_INTEGER, 1), 5);
    AcpiNsNode* sibling = WithValue(AddNode(other, "SIB2", ACPI_TYPE_INTEGER, 2), 6);
    AddNode(Root(), "KEEP", ACPI_TYPE_INTEGER, 0);

    // Owner 0 marks nodes that belong to no table, so this call must delete nothing, not even
    // KEEP.
    AcpiNsDeleteNamespaceByOwner(0);
    EXPECT_EQ(ChildNames(Root()), "_GPE _PR_ _SB_ _SI_ _TZ_ _REV _OS_ _GL_ _OSI TBL1 OTH2 KEEP ");

    // KID2 goes with its parent TBL1 although its owner is 2, while SUB1 is taken out from under
    // OTH2, which stays.
    AcpiNsDeleteNamespaceByOwner(1);
    EXPECT_EQ(ChildNames(Root()), "_GPE _PR_ _SB_ _SI_ _TZ_ _REV _OS_ _GL_ _OSI OTH2 KEEP ");
    EXPECT_EQ(ChildNames(other), "SIB2 ");
    EXPECT_NE(AcpiNsGetAttachedObject(other), nullptr);
    EXPECT_NE(AcpiNsGetAttachedObject(sibling), nullptr);
    // KID2 has no children, so removing it with TBL1 strands nothing and no report is due.
    EXPECT_EQ(capture_.Take().find("grandchild"), std::string::npos);

    AcpiNsDeleteNamespaceByOwner(2);
    EXPECT_EQ(ChildNames(Root()), "_GPE _PR_ _SB_ _SI_ _TZ_ _REV _OS_ _GL_ _OSI KEEP ");
}

TEST_F(NamespaceTest, DeletionByOwnerReportsAGrandchild)
{
    AcpiNsNode* table_device = AddNode(Root(), "TBL1", ACPI_TYPE_DEVICE, 1);
    AcpiNsNode* middle = AddNode(table_device, "MID2", ACPI_TYPE_DEVICE, 2);
    AcpiNsNode* grandchild = AddNode(middle, "GRD2", ACPI_TYPE_INTEGER, 2);

    AcpiNsDeleteNamespaceByOwner(1);
    EXPECT_EQ(ChildNames(Root()).find("TBL1"), std::string::npos);
    char expected[96];
    // C is the direct child that still has children, here MID2, and not the grandchild itself.
    snprintf(expected, sizeof(expected), "Found a grandchild! P=%p C=%p", static_cast<void*>(table_device),
             static_cast<void*>(middle));
    EXPECT_NE(capture_.Take().find(expected), std::string::npos) << expected;

    // The grandchild was cut off with its parent; give it back so the leak check stays meaningful.
    AcpiNsDeleteNode(grandchild);
}

TEST_F(NamespaceTest, SubtreeDeletionKeepsTheParent)
{
    AcpiNsNode* method = WithValue(AddNode(Root(), "MTH_", ACPI_TYPE_METHOD), 1);
    AcpiNsNode* scope = WithValue(AddNode(method, "LOC_", ACPI_TYPE_DEVICE), 2);
    WithValue(AddNode(scope, "DEEP", ACPI_TYPE_INTEGER), 3);
    WithValue(AddNode(method, "TMP_", ACPI_TYPE_INTEGER), 4);

    AcpiNsDeleteNamespaceSubtree(method);
    EXPECT_EQ(method->child, nullptr);
    EXPECT_NE(AcpiNsGetAttachedObject(method), nullptr);
    EXPECT_EQ(method->parent, Root());
    EXPECT_NE(ChildNames(Root()).find("MTH_"), std::string::npos);
    // A null node must be tolerated; returning at all is the check.
    AcpiNsDeleteNamespaceSubtree(nullptr);
}

// A wide scope keeps an index of its children; whatever happens to the list,
// a search must find what a scan of the list finds: the first child of that
// name.  Random appends and removals, with repeated names, checked against
// the scan after every step.
TEST_F(NamespaceTest, WideScopesFindWhatTheirListHolds)
{
    AcpiNsNode* scope = AddNode(Root(), "WIDE", ACPI_TYPE_DEVICE);
    std::vector<std::string> names;
    for (int i = 0; i < 60; i++) {
        // Gives N100 to N159, each exactly one four-character name.
        names.push_back("N" + std::to_string(100 + i));
    }
    auto scan = [&](AcpiName name) {
        AcpiNsNode* node = scope->child;
        while (node && node->name.integer != name) {
            node = node->peer;
        }
        return node;
    };
    auto check = [&](int step) {
        // Absent names are searched too, so an index entry that outlives its node shows up.
        for (const std::string& name : names) {
            AcpiNsNode* found = nullptr;
            const AcpiStatus status = AcpiNsSearchOneScope(zgtest::NameOf(name.c_str()), scope, ACPI_TYPE_ANY, &found);
            AcpiNsNode* expected = scan(zgtest::NameOf(name.c_str()));
            ASSERT_EQ(status, expected ? AE_OK : AE_NOT_FOUND) << name << " at step " << step;
            if (expected) {
                ASSERT_EQ(found, expected) << name << " at step " << step;
            }
        }
    };

    // The fixed seed repeats the same sequence each run, so a failing step can be reproduced.
    std::mt19937 random(25);
    std::vector<AcpiNsNode*> children;
    for (int step = 0; step < 3000; step++) {
        // Grow to a few hundred children (each name several times), then shrink to about none, twice over.
        const bool growing = (step / 750) % 2 == 0;
        // Growing adds in three steps of four, a net gain near 375 over 750 steps, or about six
        // children per name. An empty list forces an addition, since there is nothing to pick.
        if (children.empty() || (growing ? random() % 4 != 0 : random() % 4 == 0)) {
            const std::string& name = names[random() % names.size()];
            children.push_back(AddNode(scope, name.c_str(), ACPI_TYPE_INTEGER));
        } else {
            // First, last or any other child, so the list's ends move too.
            const size_t pick = random() % 3 == 0 ? 0 : random() % 2 ? children.size() - 1 : random() % children.size();
            // If the removed node was the first of its name, the search must now find the next one
            // with that name.
            AcpiNsRemoveNode(children[pick]);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        std::vector<AcpiNsNode*> listed;
        for (AcpiNsNode* child = scope->child; child; child = child->peer) {
            listed.push_back(child);
        }
        ASSERT_EQ(listed, children) << "creation order lost at step " << step;
        check(step);
    }
    AcpiNsDeleteChildren(scope);
    EXPECT_EQ(scope->child, nullptr);
    // Deleting the children must release the index as well as the list.
    EXPECT_EQ(scope->child_index, nullptr);
}

}  // namespace
