// Namespace nodes: creation, linking, unlinking, deletion, and deletion of whole subtrees or owners.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsalloc", ACPI_NAMESPACE);

namespace {

void CountNodeAllocated()
{
    AcpiMemoryList* list = AcpiGbl_NsNodeList;
    if (!list) {
        return;
    }
    list->total_allocated++;
    const uint32_t in_use = list->total_allocated - list->total_freed;
    if (in_use > list->max_occupied) {
        list->max_occupied = in_use;
    }
}

void CountNodeFreed()
{
    if (AcpiGbl_NsNodeList) {
        AcpiGbl_NsNodeList->total_freed++;
    }
}

void FreeIndex(AcpiNsNode* parent);

void FreeNodeMemory(AcpiNsNode* node)
{
    FreeIndex(node);
    (void)AcpiOsReleaseObject(AcpiGbl_NamespaceCache, node);  // fails only once the caches are gone
    CountNodeFreed();
}

// Holds of notify jobs, by node.  `kept` says deleting the node left its
// memory to the last hold.
struct NodeHold {
    uint32_t holds = 0;
    bool gone = false;
    bool kept = false;
};

std::mutex HoldLock;
std::unordered_map<AcpiNsNode*, NodeHold> Holds;
// Lets the hot detach and delete paths skip the lock when nothing is held.
std::atomic<uint32_t> HeldNodes{0};

// Wide scopes get an index of their children by name, so that finding a
// child and appending one cost the same however many siblings there are.
// The sibling list stays the order of record; the index only points into
// it.  Its memory is the process's own, not the tracker's: it is no object
// of the interpreter and must not show in allocation reports.
constexpr uint32_t kIndexFromChildren = 16;

struct IndexSlot {
    AcpiNsNode* first;  // first child with this name, in list order; null: empty slot
    uint32_t count;     // children sharing the name
};

}  // namespace

struct AcpiNsChildIndex {
    AcpiNsNode* last;  // tail of the child list
    uint32_t used;     // slots in use
    uint32_t mask;     // slot count - 1 (a power of two)
    IndexSlot* slots;
};

namespace {

uint32_t SlotOf(const AcpiNsChildIndex* index, AcpiName name)
{
    return (name * 0x9E3779B1u >> 7) & index->mask;
}

IndexSlot* FindSlot(const AcpiNsChildIndex* index, AcpiName name)
{
    for (uint32_t i = SlotOf(index, name);; i = (i + 1) & index->mask) {
        IndexSlot* slot = &index->slots[i];
        if (!slot->first || slot->first->name.integer == name) {
            return slot;
        }
    }
}

// Empties a slot, moving later entries of its probe run back into the gap.
void EraseSlot(AcpiNsChildIndex* index, IndexSlot* slot)
{
    uint32_t gap = static_cast<uint32_t>(slot - index->slots);
    for (uint32_t i = (gap + 1) & index->mask; index->slots[i].first; i = (i + 1) & index->mask) {
        const uint32_t home = SlotOf(index, index->slots[i].first->name.integer);
        // The entry may move to the gap when the gap lies between its home and it.
        if (((i - home) & index->mask) >= ((i - gap) & index->mask)) {
            index->slots[gap] = index->slots[i];
            gap = i;
        }
    }
    index->slots[gap] = IndexSlot{};
    index->used--;
}

void FreeIndex(AcpiNsNode* parent)
{
    if (AcpiNsChildIndex* index = parent->child_index) {
        std::free(index->slots);
        std::free(index);
        parent->child_index = nullptr;
    }
}

void IndexNode(AcpiNsChildIndex* index, AcpiNsNode* node)
{
    IndexSlot* slot = FindSlot(index, node->name.integer);
    if (!slot->first) {
        slot->first = node;
        index->used++;
    }
    slot->count++;
}

// Moves the entries to a table twice the size; false when memory is short.
bool GrowIndex(AcpiNsChildIndex* index)
{
    const uint32_t slots = (index->mask + 1) * 2;
    auto* grown = static_cast<IndexSlot*>(std::calloc(slots, sizeof(IndexSlot)));
    if (!grown) {
        return false;
    }
    IndexSlot* const old = index->slots;
    const uint32_t old_slots = index->mask + 1;
    index->slots = grown;
    index->mask = slots - 1;
    index->used = 0;
    for (uint32_t i = 0; i < old_slots; i++) {
        if (old[i].first) {
            IndexSlot* slot = FindSlot(index, old[i].first->name.integer);
            *slot = old[i];
            index->used++;
        }
    }
    std::free(old);
    return true;
}

// Indexes parent's children once the list is long; a scope whose index
// cannot be had is searched along its list, as a narrow one is.
void BuildIndex(AcpiNsNode* parent, AcpiNsNode* last)
{
    auto* index = static_cast<AcpiNsChildIndex*>(std::calloc(1, sizeof(AcpiNsChildIndex)));
    if (!index) {
        return;
    }
    index->mask = 4 * kIndexFromChildren - 1;  // at most half full until it first grows
    index->slots = static_cast<IndexSlot*>(std::calloc(index->mask + 1, sizeof(IndexSlot)));
    if (!index->slots) {
        std::free(index);
        return;
    }
    index->last = last;
    parent->child_index = index;
    for (AcpiNsNode* child = parent->child; child; child = child->peer) {
        IndexNode(index, child);
    }
}

// Links node behind the last child.
void AppendChild(AcpiNsNode* parent, AcpiNsNode* node)
{
    if (AcpiNsChildIndex* index = parent->child_index) {
        if (2 * (index->used + 1) > index->mask + 1 && !GrowIndex(index)) {
            FreeIndex(parent);
            AppendChild(parent, node);
            return;
        }
        index->last->peer = node;
        node->previous_peer = index->last;
        index->last = node;
        IndexNode(index, node);
        return;
    }
    AcpiNsNode* child = parent->child;
    if (!child) {
        parent->child = node;
        return;
    }
    uint32_t children = 1;
    while (child->peer) {
        child = child->peer;
        children++;
    }
    child->peer = node;
    node->previous_peer = child;
    if (children + 1 >= kIndexFromChildren) {
        BuildIndex(parent, node);
    }
}

// Takes a child out of its parent's index, before it leaves the list.
void UnindexChild(AcpiNsNode* parent, AcpiNsNode* node)
{
    AcpiNsChildIndex* index = parent->child_index;
    if (!index) {
        return;
    }
    if (!node->previous_peer && !node->peer) {
        // The last child goes, and the index with it.
        FreeIndex(parent);
        return;
    }
    if (index->last == node) {
        index->last = node->previous_peer;
    }
    IndexSlot* slot = FindSlot(index, node->name.integer);
    if (!slot->first) {
        return;
    }
    if (--slot->count == 0) {
        EraseSlot(index, slot);
    } else if (slot->first == node) {
        // Another child has the name: the next one in the list is found first now.
        AcpiNsNode* next = node->peer;
        while (next && next->name.integer != node->name.integer) {
            next = next->peer;
        }
        slot->first = next;
    }
}

// The running method's object and node; a table walk has no method object.
AcpiOperandObject* WalkMethodObject(AcpiWalkState* walk_state, AcpiNsNode** method_node)
{
    *method_node = walk_state->method_node;
    return walk_state->method_desc;
}

}  // namespace

// Takes a zeroed node from the node cache and gives it its name.
AcpiNsNode* AcpiNsCreateNode(AcpiName name)
{
    AcpiTraceScope trace(kThisModule);

    auto* node = static_cast<AcpiNsNode*>(AcpiOsAcquireObject(AcpiGbl_NamespaceCache));
    if (!node) {
        return trace.Pointer<AcpiNsNode>(nullptr);
    }
    CountNodeAllocated();
    node->descriptor_type = ACPI_DESC_TYPE_NAMED;
    node->name.integer = name;
    return trace.Pointer(node);
}

// Links node as the last child of parent, so children stay in creation order.
void AcpiNsInstallNode(AcpiWalkState* walk_state, AcpiNsNode* parent, AcpiNsNode* node,
                       AcpiObjectType type)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOwnerId owner_id = 0;
    if (walk_state) {
        owner_id = AcpiNsWalkOwnerId(walk_state);
        AcpiNsNode* method_node = nullptr;
        AcpiOperandObject* method = WalkMethodObject(walk_state, &method_node);
        if (method && parent != method_node) {
            method->method.info_flags |= ACPI_METHOD_MODIFIED_NAMESPACE;
        }
    }

    node->peer = nullptr;
    node->previous_peer = nullptr;
    node->parent = parent;
    AppendChild(parent, node);

    node->owner_id = owner_id;
    node->type = static_cast<uint8_t>(type);
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "%4.4s (%s) [Node %p Owner %X] added to %4.4s (%s) [Node %p]\n",
                     AcpiUtGetNodeName(node), AcpiUtGetTypeName(node->type), node, owner_id,
                     AcpiUtGetNodeName(parent), AcpiUtGetTypeName(parent->type), parent);
}

// Detaches the node's object, hands caller data back to its handlers and frees the node.
// The node must already be unlinked (or its parent be going away with it).
void AcpiNsDeleteNode(AcpiNsNode* node)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    if (!node) {
        return;
    }
    AcpiNsDetachObject(node);

    // What remains of the chain is caller data.
    AcpiOperandObject* object = node->object;
    node->object = nullptr;
    while (object && object->common.type == ACPI_TYPE_LOCAL_DATA) {
        AcpiOperandObject* next = object->common.next_object;
        if (object->data.handler) {
            object->data.handler(node, object->data.pointer);
        }
        object->common.next_object = nullptr;
        AcpiUtRemoveReference(object);
        object = next;
    }

    if (node == &AcpiGbl_RootNodeStruct) {
        return;
    }
    if (AcpiNsHeldNodeDeleted(node, true)) {
        ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "Node %p held by a notify job, freed when it ends\n", node);
        return;
    }
    FreeNodeMemory(node);
    ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "Node %p, Remaining %X\n", node,
                     AcpiGbl_NsNodeList ? AcpiGbl_NsNodeList->total_allocated - AcpiGbl_NsNodeList->total_freed
                                        : 0);
}

void AcpiNsHoldNode(AcpiNsNode* node)
{
    const std::lock_guard<std::mutex> guard(HoldLock);
    Holds[node].holds++;
    HeldNodes.fetch_add(1);
}

bool AcpiNsHeldNodeGone(AcpiNsNode* node)
{
    const std::lock_guard<std::mutex> guard(HoldLock);
    const auto hold = Holds.find(node);
    return hold == Holds.end() || hold->second.gone;
}

void AcpiNsReleaseNode(AcpiNsNode* node)
{
    bool free_memory = false;
    {
        const std::lock_guard<std::mutex> guard(HoldLock);
        const auto hold = Holds.find(node);
        if (hold == Holds.end()) {
            return;
        }
        HeldNodes.fetch_sub(1);
        if (--hold->second.holds == 0) {
            free_memory = hold->second.kept;
            Holds.erase(hold);
        }
    }
    if (free_memory) {
        FreeNodeMemory(node);
    }
}

bool AcpiNsHeldNodeDeleted(AcpiNsNode* node, bool deleting)
{
    if (HeldNodes.load() == 0) {
        return false;
    }
    const std::lock_guard<std::mutex> guard(HoldLock);
    const auto hold = Holds.find(node);
    if (hold == Holds.end()) {
        return false;
    }
    hold->second.gone = true;
    if (deleting) {
        // Its neighbours may go next; what the handlers still reach of it must not lead to them.
        hold->second.kept = true;
        node->parent = nullptr;
        node->child = nullptr;
        node->peer = nullptr;
        node->previous_peer = nullptr;
        FreeIndex(node);
    }
    return deleting;
}

AcpiNsNode* AcpiNsFindChild(const AcpiNsNode* parent, AcpiName name)
{
    if (const AcpiNsChildIndex* index = parent->child_index) {
        return FindSlot(index, name)->first;
    }
    AcpiNsNode* node = parent->child;
    while (node && node->name.integer != name) {
        node = node->peer;
    }
    return node;
}

// Unlinks the node from its parent's child list and deletes it.
void AcpiNsRemoveNode(AcpiNsNode* node)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    AcpiNsNode* parent = node->parent;
    AcpiNsNode* previous = node->previous_peer;
    if (parent && (previous ? previous->peer == node : parent->child == node)) {
        UnindexChild(parent, node);
        if (previous) {
            previous->peer = node->peer;
        } else {
            parent->child = node->peer;
        }
        if (node->peer) {
            node->peer->previous_peer = previous;
        }
        node->peer = nullptr;
        node->previous_peer = nullptr;
    }
    AcpiNsDeleteNode(node);
}

// Deletes every child of parent; the children must have no children of their own.
void AcpiNsDeleteChildren(AcpiNsNode* parent)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{parent});

    if (!parent) {
        return;
    }
    AcpiNsNode* next = parent->child;
    while (next) {
        if (next->child) {
            AcpiError(ACPI_HERE, "Found a grandchild! P=%p C=%p", parent, next);
        }
        AcpiNsNode* node = next;
        next = node->peer;
        AcpiNsDeleteNode(node);
    }
    parent->child = nullptr;
    FreeIndex(parent);
}

// Deletes everything below parent, depth first and without recursion;
// parent itself stays.  The caller holds the namespace lock.
void AcpiNsDeleteDescendants(AcpiNsNode* parent)
{
    AcpiNsNode* parent_node = parent;
    AcpiNsNode* child_node = nullptr;
    uint32_t level = 1;
    while (level > 0) {
        child_node = AcpiNsGetNextNode(parent_node, child_node);
        if (child_node) {
            AcpiNsDetachObject(child_node);
            if (child_node->child) {
                level++;
                parent_node = child_node;
                child_node = nullptr;
            }
            continue;
        }
        // All children of parent_node are leaves by now: delete them together and move up.
        level--;
        AcpiNsDeleteChildren(parent_node);
        child_node = parent_node;
        parent_node = parent_node->parent;
    }
}

// Deletes everything below parent under the namespace lock; parent itself stays.
void AcpiNsDeleteNamespaceSubtree(AcpiNsNode* parent)
{
    AcpiTraceScope trace(kThisModule);

    if (!parent) {
        return;
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return;
    }
    AcpiNsDeleteDescendants(parent);
}

// Deletes every node that carries owner_id, depth first from the root and without recursion.
void AcpiNsDeleteNamespaceByOwner(uint8_t owner_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{owner_id});

    if (owner_id == 0 || !AcpiGbl_RootNode) {
        return;
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return;
    }

    AcpiNsNode* deletion_node = nullptr;
    AcpiNsNode* parent_node = AcpiGbl_RootNode;
    AcpiNsNode* child_node = nullptr;
    uint32_t level = 1;
    while (level > 0) {
        // Fetch the next sibling before the previous node goes.
        child_node = AcpiNsGetNextNode(parent_node, child_node);
        if (deletion_node) {
            AcpiNsDeleteChildren(deletion_node);
            AcpiNsRemoveNode(deletion_node);
            deletion_node = nullptr;
        }

        if (child_node) {
            if (child_node->owner_id == owner_id) {
                AcpiNsDetachObject(child_node);
            }
            if (child_node->child) {
                level++;
                parent_node = child_node;
                child_node = nullptr;
            } else if (child_node->owner_id == owner_id) {
                deletion_node = child_node;
            }
            continue;
        }

        // Leaving parent_node after its subtree.
        level--;
        if (level != 0 && parent_node->owner_id == owner_id) {
            deletion_node = parent_node;
        }
        child_node = parent_node;
        parent_node = parent_node->parent;
    }
}
