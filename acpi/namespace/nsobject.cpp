// Objects attached to namespace nodes, and data attached by callers.
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsobject", ACPI_NAMESPACE);

namespace {

bool IsData(const AcpiOperandObject* object)
{
    return object && object->common.type == ACPI_TYPE_LOCAL_DATA;
}

// Gives up a region's address range when its object leaves its node.
void RemoveRegionAddressRange(AcpiOperandObject* region, AcpiNsNode* node)
{
    AcpiUtRemoveAddressRange(region->region.space_id, node, region);
}

// Runs `action` on the node of a public handle under the namespace lock.
template <typename Action>
ACPI_MUST_CHECK AcpiStatus WithHandleNode(AcpiHandle handle, Action action)
{
    MutexGuard lock(ACPI_MTX_Namespace);
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsValidateHandleLocked(lock, handle, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    return action(node);
}

}  // namespace

// Makes object (an operand object, or a node standing for an alias target) the head of the node's chain.
AcpiStatus AcpiNsAttachObject(AcpiNsNode* node, void* object, AcpiObjectType type)
{
    AcpiTraceScope trace(kThisModule);

    if (!node) {
        AcpiError(ACPI_HERE, "Null NamedObj handle");
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!object && type != ACPI_TYPE_ANY) {
        AcpiError(ACPI_HERE, "Null object, but type not ACPI_TYPE_ANY");
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (AcpiGetDescriptorType(node) != ACPI_DESC_TYPE_NAMED) {
        AcpiError(ACPI_HERE, "Invalid handle %p [%s]", node, AcpiUtGetDescriptorName(node));
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (node->object == object) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Obj %p already installed in NameObj %p\n", object, node);
        return trace.Status(AE_OK);
    }

    void* new_object = object;
    AcpiObjectType object_type = type;
    if (!object) {
        object_type = ACPI_TYPE_ANY;
    } else if (AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_NAMED) {
        // A node that carries an object lends it, with its own type.
        auto* source_node = static_cast<AcpiNsNode*>(object);
        if (source_node->object) {
            new_object = source_node->object;
            object_type = source_node->type;
        }
    }

    if (node->object) {
        AcpiNsDetachObject(node);
    }

    if (new_object && AcpiGetDescriptorType(new_object) == ACPI_DESC_TYPE_OPERAND) {
        auto* operand = static_cast<AcpiOperandObject*>(new_object);
        AcpiUtAddReference(operand);

        // Caller data that survived the detach goes behind the new object's own chain.
        AcpiOperandObject* last = operand;
        while (last->common.next_object) {
            last = last->common.next_object;
        }
        last->common.next_object = node->object;
    }

    node->type = static_cast<uint8_t>(object_type);
    node->object = static_cast<AcpiOperandObject*>(new_object);
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Installing %p into Node %p [%4.4s]\n", new_object, node,
                     AcpiUtGetNodeName(node));
    return trace.Status(AE_OK);
}

// Takes the node's object (and its Extra object) off the chain; caller data stays.
void AcpiNsDetachObject(AcpiNsNode* node)
{
    AcpiTraceScope trace(kThisModule);

    // A notify job waiting to run on this node must not reach the handlers going with its object.
    (void)AcpiNsHeldNodeDeleted(node, false);
    // An alias holds its target node, not an object, and that node may be gone already.
    if (node->type == ACPI_TYPE_LOCAL_ALIAS || node->type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
        node->object = nullptr;
        node->type = ACPI_TYPE_ANY;
        return;
    }
    AcpiOperandObject* object = node->object;
    if (!object || IsData(object)) {
        return;
    }

    if ((node->flags & ANOBJ_ALLOCATED_BUFFER) && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND &&
        object->common.type == ACPI_TYPE_METHOD) {
        ACPI_FREE(object->method.aml_start);
        object->method.aml_start = nullptr;
        node->flags &= static_cast<uint8_t>(~ANOBJ_ALLOCATED_BUFFER);
    }
    if (AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND && object->common.type == ACPI_TYPE_REGION) {
        RemoveRegionAddressRange(object, node);
    }

    node->object = nullptr;
    if (AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND) {
        AcpiOperandObject* next = object->common.next_object;
        if (next && !IsData(next)) {
            // Skip the Extra object, which belongs to the primary.
            node->object = next->common.next_object;
            if (IsData(node->object)) {
                next->common.next_object = nullptr;
            }
        } else {
            node->object = next;
            if (IsData(next)) {
                object->common.next_object = nullptr;
            }
        }
    }

    node->type = ACPI_TYPE_ANY;
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Node %p [%4.4s] Object %p\n", node, AcpiUtGetNodeName(node), object);
    AcpiUtRemoveReference(object);
}

// The node's object: an operand object, or the target node of an alias; null for none or caller data only.
void* AcpiNsGetAttachedObject(AcpiNsNode* node)
{
    if (!node) {
        AcpiWarning(ACPI_HERE, "Null Node ptr");
        return nullptr;
    }
    AcpiOperandObject* object = node->object;
    if (!object) {
        return nullptr;
    }
    const uint8_t descriptor_type = AcpiGetDescriptorType(object);
    if (descriptor_type != ACPI_DESC_TYPE_OPERAND && descriptor_type != ACPI_DESC_TYPE_NAMED) {
        return nullptr;
    }
    if (descriptor_type == ACPI_DESC_TYPE_OPERAND && IsData(object)) {
        return nullptr;
    }
    return object;
}

// The Extra object behind a primary object, or null.
AcpiOperandObject* AcpiNsGetSecondaryObject(AcpiOperandObject* object)
{
    if (!object || IsData(object)) {
        return nullptr;
    }
    AcpiOperandObject* next = object->common.next_object;
    if (!next || IsData(next)) {
        return nullptr;
    }
    return next;
}

// Appends caller data, keyed by its handler, to the node's chain.
AcpiStatus AcpiNsAttachData(AcpiNsNode* node, AcpiObjectHandler handler, void* data)
{
    AcpiOperandObject* previous = nullptr;
    for (AcpiOperandObject* object = node->object; object; object = object->common.next_object) {
        if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
            // An alias target node ends the chain.
            break;
        }
        if (IsData(object) && object->data.handler == handler) {
            return AE_ALREADY_EXISTS;
        }
        previous = object;
    }

    OperandRef data_object(AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_DATA));
    if (!data_object) {
        return AE_NO_MEMORY;
    }
    data_object->data.handler = handler;
    data_object->data.pointer = data;

    if (previous) {
        previous->common.next_object = data_object.HandOver();
    } else if (!node->object) {
        node->object = data_object.HandOver();
    } else {
        // Data cannot hang behind an alias target; it would be lost.
        return AE_BAD_PARAMETER;
    }
    return AE_OK;
}

// Unlinks and drops the caller data of this handler.
AcpiStatus AcpiNsDetachData(AcpiNsNode* node, AcpiObjectHandler handler)
{
    AcpiOperandObject* previous = nullptr;
    for (AcpiOperandObject* object = node->object; object; object = object->common.next_object) {
        if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
            break;
        }
        if (IsData(object) && object->data.handler == handler) {
            if (previous) {
                previous->common.next_object = object->common.next_object;
            } else {
                node->object = object->common.next_object;
            }
            object->common.next_object = nullptr;
            AcpiUtRemoveReference(object);
            return AE_OK;
        }
        previous = object;
    }
    return AE_NOT_FOUND;
}

// Finds the caller data of this handler.
AcpiStatus AcpiNsGetAttachedData(AcpiNsNode* node, AcpiObjectHandler handler, void** data)
{
    for (AcpiOperandObject* object = node->object; object; object = object->common.next_object) {
        if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
            break;
        }
        if (IsData(object) && object->data.handler == handler) {
            *data = object->data.pointer;
            return AE_OK;
        }
    }
    return AE_NOT_FOUND;
}

// Attaches caller data to a node, keyed by its handler.
AcpiStatus AcpiAttachData(AcpiHandle handle, AcpiObjectHandler handler, void* data)
{
    if (!handle || !handler || !data) {
        return AE_BAD_PARAMETER;
    }
    return WithHandleNode(handle, [&](AcpiNsNode* node) { return AcpiNsAttachData(node, handler, data); });
}

// Removes the caller data of this handler from a node.
AcpiStatus AcpiDetachData(AcpiHandle handle, AcpiObjectHandler handler)
{
    if (!handle || !handler) {
        return AE_BAD_PARAMETER;
    }
    return WithHandleNode(handle, [&](AcpiNsNode* node) { return AcpiNsDetachData(node, handler); });
}

// Fetches the caller data of this handler.
AcpiStatus AcpiGetData(AcpiHandle handle, AcpiObjectHandler handler, void** data)
{
    if (!handle || !handler || !data) {
        return AE_BAD_PARAMETER;
    }
    return WithHandleNode(handle, [&](AcpiNsNode* node) { return AcpiNsGetAttachedData(node, handler, data); });
}
