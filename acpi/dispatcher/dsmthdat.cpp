// Method data: the Arg and Local slots of a walk, which are namespace-node
// records outside the namespace tree whose attached object is the value.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dsmthdat", ACPI_DISPATCHER);

namespace {

void NameSlot(AcpiNsNode* node, char kind, uint32_t index, uint8_t flag)
{
    node->descriptor_type = ACPI_DESC_TYPE_NAMED;
    node->name.ascii[0] = '_';
    node->name.ascii[1] = '_';
    node->name.ascii[2] = kind;
    node->name.ascii[3] = static_cast<char>('0' + index);
    node->flags = flag;
}

}  // namespace

// Names and marks the seven Arg and eight Local slot nodes of a walk.
void AcpiDsMethodDataInit(AcpiWalkState* walk_state)
{
    for (uint32_t i = 0; i < ACPI_METHOD_NUM_ARGS; i++) {
        NameSlot(&walk_state->arguments[i], 'A', i, ANOBJ_METHOD_ARG);
    }
    for (uint32_t i = 0; i < ACPI_METHOD_NUM_LOCALS; i++) {
        NameSlot(&walk_state->local_variables[i], 'L', i, ANOBJ_METHOD_LOCAL);
    }
}

// Puts the caller's parameters into Arg0 onwards, by reference: each gains
// one reference and is not copied.
AcpiStatus AcpiDsMethodDataInitArgs(AcpiOperandObject** params, uint32_t max_param_count, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{params});

    if (!params) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "No parameter list passed to method\n");
        return trace.Status(AE_OK);
    }
    const uint32_t limit = max_param_count < ACPI_METHOD_NUM_ARGS ? max_param_count : ACPI_METHOD_NUM_ARGS;
    uint32_t index = 0;
    for (; index < limit && params[index]; index++) {
        const AcpiStatus status = AcpiDsMethodDataSetValue(ACPI_REFCLASS_ARG, index, params[index], walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "%u args passed to method\n", index);
    return trace.Status(AE_OK);
}

// The slot node of Local or Arg number `index`.
AcpiStatus AcpiDsMethodDataGetNode(uint8_t type, uint32_t index, AcpiWalkState* walk_state,
                                   AcpiNsNode** node)
{
    switch (type) {
    case ACPI_REFCLASS_LOCAL:
        if (index > ACPI_METHOD_MAX_LOCAL) {
            AcpiError(ACPI_HERE, "Local index %u is invalid (max %u)", index, ACPI_METHOD_MAX_LOCAL);
            return AE_AML_INVALID_INDEX;
        }
        *node = &walk_state->local_variables[index];
        return AE_OK;
    case ACPI_REFCLASS_ARG:
        if (index > ACPI_METHOD_MAX_ARG) {
            AcpiError(ACPI_HERE, "Arg index %u is invalid (max %u)", index, ACPI_METHOD_MAX_ARG);
            return AE_AML_INVALID_INDEX;
        }
        *node = &walk_state->arguments[index];
        return AE_OK;
    default:
        AcpiError(ACPI_HERE, "Type %u is invalid", type);
        return AE_TYPE;
    }
}

// Makes object the slot's value; the slot takes one reference.  The previous
// value must already have been removed.
AcpiStatus AcpiDsMethodDataSetValue(uint8_t type, uint32_t index, AcpiOperandObject* object,
                                    AcpiWalkState* walk_state)
{
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiDsMethodDataGetNode(type, index, walk_state, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "NewObj %p Type %2.2X, Refs=%u [%s]\n", static_cast<void*>(object), type,
                     AcpiIsOperandObject(object) ? object->common.reference_count : 0u,
                     AcpiUtGetObjectTypeName(object));
    // A node passed as a value (a Device, say) lends its object, as anywhere else.
    return AcpiNsAttachObject(node, object, AcpiIsOperandObject(object) ? object->common.type : ACPI_TYPE_ANY);
}

// The slot's value with one more reference for the caller.
AcpiStatus AcpiDsMethodDataGetValue(uint8_t type, uint32_t index, AcpiWalkState* walk_state,
                                    AcpiOperandObject** dest_desc)
{
    if (!dest_desc) {
        AcpiError(ACPI_HERE, "Null object descriptor pointer");
        return AE_BAD_PARAMETER;
    }
    AcpiNsNode* node = nullptr;
    AcpiStatus status = AcpiDsMethodDataGetNode(type, index, walk_state, &node);
    if (AcpiFailure(status)) {
        return status;
    }

    AcpiOperandObject* object = node->object;
    if (!object) {
        if (AcpiGbl_EnableInterpreterSlack) {
            object = AcpiUtCreateIntegerObject(0);
            if (!object) {
                return AE_NO_MEMORY;
            }
            node->object = object;  // the slot keeps the creation reference
            node->type = ACPI_TYPE_INTEGER;
        } else if (type == ACPI_REFCLASS_LOCAL) {
            // No message: a Store of an empty Local to itself relies on this failing quietly.
            return AE_AML_UNINITIALIZED_LOCAL;
        } else {
            AcpiError(ACPI_HERE, "Uninitialized Arg[%u] at node %p", index, static_cast<void*>(node));
            return AE_AML_UNINITIALIZED_ARG;
        }
    }
    AcpiUtAddReference(object);
    *dest_desc = object;
    return AE_OK;
}

// Empties Local0 to Local7 and then Arg0 to Arg6.
void AcpiDsMethodDataDeleteAll(AcpiWalkState* walk_state)
{
    for (AcpiNsNode& node : walk_state->local_variables) {
        if (node.object) {
            ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Deleting Local%u=%p\n",
                             static_cast<uint32_t>(&node - walk_state->local_variables),
                             static_cast<void*>(node.object));
            AcpiNsDetachObject(&node);
        }
    }
    for (AcpiNsNode& node : walk_state->arguments) {
        if (node.object) {
            ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Deleting Arg%u=%p\n",
                             static_cast<uint32_t>(&node - walk_state->arguments), static_cast<void*>(node.object));
            AcpiNsDetachObject(&node);
        }
    }
}

// Stores into a Local or Arg.  An object somebody else also holds is copied
// first; an Arg holding a RefOf reference stores through it instead.
AcpiStatus AcpiDsStoreObjectToLocal(uint8_t type, uint32_t index, AcpiOperandObject* obj_desc,
                                    AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (!obj_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiNsNode* node = nullptr;
    AcpiStatus status = AcpiDsMethodDataGetNode(type, index, walk_state, &node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOperandObject* current = node->object;
    if (current == obj_desc) {
        return trace.Status(AE_OK);
    }

    AcpiOperandObject* new_desc = obj_desc;
    OperandRef copy;
    if (AcpiIsOperandObject(obj_desc) && obj_desc->common.reference_count > 1) {
        status = AcpiUtCopyIobjectToIobject(obj_desc, copy.Out(), walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        new_desc = copy.Get();
    }

    if (current) {
        if (type == ACPI_REFCLASS_ARG && AcpiIsOperandObject(current) &&
            current->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
            current->reference.reference_class == ACPI_REFCLASS_REFOF) {
            // The Arg stands for the object it refers to; it keeps the reference.
            ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Arg (%p) is an ObjRef(Node), storing in node %p\n",
                             static_cast<void*>(new_desc), static_cast<void*>(current));
            auto* referenced = static_cast<AcpiNsNode*>(current->reference.object);
            return trace.Status(AcpiExStoreObjectToNode(new_desc, referenced, walk_state, ACPI_NO_IMPLICIT_CONVERSION));
        }
        AcpiNsDetachObject(node);
    }

    return trace.Status(AcpiDsMethodDataSetValue(type, index, new_desc, walk_state));
}
