/*
 * Exercises reference counting and deletion of ACPI operand objects. Tests build small object
 * graphs by hand, add or remove references at one object, and read back the counts of the objects
 * it leads to, the captured messages, and the descriptor type, which becomes ACPI_DESC_TYPE_CACHED
 * on deletion. A created object starts with count 1; storing it in a parent hands that count over,
 * and a further holder needs its own AcpiUtAddReference. Later tests follow what deletion does to
 * handlers, regions, semaphores, mutex lists and GPE blocks.
 */
#include <string>

#include <gtest/gtest.h>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/events/events_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

ACPI_MODULE("utdelete_test", ACPI_UTILITIES);

namespace {

// The order of the members matters: they are destroyed in reverse, so leaks_ goes first, while
// environment_ and capture_ still exist. A test therefore has to release its objects before its
// body ends.
class ReferenceCounts : public ::testing::Test {
protected:
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        count++;
    }
    return count;
}

TEST_F(ReferenceCounts, RemovingFromNonObjectsDoesNothing)
{
    AcpiNsNode node{};
    node.descriptor_type = ACPI_DESC_TYPE_NAMED;
    AcpiUtRemoveReference(nullptr);
    AcpiUtRemoveReference(reinterpret_cast<AcpiOperandObject*>(&node));
    AcpiUtAddReference(reinterpret_cast<AcpiOperandObject*>(&node));
    EXPECT_EQ(node.descriptor_type, ACPI_DESC_TYPE_NAMED);

    AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
    AcpiUtRemoveReference(object);
    // Taken after the first release, when the object is already on the free list. Its memory still
    // belongs to the cache, so the second release can read the descriptor type and see that there
    // is nothing to do.
    const uint16_t cached_depth = AcpiGbl_OperandCache->current_depth;
    // A second release of the cached object must not put it on the free list again.
    AcpiUtRemoveReference(object);
    EXPECT_EQ(AcpiGbl_OperandCache->current_depth, cached_depth);
    EXPECT_EQ(capture_.Take(), "");
}

// One change at the outer package must reach each object below it: the integer, the nested package
// and its string, and the buffer behind the field. Each starts at 1, so one added reference makes
// all of them 2. The empty slot must be skipped without ending the walk.
TEST_F(ReferenceCounts, PackageCountsGoThroughEveryElement)
{
    AcpiOperandObject* inner = AcpiUtCreatePackageObject(1);
    inner->package.elements[0] = AcpiUtCreateStringObject(4);
    AcpiOperandObject* field_buffer = AcpiUtCreateBufferObject(4);
    AcpiOperandObject* field = AcpiUtCreateInternalObject(ACPI_TYPE_BUFFER_FIELD);
    field->buffer_field.buffer_obj = field_buffer;
    AcpiOperandObject* outer = AcpiUtCreatePackageObject(4);
    outer->package.elements[0] = AcpiUtCreateIntegerObject(1);
    outer->package.elements[1] = inner;
    // elements[2] stays empty
    outer->package.elements[3] = field;

    AcpiUtAddReference(outer);
    EXPECT_EQ(outer->common.reference_count, 2);
    EXPECT_EQ(outer->package.elements[0]->common.reference_count, 2);
    EXPECT_EQ(inner->common.reference_count, 2);
    EXPECT_EQ(inner->package.elements[0]->common.reference_count, 2);
    EXPECT_EQ(field->common.reference_count, 2);
    EXPECT_EQ(field_buffer->common.reference_count, 2);

    AcpiUtRemoveReference(outer);
    EXPECT_EQ(outer->common.reference_count, 1);
    EXPECT_EQ(field_buffer->common.reference_count, 1);
    // The last release deletes the whole tree; the leak check sees it gone.
    AcpiUtRemoveReference(outer);
}

// The package holds an index reference whose target is the same package, so a walk that followed
// each link would never finish.
TEST_F(ReferenceCounts, SelfReferenceThroughAnIndexIsWalkedOnce)
{
    AcpiOperandObject* package = AcpiUtCreatePackageObject(1);
    AcpiOperandObject* index = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    index->reference.reference_class = ACPI_REFCLASS_INDEX;
    index->reference.object = package;
    index->reference.where = &package->package.elements[0];
    AcpiUtAddReference(package);  // the reference's own hold on the package
    package->package.elements[0] = index;

    AcpiUtAddReference(package);
    // Creation, the reference's hold and the call above make 3; visiting the package again through
    // the index would have made it 4. The flags must be 0 afterwards, because a mark left from
    // this walk would affect the next one.
    EXPECT_EQ(package->common.reference_count, 3);
    EXPECT_EQ(index->common.reference_count, 2);
    EXPECT_EQ(package->common.flags, 0);

    // Break the cycle so that the objects can be given back.
    AcpiUtRemoveReference(package);
    package->package.elements[0] = nullptr;
    // With the element cleared, releasing the index can no longer lead back to it through the
    // package. The package must end at 1, the count from its creation, so that the last release
    // frees it.
    AcpiUtRemoveReference(index);
    AcpiUtRemoveReference(index);
    EXPECT_EQ(package->common.reference_count, 1);
    AcpiUtRemoveReference(package);
}

// Warnings start above 0x4000 and come with decrements as well. The count goes from 0x3FFF to
// 0x4000 silently, then to 0x4001, 0x4002 and back to 0x4001 with a message each time, which gives
// the three expected below.
TEST_F(ReferenceCounts, LargeCountsWarnOnEveryChangeAndKeepWorking)
{
    AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
    object->common.reference_count = ACPI_MAX_REFERENCE_COUNT - 1;
    AcpiUtAddReference(object);  // 0x4000: not above the limit yet
    EXPECT_EQ(capture_.Take(), "");
    AcpiUtAddReference(object);
    AcpiUtAddReference(object);
    AcpiUtRemoveReference(object);
    const std::string output = capture_.Take();
    EXPECT_EQ(Count(output, "Large Reference Count"), 3u) << output;
    EXPECT_NE(output.find("Large Reference Count (0x4002) in object"), std::string::npos) << output;
    EXPECT_NE(output.find("Operation=Incremement"), std::string::npos) << output;
    EXPECT_NE(output.find("Operation=Decrement"), std::string::npos) << output;
    EXPECT_EQ(object->common.reference_count, 0x4001);
    // Resets the artificial count so that a single release deletes the object and the leak check
    // is satisfied.
    object->common.reference_count = 1;
    AcpiUtRemoveReference(object);
}

// The count goes from 0xFFFE to 0xFFFF and stays there on the second add, where a 16-bit wrap
// would give 0. A release does not lower it either: once an add has been dropped the true number
// of holders is unknown, and counting down could delete an object still in use.
TEST_F(ReferenceCounts, CountAtTheTopIsPinnedInsteadOfWrapping)
{
    AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
    object->common.reference_count = 0xFFFE;
    AcpiUtAddReference(object);
    AcpiUtAddReference(object);
    EXPECT_EQ(object->common.reference_count, 0xFFFF);
    AcpiUtRemoveReference(object);
    EXPECT_EQ(object->common.reference_count, 0xFFFF);
    EXPECT_NE(capture_.Take().find("Reference Count overflow"), std::string::npos);
    object->common.reference_count = 1;
    AcpiUtRemoveReference(object);
}

TEST_F(ReferenceCounts, ZeroCountsAndUnknownActionsAreReported)
{
    AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
    object->common.reference_count = 0;
    AcpiUtAddReference(object);
    EXPECT_EQ(object->common.reference_count, 1);
    EXPECT_NE(capture_.Take().find("Reference Count was zero before increment"), std::string::npos);

    // An unknown action is only reported: the call still returns AE_OK and the count does not
    // move.
    EXPECT_EQ(AcpiUtUpdateObjectReference(object, 7), AE_OK);
    EXPECT_NE(capture_.Take().find("Unknown Reference Count action (0x7)"), std::string::npos);
    EXPECT_EQ(object->common.reference_count, 1);

    object->common.reference_count = 0;
    AcpiUtRemoveReference(object);  // deleted as if it had reached zero
    EXPECT_NE(capture_.Take().find("Reference Count is already zero, cannot decrement"), std::string::npos);
    // The object can still be inspected after deletion because it went back to the operand cache,
    // which marks it with this type.
    EXPECT_EQ(AcpiGetDescriptorType(object), ACPI_DESC_TYPE_CACHED);
}

// Memory runs out in the middle of the walk. The caller gets AE_NO_MEMORY and must be able to go
// on as if the call had not been made, so the package's count and its walk mark are both checked.
TEST_F(ReferenceCounts, FailedPushLeavesCountsAsTheyWere)
{
    AcpiOperandObject* package = AcpiUtCreatePackageObject(2);
    package->package.elements[0] = AcpiUtCreatePackageObject(0);
    package->package.elements[1] = AcpiUtCreatePackageObject(0);
    AcpiOsTestFailAllocation(2);  // the first element's stack entry
    EXPECT_EQ(AcpiUtUpdateObjectReference(package, REF_INCREMENT), AE_NO_MEMORY);
    // Turns the injected failure off before the final release, which has to walk the same package
    // again.
    AcpiOsTestFailAllocation(0);
    EXPECT_NE(capture_.Take().find("Could not update object reference count"), std::string::npos);
    // Nothing was updated and no package was left marked as being walked.
    EXPECT_EQ(package->common.reference_count, 1);
    EXPECT_EQ(package->common.flags, 0);
    AcpiUtRemoveReference(package);
}

// A notify object that sits in both lists is counted once per list. It starts at 2, adding a
// reference to the device makes it 4, and removing that brings it back to 2. Deleting the device
// then drops both.
TEST_F(ReferenceCounts, DeviceGivesUpItsHandlersWhenDeleted)
{
    AcpiOperandObject* device = AcpiUtCreateInternalObject(ACPI_TYPE_DEVICE);
    AcpiOperandObject* both = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_NOTIFY);
    both->notify.handler_type = ACPI_ALL_NOTIFY;
    AcpiUtAddReference(both);  // one reference per list
    device->common_notify.notify_list[0] = both;
    device->common_notify.notify_list[1] = both;
    AcpiOperandObject* handler = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_ADDRESS_HANDLER);
    device->common_notify.handler = handler;
    AcpiUtAddReference(handler);  // held by the test as well

    AcpiUtAddReference(device);
    EXPECT_EQ(both->common.reference_count, 4);
    AcpiUtRemoveReference(device);
    EXPECT_EQ(both->common.reference_count, 2);

    AcpiUtRemoveReference(device);
    // Of the two references on the handler only the test's own is left, so the device gave up
    // exactly one.
    EXPECT_EQ(handler->common.reference_count, 1);
    AcpiUtRemoveReference(handler);
}

// Kept at namespace scope because RecordingSetup is a plain function and cannot capture a local.
// The values outlive a test, so the test using them clears them first.
struct SetupLog {
    int deactivations = 0;
    void* region_context = nullptr;
};
SetupLog setup_log;

// Stands in for a region setup handler. It notes the context before clearing it, so the test can
// check afterwards which pointer was passed; calls with another function code succeed without a
// trace.
AcpiStatus RecordingSetup(AcpiHandle, uint32_t function, void*, void** region_context)
{
    if (function == ACPI_REGION_DEACTIVATE) {
        setup_log.deactivations++;
        setup_log.region_context = *region_context;
        *region_context = nullptr;
    }
    return AE_OK;
}

// Deleting a region must unlink it from its handler's list, deactivate it once with its own
// context, and drop its reference on the handler. The handler starts at 3, one from creation and
// one per region, and is at 2 once the second region is gone.
TEST_F(ReferenceCounts, RegionLeavesItsHandlerWhenDeleted)
{
    setup_log = {};
    AcpiOperandObject* handler = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_ADDRESS_HANDLER);
    handler->address_space.handler_flags = ACPI_ADDR_HANDLER_DEFAULT_INSTALLED;
    handler->address_space.setup = RecordingSetup;
    AcpiOperandObject* first = AcpiUtCreateInternalObject(ACPI_TYPE_REGION);
    AcpiOperandObject* second = AcpiUtCreateInternalObject(ACPI_TYPE_REGION);
    for (AcpiOperandObject* region : {first, second}) {
        region->region.handler = handler;
        AcpiUtAddReference(handler);
    }
    handler->address_space.region_list = first;
    first->region.next = second;
    int context = 0;
    // Only the address of this local matters, as a value to recognise in the log. It is kept in
    // the object linked behind the region, not in the region itself.
    second->common.next_object->extra.region_context = &context;
    // No line of the test frees this buffer; it is handed to the region and has to go with it.
    second->region.pointer = ACPI_ALLOCATE(16);  // a PCC buffer

    AcpiUtRemoveReference(second);
    EXPECT_EQ(setup_log.deactivations, 1);
    EXPECT_EQ(setup_log.region_context, &context);
    EXPECT_EQ(first->region.next, nullptr);
    EXPECT_EQ(handler->common.reference_count, 2);

    // A looping list ends the deletion with an error instead of spinning.
    AcpiOperandObject* third = AcpiUtCreateInternalObject(ACPI_TYPE_REGION);
    third->region.handler = handler;
    // The third region is not on the list, so a search for it would go round the first one
    // forever. It stays an operand object because its deletion stops at the error.
    first->region.next = first;
    AcpiUtRemoveReference(third);
    EXPECT_NE(capture_.Take().find("Circular region list in address handler object"), std::string::npos);
    EXPECT_EQ(AcpiGetDescriptorType(third), ACPI_DESC_TYPE_OPERAND);
    first->region.next = nullptr;
    // Without a handler the deletion no longer searches the list. The third region never took a
    // reference on the handler, so clearing the pointer leaves the handler's count correct.
    third->region.handler = nullptr;
    AcpiUtRemoveReference(third);  // already at zero: deleted now, with its Extra
    AcpiUtRemoveReference(first);
    EXPECT_EQ(handler->common.reference_count, 1);
    EXPECT_EQ(handler->address_space.region_list, nullptr);
    AcpiUtRemoveReference(handler);
}

TEST_F(ReferenceCounts, MethodAndSynchronizationObjectsReleaseTheirSemaphores)
{
    AcpiOperandObject* method = AcpiUtCreateInternalObject(ACPI_TYPE_METHOD);
    AcpiOperandObject* mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 1, &mutex->mutex.os_mutex), AE_OK);
    // The method takes over the mutex's creation reference. The mutex is therefore not in the
    // release loop below, and its own check at the end shows that it went with the method.
    method->method.mutex = mutex;
    AcpiOperandObject* event = AcpiUtCreateInternalObject(ACPI_TYPE_EVENT);
    ASSERT_EQ(AcpiOsCreateSemaphore(ACPI_UINT32_MAX, 0, &event->event.os_semaphore), AE_OK);
    AcpiOperandObject* named_mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 1, &named_mutex->mutex.os_mutex), AE_OK);
    // The sanitizer build would report the semaphores if they stayed.
    for (AcpiOperandObject* object : {method, event, named_mutex}) {
        AcpiUtRemoveReference(object);
        EXPECT_EQ(AcpiGetDescriptorType(object), ACPI_DESC_TYPE_CACHED);
    }
    EXPECT_EQ(AcpiGetDescriptorType(mutex), ACPI_DESC_TYPE_CACHED);
}

// Three slots for two objects: the zeroed allocation leaves the last one null, and that is where
// the list ends. The call releases the objects and the array itself, so the test must not touch
// the list afterwards.
TEST_F(ReferenceCounts, ObjectListReleasesEachAndFreesTheArray)
{
    auto** list = static_cast<AcpiOperandObject**>(ACPI_ALLOCATE_ZEROED(3 * sizeof(AcpiOperandObject*)));
    list[0] = AcpiUtCreateIntegerObject(1);
    list[1] = AcpiUtCreateStringObject(2);
    AcpiUtDeleteInternalObjectList(list);
}

}  // namespace

namespace {

// Deleting a Mutex: _GL_'s takes the global-lock semaphore with it; any
// other leaves the acquired list of the thread holding it.
TEST_F(ReferenceCounts, MutexDeletionGivesBackTheGlobalLockAndLeavesItsOwnersList)
{
    // Uses EXPECT because a fatal ASSERT returns without a value, which does not compile in a
    // function that returns the mutex.
    auto new_mutex = [] {
        AcpiOperandObject* mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
        EXPECT_EQ(AcpiOsCreateSemaphore(1, 1, &mutex->mutex.os_mutex), AE_OK);
        return mutex;
    };
    AcpiOperandObject* global_lock = new_mutex();
    // The global lock is known only by this pointer, so it must be set before the release.
    // Deleting the mutex has to clear both globals, or they would go on naming freed objects.
    AcpiGbl_GlobalLockMutex = global_lock;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &AcpiGbl_GlobalLockSemaphore), AE_OK);
    AcpiUtRemoveReference(global_lock);
    EXPECT_EQ(AcpiGbl_GlobalLockMutex, nullptr);
    EXPECT_EQ(AcpiGbl_GlobalLockSemaphore, nullptr);

    // The thread holds older (level 2) and, on top of it, newer (level 6).
    AcpiThreadState thread_state{};
    AcpiThreadState* thread = &thread_state;
    AcpiOperandObject* older = new_mutex();
    AcpiOperandObject* newer = new_mutex();
    older->mutex.owner_thread = thread;
    older->mutex.original_sync_level = 2;
    newer->mutex.owner_thread = thread;
    newer->mutex.original_sync_level = 6;
    // The list runs from the newest mutex to the oldest, and both directions have to be linked by
    // hand: deleting the older one reaches the newer through prev to unlink itself and pass on its
    // level 2, which replaces 6.
    newer->mutex.next = older;
    older->mutex.prev = newer;
    thread->acquired_mutex_list = newer;

    AcpiUtRemoveReference(older);
    EXPECT_EQ(thread->acquired_mutex_list, newer);
    EXPECT_EQ(newer->mutex.next, nullptr);
    // The survivor now returns the thread to the level older would have.
    EXPECT_EQ(newer->mutex.original_sync_level, 2);
    AcpiUtRemoveReference(newer);
    EXPECT_EQ(thread->acquired_mutex_list, nullptr);
}

}  // namespace

namespace zgtest {
namespace {

// Adds an enabled subsystem to the events fixture, whose own SetUp has to run first. If enabling
// fails, the ASSERT here keeps the test body from running.
class DeviceDeletion : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
    }
};

// The expected 56 is 7 registers of 8 GPEs each. The last argument of the install call, also 8, is
// the interrupt number and plays no part in the count.
TEST_F(DeviceDeletion, DeletingADeviceDeletesItsGpeBlock)
{
    AcpiNsNode* device = AddNode(Root(), "GPE2", ACPI_TYPE_DEVICE);
    const AcpiGenericAddress address{ACPI_ADR_SPACE_SYSTEM_MEMORY, 0, 0, 0, 0x76540000};
    const uint32_t gpes_before = AcpiCurrentGpeCount;
    ASSERT_EQ(AcpiInstallGpeBlock(device, &address, 7, 8), AE_OK);
    ASSERT_EQ(AcpiCurrentGpeCount, gpes_before + 56);

    // Detaching drops the device object from the node, and the GPE block must go with it. The node
    // itself remains, so its address can still be compared below.
    AcpiNsDetachObject(device);
    EXPECT_EQ(AcpiCurrentGpeCount, gpes_before);
    // Blocks of other devices may stay on the list, so the check is that none belongs to this
    // device, not that the list is empty.
    for (AcpiGpeBlockInfo* block = AcpiGbl_GpeBlockListHead; block; block = block->next) {
        EXPECT_NE(block->node, device);
    }
}

}  // namespace
}  // namespace zgtest
