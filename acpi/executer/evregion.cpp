// Operation regions: connecting a region to its handler, the _REG protocol,
// the dispatch of one access, and the library's default setup callbacks.
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Connects operation regions to the handlers that serve them and carries a field access through to
// the handler. AcpiEvInitializeRegion attaches a new region to the nearest handler above it; the
// first access through AcpiEvAddressSpaceDispatch then runs the handler's setup, whose result is
// kept as the region's context. AcpiEvDetachRegion undoes these steps. _REG tells AML when a space
// comes or goes, and a flag on the region avoids telling it the same thing twice. _REG methods,
// first-access setup and caller-supplied handlers run with this thread's interpreter and namespace
// mutexes released, so the namespace may change meanwhile.
ACPI_MODULE("evregion", ACPI_EVENTS);

namespace {

constexpr AcpiName kRegName = 0x4745525F;  // "_REG"

// Lets go of the interpreter and namespace mutexes this thread holds, for a
// call that may run AML or block, and takes them back in order afterwards.
class HeldLocksReleased {
public:
    // Notes which of the two this thread holds, so just those are released and retaken; an inner
    // scope finds neither held and does nothing. The namespace mutex goes first here and comes
    // back last, which keeps the order interpreter, then namespace.
    HeldLocksReleased() noexcept
    {
        const AcpiThreadId self = AcpiOsGetThreadId();
        interpreter_ = AcpiGbl_MutexInfo[ACPI_MTX_Interpreter].thread_id == self;
        namespace_ = AcpiGbl_MutexInfo[ACPI_MTX_Namespace].thread_id == self;
        // Held by this thread, as just checked, so the releases cannot fail.
        if (namespace_) {
            (void)AcpiUtReleaseMutex(ACPI_MTX_Namespace);
        }
        if (interpreter_) {
            (void)AcpiUtReleaseMutex(ACPI_MTX_Interpreter);
        }
    }
    // A destructor cannot return a status, so a failed acquire is just logged. The object's scope
    // decides when the locks are back: code after its closing brace runs locked again.
    ~HeldLocksReleased()
    {
        if (interpreter_ && AcpiFailure(AcpiUtAcquireMutex(ACPI_MTX_Interpreter))) {
            AcpiError(ACPI_HERE, "Could not acquire AML Interpreter mutex");
        }
        if (namespace_ && AcpiFailure(AcpiUtAcquireMutex(ACPI_MTX_Namespace))) {
            AcpiError(ACPI_HERE, "Could not acquire AML Namespace mutex");
        }
    }
    HeldLocksReleased(const HeldLocksReleased&) = delete;
    HeldLocksReleased& operator=(const HeldLocksReleased&) = delete;

private:
    bool interpreter_ = false;
    bool namespace_ = false;
};

AcpiOperandObject* AttachedObject(AcpiNsNode* node)
{
    return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
}

// Judges by the attached object, not the node, so the root qualifies once it has a device object.
bool HoldsHandlers(const AcpiOperandObject* obj_desc)
{
    return obj_desc && (obj_desc->common.type == ACPI_TYPE_DEVICE || obj_desc->common.type == ACPI_TYPE_PROCESSOR ||
                        obj_desc->common.type == ACPI_TYPE_THERMAL);
}

// Evaluates a _REG method with (space, function).
ACPI_MUST_CHECK AcpiStatus EvaluateReg(AcpiNsNode* method_node, uint8_t space_id, uint32_t function)
{
    // The null third entry ends the list. If just one of the integers could be created, the loop
    // below still frees it and the call returns AE_NO_MEMORY.
    AcpiOperandObject* args[3] = {AcpiUtCreateIntegerObject(space_id), AcpiUtCreateIntegerObject(function),
                                  nullptr};
    AcpiStatus status = AE_NO_MEMORY;
    if (args[0] && args[1]) {
        AcpiEvaluateInfo info{};
        info.prefix_node = method_node;
        info.parameters = args;
        info.flags = ACPI_IGNORE_RETURN_VALUE;
        AcpiUtDisplayInitPathname(ACPI_TYPE_METHOD, method_node, nullptr);
        // Ends with this block, so the mutexes are taken back before the arguments are released.
        HeldLocksReleased unlocked;
        status = AcpiNsEvaluate(&info);
    }
    for (AcpiOperandObject* arg : args) {
        if (arg) {
            AcpiUtRemoveReference(arg);
        }
    }
    return status;
}

// Shared by the callbacks of one walk. reg_run_count counts matching regions visited, even those
// where no method ran because there was none or the state was already right.
struct RegWalkInfo {
    uint8_t space_id;
    uint32_t function;
    uint32_t reg_run_count;
};

ACPI_MUST_CHECK AcpiStatus RegRunCallback(AcpiHandle obj_handle, uint32_t, void* context, void**)
{
    auto* info = static_cast<RegWalkInfo*>(context);
    AcpiNsNode* node = AcpiNsValidateHandle(obj_handle);
    if (!node) {
        return AE_BAD_PARAMETER;
    }
    if (node->type != ACPI_TYPE_REGION && node != AcpiGbl_RootNode) {
        return AE_OK;
    }
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc || obj_desc->common.type != ACPI_TYPE_REGION || obj_desc->region.space_id != info->space_id) {
        return AE_OK;
    }
    info->reg_run_count++;
    (void)AcpiEvExecuteRegMethod(obj_desc, info->function);  // one region's _REG failing does not stop the others
    return AE_OK;
}

// An EC _REG whose device has no EC region of its own still wants to know
// that the space is there.
void ExecuteOrphanRegMethod(AcpiNsNode* device_node)
{
    AcpiNsNode* reg_node = nullptr;
    // Looks in the device's own scope alone, so a _REG further up is not picked up. reg_node is
    // read just when the search succeeded.
    if (AcpiFailure(AcpiNsSearchOneScope(kRegName, device_node, ACPI_TYPE_ANY, &reg_node)) ||
        reg_node->type != ACPI_TYPE_METHOD) {
        return;
    }
    // One EC region among the direct children means the walk in AcpiEvExecuteRegMethods has
    // already dealt with this _REG, and a call here could tell it twice.
    for (AcpiNsNode* child = AcpiNsGetNextNode(device_node, nullptr); child;
         child = AcpiNsGetNextNode(device_node, child)) {
        const AcpiOperandObject* obj_desc = AttachedObject(child);
        if (child->type == ACPI_TYPE_REGION && obj_desc && obj_desc->region.space_id == ACPI_ADR_SPACE_EC) {
            return;
        }
    }
    AcpiObject args[2]{};
    args[0].type = ACPI_TYPE_INTEGER;
    args[0].integer.value = ACPI_ADR_SPACE_EC;
    args[1].type = ACPI_TYPE_INTEGER;
    args[1].integer.value = ACPI_REG_CONNECT;
    AcpiObjectList list{2, args};
    HeldLocksReleased unlocked;
    (void)AcpiEvaluateObject(reg_node, nullptr, &list, nullptr);  // only a courtesy: nothing waits on it
}

}  // namespace

// Puts the region at the head of the handler's list and takes a reference on the handler, which
// AcpiEvDetachRegion gives back. A region has one handler at a time: a second attach is refused
// and changes nothing. _REG is not run here; callers that want it must ask for it.
AcpiStatus AcpiEvAttachRegion(AcpiOperandObject* handler_obj, AcpiOperandObject* region_obj)
{
    AcpiTraceScope trace(kThisModule);

    if (region_obj->region.handler) {
        return trace.Status(AE_ALREADY_EXISTS);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Adding Region [%4.4s] %p to address handler %p [%s]\n",
                     AcpiUtGetNodeName(region_obj->region.node), static_cast<void*>(region_obj),
                     static_cast<void*>(handler_obj), AcpiUtGetRegionName(region_obj->region.space_id));
    region_obj->region.next = handler_obj->address_space.region_list;
    handler_obj->address_space.region_list = region_obj;
    region_obj->region.handler = handler_obj;
    AcpiUtAddReference(handler_obj);
    return trace.Status(AE_OK);
}

// Takes a region off its handler in an order that matters: unlink, _REG disconnect, deactivate the
// setup, clear the handler pointer, drop the reference. AcpiEvExecuteRegMethod does nothing once
// region.handler is null, and the setup callback is read from the handler, so both must come
// before the last two steps. A region without a handler or secondary object is left as it is.
void AcpiEvDetachRegion(AcpiOperandObject* region_obj, bool acpi_ns_is_locked)
{
    AcpiTraceScope trace(kThisModule);
    (void)acpi_ns_is_locked;  // _REG lets go of whatever locks this thread holds

    AcpiOperandObject* extra = AcpiNsGetSecondaryObject(region_obj);
    AcpiOperandObject* handler_obj = region_obj->region.handler;
    if (!extra || !handler_obj) {
        return;
    }
    AcpiOperandObject** link = &handler_obj->address_space.region_list;
    // The head is remembered so that a list leading back to it is noticed instead of walked
    // forever.
    AcpiOperandObject* const start = *link;
    while (*link != region_obj) {
        if (!*link) {
            ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Cannot remove region %p from address handler %p\n",
                             static_cast<void*>(region_obj), static_cast<void*>(handler_obj));
            return;
        }
        link = &(*link)->region.next;
        if (*link == start) {
            AcpiError(ACPI_HERE, "Circular handler list in region object %p", static_cast<void*>(region_obj));
            return;
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Removing Region %p from address handler %p\n",
                     static_cast<void*>(region_obj), static_cast<void*>(handler_obj));
    *link = region_obj->region.next;
    region_obj->region.next = nullptr;

    (void)AcpiEvExecuteRegMethod(region_obj, ACPI_REG_DISCONNECT);  // the region goes whatever _REG answers

    // Setup is undone just if it ran; a region not yet accessed has no context to free. The
    // callback gets the context's address, so it can free and clear it.
    if (region_obj->common.flags & AOPOBJ_SETUP_COMPLETE) {
        if (AcpiAdrSpaceSetup setup = handler_obj->address_space.setup) {
            const AcpiStatus status = setup(region_obj, ACPI_REGION_DEACTIVATE, handler_obj->address_space.context,
                                            &extra->extra.region_context);
            if (AcpiFailure(status)) {
                AcpiException(ACPI_HERE, status, "from region handler - deactivate, [%s]",
                              AcpiUtGetRegionName(region_obj->region.space_id));
            }
        }
        extra->extra.region_context = nullptr;
        // With the flag off, the first access under another handler runs that handler's setup.
        region_obj->common.flags &= static_cast<uint8_t>(~AOPOBJ_SETUP_COMPLETE);
    }
    region_obj->region.handler = nullptr;
    AcpiUtRemoveReference(handler_obj);
}

// Runs the region's _REG method if its connection state would change. A missing method, a missing
// handler or a namespace not yet initialized counts as success, since there is nothing to tell.
AcpiStatus AcpiEvExecuteRegMethod(AcpiOperandObject* region_obj, uint32_t function)
{
    AcpiTraceScope trace(kThisModule);

    if (!AcpiGbl_NamespaceInitialized || !region_obj->region.handler) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* extra = AcpiNsGetSecondaryObject(region_obj);
    if (!extra) {
        return trace.Status(AE_NOT_EXIST);
    }
    AcpiNsNode* region_node = region_obj->region.node;
    AcpiNsNode* reg_node = nullptr;
    if (region_node && region_node->parent &&
        AcpiSuccess(AcpiNsSearchOneScope(kRegName, region_node->parent, ACPI_TYPE_ANY, &reg_node)) &&
        reg_node->type == ACPI_TYPE_METHOD) {
        // A _REG beside the region replaces the one remembered; when the search finds none, the
        // remembered one still serves.
        extra->extra.method_reg = reg_node;
    }
    reg_node = extra->extra.method_reg;
    if (!reg_node) {
        return trace.Status(AE_OK);
    }
    const bool connected = region_obj->common.flags & AOPOBJ_REG_CONNECTED;
    // True for connect on a connected region (true equals true) and for disconnect on an
    // unconnected one (false equals false); both have nothing to do.
    if ((function == ACPI_REG_CONNECT) == connected) {
        return trace.Status(AE_OK);
    }

    // The region may go away while AML runs; hold it.
    AcpiUtAddReference(region_obj);
    const AcpiStatus status = EvaluateReg(reg_node, region_obj->region.space_id, function);
    // The flag follows success alone, so a failed connect is tried again by a later call and a
    // failed disconnect leaves the region marked connected.
    if (AcpiSuccess(status)) {
        if (function == ACPI_REG_CONNECT) {
            region_obj->common.flags |= AOPOBJ_REG_CONNECTED;
        } else {
            region_obj->common.flags &= static_cast<uint8_t>(~AOPOBJ_REG_CONNECTED);
        }
    }
    AcpiUtRemoveReference(region_obj);
    return trace.Status(status);
}

void AcpiEvExecuteRegMethods(AcpiNsNode* node, uint8_t space_id, uint32_t function)
{
    AcpiTraceScope trace(kThisModule);

    // ACPI takes system memory and system I/O as available from the start, so AML is not told
    // about them.
    if (space_id == ACPI_ADR_SPACE_SYSTEM_MEMORY || space_id == ACPI_ADR_SPACE_SYSTEM_IO ||
        space_id == ACPI_ADR_SPACE_DATA_TABLE) {
        return;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "    Running _REG methods for SpaceId %s\n", AcpiUtGetRegionName(space_id));
    RegWalkInfo info{space_id, function, 0};
    // The root stands for the regions directly below it, which the walk visits too.
    // Best effort: the caller has nothing to undo if some _REG did not run.
    (void)AcpiNsWalkNamespace(ACPI_TYPE_ANY, node, ACPI_UINT32_MAX, ACPI_NS_WALK_UNLOCK, RegRunCallback, nullptr,
                              &info, nullptr);
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "    Executed %u _REG methods for SpaceId %s\n", info.reg_run_count,
                     AcpiUtGetRegionName(space_id));
    // Comes after the walk, which has served the _REG methods that have an EC region beside them.
    if (space_id == ACPI_ADR_SPACE_EC) {
        ExecuteOrphanRegMethod(node);
    }
}

// Searches from the region's parent upwards, so the nearest handler wins: one on the enclosing
// device beats the default at the root. The flag is set before the search, so it is made once per
// region. Finding none is still AE_OK, as a handler installed later picks the region up through
// its own walk.
AcpiStatus AcpiEvInitializeRegion(AcpiOperandObject* region_obj)
{
    AcpiTraceScope trace(kThisModule);

    if (!region_obj) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (region_obj->common.flags & AOPOBJ_OBJECT_INITIALIZED) {
        return trace.Status(AE_OK);
    }
    region_obj->common.flags |= AOPOBJ_OBJECT_INITIALIZED;

    const uint8_t space_id = region_obj->region.space_id;
    for (AcpiNsNode* node = region_obj->region.node ? region_obj->region.node->parent : nullptr; node;
         node = node->parent) {
        AcpiOperandObject* obj_desc = AttachedObject(node);
        if (!HoldsHandlers(obj_desc)) {
            continue;
        }
        AcpiOperandObject* handler_obj = AcpiEvFindRegionHandler(space_id, obj_desc->common_notify.handler);
        if (!handler_obj) {
            continue;
        }
        ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Found handler %p for region %p in obj %p\n",
                         static_cast<void*>(handler_obj), static_cast<void*>(region_obj),
                         static_cast<void*>(obj_desc));
        if (AcpiSuccess(AcpiEvAttachRegion(handler_obj, region_obj))) {
            (void)AcpiEvExecuteRegMethod(region_obj, ACPI_REG_CONNECT);  // attached whatever _REG answers
        }
        return trace.Status(AE_OK);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "No handler for RegionType %s(%X) (RegionObj %p)\n",
                     AcpiUtGetRegionName(space_id), space_id, static_cast<void*>(region_obj));
    return trace.Status(AE_OK);
}

// Carries one access to the region's handler: hold the handler, run its setup on the first access,
// work out the address, then call. Without a handler or secondary object the access fails with
// AE_NOT_EXIST.
AcpiStatus AcpiEvAddressSpaceDispatch(AcpiOperandObject* region_obj, AcpiOperandObject* field_obj, uint32_t function,
                                      uint32_t region_offset, uint32_t bit_width, uint64_t* value)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* extra = AcpiNsGetSecondaryObject(region_obj);
    if (!extra) {
        return trace.Status(AE_NOT_EXIST);
    }
    AcpiOperandObject* handler_obj = region_obj->region.handler;
    const uint8_t space_id = region_obj->region.space_id;
    if (!handler_obj) {
        AcpiError(ACPI_HERE, "No handler for Region [%4.4s] (%p) [%s]", AcpiUtGetNodeName(region_obj->region.node),
                  static_cast<void*>(region_obj), AcpiUtGetRegionName(space_id));
        return trace.Status(AE_NOT_EXIST);
    }
    // The handler may be removed while the lock is let go below.
    AcpiUtAddReference(handler_obj);
    const OperandRef handler_held(handler_obj);
    AcpiStatus status = AE_OK;
    void* context = handler_obj->address_space.context;

    if (!(region_obj->common.flags & AOPOBJ_SETUP_COMPLETE)) {
        AcpiAdrSpaceSetup setup = handler_obj->address_space.setup;
        if (!setup) {
            AcpiError(ACPI_HERE, "No init routine for region(%p) [%s]", static_cast<void*>(region_obj),
                      AcpiUtGetRegionName(space_id));
            return trace.Status(AE_NOT_EXIST);
        }
        void* region_context = nullptr;
        {
            // Setup runs unlocked because it may evaluate AML and take the namespace mutex itself,
            // as AcpiEvPciConfigRegionSetup does to install a handler at the root bridge.
            HeldLocksReleased unlocked;
            status = setup(region_obj, ACPI_REGION_ACTIVATE, context, &region_context);
        }
        // The flag stays clear on failure, so the next access tries the setup again.
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "During region initialization: [%s]", AcpiUtGetRegionName(space_id));
            return trace.Status(status);
        }
        region_obj->common.flags |= AOPOBJ_SETUP_COMPLETE;
        if (!extra->extra.region_context) {
            extra->extra.region_context = region_context;
        }
    }

    // A region at 0xFED40000 with offset 0x24 gives 0xFED40024.
    AcpiPhysicalAddress address = region_obj->region.address + region_offset;
    if (field_obj && context && field_obj->common.type == ACPI_TYPE_LOCAL_REGION_FIELD &&
        (space_id == ACPI_ADR_SPACE_GSBUS || space_id == ACPI_ADR_SPACE_GPIO)) {
        // The cast sets a rule for installers: a non-null context for a GSBUS or GPIO handler must
        // be an AcpiConnectionInfo, because it is written to here before the call.
        auto* connection = static_cast<AcpiConnectionInfo*>(context);
        connection->connection = field_obj->field.resource_buffer;
        connection->length = field_obj->field.resource_length;
        connection->access_length = field_obj->field.access_length;
        // GPIO is addressed by pin: a 2-bit field at pin index 3 reaches the handler as address 3,
        // width 2, whatever the region's base and offset.
        if (space_id == ACPI_ADR_SPACE_GPIO) {
            address = field_obj->field.pin_number_index;
            bit_width = field_obj->field.bit_length;
        }
    }

    ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Handler %p (@%p) Address %8.8X%8.8X [%s]\n",
                     static_cast<void*>(&region_obj->region.handler),
                     reinterpret_cast<void*>(handler_obj->address_space.handler),
                     static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address),
                     AcpiUtGetRegionName(space_id));

    AcpiAdrSpaceHandler handler = handler_obj->address_space.handler;
    void* region_context = extra->extra.region_context;
    // Library defaults run with the mutexes still held. A handler supplied by a caller may block
    // or call back into the library, so it gets them released.
    if (handler_obj->address_space.handler_flags & ACPI_ADDR_HANDLER_DEFAULT_INSTALLED) {
        status = handler(function, address, bit_width, value, context, region_context);
    } else {
        HeldLocksReleased unlocked;
        status = handler(function, address, bit_width, value, context, region_context);
    }
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Returned by Handler for [%s]", AcpiUtGetRegionName(space_id));
        if (space_id == ACPI_ADR_SPACE_EC && status == AE_TIME) {
            AcpiError(ACPI_HERE, "Timeout from EC hardware or EC device driver");
        }
    }
    return trace.Status(status);
}

bool AcpiUtIsPciRootBridge(const char* id)
{
    return std::strcmp(id, "PNP0A03") == 0 || std::strcmp(id, "PNP0A08") == 0;
}

// Tries _HID first, then _CID, because a bridge may carry its own ID in _HID and list the standard
// one as compatible. Both results are allocated for this function, which frees them before it
// returns. A node with neither is simply no bridge.
bool AcpiEvIsPciRootBridge(AcpiNsNode* node)
{
    AcpiPnpDeviceId* hid = nullptr;
    if (AcpiSuccess(AcpiUtExecute_HID(node, &hid))) {
        const bool bridge = AcpiUtIsPciRootBridge(hid->string);
        ACPI_FREE(hid);
        if (bridge) {
            return true;
        }
    }
    AcpiPnpDeviceIdList* cids = nullptr;
    if (AcpiFailure(AcpiUtExecute_CID(node, &cids))) {
        return false;
    }
    bool bridge = false;
    for (uint32_t i = 0; i < cids->count && !bridge; i++) {
        bridge = AcpiUtIsPciRootBridge(cids->Ids()[i].string);
    }
    ACPI_FREE(cids);
    return bridge;
}

// ---- Default setup callbacks ---------------------------------------------------

AcpiStatus AcpiEvSystemMemoryRegionSetup(AcpiHandle handle, uint32_t function, void*, void** region_context)
{
    AcpiTraceScope trace(kThisModule);

    auto* region_obj = static_cast<AcpiOperandObject*>(handle);
    // Activation zeroes the context, so mapped_length is 0 until a mapping is recorded, and a
    // region that got none is not unmapped.
    if (function == ACPI_REGION_DEACTIVATE) {
        if (auto* local = static_cast<AcpiMemSpaceContext*>(*region_context)) {
            if (local->mapped_length) {
                AcpiOsUnmapMemory(local->mapped_logical_address, local->mapped_length);
            }
            ACPI_FREE(local);
            *region_context = nullptr;
        }
        return trace.Status(AE_OK);
    }
    auto* local = static_cast<AcpiMemSpaceContext*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiMemSpaceContext)));
    if (!local) {
        return trace.Status(AE_NO_MEMORY);
    }
    local->length = region_obj->region.length;
    local->address = region_obj->region.address;
    *region_context = local;
    return trace.Status(AE_OK);
}

// Keeps no state per region: the handler's own context serves as the region's. Deactivation clears
// the pointer without freeing it, since it belongs to whoever installed the handler.
AcpiStatus AcpiEvIoSpaceRegionSetup(AcpiHandle, uint32_t function, void* handler_context, void** region_context)
{
    *region_context = function == ACPI_REGION_DEACTIVATE ? nullptr : handler_context;
    return AE_OK;
}

AcpiStatus AcpiEvDefaultRegionSetup(AcpiHandle, uint32_t function, void* handler_context, void** region_context)
{
    *region_context = function == ACPI_REGION_DEACTIVATE ? nullptr : handler_context;
    return AE_OK;
}

// Leaves region_context alone; AcpiEvAddressSpaceDispatch starts it at null, so this setup adds no
// context for the handler.
AcpiStatus AcpiEvCmosRegionSetup(AcpiHandle, uint32_t, void*, void**)
{
    return AE_OK;
}

AcpiStatus AcpiEvPciBarRegionSetup(AcpiHandle, uint32_t, void*, void**)
{
    return AE_OK;
}

// Works out the PCI address of the device that holds the region and stores it as the region's
// context, which deactivation frees. On the way it may move the region to a handler at its root
// bridge.
AcpiStatus AcpiEvPciConfigRegionSetup(AcpiHandle handle, uint32_t function, void*, void** region_context)
{
    AcpiTraceScope trace(kThisModule);

    auto* region_obj = static_cast<AcpiOperandObject*>(handle);
    if (function == ACPI_REGION_DEACTIVATE) {
        if (*region_context) {
            ACPI_FREE(*region_context);
            *region_context = nullptr;
        }
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* handler_obj = region_obj->region.handler;
    if (!handler_obj) {
        ACPI_DEBUG_PRINT(ACPI_LV_OPREGION, "Attempting to init a region %p, with no handler\n",
                         static_cast<void*>(region_obj));
        return trace.Status(AE_NOT_EXIST);
    }

    AcpiNsNode* parent = region_obj->region.node ? region_obj->region.node->parent : nullptr;
    AcpiNsNode* root_bridge = nullptr;
    // Climbs to the nearest root bridge, stopping short of the namespace root. Finding none is no
    // error: segment and bus then stay 0.
    for (AcpiNsNode* node = parent; node && node != AcpiGbl_RootNode; node = node->parent) {
        if (node->type == ACPI_TYPE_DEVICE && AcpiEvIsPciRootBridge(node)) {
            root_bridge = node;
            break;
        }
    }
    // A handler serving from the namespace root is joined by one at the bridge, whose install walk
    // takes over PCI config regions below it. AE_SAME_HANDLER is expected once the bridge has one;
    // other failures are logged and the setup goes on.
    if (handler_obj->address_space.node == AcpiGbl_RootNode && root_bridge) {
        MutexGuard lock(ACPI_MTX_Namespace);
        const AcpiStatus status = AcpiEvInstallSpaceHandler(root_bridge, ACPI_ADR_SPACE_PCI_CONFIG, nullptr,
                                                            nullptr, nullptr);
        if (AcpiFailure(status) && status != AE_SAME_HANDLER) {
            AcpiException(ACPI_HERE, status, "Could not install PciConfig handler for Root Bridge %4.4s",
                          AcpiUtGetNodeName(root_bridge));
        }
    }
    if (region_obj->common.flags & AOPOBJ_SETUP_COMPLETE) {
        return trace.Status(AE_OK);
    }

    // The nearest device above the region names the PCI function.
    AcpiNsNode* device = parent;
    while (device && device != AcpiGbl_RootNode && device->type != ACPI_TYPE_DEVICE) {
        device = device->parent;
    }
    // With no device above the region there is no PCI function to address, so the access that
    // asked for this setup fails.
    if (!device || device == AcpiGbl_RootNode) {
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    auto* pci_id = static_cast<AcpiPciId*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiPciId)));
    if (!pci_id) {
        return trace.Status(AE_NO_MEMORY);
    }
    uint64_t value = 0;
    // _ADR packs the device in the high word and the function in the low one: 0x001F0003 is device
    // 31, function 3. Without _ADR both stay 0 from the zeroed allocation.
    if (AcpiSuccess(AcpiUtEvaluateNumericObject("_ADR", device, &value))) {
        pci_id->device = static_cast<uint16_t>(value >> 16);
        pci_id->function = static_cast<uint16_t>(value);
    }
    // Segment and bus are asked of the bridge, not the device. A missing _SEG or _BBN likewise
    // leaves 0.
    if (root_bridge) {
        if (AcpiSuccess(AcpiUtEvaluateNumericObject("_SEG", root_bridge, &value))) {
            pci_id->segment = static_cast<uint16_t>(value);
        }
        if (AcpiSuccess(AcpiUtEvaluateNumericObject("_BBN", root_bridge, &value))) {
            pci_id->bus = static_cast<uint16_t>(value);
        }
    }
    *region_context = pci_id;
    return trace.Status(AE_OK);
}
