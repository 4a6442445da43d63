// Address-space handlers: installation on the root or on a device, removal,
// the library defaults, and finding the handler that serves a region.
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Links address-space handlers into a list on the object attached to a namespace node, and moves
// the matching regions below that node over to them. A public install validates the device under
// the namespace mutex, links the handler, walks the subtree to attach regions, then has _REG run.
// Removal detaches the regions first and unlinks the handler last. At start-up
// AcpiEvInstallRegionHandlers puts the defaults on the root without _REG connect calls;
// AcpiEvInitializeOpRegions makes them later, since _REG is skipped until the namespace is
// initialized. Installation keeps a list to one handler per space.
ACPI_MODULE("evhandler", ACPI_EVENTS);

namespace {

// The library default of each space that has one. ORDER: none.
struct DefaultHandler {
    uint8_t space_id;
    AcpiAdrSpaceHandler handler;
    AcpiAdrSpaceSetup setup;
};

// CMOS and PCI BAR have an entry here but not in kDefaultSpaces: they get their default just when
// a caller installs one with a null handler.
constexpr DefaultHandler kDefaultHandlers[] = {
    {ACPI_ADR_SPACE_SYSTEM_MEMORY, AcpiExSystemMemorySpaceHandler, AcpiEvSystemMemoryRegionSetup},
    {ACPI_ADR_SPACE_SYSTEM_IO, AcpiExSystemIoSpaceHandler, AcpiEvIoSpaceRegionSetup},
    {ACPI_ADR_SPACE_PCI_CONFIG, AcpiExPciConfigSpaceHandler, AcpiEvPciConfigRegionSetup},
    {ACPI_ADR_SPACE_CMOS, AcpiExCmosSpaceHandler, AcpiEvCmosRegionSetup},
    {ACPI_ADR_SPACE_PCI_BAR_TARGET, AcpiExPciBarSpaceHandler, AcpiEvPciBarRegionSetup},
    {ACPI_ADR_SPACE_DATA_TABLE, AcpiExDataTableSpaceHandler, AcpiEvDefaultRegionSetup},
};

// The spaces the library serves at the root from the start, in install order.
constexpr uint8_t kDefaultSpaces[] = {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_SYSTEM_IO,
                                      ACPI_ADR_SPACE_PCI_CONFIG, ACPI_ADR_SPACE_DATA_TABLE};

const DefaultHandler* FindDefault(uint8_t space_id)
{
    for (const DefaultHandler& entry : kDefaultHandlers) {
        if (entry.space_id == space_id) {
            return &entry;
        }
    }
    return nullptr;
}

// Devices, processors and thermal zones head handler lists; so does the root.
bool CanHoldHandlers(const AcpiNsNode* node)
{
    // The root is matched by identity, because its node type may be ACPI_TYPE_ANY rather than one
    // of the three below.
    if (node == AcpiGbl_RootNode) {
        return true;
    }
    return node->type == ACPI_TYPE_DEVICE || node->type == ACPI_TYPE_PROCESSOR || node->type == ACPI_TYPE_THERMAL;
}

AcpiOperandObject* AttachedObject(AcpiNsNode* node)
{
    return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
}

// Hands the regions of the new handler's space below its node over to it;
// a device with its own handler for the space keeps its subtree.
ACPI_MUST_CHECK AcpiStatus InstallHandlerCallback(AcpiHandle obj_handle, uint32_t, void* context, void**)
{
    auto* handler_obj = static_cast<AcpiOperandObject*>(context);
    auto* node = AcpiNsValidateHandle(obj_handle);
    if (!node) {
        return AE_BAD_PARAMETER;
    }
    if (node->type != ACPI_TYPE_DEVICE && node->type != ACPI_TYPE_REGION && node != AcpiGbl_RootNode) {
        return AE_OK;
    }
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc) {
        return AE_OK;
    }
    if (obj_desc->common.type == ACPI_TYPE_DEVICE) {
        AcpiOperandObject* own =
            AcpiEvFindRegionHandler(handler_obj->address_space.space_id, obj_desc->common_notify.handler);
        if (own) {
            ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Found handler for region [%s] in device %p(%p) handler %p\n",
                             AcpiUtGetRegionName(handler_obj->address_space.space_id), static_cast<void*>(obj_desc),
                             static_cast<void*>(own), static_cast<void*>(handler_obj));
            // AE_CTRL_DEPTH makes the walk skip what lies below this device, so its regions stay
            // with the nearer handler.
            return AE_CTRL_DEPTH;
        }
        return AE_OK;
    }
    if (obj_desc->common.type != ACPI_TYPE_REGION ||
        obj_desc->region.space_id != handler_obj->address_space.space_id) {
        return AE_OK;
    }
    // Detach comes first because AcpiEvAttachRegion refuses a region that still has a handler. For
    // a region with none, the detach returns at once.
    AcpiEvDetachRegion(obj_desc, false);
    return AcpiEvAttachRegion(handler_obj, obj_desc);
}

}  // namespace

// Takes a list head, so null means an empty list and yields null. The first match is enough, since
// installation refuses a second handler for the same space.
AcpiOperandObject* AcpiEvFindRegionHandler(uint8_t space_id, AcpiOperandObject* handler_obj)
{
    for (; handler_obj; handler_obj = handler_obj->address_space.next) {
        if (handler_obj->address_space.space_id == space_id) {
            return handler_obj;
        }
    }
    return nullptr;
}

// Tells whether the library's own choice serves the space at this node. A handler passed in by a
// caller does not carry the flag, even if it is the same function.
bool AcpiEvHasDefaultHandler(AcpiNsNode* node, uint8_t space_id)
{
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc || !CanHoldHandlers(node)) {
        return false;
    }
    const AcpiOperandObject* handler_obj = AcpiEvFindRegionHandler(space_id, obj_desc->common_notify.handler);
    return handler_obj && (handler_obj->address_space.handler_flags & ACPI_ADDR_HANDLER_DEFAULT_INSTALLED);
}

// Links a handler and hands it the regions below the node, but leaves the _REG connect calls to
// its caller. The callers take the namespace mutex first.
AcpiStatus AcpiEvInstallSpaceHandler(AcpiNsNode* node, uint8_t space_id, AcpiAdrSpaceHandler handler,
                                     AcpiAdrSpaceSetup setup, void* context)
{
    AcpiTraceScope trace(kThisModule);

    if (!CanHoldHandlers(node)) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    uint8_t flags = 0;
    // A null handler asks for the library default. Its own setup then replaces whatever setup the
    // caller passed, and the flag later makes AcpiEvAddressSpaceDispatch call it without letting
    // go of the locks.
    if (!handler) {
        const DefaultHandler* entry = FindDefault(space_id);
        if (!entry) {
            return trace.Status(AE_BAD_PARAMETER);
        }
        handler = entry->handler;
        setup = entry->setup;
        flags = ACPI_ADDR_HANDLER_DEFAULT_INSTALLED;
    }
    if (!setup) {
        setup = AcpiEvDefaultRegionSetup;
    }

    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (obj_desc) {
        const AcpiOperandObject* existing = AcpiEvFindRegionHandler(space_id, obj_desc->common_notify.handler);
        if (existing) {
            // AE_SAME_HANDLER lets a caller treat a repeated install as done, as
            // AcpiEvPciConfigRegionSetup does; AE_ALREADY_EXISTS means another function holds the
            // space. Neither changes the list.
            return trace.Status(existing->address_space.handler == handler ? AE_SAME_HANDLER : AE_ALREADY_EXISTS);
        }
    } else {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "Creating object on Device %p while installing handler\n",
                         static_cast<void*>(node));
        // Just the root can get here with ACPI_TYPE_ANY. Its object becomes a device, which
        // AcpiEvInitializeRegion needs: it looks for handlers on device, processor and thermal
        // objects alone.
        const AcpiObjectType type = node->type == ACPI_TYPE_ANY ? ACPI_TYPE_DEVICE : node->type;
        obj_desc = AcpiUtCreateInternalObject(type);
        if (!obj_desc) {
            return trace.Status(AE_NO_MEMORY);
        }
        obj_desc->common.type = static_cast<uint8_t>(type);
        const AcpiStatus status = AcpiNsAttachObject(node, obj_desc, type);
        // obj_desc is still used below, so from here the node's attachment has to keep it alive.
        AcpiUtRemoveReference(obj_desc);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Installing address handler for region %s(%X) on Device %4.4s %p(%p)\n",
                     AcpiUtGetRegionName(space_id), space_id, AcpiUtGetNodeName(node), static_cast<void*>(node),
                     static_cast<void*>(obj_desc));
    AcpiOperandObject* handler_obj = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_ADDRESS_HANDLER);
    if (!handler_obj) {
        return trace.Status(AE_NO_MEMORY);
    }
    handler_obj->address_space.space_id = space_id;
    handler_obj->address_space.handler_flags = flags;
    handler_obj->address_space.region_list = nullptr;
    handler_obj->address_space.node = node;
    handler_obj->address_space.handler = handler;
    handler_obj->address_space.context = context;
    handler_obj->address_space.setup = setup;
    // The node's reference is the creation reference.
    handler_obj->address_space.next = obj_desc->common_notify.handler;
    obj_desc->common_notify.handler = handler_obj;

    // The walk hands over regions that existed before this handler. Regions initialized later find
    // it by searching upwards in AcpiEvInitializeRegion.
    const AcpiStatus status = AcpiNsWalkNamespace(ACPI_TYPE_ANY, node, ACPI_UINT32_MAX, ACPI_NS_WALK_UNLOCK,
                                                  InstallHandlerCallback, nullptr, handler_obj, nullptr);
    return trace.Status(status);
}

AcpiStatus AcpiInstallAddressSpaceHandler(AcpiHandle device, uint8_t space_id, AcpiAdrSpaceHandler handler,
                                          AcpiAdrSpaceSetup setup, void* context)
{
    AcpiTraceScope trace(kThisModule);

    if (!device) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiNsNode* node = nullptr;
    AcpiStatus status = AcpiNsValidateHandleLocked(lock, device, &node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiEvInstallSpaceHandler(node, space_id, handler, setup, context);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // _REG comes last because AcpiEvExecuteRegMethod does nothing for a region without a handler.
    // Its outcome is not reported: the handler is installed either way.
    AcpiEvExecuteRegMethods(node, space_id, ACPI_REG_CONNECT);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiRemoveAddressSpaceHandler(AcpiHandle device, uint8_t space_id, AcpiAdrSpaceHandler handler)
{
    AcpiTraceScope trace(kThisModule);

    if (!device) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiNsNode* node = nullptr;
    AcpiStatus status = AcpiNsValidateHandleLocked(lock, device, &node);
    if (AcpiFailure(status) || !CanHoldHandlers(node)) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc) {
        return trace.Status(AE_NOT_EXIST);
    }

    // link points at the pointer that leads to the current handler, either the list head or the
    // previous entry's next, so unlinking needs no special case for the first entry.
    AcpiOperandObject** link = &obj_desc->common_notify.handler;
    while (*link && (*link)->address_space.space_id != space_id) {
        link = &(*link)->address_space.next;
    }
    AcpiOperandObject* handler_obj = *link;
    if (!handler_obj) {
        ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Unable to remove address handler %p for %s(%X), DevNode %p, obj %p\n",
                         reinterpret_cast<void*>(handler), AcpiUtGetRegionName(space_id), space_id,
                         static_cast<void*>(node), static_cast<void*>(obj_desc));
        return trace.Status(AE_NOT_EXIST);
    }
    // Keeps one owner from removing another's handler. For a default, the function to pass is the
    // library's own, not null.
    if (handler_obj->address_space.handler != handler) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Removing address handler %p(%p) for region %s on Device %p(%p)\n",
                     static_cast<void*>(handler_obj), reinterpret_cast<void*>(handler), AcpiUtGetRegionName(space_id),
                     static_cast<void*>(node), static_cast<void*>(obj_desc));
    // Detaching unlinks each region from the list's head in turn.
    while (AcpiOperandObject* region_obj = handler_obj->address_space.region_list) {
        // Runs _REG disconnect and the setup's deactivation where they apply, while the handler is
        // still whole, and drops the region's reference to it.
        AcpiEvDetachRegion(region_obj, true);
        if (handler_obj->address_space.region_list == region_obj) {
            break;  // a region the list could not give up; stop rather than loop
        }
    }
    *link = handler_obj->address_space.next;
    handler_obj->address_space.next = nullptr;
    // Drops the list's own reference. An access in progress in AcpiEvAddressSpaceDispatch holds
    // another, so the object lasts until that returns.
    AcpiUtRemoveReference(handler_obj);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvInstallRegionHandlers()
{
    AcpiTraceScope trace(kThisModule);

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    for (uint8_t space_id : kDefaultSpaces) {
        const AcpiStatus status = AcpiEvInstallSpaceHandler(AcpiGbl_RootNode, space_id, nullptr, nullptr, nullptr);
        // A space already served at the root is no failure, so a handler installed before this
        // call keeps its place.
        if (status != AE_OK && status != AE_ALREADY_EXISTS && status != AE_SAME_HANDLER) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}

// Makes the _REG connect calls that installing the defaults left out. Of the four default spaces
// just PCI config has an effect, as AcpiEvExecuteRegMethods returns at once for system memory,
// system I/O and data tables.
AcpiStatus AcpiEvInitializeOpRegions()
{
    AcpiTraceScope trace(kThisModule);

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    for (uint8_t space_id : kDefaultSpaces) {
        if (AcpiEvHasDefaultHandler(AcpiGbl_RootNode, space_id)) {
            AcpiEvExecuteRegMethods(AcpiGbl_RootNode, space_id, ACPI_REG_CONNECT);
        }
    }
    return trace.Status(AE_OK);
}
