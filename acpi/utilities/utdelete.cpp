// Reference counting of operand objects and the deletion of what an object
// owns once its last holder lets go.
#include <atomic>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utdelete", ACPI_UTILITIES);

namespace {

// Set on a package while the walk is inside it, so that a package reached
// again through one of its own references is not walked a second time.
constexpr uint8_t kPackageBeingWalked = 0x80;

// A count this high is pinned: wrapping to zero would free an object still in use.
constexpr uint16_t kPinnedReferenceCount = 0xFFFF;

// The walk's explicit stack holds update states from the state cache: an
// object still to visit, or (state kClosesPackage) a package whose elements
// are done and which is now updated itself.
constexpr uint16_t kClosesPackage = 1;

ACPI_MUST_CHECK AcpiStatus PushFrame(AcpiGenericState** stack, AcpiOperandObject* object, uint16_t action, bool closes_package)
{
    AcpiGenericState* frame = AcpiUtCreateUpdateState(object, action);
    if (!frame) {
        return AE_NO_MEMORY;
    }
    frame->common.state = closes_package ? kClosesPackage : 0;
    AcpiUtPushGenericState(stack, frame);
    return AE_OK;
}

void DeleteInternalObj(AcpiOperandObject* object);

// Changes one object's count; the object is deleted when it reaches zero.
void UpdateRefCount(AcpiOperandObject* object, uint16_t action)
{
    if (!object) {
        return;
    }
    // One atomic step per change, so that threads sharing the object never
    // lose a count; acquire and release, so the thread that deletes the
    // object sees everything done with it before.
    std::atomic_ref<uint16_t> count(object->common.reference_count);
    uint16_t original_count = count.load(std::memory_order_relaxed);
    uint16_t new_count = 0;
    do {
        new_count = original_count;
        if (original_count != kPinnedReferenceCount) {
            if (action == REF_INCREMENT) {
                new_count = static_cast<uint16_t>(original_count + 1);
            } else if (action == REF_DECREMENT && original_count > 0) {
                new_count = static_cast<uint16_t>(original_count - 1);
            }
        }
    } while (!count.compare_exchange_weak(original_count, new_count, std::memory_order_acq_rel,
                                          std::memory_order_relaxed));

    switch (action) {
    case REF_INCREMENT:
        if (original_count == 0) {
            AcpiWarning(ACPI_HERE, "Obj %p, Reference Count was zero before increment\n", object);
            return;
        }
        if (new_count == kPinnedReferenceCount && original_count != kPinnedReferenceCount) {
            AcpiError(ACPI_HERE, "Reference Count overflow in object %p, Type=0x%.2X: it is never deleted", object,
                      object->common.type);
        }
        break;
    case REF_DECREMENT:
        if (original_count == 0) {
            AcpiWarning(ACPI_HERE, "Obj %p, Reference Count is already zero, cannot decrement\n", object);
            DeleteInternalObj(object);
            return;
        }
        if (new_count == 0) {
            DeleteInternalObj(object);
            return;
        }
        break;
    default:
        AcpiError(ACPI_HERE, "Unknown Reference Count action (0x%X)", action);
        return;
    }

    if (new_count > ACPI_MAX_REFERENCE_COUNT) {
        AcpiWarning(ACPI_HERE, "Large Reference Count (0x%X) in object %p, Type=0x%.2X Operation=%s", new_count,
                    object, object->common.type, action == REF_INCREMENT ? "Incremement" : "Decrement");
    }
}

bool IsSimpleElement(const AcpiOperandObject* object)
{
    if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        return false;
    }
    const uint8_t type = object->common.type;
    return type == ACPI_TYPE_INTEGER || type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER;
}

// The secondary object of a Region, Buffer Field or Bank Field, if present.
AcpiOperandObject* ExtraOf(AcpiOperandObject* object)
{
    AcpiOperandObject* extra = object->common.next_object;
    if (extra && AcpiGetDescriptorType(extra) == ACPI_DESC_TYPE_OPERAND &&
        extra->common.type == ACPI_TYPE_LOCAL_EXTRA) {
        return extra;
    }
    return nullptr;
}

// Takes a region off its handler's list and gives up the handler; false
// when the list loops, which ends the deletion.
bool DetachRegionFromHandler(AcpiOperandObject* region, AcpiOperandObject* extra)
{
    AcpiOperandObject* handler = region->region.handler;
    if (!handler) {
        return true;
    }
    AcpiOperandObject** link = &handler->address_space.region_list;
    AcpiOperandObject* const start = *link;
    for (AcpiOperandObject* current = start; current;) {
        if (current == region) {
            *link = current->region.next;
            current->region.next = nullptr;
            break;
        }
        link = &current->region.next;
        current = *link;
        if (current == start) {
            AcpiError(ACPI_HERE, "Circular region list in address handler object %p", handler);
            return false;
        }
    }
    if ((handler->address_space.handler_flags & ACPI_ADDR_HANDLER_DEFAULT_INSTALLED) &&
        handler->address_space.setup) {
        handler->address_space.setup(region, ACPI_REGION_DEACTIVATE, handler->address_space.context,
                                     &extra->extra.region_context);
    }
    region->region.handler = nullptr;
    AcpiUtRemoveReference(handler);
    return true;
}

// Releases what the object owns, then the object itself.
void DeleteInternalObj(AcpiOperandObject* object)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});

    switch (object->common.type) {
    case ACPI_TYPE_STRING:
        if (object->string.pointer && !(object->common.flags & AOPOBJ_STATIC_POINTER)) {
            ACPI_FREE(object->string.pointer);
        }
        object->string.pointer = nullptr;
        break;
    case ACPI_TYPE_BUFFER:
        if (object->buffer.pointer && !(object->common.flags & AOPOBJ_STATIC_POINTER)) {
            ACPI_FREE(object->buffer.pointer);
        }
        object->buffer.pointer = nullptr;
        break;
    case ACPI_TYPE_PACKAGE:
        // The walk has already dealt with the elements.
        if (object->package.elements) {
            ACPI_FREE(object->package.elements);
        }
        object->package.elements = nullptr;
        break;
    case ACPI_TYPE_DEVICE:
        if (object->device.gpe_block) {
            // Refuses only a null block, which was tested above.
            (void)AcpiEvDeleteGpeBlock(static_cast<AcpiGpeBlockInfo*>(object->device.gpe_block));
            object->device.gpe_block = nullptr;
        }
        [[fallthrough]];
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        for (AcpiOperandObject* handler = object->common_notify.handler; handler;) {
            AcpiOperandObject* next = handler->address_space.next;
            AcpiUtRemoveReference(handler);
            handler = next;
        }
        object->common_notify.handler = nullptr;
        break;
    case ACPI_TYPE_EVENT:
        if (object->event.os_semaphore) {
            (void)AcpiOsDeleteSemaphore(object->event.os_semaphore);  // a live semaphore always goes
            object->event.os_semaphore = nullptr;
        }
        break;
    case ACPI_TYPE_METHOD:
        if (AcpiOperandObject* mutex = object->method.mutex) {
            if (mutex->mutex.os_mutex) {
                (void)AcpiOsDeleteSemaphore(mutex->mutex.os_mutex);  // a live semaphore always goes
            }
            AcpiUtDeleteObjectDesc(mutex);
            object->method.mutex = nullptr;
        }
        object->method.node = nullptr;
        break;
    case ACPI_TYPE_MUTEX:
        if (object == AcpiGbl_GlobalLockMutex) {
            // The platform hand-shake semaphore lives exactly as long as _GL_'s mutex.
            if (AcpiGbl_GlobalLockSemaphore) {
                (void)AcpiOsDeleteSemaphore(AcpiGbl_GlobalLockSemaphore);  // a live semaphore always goes
                AcpiGbl_GlobalLockSemaphore = nullptr;
            }
            AcpiGbl_GlobalLockMutex = nullptr;
        } else {
            AcpiExUnlinkMutex(object);
        }
        if (object->mutex.os_mutex) {
            (void)AcpiOsDeleteSemaphore(object->mutex.os_mutex);  // a live semaphore always goes
            object->mutex.os_mutex = nullptr;
        }
        break;
    case ACPI_TYPE_REGION: {
        // Losing its node took the range away already; this catches a region
        // deleted without that.  Its node is not read: it may be gone.
        AcpiUtRemoveAddressRange(object->region.space_id, object->region.node, object);
        if (AcpiOperandObject* extra = ExtraOf(object)) {
            if (!DetachRegionFromHandler(object, extra)) {
                return;
            }
            AcpiUtDeleteObjectDesc(extra);
            object->common.next_object = nullptr;
        }
        if (object->region.pointer) {
            ACPI_FREE(object->region.pointer);
            object->region.pointer = nullptr;
        }
        break;
    }
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
        if (AcpiOperandObject* extra = ExtraOf(object)) {
            AcpiUtDeleteObjectDesc(extra);
            object->common.next_object = nullptr;
        }
        break;
    default:
        break;
    }
    AcpiUtDeleteObjectDesc(object);
}

// Everything left on the stack after a failed push.
void DiscardFrames(AcpiGenericState** stack)
{
    while (AcpiGenericState* frame = AcpiUtPopGenericState(stack)) {
        if (frame->common.state == kClosesPackage) {
            frame->update.object->common.flags &= static_cast<uint8_t>(~kPackageBeingWalked);
        }
        AcpiUtDeleteGenericState(frame);
    }
}

}  // namespace

AcpiStatus AcpiUtUpdateObjectReference(AcpiOperandObject* object, uint16_t action)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});

    AcpiGenericState* stack = nullptr;
    AcpiOperandObject* next_object = object;
    AcpiStatus status = AE_OK;

    while (next_object || stack) {
        if (!next_object) {
            AcpiGenericState* frame = AcpiUtPopGenericState(&stack);
            AcpiOperandObject* popped = frame->update.object;
            const bool closes_package = frame->common.state == kClosesPackage;
            AcpiUtDeleteGenericState(frame);
            if (closes_package) {
                popped->common.flags &= static_cast<uint8_t>(~kPackageBeingWalked);
                UpdateRefCount(popped, action);
                continue;
            }
            next_object = popped;
        }

        AcpiOperandObject* current = next_object;
        next_object = nullptr;
        // Nodes are never counted; anything else that is not a live object is skipped.
        if (!current || AcpiGetDescriptorType(current) != ACPI_DESC_TYPE_OPERAND) {
            continue;
        }

        switch (current->common.type) {
        case ACPI_TYPE_PACKAGE: {
            if (current->common.flags & kPackageBeingWalked) {
                continue;
            }
            // The package itself is updated once its elements are done.
            status = PushFrame(&stack, current, action, true);
            if (AcpiFailure(status)) {
                break;
            }
            current->common.flags |= kPackageBeingWalked;
            AcpiOperandObject** elements = current->package.elements;
            for (uint32_t i = 0; elements && i < current->package.count; i++) {
                AcpiOperandObject* element = elements[i];
                if (!element) {
                    continue;
                }
                // Simple elements have no sub-objects, so they need no stack entry.
                if (IsSimpleElement(element)) {
                    UpdateRefCount(element, action);
                    continue;
                }
                status = PushFrame(&stack, element, action, false);
                if (AcpiFailure(status)) {
                    break;
                }
            }
            break;
        }
        case ACPI_TYPE_DEVICE:
        case ACPI_TYPE_POWER:
        case ACPI_TYPE_PROCESSOR:
        case ACPI_TYPE_THERMAL:
            for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
                for (AcpiOperandObject* handler = current->common_notify.notify_list[list]; handler;) {
                    AcpiOperandObject* next = handler->notify.next[list];
                    UpdateRefCount(handler, action);
                    handler = next;
                }
            }
            break;
        case ACPI_TYPE_BUFFER_FIELD:
            next_object = current->buffer_field.buffer_obj;
            break;
        case ACPI_TYPE_LOCAL_REGION_FIELD:
            next_object = current->field.region_obj;
            break;
        case ACPI_TYPE_LOCAL_BANK_FIELD:
            status = PushFrame(&stack, current->bank_field.region_obj, action, false);
            next_object = current->bank_field.bank_obj;
            break;
        case ACPI_TYPE_LOCAL_INDEX_FIELD:
            status = PushFrame(&stack, current->index_field.data_obj, action, false);
            next_object = current->index_field.index_obj;
            break;
        case ACPI_TYPE_LOCAL_REFERENCE:
            if (current->reference.reference_class == ACPI_REFCLASS_INDEX ||
                current->reference.reference_class == ACPI_REFCLASS_NAME) {
                next_object = static_cast<AcpiOperandObject*>(current->reference.object);
            }
            break;
        default:
            break;
        }

        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "Could not update object reference count");
            DiscardFrames(&stack);
            return trace.Status(status);
        }
        if (current->common.type != ACPI_TYPE_PACKAGE) {
            UpdateRefCount(current, action);
        }
    }
    return trace.Status(AE_OK);
}

void AcpiUtAddReference(AcpiOperandObject* object)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});

    if (!AcpiUtValidInternalObject(object)) {
        return;
    }
    // A failure (no memory for the walk) is reported inside; there is no status to give.
    (void)AcpiUtUpdateObjectReference(object, REF_INCREMENT);
}

void AcpiUtRemoveReference(AcpiOperandObject* object)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});

    if (!object || AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_NAMED) {
        return;
    }
    if (!AcpiUtValidInternalObject(object)) {
        return;
    }
    // A failure (no memory for the walk) is reported inside; there is no status to give.
    (void)AcpiUtUpdateObjectReference(object, REF_DECREMENT);
}

void AcpiUtDeleteInternalObjectList(AcpiOperandObject** object_list)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object_list});

    if (!object_list) {
        return;
    }
    for (AcpiOperandObject** slot = object_list; *slot; slot++) {
        AcpiUtRemoveReference(*slot);
    }
    ACPI_FREE(object_list);
}
