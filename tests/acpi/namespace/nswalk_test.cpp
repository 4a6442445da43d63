/*
 * Checks namespace walks over a small fixed tree and over chains 100000 nodes deep. Walk builds
 * the tree, Run starts the internal walk below TOP_, and Descend and Ascend both append to the
 * Recorder that travels through the context pointer. Visit order, depth limits, type filters and
 * early stops can thus be compared as one string. The public walk is checked separately for its
 * argument checks and for its locks during and after the callbacks. The deep tests run the walk
 * and the deletions through RunOnSmallStack.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

// Runs work on a thread with a 256 KiB stack, so any recursion over a deep tree would overflow it.
void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // Without a capture the lambda converts to the plain function pointer pthread_create takes, so
    // the work has to arrive through the argument.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The const_cast only fits the void* parameter; body casts back to a const function.
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    // The thread uses work by reference, so it must end before this function returns. The join
    // also makes what the thread wrote readable to the caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// State of one walk, handed to the callbacks as their context. A default Recorder just logs and
// lets the walk go on.
struct Recorder {
    // One entry per callback: sign, four-character name, level and a space, so descending into
    // A21_ at level 3 adds "+A21_3 ".
    std::string events;
    std::string stop_at;       // name at which the descending callback returns stop_status
    AcpiStatus stop_status = AE_OK;
    bool check_unlocked = false;
    // Stays true when no callback runs, so a test must also check events to know that it means
    // something.
    bool ran_unlocked = true;
};

AcpiStatus Record(char sign, AcpiHandle object, uint32_t level, void* context)
{
    auto* recorder = static_cast<Recorder*>(context);
    auto* node = static_cast<AcpiNsNode*>(object);
    // The name is four characters without a terminator, hence the explicit length.
    const std::string name(node->name.ascii, 4);
    recorder->events += sign + name + std::to_string(level) + " ";
    if (recorder->check_unlocked) {
        // During a public walk the namespace mutex must be free, while the walk still holds its
        // one reader count on the namespace lock.
        const bool unlocked = AcpiGbl_MutexInfo[ACPI_MTX_Namespace].thread_id == ACPI_MUTEX_NOT_ACQUIRED &&
                              AcpiGbl_NamespaceRwLock.num_readers == 1;
        // One bad callback keeps the result false for the rest of the walk.
        recorder->ran_unlocked = recorder->ran_unlocked && unlocked;
    }
    // Ascending calls return AE_OK even for the chosen name, so a stop comes from the way down.
    return sign == '+' && name == recorder->stop_at ? recorder->stop_status : AE_OK;
}
AcpiStatus Descend(AcpiHandle object, uint32_t level, void* context, void** /*return_value*/)
{
    return Record('+', object, level, context);
}
AcpiStatus Ascend(AcpiHandle object, uint32_t level, void* context, void** /*return_value*/)
{
    return Record('-', object, level, context);
}

// TOP_ holds A___ (A1__, A2__ (A21_)), B___, a temporary C___ (C1__), and D___.
class Walk : public NamespaceTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since Root() is used right after it.
        NamespaceTest::SetUp();
        top_ = AddNode(Root(), "TOP_", ACPI_TYPE_DEVICE);
        AcpiNsNode* a = AddNode(top_, "A___", ACPI_TYPE_DEVICE);
        AddNode(a, "A1__", ACPI_TYPE_INTEGER);
        // The inner call returns A2__, which becomes the parent of A21_.
        AddNode(AddNode(a, "A2__", ACPI_TYPE_DEVICE), "A21_", ACPI_TYPE_INTEGER);
        AddNode(top_, "B___", ACPI_TYPE_INTEGER);
        AcpiNsNode* temporary = AddNode(top_, "C___", ACPI_TYPE_DEVICE);
        // Only C___ carries the flag. C1__ stays unmarked, so its absence from a walk shows that
        // the whole subtree is skipped.
        temporary->flags |= ANOBJ_TEMPORARY;
        AddNode(temporary, "C1__", ACPI_TYPE_INTEGER);
        AddNode(top_, "D___", ACPI_TYPE_DEVICE);
    }

    // Takes the recorder by value, so each call logs into its own copy and the caller's object
    // stays as it was. TOP_ is the start and is not reported; its children are level 1.
    std::string Run(AcpiObjectType type, uint32_t max_depth, uint32_t flags, Recorder recorder = {},
                    AcpiStatus expected = AE_OK)
    {
        EXPECT_EQ(AcpiNsWalkNamespace(type, top_, max_depth, flags, Descend, Ascend, &recorder, nullptr), expected);
        return recorder.events;
    }

    AcpiNsNode* top_ = nullptr;
};

TEST_F(Walk, OrderDepthTypesAndTemporaryNodes)
{
    EXPECT_EQ(Run(ACPI_TYPE_ANY, ACPI_UINT32_MAX, 0),
              "+A___1 +A1__2 -A1__2 +A2__2 +A21_3 -A21_3 -A2__2 -A___1 +B___1 -B___1 +D___1 -D___1 ");
    EXPECT_EQ(Run(ACPI_TYPE_ANY, 1, 0), "+A___1 -A___1 +B___1 -B___1 +D___1 -D___1 ");
    // A21_ sits at level 3 and drops out, while its parent A2__ still gets both callbacks.
    EXPECT_EQ(Run(ACPI_TYPE_ANY, 2, 0), "+A___1 +A1__2 -A1__2 +A2__2 -A2__2 -A___1 +B___1 -B___1 +D___1 -D___1 ");
    // Other types are passed through, not reported.
    EXPECT_EQ(Run(ACPI_TYPE_INTEGER, ACPI_UINT32_MAX, 0), "+A1__2 -A1__2 +A21_3 -A21_3 +B___1 -B___1 ");
    EXPECT_EQ(Run(ACPI_TYPE_ANY, ACPI_UINT32_MAX, ACPI_NS_WALK_TEMP_NODES),
              "+A___1 +A1__2 -A1__2 +A2__2 +A21_3 -A21_3 -A2__2 -A___1 +B___1 -B___1 +C___1 +C1__2 -C1__2 -C___1 "
              "+D___1 -D___1 ");

    // A node without children is no walk at all; the root handle starts at the root.
    Recorder recorder;
    // The peer of the first child is B___, which has no children.
    EXPECT_EQ(AcpiNsWalkNamespace(ACPI_TYPE_ANY, top_->child->peer, ACPI_UINT32_MAX, 0, Descend, Ascend, &recorder,
                                  nullptr),
              AE_OK);
    EXPECT_EQ(recorder.events, "");
    // The recorder is still empty here, and the ascending callback may be null.
    EXPECT_EQ(AcpiNsWalkNamespace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, 1, 0, Descend, nullptr, &recorder, nullptr),
              AE_OK);
    // The root also holds predefined nodes, so the test fixes the first entry and merely searches
    // for TOP_.
    EXPECT_EQ(recorder.events.substr(0, 7), "+_GPE1 ");
    EXPECT_NE(recorder.events.find("+TOP_1 "), std::string::npos);
}

TEST_F(Walk, CallbackResults)
{
    Recorder skip;
    skip.stop_at = "A___";
    // AE_CTRL_DEPTH skips the children of A___ but not its ascending call or its siblings.
    skip.stop_status = AE_CTRL_DEPTH;
    EXPECT_EQ(Run(ACPI_TYPE_ANY, ACPI_UINT32_MAX, 0, skip), "+A___1 -A___1 +B___1 -B___1 +D___1 -D___1 ");

    Recorder terminate;
    terminate.stop_at = "A2__";
    // AE_CTRL_TERMINATE ends the walk at once and the caller gets AE_OK. Neither A2__ nor its open
    // parent A___ gets an ascending call.
    terminate.stop_status = AE_CTRL_TERMINATE;
    EXPECT_EQ(Run(ACPI_TYPE_ANY, ACPI_UINT32_MAX, 0, terminate), "+A___1 +A1__2 -A1__2 +A2__2 ");

    Recorder failure;
    failure.stop_at = "B___";
    // Another failure also ends the walk at once, but is returned to the caller unchanged.
    failure.stop_status = AE_NO_MEMORY;
    EXPECT_EQ(Run(ACPI_TYPE_ANY, ACPI_UINT32_MAX, 0, failure, AE_NO_MEMORY),
              "+A___1 +A1__2 -A1__2 +A2__2 +A21_3 -A21_3 -A2__2 -A___1 +B___1 ");
}

TEST_F(Walk, PublicWalkRunsCallbacksUnlocked)
{
    Recorder recorder;
    recorder.check_unlocked = true;
    ASSERT_EQ(AcpiWalkNamespace(ACPI_TYPE_INTEGER, top_, ACPI_UINT32_MAX, Descend, nullptr, &recorder, nullptr),
              AE_OK);
    EXPECT_EQ(recorder.events, "+A1__2 +A21_3 +B___1 ");
    EXPECT_TRUE(recorder.ran_unlocked);
    EXPECT_EQ(AcpiGbl_NamespaceRwLock.num_readers, 0u);
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Namespace].thread_id, ACPI_MUTEX_NOT_ACQUIRED);

    // A valid ACPI object that is no namespace node, for use as a wrong start handle below.
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_LOCAL_MAX + 1, top_, 1, Descend, nullptr, &recorder, nullptr),
              AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_ANY, top_, 0, Descend, nullptr, &recorder, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_ANY, top_, 1, nullptr, nullptr, &recorder, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_ANY, integer, 1, Descend, nullptr, &recorder, nullptr), AE_BAD_PARAMETER);
    // The refused calls must not leave a reader count behind.
    EXPECT_EQ(AcpiGbl_NamespaceRwLock.num_readers, 0u);
    AcpiUtRemoveReference(integer);
}

TEST_F(Walk, HundredThousandLevelsWithoutRecursion)
{
    constexpr uint32_t kDepth = 100000;
    AcpiNsNode* node = top_;
    for (uint32_t i = 0; i < kDepth; i++) {
        // The last argument is the owner ID by which the chain is deleted later. The first DEEP
        // becomes the peer after D___.
        node = AddNode(node, "DEEP", ACPI_TYPE_DEVICE, 7);
        ASSERT_NE(node, nullptr);
    }
    AcpiOperandObject* value = AcpiUtCreateIntegerObject(1);
    ASSERT_EQ(AcpiNsAttachObject(node, value, ACPI_TYPE_INTEGER), AE_OK);
    // Drops the creating reference, so the object now lives through its attachment to the deepest
    // node.
    AcpiUtRemoveReference(value);

    struct Count {
        uint32_t down = 0;
        uint32_t up = 0;
        uint32_t deepest = 0;
    } count;
    // Both lambdas must stay without captures to serve as callbacks, so they reach the counters
    // through the context.
    auto down = [](AcpiHandle, uint32_t level, void* context, void**) -> AcpiStatus {
        auto* c = static_cast<Count*>(context);
        c->down++;
        c->deepest = std::max(c->deepest, level);
        return AE_OK;
    };
    auto up = [](AcpiHandle, uint32_t, void* context, void**) -> AcpiStatus {
        static_cast<Count*>(context)->up++;
        return AE_OK;
    };
    RunOnSmallStack([&] {
        EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_ANY, top_, ACPI_UINT32_MAX, down, up, &count, nullptr), AE_OK);
    });
    // Besides the chain, TOP_ holds six nodes a walk reports; the temporary C___ and its child it skips.
    EXPECT_EQ(count.down, kDepth + 6);
    EXPECT_EQ(count.up, kDepth + 6);
    // The first DEEP is at level 1, so the last is at level 100000.
    EXPECT_EQ(count.deepest, kDepth);

    // Deletion by owner walks the same depth; the leak check sees the object go.
    RunOnSmallStack([&] { AcpiNsDeleteNamespaceByOwner(7); });
    // The children of TOP_ are A___, B___, C___ and D___, so three peer steps from the first reach
    // D___.
    AcpiNsNode* d = top_->child->peer->peer->peer;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->name.ascii, 4), "D___");
    // The chain hung here as the next peer; a null link shows it was unlinked while the nodes of
    // other owners stayed.
    EXPECT_EQ(d->peer, nullptr);
    EXPECT_EQ(d->child, nullptr);
}

TEST_F(Walk, SubtreeDeletionOfADeepTreeKeepsTheTop)
{
    AcpiNsNode* node = top_;
    for (uint32_t i = 0; i < 100000; i++) {
        node = AddNode(node, "DEEP", ACPI_TYPE_DEVICE);
        ASSERT_NE(node, nullptr);
    }
    RunOnSmallStack([&] { AcpiNsDeleteNamespaceSubtree(top_); });
    // The nodes from SetUp go together with the chain, but TOP_ itself stays linked to the root.
    EXPECT_EQ(top_->child, nullptr);
    EXPECT_EQ(top_->parent, Root());
}

}  // namespace
