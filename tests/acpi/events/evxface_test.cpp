// Installing and removing the host's handlers.
#include <gtest/gtest.h>

#include "tests/acpi/events/events_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::EventsTest;
using zgtest::NamespaceTest;
using zgtest::PortLog;

// Handlers are told apart by function address, so the tests need several functions with the same
// empty body.
void Notify1(AcpiHandle, uint32_t, void*) {}
void Notify2(AcpiHandle, uint32_t, void*) {}
void Notify3(AcpiHandle, uint32_t, void*) {}

// Only the addresses are used, as two contexts that can be told apart; the values are never read.
int tag_a;
int tag_b;

// Builds on the plain namespace fixture, since notify handlers need a node to attach to but
// neither tables nor ports. DEV0 is added fresh for each test and starts without handlers.
class NotifyHandlers : public NamespaceTest {
protected:
    void SetUp() override
    {
        NamespaceTest::SetUp();
        device_ = AddNode(Root(), "DEV0", ACPI_TYPE_DEVICE);
    }
    void TearDown() override
    {
        AcpiEvTerminate();
        NamespaceTest::TearDown();
    }

    // Head of one of the device's handler lists: index 0 for system notifications, 1 for device
    // notifications. It returns null both when the node has no attached object and when the list
    // is empty, so callers can use it before anything is installed.
    AcpiOperandObject* List(uint32_t index) const
    {
        auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(device_));
        return object ? object->common_notify.notify_list[index] : nullptr;
    }

    AcpiNsNode* device_ = nullptr;
};

TEST_F(NotifyHandlers, RefusedRequests)
{
    AcpiNsNode* method = AddNode(Root(), "MTH0", ACPI_TYPE_METHOD);
    struct Case {
        const char* what;
        AcpiHandle node;
        uint32_t kind;
        AcpiNotifyHandler handler;
        AcpiStatus expected;
    };
    // Kinds are bits, system 1 and device 2, with 3 asking for both; 0 and 4 lie just outside that
    // range.
    const Case cases[] = {
        {"null node", nullptr, ACPI_SYSTEM_NOTIFY, Notify1, AE_BAD_PARAMETER},
        {"null handler", device_, ACPI_SYSTEM_NOTIFY, nullptr, AE_BAD_PARAMETER},
        {"kind 0", device_, 0, Notify1, AE_BAD_PARAMETER},
        {"kind 4", device_, 4, Notify1, AE_BAD_PARAMETER},
        {"a method", method, ACPI_SYSTEM_NOTIFY, Notify1, AE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AcpiInstallNotifyHandler(c.node, c.kind, c.handler, nullptr), c.expected);
        // Removal must give the same status as installation. Nothing is installed, so a removal
        // that looked for the handler before checking its arguments would report AE_NOT_EXIST
        // instead.
        EXPECT_EQ(AcpiRemoveNotifyHandler(c.node, c.kind, c.handler), c.expected);
    }
    // No refused request may leave an entry behind.
    EXPECT_EQ(List(0), nullptr);
}

TEST_F(NotifyHandlers, RootHandlersAreGlobalOnePerKind)
{
    ASSERT_EQ(AcpiInstallNotifyHandler(ACPI_ROOT_OBJECT, ACPI_SYSTEM_NOTIFY, Notify1, &tag_a), AE_OK);
    // A request for both kinds is all or nothing. The device slot is free, but it must stay empty
    // because the system slot is taken, as the next check confirms.
    EXPECT_EQ(AcpiInstallNotifyHandler(Root(), ACPI_ALL_NOTIFY, Notify2, nullptr), AE_ALREADY_EXISTS)
        << "the system slot is taken, so neither slot changes";
    EXPECT_EQ(AcpiGbl_GlobalNotify[1].handler, nullptr);
    ASSERT_EQ(AcpiInstallNotifyHandler(Root(), ACPI_DEVICE_NOTIFY, Notify2, &tag_b), AE_OK);
    EXPECT_EQ(AcpiGbl_GlobalNotify[0].handler, Notify1);
    EXPECT_EQ(AcpiGbl_GlobalNotify[0].context, &tag_a);
    EXPECT_EQ(AcpiGbl_GlobalNotify[1].handler, Notify2);

    // Removal has to name the installed function; a different one leaves the slot as it is.
    EXPECT_EQ(AcpiRemoveNotifyHandler(Root(), ACPI_SYSTEM_NOTIFY, Notify2), AE_NOT_EXIST);
    ASSERT_EQ(AcpiRemoveNotifyHandler(Root(), ACPI_SYSTEM_NOTIFY, Notify1), AE_OK);
    EXPECT_EQ(AcpiGbl_GlobalNotify[0].handler, nullptr);
    EXPECT_EQ(AcpiGbl_GlobalNotify[1].handler, Notify2);
}

// Unlike the root, a device keeps a list for each kind. An entry is identified by its function
// alone, so the same function with another context is still a duplicate.
TEST_F(NotifyHandlers, DeviceListsNewestFirstOncePerFunction)
{
    ASSERT_EQ(AcpiInstallNotifyHandler(device_, ACPI_SYSTEM_NOTIFY, Notify1, &tag_a), AE_OK);
    ASSERT_EQ(AcpiInstallNotifyHandler(device_, ACPI_SYSTEM_NOTIFY, Notify2, &tag_b), AE_OK);
    EXPECT_EQ(AcpiInstallNotifyHandler(device_, ACPI_SYSTEM_NOTIFY, Notify1, &tag_b), AE_ALREADY_EXISTS)
        << "whatever its context";
    // Being on the system list is enough to refuse a request for both kinds, and the device list
    // stays empty, as checked further down.
    EXPECT_EQ(AcpiInstallNotifyHandler(device_, ACPI_ALL_NOTIFY, Notify1, nullptr), AE_ALREADY_EXISTS);

    AcpiOperandObject* head = List(0);
    ASSERT_NE(head, nullptr);
    // The list now reads Notify2, then Notify1. An entry has one next link per list, and index 0
    // is the link of the system list.
    EXPECT_EQ(head->notify.handler, Notify2);
    EXPECT_EQ(head->notify.context, &tag_b);
    ASSERT_NE(head->notify.next[0], nullptr);
    EXPECT_EQ(head->notify.next[0]->notify.handler, Notify1);
    EXPECT_EQ(head->notify.next[0]->notify.node, device_);
    EXPECT_EQ(List(1), nullptr);

    EXPECT_EQ(AcpiRemoveNotifyHandler(device_, ACPI_DEVICE_NOTIFY, Notify1), AE_NOT_EXIST);
    // Removing from both lists needs the entry on both. The failed request must not take it off
    // the system list, or the next removal would find nothing.
    EXPECT_EQ(AcpiRemoveNotifyHandler(device_, ACPI_ALL_NOTIFY, Notify1), AE_NOT_EXIST) << "not on the device list";
    ASSERT_EQ(AcpiRemoveNotifyHandler(device_, ACPI_SYSTEM_NOTIFY, Notify1), AE_OK);
    // Removing the tail leaves Notify2 as the only entry, with its link cleared.
    EXPECT_EQ(List(0)->notify.next[0], nullptr);
    EXPECT_EQ(AcpiRemoveNotifyHandler(device_, ACPI_SYSTEM_NOTIFY, Notify1), AE_NOT_EXIST);
}

TEST_F(NotifyHandlers, AHandlerOnBothListsHoldsTwoReferences)
{
    ASSERT_EQ(AcpiInstallNotifyHandler(device_, ACPI_ALL_NOTIFY, Notify3, nullptr), AE_OK);
    AcpiOperandObject* entry = List(0);
    ASSERT_NE(entry, nullptr);
    // Both lists point to the same object rather than to two copies, and each list holds one
    // reference to it.
    EXPECT_EQ(List(1), entry);
    EXPECT_EQ(entry->common.reference_count, 2);
    EXPECT_EQ(entry->notify.handler_type, ACPI_ALL_NOTIFY);

    // Taking the entry off one list drops one reference and narrows its type from both kinds to
    // system only. The system list's reference keeps the object alive, so the entry pointer can
    // still be read below.
    ASSERT_EQ(AcpiRemoveNotifyHandler(device_, ACPI_DEVICE_NOTIFY, Notify3), AE_OK);
    EXPECT_EQ(List(1), nullptr);
    EXPECT_EQ(List(0), entry);
    EXPECT_EQ(entry->common.reference_count, 1);
    EXPECT_EQ(entry->notify.handler_type, ACPI_SYSTEM_NOTIFY);
    // The leak check of the fixture sees the last reference go with the device.
}

// This and the following handlers are installed, compared and removed, but no test here raises an
// event that would call them. Sci1 and Sci2 also serve as fixed event handlers, since both kinds
// have the same signature.
uint32_t Sci1(void*)
{
    return 0;
}
uint32_t Sci2(void*)
{
    return 0;
}
void GlobalEvent(uint32_t, AcpiHandle, uint32_t, void*) {}
AcpiStatus Exception(AcpiStatus status, AcpiName, uint16_t, uint32_t, void*)
{
    return status;
}
uint32_t Gpe1(AcpiHandle, uint32_t, void*)
{
    return ACPI_REENABLE_GPE;
}
uint32_t Gpe2(AcpiHandle, uint32_t, void*)
{
    return ACPI_REENABLE_GPE;
}

// Exception and global event handlers have one slot each, so a second installation fails even for
// the same function. SCI handlers form a list that takes several functions, but each function only
// once.
TEST_F(EventsTest, SingleSlotHandlers)
{
    EXPECT_EQ(AcpiInstallExceptionHandler(nullptr), AE_BAD_PARAMETER);
    ASSERT_EQ(AcpiInstallExceptionHandler(Exception), AE_OK);
    EXPECT_EQ(AcpiInstallExceptionHandler(Exception), AE_ALREADY_EXISTS);
    EXPECT_EQ(AcpiGbl_ExceptionHandler, Exception);

    EXPECT_EQ(AcpiInstallGlobalEventHandler(nullptr, nullptr), AE_BAD_PARAMETER);
    ASSERT_EQ(AcpiInstallGlobalEventHandler(GlobalEvent, &tag_a), AE_OK);
    EXPECT_EQ(AcpiInstallGlobalEventHandler(GlobalEvent, nullptr), AE_ALREADY_EXISTS);
    EXPECT_EQ(AcpiGbl_GlobalEventHandlerContext, &tag_a);

    // Install, remove, install again: the host's own exercise.
    ASSERT_EQ(AcpiInstallSciHandler(Sci1, &tag_a), AE_OK);
    // The other context makes no difference: the function alone decides what counts as a
    // duplicate.
    EXPECT_EQ(AcpiInstallSciHandler(Sci1, &tag_b), AE_ALREADY_EXISTS);
    ASSERT_EQ(AcpiInstallSciHandler(Sci2, nullptr), AE_OK);
    ASSERT_EQ(AcpiRemoveSciHandler(Sci1), AE_OK);
    EXPECT_EQ(AcpiRemoveSciHandler(Sci1), AE_NOT_EXIST);
    ASSERT_EQ(AcpiInstallSciHandler(Sci1, &tag_a), AE_OK);
    ASSERT_NE(AcpiGbl_SciHandlerList, nullptr);
    // After the reinstallation the list reads Sci2, then Sci1. New SCI handlers go to the end,
    // unlike the notify lists, where the newest comes first.
    EXPECT_EQ(AcpiGbl_SciHandlerList->address, Sci2);
    EXPECT_EQ(AcpiInstallSciHandler(nullptr, nullptr), AE_BAD_PARAMETER);
}

TEST_F(EventsTest, FixedEventHandlerEnablesItsEvent)
{
    ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
    // Enabling the subsystem writes to the same enable port, so the log is emptied to make sure
    // that the write checked below comes from the handler installation.
    PortLog::Accesses().clear();
    ASSERT_EQ(AcpiInstallFixedEventHandler(ACPI_EVENT_RTC, Sci1, &tag_a), AE_OK);
    EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_RTC].handler, Sci1);
    EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_RTC].context, &tag_a);
    // 0x0400 is bit 10, the bit that is off in 0xFBFF when the start-up sequence disables this
    // event.
    EXPECT_EQ(PortLog::LastWrite(zgtest::kPm1aEnable) & 0x0400, 0x0400) << "RTC_EN set";
    EXPECT_EQ(AcpiInstallFixedEventHandler(ACPI_EVENT_RTC, Sci2, nullptr), AE_ALREADY_EXISTS);
    // ACPI_EVENT_MAX is itself the last valid event, so the first number out of range is one above
    // it.
    EXPECT_EQ(AcpiInstallFixedEventHandler(ACPI_EVENT_MAX + 1, Sci2, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiInstallFixedEventHandler(ACPI_EVENT_GLOBAL, nullptr, nullptr), AE_BAD_PARAMETER);

    // Switched on last, because the earlier steps need the fixed hardware. The arguments that
    // follow are otherwise acceptable, so AE_SUPPORT can only come from this flag.
    AcpiGbl_ReducedHardware = true;
    EXPECT_EQ(AcpiInstallFixedEventHandler(ACPI_EVENT_GLOBAL, Sci2, nullptr), AE_SUPPORT);
    EXPECT_EQ(AcpiEnableEvent(ACPI_EVENT_GLOBAL, 0), AE_SUPPORT);
    EXPECT_EQ(AcpiInstallSciHandler(Sci2, nullptr), AE_SUPPORT);
}

// Enables the subsystem first, so the blocks for GPE 0 to 255 exist, then empties the port log so
// that each test sees only its own writes. A null device in the tests stands for these FADT
// blocks.
class Gpes : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
        PortLog::Accesses().clear();
    }
};

// Follows GPE 10 through its whole life: handler, two enables, two disables, removal. The enables
// are counted, and only the first enable and the last disable have to reach the hardware.
TEST_F(Gpes, HandlersAndReferenceCountedEnables)
{
    EXPECT_EQ(AcpiEnableGpe(nullptr, 2), AE_NO_HANDLER) << "nothing would serve it";
    ASSERT_EQ(AcpiInstallGpeHandler(nullptr, 10, ACPI_GPE_LEVEL_TRIGGERED, Gpe1, &tag_a), AE_OK);
    EXPECT_EQ(AcpiInstallGpeHandler(nullptr, 10, ACPI_GPE_EDGE_TRIGGERED, Gpe2, nullptr), AE_ALREADY_EXISTS);

    // GPE 10 is bit 2 of register 1: status at block + 1, enable at block + 16 + 1.
    ASSERT_EQ(AcpiEnableGpe(nullptr, 10), AE_OK);
    // The pending status is cleared as well as the enable bit set, so an old event does not fire
    // at once.
    EXPECT_EQ(PortLog::LastWrite(zgtest::kGpe0Block + 1), 0x04);
    EXPECT_EQ(PortLog::LastWrite(zgtest::kGpe0Block + 17), 0x04);
    ASSERT_EQ(AcpiEnableGpe(nullptr, 10), AE_OK);
    PortLog::Accesses().clear();
    ASSERT_EQ(AcpiDisableGpe(nullptr, 10), AE_OK);
    EXPECT_TRUE(PortLog::Accesses().empty()) << "one enable still holds it";
    ASSERT_EQ(AcpiDisableGpe(nullptr, 10), AE_OK);
    EXPECT_EQ(PortLog::LastWrite(zgtest::kGpe0Block + 17), 0x00);
    // The count is back at 0, and a further disable is refused rather than letting it go below
    // zero.
    EXPECT_EQ(AcpiDisableGpe(nullptr, 10), AE_LIMIT);

    EXPECT_EQ(AcpiRemoveGpeHandler(nullptr, 10, Gpe2), AE_BAD_PARAMETER) << "not the installed handler";
    ASSERT_EQ(AcpiRemoveGpeHandler(nullptr, 10, Gpe1), AE_OK);
    EXPECT_EQ(AcpiRemoveGpeHandler(nullptr, 10, Gpe1), AE_NOT_EXIST);

    // GPE 200 lies in the GPE1 block (base 128): register 9, bit 0.
    ASSERT_EQ(AcpiInstallGpeHandler(nullptr, 200, ACPI_GPE_LEVEL_TRIGGERED, Gpe1, nullptr), AE_OK);
    ASSERT_EQ(AcpiEnableGpe(nullptr, 200), AE_OK);
    EXPECT_EQ(PortLog::LastWrite(zgtest::kGpe1Block + 16 + 9), 0x01);

    ASSERT_EQ(AcpiSetGpe(nullptr, 11, ACPI_GPE_ENABLE), AE_OK);
    // GPE 11 is bit 3 of register 1, hence 0x08. Bit 2 is absent because GPE 10 was disabled
    // above. No handler is needed here, unlike for AcpiEnableGpe.
    EXPECT_EQ(PortLog::LastWrite(zgtest::kGpe0Block + 17), 0x08);
    EXPECT_EQ(AcpiSetGpe(nullptr, 11, 2), AE_BAD_PARAMETER);

    // 256 is the first number past the GPE1 block, which ends at 255.
    for (uint32_t missing : {256u, 1000u}) {
        EXPECT_EQ(AcpiInstallGpeHandler(nullptr, missing, 0, Gpe1, nullptr), AE_BAD_PARAMETER);
        EXPECT_EQ(AcpiEnableGpe(nullptr, missing), AE_BAD_PARAMETER);
    }
    EXPECT_EQ(AcpiInstallGpeHandler(nullptr, 1, 0x04, Gpe1, nullptr), AE_BAD_PARAMETER) << "unknown type bits";
}

// The order matters: a GPE has to be set up for wake before its wake mask can be changed, which is
// why the same request fails first and succeeds later.
TEST_F(Gpes, WakeSetupAndMask)
{
    AcpiNsNode* device = AddNode(Root(), "WAK0", ACPI_TYPE_DEVICE);
    EXPECT_EQ(AcpiSetGpeWakeMask(nullptr, 5, ACPI_GPE_ENABLE), AE_TYPE) << "not a wake GPE yet";
    ASSERT_EQ(AcpiSetupGpeForWake(device, nullptr, 5), AE_OK);
    ASSERT_EQ(AcpiSetupGpeForWake(device, nullptr, 5), AE_OK) << "the device is listed once";
    ASSERT_EQ(AcpiSetupGpeForWake(ACPI_ROOT_OBJECT, nullptr, 6), AE_OK);
    AcpiGpeEventInfo* gpe5 = AcpiEvGetGpeEventInfo(nullptr, 5);
    ASSERT_NE(gpe5, nullptr);
    EXPECT_EQ(gpe5->flags & ACPI_GPE_DISPATCH_MASK, ACPI_GPE_DISPATCH_NOTIFY);
    ASSERT_NE(gpe5->dispatch.notify_list, nullptr);
    EXPECT_EQ(gpe5->dispatch.notify_list->device_node, device);
    // The second setup for the same device succeeds without adding a node, so the list still has
    // one entry.
    EXPECT_EQ(gpe5->dispatch.notify_list->next, nullptr);

    ASSERT_EQ(AcpiSetGpeWakeMask(nullptr, 5, ACPI_GPE_ENABLE), AE_OK);
    // GPE 5 is bit 5 of its register, so the mask is 0x20.
    EXPECT_EQ(gpe5->register_info->enable_for_wake, 0x20);
    ASSERT_EQ(AcpiSetGpeWakeMask(nullptr, 5, ACPI_GPE_DISABLE), AE_OK);
    EXPECT_EQ(gpe5->register_info->enable_for_wake, 0x00);
    EXPECT_EQ(AcpiSetupGpeForWake(nullptr, nullptr, 5), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiSetupGpeForWake(device, nullptr, 300), AE_BAD_PARAMETER);

    // A handler takes over a wake GPE and gives its notify list back when removed.
    ASSERT_EQ(AcpiInstallGpeHandler(nullptr, 5, 0, Gpe1, nullptr), AE_OK);
    ASSERT_EQ(AcpiRemoveGpeHandler(nullptr, 5, Gpe1), AE_OK);
    EXPECT_EQ(gpe5->flags & ACPI_GPE_DISPATCH_MASK, ACPI_GPE_DISPATCH_NOTIFY);
    EXPECT_TRUE(gpe5->flags & ACPI_GPE_CAN_WAKE);
}

// Adds a block owned by a device to the two from the FADT. Its GPEs have two numberings: from 0
// within the device for handlers and enables, and after all FADT GPEs in the overall index.
TEST_F(Gpes, DeviceBlocksExtendTheGpeIndex)
{
    AcpiNsNode* device = AddNode(Root(), "GPE2", ACPI_TYPE_DEVICE);
    const AcpiGenericAddress address{ACPI_ADR_SPACE_SYSTEM_MEMORY, 0, 0, 0, 0x76540000};
    ASSERT_EQ(AcpiInstallGpeBlock(device, &address, 7, 8), AE_OK);
    EXPECT_EQ(AcpiInstallGpeBlock(device, &address, 7, 8), AE_ALREADY_EXISTS);
    // A block needs at least one register.
    EXPECT_EQ(AcpiInstallGpeBlock(device, &address, 0, 8), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiInstallGpeBlock(AddNode(Root(), "MTH1", ACPI_TYPE_METHOD), &address, 7, 8), AE_TYPE);
    // Seven registers of 8 GPEs add 56, which makes 312 in all.
    EXPECT_EQ(AcpiCurrentGpeCount, 256u + 56u);
    EXPECT_TRUE(PortLog::Accesses().empty()) << "a memory block goes to the memory stubs";

    // The device's GPEs are numbered from 0 within it.
    ASSERT_EQ(AcpiInstallGpeHandler(device, 8, ACPI_GPE_LEVEL_TRIGGERED, Gpe1, nullptr), AE_OK);
    ASSERT_EQ(AcpiEnableGpe(device, 8), AE_OK);
    // The device's own numbers run from 0 to 55, so 56 is the first one outside.
    EXPECT_EQ(AcpiInstallGpeHandler(device, 56, 0, Gpe1, nullptr), AE_BAD_PARAMETER);
    ASSERT_EQ(AcpiRemoveGpeHandler(device, 8, Gpe1), AE_OK);

    AcpiHandle owner = nullptr;
    // The overall index runs through the blocks in turn: 0 to 255 belong to the FADT device and
    // 256 to 311 to this one. The checks take the last index of each owner, 255 and 311, and then
    // 312, which has no owner.
    ASSERT_EQ(AcpiGetGpeDevice(48, &owner), AE_OK);
    EXPECT_EQ(owner, AcpiGbl_FadtGpeDevice);
    ASSERT_EQ(AcpiGetGpeDevice(255, &owner), AE_OK);
    EXPECT_EQ(owner, AcpiGbl_FadtGpeDevice);
    ASSERT_EQ(AcpiGetGpeDevice(AcpiCurrentGpeCount - 1, &owner), AE_OK);
    EXPECT_EQ(owner, device);
    EXPECT_EQ(AcpiGetGpeDevice(AcpiCurrentGpeCount, &owner), AE_NOT_EXIST);
    EXPECT_EQ(AcpiGetGpeDevice(0, nullptr), AE_BAD_PARAMETER);

    EXPECT_EQ(AcpiUpdateAllGpes(), AE_OK);
    EXPECT_TRUE(AcpiGbl_AllGpesInitialized);
}

}  // namespace
