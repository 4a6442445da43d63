// Resolution of one operand to a value: names, Locals and Args, Index and
// named references, deferred Buffers and Packages, and field reads; and the
// type found behind a chain of references.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/opcodes.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Turns interpreter operands into values, working on slots that may hold either an operand object
// or a namespace node. AcpiExResolveToValue handles an object first, which can leave a node in the
// slot, and then passes a node to AcpiExResolveNodeToValue. Resolution replaces the slot's content
// in place: a replaced object loses the slot's reference, and a value object arrives with a
// reference of its own, while nodes are not counted. AcpiExResolveMultiple instead only looks: it
// follows a chain of references to report the final type and, on request, a borrowed pointer to
// the object.
ACPI_MODULE("exresolv", ACPI_EXECUTER);

namespace {

AcpiOperandObject* AsOperand(AcpiNsNode* node)
{
    // Only relabels the pointer, since nodes and objects share operand slots; AcpiIsOperandObject
    // and AcpiIsNamespaceNode tell them apart again.
    return reinterpret_cast<AcpiOperandObject*>(node);
}

AcpiNsNode* AsNode(void* object)
{
    // Checks nothing. It also carries an operand object through a node-typed slot, as the end of
    // AcpiExResolveNodeToValue does.
    return static_cast<AcpiNsNode*>(object);
}

// Completes the deferred size and contents of a named Buffer or Package.
ACPI_MUST_CHECK AcpiStatus CompleteDeferredArguments(AcpiOperandObject* obj_desc)
{
    // Whatever is not a Buffer is handled as a Package, so callers must have narrowed the type to
    // these two.
    return obj_desc->common.type == ACPI_TYPE_BUFFER ? AcpiDsGetBufferArguments(obj_desc)
                                                     : AcpiDsGetPackageArguments(obj_desc);
}

// Replaces a slot's operand object by its value; nodes are left for node resolution.
ACPI_MUST_CHECK AcpiStatus ResolveObjectToValue(AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* stack_desc = *stack_ptr;
    AcpiOperandObject* value = nullptr;

    // Failing paths return before the slot is written, so the caller still owns the original
    // operand there. Successful replacements get hold of the new content before releasing the old
    // object.
    switch (stack_desc->common.type) {
    case ACPI_TYPE_LOCAL_REFERENCE: {
        const uint8_t reference_class = stack_desc->reference.reference_class;
        switch (reference_class) {
        case ACPI_REFCLASS_LOCAL:
        case ACPI_REFCLASS_ARG: {
            const AcpiStatus status =
                AcpiDsMethodDataGetValue(reference_class, stack_desc->reference.value, walk_state, &value);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
            ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "[Arg/Local %X] ValueObj is %p\n", stack_desc->reference.value,
                             static_cast<void*>(value));
            // The fetched value already carries a reference, which the slot takes over; only the
            // Local or Arg reference object has to be released.
            AcpiUtRemoveReference(stack_desc);
            *stack_ptr = value;
            break;
        }

        case ACPI_REFCLASS_INDEX:
            switch (stack_desc->reference.target_type) {
            case ACPI_TYPE_BUFFER_FIELD:
                // A byte of a buffer or string stays a reference.
                break;
            case ACPI_TYPE_PACKAGE:
                // Method arguments and CopyObject take the reference itself.
                if (walk_state &&
                    (walk_state->opcode == AML_INT_METHODCALL_OP || walk_state->opcode == AML_COPY_OBJECT_OP)) {
                    break;
                }
                // The element is read through its slot now, not when the Index was made, so a
                // store into the package in between is seen. An empty element is an error here.
                value = stack_desc->reference.where ? *stack_desc->reference.where : nullptr;
                if (!value) {
                    AcpiError(ACPI_HERE, "Attempt to dereference an Index to NULL package element Idx=%p",
                              static_cast<void*>(stack_desc));
                    return trace.Status(AE_AML_UNINITIALIZED_ELEMENT);
                }
                // Taken before the release below: dropping the Index reference first could free
                // the package and, with it, this element.
                AcpiUtAddReference(value);
                AcpiUtRemoveReference(stack_desc);
                *stack_ptr = value;
                break;
            default:
                AcpiError(ACPI_HERE, "Unknown TargetType 0x%X in Index/Reference object %p",
                          stack_desc->reference.target_type, static_cast<void*>(stack_desc));
                return trace.Status(AE_AML_INTERNAL);
            }
            break;

        // These classes pass through unchanged; the slot keeps the reference object and its count.
        case ACPI_REFCLASS_REFOF:
        case ACPI_REFCLASS_TABLE:
        case ACPI_REFCLASS_DEBUG:
            break;

        case ACPI_REFCLASS_NAME: {
            AcpiNsNode* node = stack_desc->reference.node;
            auto* attached = static_cast<AcpiOperandObject*>(stack_desc->reference.object);
            // Tested before the attached object because a device or thermal zone is represented by
            // its node. The slot then holds a node, which AcpiExResolveToValue hands on to node
            // resolution.
            if (node && (node->type == ACPI_TYPE_DEVICE || node->type == ACPI_TYPE_THERMAL)) {
                *stack_ptr = AsOperand(node);
            } else if (attached) {
                AcpiUtAddReference(attached);
                *stack_ptr = attached;
            } else if (node) {
                // Nothing was attached when the reference was made; node resolution reports it.
                *stack_ptr = AsOperand(node);
            } else {
                AcpiError(ACPI_HERE, "Internal - null pointer");
                return trace.Status(AE_AML_NO_OPERAND);
            }
            // Released last, after node and attached have been read out of it and the attached
            // object has its own reference.
            AcpiUtRemoveReference(stack_desc);
            break;
        }

        default:
            AcpiError(ACPI_HERE, "Unknown Reference type 0x%X in %p", reference_class,
                      static_cast<void*>(stack_desc));
            return trace.Status(AE_AML_INTERNAL);
        }
        break;
    }

    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_PACKAGE:
        // Completion happens in place: the slot keeps the same object and no reference changes
        // hands.
        return trace.Status(CompleteDeferredArguments(stack_desc));

    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD: {
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldRead SourceDesc=%p Type=%X\n", static_cast<void*>(stack_desc),
                         stack_desc->common.type);
        // Reading yields a separate value object, which replaces the field object in the slot; on
        // failure the field object stays.
        const AcpiStatus status = AcpiExReadDataFromField(walk_state, stack_desc, &value);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        AcpiUtRemoveReference(stack_desc);
        *stack_ptr = value;
        break;
    }

    // Other types, such as integers and strings, already are their own value.
    default:
        break;
    }
    return trace.Status(AE_OK);
}

}  // namespace

// Resolves the operand in a slot to a value the operators can use.
AcpiStatus AcpiExResolveToValue(AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{stack_ptr});

    if (!stack_ptr || !*stack_ptr) {
        AcpiError(ACPI_HERE, "Internal - null pointer");
        return trace.Status(AE_AML_NO_OPERAND);
    }

    // Objects come before nodes because a Name reference may resolve to a node. The slot is tested
    // afresh below instead of in an else branch, so a reference to a device goes through both
    // steps and ends as the device's node.
    if (AcpiIsOperandObject(*stack_ptr)) {
        const AcpiStatus status = ResolveObjectToValue(stack_ptr, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // Resolution may have replaced the slot's content, so the null check made on entry no
        // longer covers it.
        if (!*stack_ptr) {
            AcpiError(ACPI_HERE, "Internal - null pointer");
            return trace.Status(AE_AML_NO_OPERAND);
        }
    }

    if (AcpiIsNamespaceNode(*stack_ptr)) {
        AcpiNsNode* node = AsNode(*stack_ptr);
        // The local gives the call a node-typed slot. It is copied back before the status is
        // checked, so after a failure the operand slot may hold an alias's target instead of the
        // alias node.
        const AcpiStatus status = AcpiExResolveNodeToValue(&node, walk_state);
        *stack_ptr = AsOperand(node);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Resolved object %p\n", static_cast<void*>(*stack_ptr));
    return trace.Status(AE_OK);
}

// Replaces a node in a slot by its value; objects that stand for themselves keep the node.
AcpiStatus AcpiExResolveNodeToValue(AcpiNsNode** object_ptr, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    if (!object_ptr || !*object_ptr) {
        AcpiError(ACPI_HERE, "Internal - null pointer");
        return trace.Status(AE_AML_NO_OPERAND);
    }

    AcpiNsNode* node = *object_ptr;
    AcpiObjectType entry_type = node->type;
    // The pointer is borrowed from the node; a reference is added only where the object itself is
    // handed out.
    auto* source_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Entry=%p SourceDesc=%p [%s]\n", static_cast<void*>(node),
                     static_cast<void*>(source_desc), AcpiUtGetTypeName(entry_type));

    // An alias node has its target node attached. The slot is moved to the target as well, so an
    // alias of a device comes back as the device's node. One alias step is followed.
    if (entry_type == ACPI_TYPE_LOCAL_ALIAS || entry_type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
        if (AcpiIsNamespaceNode(source_desc)) {
            node = AsNode(source_desc);
            *object_ptr = node;
            entry_type = node->type;
            source_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        }
    }

    // Must come before the check for an attached object, since these nodes are valid results
    // without one. The slot keeps the node, and no reference is taken.
    if (entry_type == ACPI_TYPE_DEVICE || entry_type == ACPI_TYPE_METHOD || entry_type == ACPI_TYPE_THERMAL ||
        (node->flags & (ANOBJ_METHOD_ARG | ANOBJ_METHOD_LOCAL))) {
        return trace.Status(AE_OK);
    }

    if (!source_desc) {
        AcpiError(ACPI_HERE, "No object attached to node [%4.4s] %p", node->name.ascii, static_cast<void*>(node));
        return trace.Status(AE_AML_UNINITIALIZED_NODE);
    }

    AcpiOperandObject* obj_desc = nullptr;
    switch (entry_type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_PACKAGE: {
        // The node's type picks the case, but the object's own type decides which of its members
        // are valid, so the two must agree before it is used.
        if (!AcpiIsOperandObject(source_desc) || source_desc->common.type != entry_type) {
            AcpiError(ACPI_HERE, "Object not a %s, type %s", AcpiUtGetTypeName(entry_type),
                      AcpiUtGetObjectTypeName(source_desc));
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        // Buffers and Packages may still wait for their size and contents; finishing them here
        // means operators receive complete data.
        if (entry_type == ACPI_TYPE_BUFFER || entry_type == ACPI_TYPE_PACKAGE) {
            const AcpiStatus status = CompleteDeferredArguments(source_desc);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        obj_desc = source_desc;
        // The result is the named object itself, not a copy: the added reference keeps it alive
        // for the slot, but changing it changes what the name holds.
        AcpiUtAddReference(obj_desc);
        break;
    }

    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD: {
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldRead Node=%p SourceDesc=%p Type=%X\n", static_cast<void*>(node),
                         static_cast<void*>(source_desc), entry_type);
        // The read delivers an object that belongs to the slot, so no reference is added here,
        // unlike in the cases that share the attached object.
        const AcpiStatus status = AcpiExReadDataFromField(walk_state, source_desc, &obj_desc);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;
    }

    // These have no simpler value to extract, so the attached object itself is the result, shared
    // by an added reference.
    case ACPI_TYPE_EVENT:
    case ACPI_TYPE_MUTEX:
    case ACPI_TYPE_REGION:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
        obj_desc = source_desc;
        AcpiUtAddReference(obj_desc);
        break;

    case ACPI_TYPE_LOCAL_REFERENCE: {
        // If the attachment is not an operand object its reference fields cannot be read; 0xFF
        // matches none of the accepted classes and leads to the type error.
        const uint8_t reference_class =
            AcpiIsOperandObject(source_desc) ? source_desc->reference.reference_class : 0xFF;
        if (reference_class != ACPI_REFCLASS_REFOF && reference_class != ACPI_REFCLASS_INDEX &&
            reference_class != ACPI_REFCLASS_TABLE) {
            AcpiError(ACPI_HERE, "Unsupported Reference type 0x%X", reference_class);
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        obj_desc = source_desc;
        AcpiUtAddReference(obj_desc);
        break;
    }

    case ACPI_TYPE_ANY:
        AcpiError(ACPI_HERE, "Untyped entry %p, no attached object!", static_cast<void*>(node));
        return trace.Status(AE_AML_OPERAND_TYPE);

    default:
        AcpiError(ACPI_HERE, "Node %p - Unknown object type 0x%X", static_cast<void*>(node), entry_type);
        return trace.Status(AE_AML_OPERAND_TYPE);
    }

    *object_ptr = AsNode(obj_desc);
    // From here the node-typed slot really holds an operand object, so the caller must test what
    // it got before treating it as a node.
    return trace.Status(AE_OK);
}

// Finds the object behind any chain of references and its external type,
// without changing the operand or reading fields.
AcpiStatus AcpiExResolveMultiple(AcpiWalkState* walk_state, AcpiOperandObject* operand, AcpiObjectType* return_type,
                                 AcpiOperandObject** return_desc)
{
    AcpiTraceScope trace(kThisModule);

    // return_desc may be null when only the type is wanted; that choice also changes how Locals
    // and Args are looked up below.
    if (!operand || !return_type) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // Untyped because each link of the chain may turn out to be a node or an operand object.
    void* obj_desc = operand;
    AcpiObjectType type = 0;

    if (AcpiIsOperandObject(obj_desc)) {
        type = operand->common.type;
    } else if (AcpiIsNamespaceNode(obj_desc)) {
        AcpiNsNode* node = AsNode(obj_desc);
        type = node->type;
        obj_desc = AcpiNsGetAttachedObject(node);
        if (type == ACPI_TYPE_LOCAL_ALIAS && AcpiIsNamespaceNode(obj_desc)) {
            node = AsNode(obj_desc);
            type = node->type;
            obj_desc = AcpiNsGetAttachedObject(node);
        }
        // Devices and thermal zones may have nothing attached, so their object pointer may come
        // back null with AE_OK. For other nodes an empty attachment is an error.
        if (!obj_desc && type != ACPI_TYPE_DEVICE && type != ACPI_TYPE_THERMAL) {
            AcpiError(ACPI_HERE, "[%4.4s] Node is unresolved or uninitialized", node->name.ascii);
            return trace.Status(AE_AML_UNINITIALIZED_NODE);
        }
        if (type == ACPI_TYPE_DEVICE || type == ACPI_TYPE_THERMAL) {
            *return_type = type;
            if (return_desc) {
                *return_desc = static_cast<AcpiOperandObject*>(obj_desc);
            }
            return trace.Status(AE_OK);
        }
    } else {
        return trace.Status(AE_AML_OPERAND_TYPE);
    }

    bool done = false;
    // Each pass follows one link and then takes the type from what it reached; done marks a type
    // that is already final. For a Local holding a RefOf to an Integer name, the first pass
    // reaches the RefOf object, the second the Integer, and the loop ends because that is no
    // reference.
    while (!done && type == ACPI_TYPE_LOCAL_REFERENCE && AcpiIsOperandObject(obj_desc)) {
        auto* reference = static_cast<AcpiOperandObject*>(obj_desc);
        switch (reference->reference.reference_class) {
        case ACPI_REFCLASS_REFOF:
        case ACPI_REFCLASS_NAME: {
            // RefOf keeps its target in object and a Name reference in node; either way it must be
            // a namespace node, since the next link is read from its attachment.
            void* target = reference->reference.reference_class == ACPI_REFCLASS_REFOF ? reference->reference.object
                                                                                        : reference->reference.node;
            if (!AcpiIsNamespaceNode(target)) {
                AcpiError(ACPI_HERE, "Not a namespace node %p [%s]", target,
                          target ? AcpiUtGetDescriptorName(target) : "NULL");
                return trace.Status(AE_AML_INTERNAL);
            }
            AcpiNsNode* node = AsNode(target);
            obj_desc = AcpiNsGetAttachedObject(node);
            // With nothing attached, the node's own type is the answer and the returned object is
            // null.
            if (!obj_desc) {
                type = AcpiNsGetType(node);
                done = true;
                break;
            }
            // Arriving back at the starting operand means the chain would repeat without end, so
            // it stops with an error.
            if (obj_desc == operand) {
                return trace.Status(AE_AML_CIRCULAR_REFERENCE);
            }
            break;
        }

        case ACPI_REFCLASS_INDEX:
            // An Index into a buffer or string ends the chain as a buffer field, and the returned
            // object is the Index reference itself.
            if (reference->reference.target_type != ACPI_TYPE_PACKAGE) {
                type = ACPI_TYPE_BUFFER_FIELD;
                done = true;
                break;
            }
            // An empty package element is not an error here, unlike in ResolveObjectToValue: it
            // gives ACPI_TYPE_ANY and a null object.
            obj_desc = reference->reference.where ? *reference->reference.where : nullptr;
            if (!obj_desc) {
                type = ACPI_TYPE_ANY;
                done = true;
            }
            break;

        case ACPI_REFCLASS_LOCAL:
        case ACPI_REFCLASS_ARG:
            // A caller that wants the object needs the stored value, so failure to fetch it is
            // passed on. For the type alone the slot's node is enough, and an empty slot is
            // reported as ACPI_TYPE_ANY.
            if (return_desc) {
                AcpiOperandObject* value = nullptr;
                const AcpiStatus status = AcpiDsMethodDataGetValue(reference->reference.reference_class,
                                                                   reference->reference.value, walk_state, &value);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
                // The slot keeps the object alive; the caller only looks at it.
                AcpiUtRemoveReference(value);
                obj_desc = value;
            } else {
                AcpiNsNode* node = nullptr;
                const AcpiStatus status = AcpiDsMethodDataGetNode(reference->reference.reference_class,
                                                                  reference->reference.value, walk_state, &node);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
                obj_desc = AcpiNsGetAttachedObject(node);
                if (!obj_desc) {
                    type = ACPI_TYPE_ANY;
                    done = true;
                }
            }
            break;

        // For table and debug references the class alone fixes the type; the returned object
        // remains the reference.
        case ACPI_REFCLASS_TABLE:
            type = ACPI_TYPE_DDB_HANDLE;
            done = true;
            break;

        case ACPI_REFCLASS_DEBUG:
            type = ACPI_TYPE_DEBUG_OBJECT;
            done = true;
            break;

        default:
            AcpiError(ACPI_HERE, "Unknown Reference Class 0x%2.2X", reference->reference.reference_class);
            return trace.Status(AE_AML_INTERNAL);
        }
        if (!done) {
            // Skipped when done is set, because obj_desc may then be null or still the reference,
            // and the type chosen above would be lost.
            type = AcpiIsOperandObject(obj_desc) ? static_cast<AcpiOperandObject*>(obj_desc)->common.type
                                       : AsNode(obj_desc)->type;
        }
    }

    // Fields are all FieldUnits to the caller; a scope has no type of its own.
    if (type == ACPI_TYPE_LOCAL_REGION_FIELD || type == ACPI_TYPE_LOCAL_BANK_FIELD ||
        type == ACPI_TYPE_LOCAL_INDEX_FIELD) {
        // Mapped after the loop so that a field reached through references is covered as well as a
        // direct one. A buffer field keeps its own type.
        type = ACPI_TYPE_FIELD_UNIT;
    } else if (type == ACPI_TYPE_LOCAL_SCOPE) {
        type = ACPI_TYPE_ANY;
    }

    *return_type = type;
    // No reference is added for the caller, who must take one to keep the object beyond the life
    // of its present holder.
    if (return_desc) {
        *return_desc = static_cast<AcpiOperandObject*>(obj_desc);
    }
    return trace.Status(AE_OK);
}
