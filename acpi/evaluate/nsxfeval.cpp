// Public evaluation of namespace objects and the device search.
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsxfeval", ACPI_NAMESPACE);

namespace {

// A reference handed to an outside caller means nothing there: RefOf a
// named object and Index into a package become the object referred to.
void ResolveReferences(AcpiEvaluateInfo* info)
{
    AcpiOperandObject* reference = info->return_object;
    if (reference->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
        return;
    }
    AcpiOperandObject* target = nullptr;
    switch (reference->reference.reference_class) {
    case ACPI_REFCLASS_INDEX:
        if (reference->reference.where) {
            target = *reference->reference.where;
        }
        break;
    case ACPI_REFCLASS_REFOF: {
        AcpiNsNode* node = reference->reference.node;
        if (!node && reference->reference.object &&
            AcpiGetDescriptorType(reference->reference.object) == ACPI_DESC_TYPE_NAMED) {
            node = static_cast<AcpiNsNode*>(reference->reference.object);
        }
        if (node) {
            target = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        }
        break;
    }
    default:
        break;
    }
    if (!target) {
        return;
    }
    AcpiUtAddReference(target);
    AcpiUtRemoveReference(reference);
    info->return_object = target;
}

// Converts the caller's arguments; the list ends with a null slot.
ACPI_MUST_CHECK AcpiStatus CopyArguments(const AcpiObjectList* arguments, AcpiEvaluateInfo* info)
{
    uint32_t count = arguments->count;
    if (count > ACPI_MAX_EVALUATION_ARGS) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->relative_pathname, 0, "Excess arguments (%u) - using only %u", count,
                                ACPI_MAX_EVALUATION_ARGS);
        count = ACPI_MAX_EVALUATION_ARGS;
    }
    info->parameters =
        static_cast<AcpiOperandObject**>(ACPI_ALLOCATE_ZEROED((static_cast<AcpiSize>(count) + 1) * sizeof(void*)));
    if (!info->parameters) {
        return AE_NO_MEMORY;
    }
    for (uint32_t index = 0; index < count; index++) {
        const AcpiStatus status = AcpiUtCopyEobjectToIobject(&arguments->pointer[index], &info->parameters[index]);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    info->param_count = static_cast<uint16_t>(count);
    return AE_OK;
}

// Moves the result into the caller's buffer as one block of external objects.
ACPI_MUST_CHECK AcpiStatus ReturnToCaller(AcpiEvaluateInfo* info, AcpiStatus status, AcpiBuffer* return_buffer)
{
    if (!info->return_object) {
        return_buffer->length = 0;
        return status;
    }
    if (AcpiGetDescriptorType(info->return_object) == ACPI_DESC_TYPE_NAMED) {
        // A Device, Method or the like evaluates to itself: there is no value to give.
        info->return_object = nullptr;
        return_buffer->length = 0;
        return AE_TYPE;
    }
    if (AcpiFailure(status)) {
        return status;
    }
    ResolveReferences(info);

    AcpiSize needed = 0;
    status = AcpiUtGetObjectSize(info->return_object, &needed);
    if (AcpiFailure(status)) {
        return status;
    }
    status = AcpiUtInitializeBuffer(return_buffer, needed);
    if (AcpiFailure(status)) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Needed buffer size %X, %s\n", static_cast<uint32_t>(needed),
                         AcpiFormatException(status));
        return status;
    }
    return AcpiUtCopyIobjectToEobject(info->return_object, return_buffer);
}

}  // namespace

// Evaluates the object at path, absolute or relative to handle, with the
// caller's arguments, and converts any result into return_buffer.
AcpiStatus AcpiEvaluateObject(AcpiHandle handle, const char* path, AcpiObjectList* arguments,
                              AcpiBuffer* return_buffer)
{
    AcpiTraceScope trace(kThisModule);

    auto* info = static_cast<AcpiEvaluateInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiEvaluateInfo)));
    if (!info) {
        return trace.Status(AE_NO_MEMORY);
    }

    AcpiStatus status = AE_OK;
    info->prefix_node = AcpiNsValidateHandle(handle);
    info->relative_pathname = path;
    if (!info->prefix_node) {
        status = AE_BAD_PARAMETER;
    } else if (path && path[0] == '\\') {
        info->prefix_node = nullptr;
    } else if (!handle) {
        if (path) {
            ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Null Handle with relative pathname [%s]", path);
        } else {
            ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Both Handle and Pathname are NULL");
        }
        status = AE_BAD_PARAMETER;
    }

    if (AcpiSuccess(status) && arguments && arguments->count) {
        status = CopyArguments(arguments, info);
    }
    if (AcpiSuccess(status)) {
        status = AcpiNsEvaluate(info);
        // The result may be a named object's own value, which AML on another
        // thread changes in place, and the last reference may free a whole
        // package tree: both are AML state, so the copy and the release
        // happen under the lock.
        InterpreterLock locked;
        if (return_buffer) {
            status = ReturnToCaller(info, status, return_buffer);
        }
        if (info->return_object && AcpiGetDescriptorType(info->return_object) != ACPI_DESC_TYPE_NAMED) {
            AcpiUtRemoveReference(info->return_object);
        }
    }

    AcpiUtDeleteInternalObjectList(info->parameters);
    ACPI_FREE(info);
    return trace.Status(status);
}

// Evaluates like AcpiEvaluateObject and insists on the type of the result.
AcpiStatus AcpiEvaluateObjectTyped(AcpiHandle handle, const char* path, AcpiObjectList* arguments,
                                   AcpiBuffer* return_buffer, AcpiObjectType return_type)
{
    AcpiTraceScope trace(kThisModule);

    if (!return_buffer) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const bool free_on_error = return_buffer->length == ACPI_ALLOCATE_BUFFER;

    AcpiHandle target = handle;
    if (path) {
        AcpiStatus status = AcpiGetHandle(handle, path, &target);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    AcpiNsNode* node = AcpiNsValidateHandle(target);
    if (!node) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    char* full_path = AcpiNsGetExternalPathname(node);
    if (!full_path) {
        return trace.Status(AE_NO_MEMORY);
    }

    AcpiStatus status = AcpiEvaluateObject(node, nullptr, arguments, return_buffer);
    if (AcpiSuccess(status) && return_type != ACPI_TYPE_ANY) {
        if (!return_buffer->length) {
            AcpiError(ACPI_HERE, "%s did not return any object", full_path);
            status = AE_NULL_OBJECT;
        } else if (static_cast<AcpiObject*>(return_buffer->pointer)->type != return_type) {
            AcpiError(ACPI_HERE, "Incorrect return type from %s - received [%s], requested [%s]", full_path,
                      AcpiUtGetTypeName(static_cast<AcpiObject*>(return_buffer->pointer)->type),
                      AcpiUtGetTypeName(return_type));
            if (free_on_error) {
                AcpiOsFree(return_buffer->pointer);
                return_buffer->pointer = nullptr;
            }
            return_buffer->length = 0;
            status = AE_TYPE;
        }
    }
    ACPI_FREE(full_path);
    return trace.Status(status);
}

namespace {

struct GetDevicesInfo {
    AcpiWalkCallback user_function;
    void* context;
    const char* hardware_id;
};

// Whether one of the device's compatible IDs is exactly hardware_id.
ACPI_MUST_CHECK AcpiStatus MatchCompatibleId(AcpiNsNode* node, const char* hardware_id, bool* matched)
{
    AcpiPnpDeviceIdList* cid = nullptr;
    AcpiStatus status = AcpiUtExecute_CID(node, &cid);
    if (AcpiFailure(status)) {
        return status;
    }
    *matched = false;
    for (uint32_t index = 0; index < cid->count; index++) {
        if (strcmp(cid->Ids()[index].string, hardware_id) == 0) {
            *matched = true;
            break;
        }
    }
    ACPI_FREE(cid);
    return AE_OK;
}

// Filter of the device walk: hardware ID, then presence.
ACPI_MUST_CHECK AcpiStatus GetDeviceCallback(AcpiHandle object, uint32_t nesting_level, void* context, void** return_value)
{
    auto* info = static_cast<GetDevicesInfo*>(context);
    AcpiNsNode* node = nullptr;
    {
        MutexGuard lock(ACPI_MTX_Namespace);
        if (AcpiFailure(lock.Status())) {
            return lock.Status();
        }
        node = AcpiNsValidateHandle(object);
    }
    if (!node) {
        return AE_BAD_PARAMETER;
    }

    if (info->hardware_id) {
        AcpiPnpDeviceId* hid = nullptr;
        AcpiStatus status = AcpiUtExecute_HID(node, &hid);
        if (status == AE_NOT_FOUND) {
            return AE_OK;
        }
        if (AcpiFailure(status)) {
            return AE_CTRL_DEPTH;
        }
        const bool same = strcmp(hid->string, info->hardware_id) == 0;
        ACPI_FREE(hid);
        if (!same) {
            bool matched = false;
            status = MatchCompatibleId(node, info->hardware_id, &matched);
            if (status == AE_NOT_FOUND) {
                return AE_OK;
            }
            if (AcpiFailure(status)) {
                return AE_CTRL_DEPTH;
            }
            if (!matched) {
                return AE_OK;
            }
        }
    }

    uint32_t flags = 0;
    AcpiStatus status = AcpiUtExecute_STA(node, &flags);
    if (AcpiFailure(status) || !(flags & (ACPI_STA_DEVICE_PRESENT | ACPI_STA_DEVICE_FUNCTIONING))) {
        // A device that is not there hides its children too.
        return AE_CTRL_DEPTH;
    }
    return info->user_function(object, nesting_level, info->context, return_value);
}

}  // namespace

// Calls callback for every Device that is present or functioning, and when
// hardware_id is given, only for those whose _HID or a _CID matches it.
AcpiStatus AcpiGetDevices(const char* hardware_id, AcpiWalkCallback callback, void* context, void** return_value)
{
    AcpiTraceScope trace(kThisModule);

    if (!callback) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    GetDevicesInfo info{callback, context, hardware_id};

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    return trace.Status(AcpiNsWalkNamespace(ACPI_TYPE_DEVICE, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX,
                                            ACPI_NS_WALK_UNLOCK, GetDeviceCallback, nullptr, &info, return_value));
}
