// The store engine: where an operator's value goes when it has a target.
// Placeholder: only stores of Integers into named Integers, stores without conversion into nodes, and stores into Locals, Args, RefOf targets and constants exist; the rest of store semantics (Index targets, String and Buffer conversion, fields) comes with the store work.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exstore", ACPI_EXECUTER);

namespace {

bool IsOperand(const void* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND;
}

AcpiStatus StoreNotBuilt(const char* what)
{
    AcpiError(ACPI_HERE, "Store %s is not implemented", what);
    return AE_NOT_IMPLEMENTED;
}

// A copy of the source replaces whatever the node held.
AcpiStatus StoreDirectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node, AcpiWalkState* walk_state)
{
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Storing [%s] (%p) directly into node [%s] (%p) with no implicit conversion\n",
                     AcpiUtGetObjectTypeName(source_desc), static_cast<void*>(source_desc),
                     AcpiUtGetTypeName(node->type), static_cast<void*>(node));
    AcpiOperandObject* copy = nullptr;
    AcpiStatus status = AcpiUtCopyIobjectToIobject(source_desc, &copy, walk_state);
    if (AcpiFailure(status)) {
        return status;
    }
    status = AcpiNsAttachObject(node, copy, copy->common.type);
    AcpiUtRemoveReference(copy);
    return status;
}

}  // namespace

// Stores source into a destination: a node, a Local or Arg, a RefOf target,
// or a constant (an absent target), which takes nothing.
AcpiStatus AcpiExStore(AcpiOperandObject* source_desc, AcpiOperandObject* dest_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{dest_desc});

    if (!source_desc || !dest_desc) {
        AcpiError(ACPI_HERE, "Null parameter");
        return trace.Status(AE_AML_NO_OPERAND);
    }
    if (AcpiGetDescriptorType(dest_desc) == ACPI_DESC_TYPE_NAMED) {
        return trace.Status(AcpiExStoreObjectToNode(source_desc, reinterpret_cast<AcpiNsNode*>(dest_desc),
                                                    walk_state, ACPI_IMPLICIT_CONVERSION));
    }
    if (dest_desc->common.type == ACPI_TYPE_INTEGER && (dest_desc->common.flags & AOPOBJ_AML_CONSTANT)) {
        return trace.Status(AE_OK);
    }
    if (dest_desc->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
        AcpiError(ACPI_HERE, "Target is not a Reference or Constant object - [%s] %p",
                  AcpiUtGetObjectTypeName(dest_desc), static_cast<void*>(dest_desc));
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    const AcpiObjectReference& reference = dest_desc->reference;
    switch (reference.reference_class) {
    case ACPI_REFCLASS_LOCAL:
    case ACPI_REFCLASS_ARG:
        return trace.Status(
            AcpiDsStoreObjectToLocal(reference.reference_class, reference.value, source_desc, walk_state));
    case ACPI_REFCLASS_REFOF:
        return trace.Status(AcpiExStoreObjectToNode(source_desc, static_cast<AcpiNsNode*>(reference.object),
                                                    walk_state, ACPI_IMPLICIT_CONVERSION));
    case ACPI_REFCLASS_DEBUG:
        ACPI_DEBUG_PRINT(ACPI_LV_DEBUG_OBJECT, "**** Write to Debug Object: Object %p [%s] ****:\n\n",
                         static_cast<void*>(source_desc), AcpiUtGetObjectTypeName(source_desc));
        AcpiExDoDebugObject(source_desc, 0, 0);
        return trace.Status(AE_OK);
    case ACPI_REFCLASS_INDEX:
        return trace.Status(StoreNotBuilt("to an Index target"));
    default:
        AcpiError(ACPI_HERE, "Unknown Reference Class 0x%2.2X", reference.reference_class);
        return trace.Status(AE_AML_INTERNAL);
    }
}

// Stores into a named object: an Integer into a named Integer in place,
// anything without conversion as a copy that replaces the node's object.
AcpiStatus AcpiExStoreObjectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node,
                                   AcpiWalkState* walk_state, uint8_t implicit_conversion)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (!node || !IsOperand(source_desc)) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    auto* target_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Storing %p [%s] to node %p [%s]\n", static_cast<void*>(source_desc),
                     AcpiUtGetObjectTypeName(source_desc), static_cast<void*>(node), AcpiUtGetTypeName(node->type));

    switch (node->type) {
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_EVENT:
    case ACPI_TYPE_MUTEX:
    case ACPI_TYPE_REGION:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        AcpiError(ACPI_HERE, "Target must be [Buffer/Integer/String/Reference], found [%s] (%4.4s)",
                  AcpiUtGetTypeName(node->type), node->name.ascii);
        return trace.Status(AE_AML_TARGET_TYPE);
    default:
        break;
    }

    if (!implicit_conversion) {
        return trace.Status(StoreDirectToNode(source_desc, node, walk_state));
    }
    if (node->type == ACPI_TYPE_INTEGER && target_desc && source_desc->common.type == ACPI_TYPE_INTEGER) {
        target_desc->integer.value = source_desc->integer.value;
        (void)AcpiExTruncateFor32bitTable(target_desc);
        return trace.Status(AE_OK);
    }
    return trace.Status(StoreNotBuilt("with implicit conversion into this kind of named object"));
}
