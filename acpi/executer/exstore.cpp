// The store engine: where an operator's value goes when it has a target.
// Named Integers, Strings and Buffers take the value in their own type;
// Locals, Args and package elements take it as it is; text that came from a
// table is never written in place.
#include <cassert>
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exstore", ACPI_EXECUTER);

namespace {

bool IsCopyObject(const AcpiWalkState* walk_state)
{
    return walk_state && walk_state->opcode == AML_COPY_OBJECT_OP;
}

bool IsDdbHandle(const AcpiOperandObject* object)
{
    return object->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
           object->reference.reference_class == ACPI_REFCLASS_TABLE;
}

// Text or data that is not the object's own (a table's string literal).
bool IsStatic(const AcpiOperandObject* object)
{
    return object->common.flags & AOPOBJ_STATIC_POINTER;
}

// Gives a String or Buffer whose bytes point into a table bytes of its own,
// so that a write through Index changes the object and never the table.
ACPI_MUST_CHECK AcpiStatus OwnBytes(AcpiOperandObject* object)
{
    if (!IsStatic(object)) {
        return AE_OK;
    }
    const bool is_string = object->common.type == ACPI_TYPE_STRING;
    const uint32_t length = is_string ? object->string.length : object->buffer.length;
    const void* old_bytes = is_string ? static_cast<const void*>(object->string.pointer) : object->buffer.pointer;
    // A String keeps its terminator.
    auto* bytes = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(size_t{length} + (is_string ? 1 : 0)));
    if (!bytes && (length || is_string)) {
        return AE_NO_MEMORY;
    }
    if (length) {
        std::memcpy(bytes, old_bytes, length);
    }
    if (is_string) {
        object->string.pointer = reinterpret_cast<char*>(bytes);
    } else {
        object->buffer.pointer = bytes;
    }
    object->common.flags &= static_cast<uint8_t>(~AOPOBJ_STATIC_POINTER);
    return AE_OK;
}

// Store to an indexed element: a package slot takes a copy, a buffer or
// string byte takes the source's first or low byte.
ACPI_MUST_CHECK AcpiStatus StoreObjectToIndex(AcpiOperandObject* source_desc, AcpiOperandObject* index_desc,
                              AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{index_desc});

    AcpiObjectReference& reference = index_desc->reference;
    auto* target = static_cast<AcpiOperandObject*>(reference.object);
    switch (reference.target_type) {
    case ACPI_TYPE_PACKAGE: {
        AcpiOperandObject* new_desc = source_desc;
        if (IsDdbHandle(source_desc)) {
            AcpiUtAddReference(source_desc);
        } else {
            const AcpiStatus status = AcpiUtCopyIobjectToIobject(source_desc, &new_desc, walk_state);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        // Elements hold as many references as their package, which hands
        // its own count changes down to them.
        assert(reference.where && AcpiIsOperandObject(target));  // Index made it from a live package slot
        const uint16_t package_count = target->common.reference_count;
        if (AcpiOperandObject* old_desc = *reference.where) {
            for (uint16_t i = 0; i < package_count; i++) {
                AcpiUtRemoveReference(old_desc);
            }
        }
        *reference.where = new_desc;
        for (uint16_t i = 1; i < package_count; i++) {
            AcpiUtAddReference(new_desc);
        }
        return trace.Status(AE_OK);
    }

    case ACPI_TYPE_BUFFER_FIELD: {
        if (!AcpiIsOperandObject(target) ||
            (target->common.type != ACPI_TYPE_BUFFER && target->common.type != ACPI_TYPE_STRING)) {
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        uint8_t value = 0;
        switch (source_desc->common.type) {
        case ACPI_TYPE_INTEGER:
            value = static_cast<uint8_t>(source_desc->integer.value);
            break;
        case ACPI_TYPE_BUFFER:
            // An empty Buffer has no first byte: it writes a zero, as a short
            // Buffer stored into a longer one zero-fills.
            value = source_desc->buffer.length ? source_desc->buffer.pointer[0] : 0;
            break;
        case ACPI_TYPE_STRING:
            value = source_desc->string.length ? static_cast<uint8_t>(source_desc->string.pointer[0]) : 0;
            break;
        default:
            AcpiError(ACPI_HERE, "Source must be type [Integer/Buffer/String], found [%s]",
                      AcpiUtGetObjectTypeName(source_desc));
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        // A store since the Index may have made the target shorter.
        const bool is_string = target->common.type == ACPI_TYPE_STRING;
        const uint32_t length = is_string ? target->string.length : target->buffer.length;
        if (reference.value >= length) {
            AcpiBiosError(ACPI_HERE, "Index (0x%X) is beyond end of object (length 0x%X)", reference.value, length);
            return trace.Status(is_string ? AE_AML_STRING_LIMIT : AE_AML_BUFFER_LIMIT);
        }
        const AcpiStatus status = OwnBytes(target);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        uint8_t* bytes = is_string ? reinterpret_cast<uint8_t*>(target->string.pointer) : target->buffer.pointer;
        bytes[reference.value] = value;
        return trace.Status(AE_OK);
    }

    default:
        AcpiError(ACPI_HERE, "Target is not of type [Package/BufferField]");
        return trace.Status(AE_AML_TARGET_TYPE);
    }
}

// Resolves a Reference source for the node types that take values, then
// checks what such a node may take.  *resolved is a new reference when it
// differs from the source.
ACPI_MUST_CHECK AcpiStatus ResolveObject(AcpiOperandObject* source_desc, AcpiObjectType target_type, AcpiWalkState* walk_state,
                         AcpiOperandObject** resolved)
{
    *resolved = source_desc;
    switch (target_type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD: {
        if (source_desc->common.type == ACPI_TYPE_LOCAL_REFERENCE) {
            AcpiOperandObject* value = source_desc;
            AcpiUtAddReference(value);
            const AcpiStatus status = AcpiExResolveToValue(&value, walk_state);
            if (AcpiIsOperandObject(value) && (AcpiFailure(status) || value == source_desc)) {
                // Failed, or a reference that stays itself (a DdbHandle): drop the extra count.
                AcpiUtRemoveReference(value);
                value = source_desc;
            }
            if (AcpiFailure(status)) {
                return status;
            }
            *resolved = value;
        }
        if (IsCopyObject(walk_state)) {
            return AE_OK;
        }
        const AcpiObjectType source_type = source_desc->common.type;
        if (source_type != ACPI_TYPE_INTEGER && source_type != ACPI_TYPE_STRING && source_type != ACPI_TYPE_BUFFER &&
            !IsDdbHandle(source_desc)) {
            AcpiError(ACPI_HERE, "Cannot assign type [%s] to [%s] (must be type Int/Str/Buf)",
                      AcpiUtGetObjectTypeName(source_desc), AcpiUtGetTypeName(target_type));
            if (*resolved != source_desc && AcpiIsOperandObject(*resolved)) {
                AcpiUtRemoveReference(*resolved);
            }
            *resolved = source_desc;
            return AE_AML_OPERAND_TYPE;
        }
        return AE_OK;
    }
    case ACPI_TYPE_LOCAL_ALIAS:
    case ACPI_TYPE_LOCAL_METHOD_ALIAS:
        AcpiError(ACPI_HERE, "Store into an unresolved Alias object");
        return AE_AML_INTERNAL;
    default:
        return AE_OK;
    }
}

// The node types a value cannot be stored into (unless by CopyObject).
ACPI_MUST_CHECK AcpiStatus CheckTargetNode(AcpiOperandObject* source_desc, AcpiNsNode* node, const AcpiWalkState* walk_state)
{
    if (IsCopyObject(walk_state)) {
        return AE_OK;
    }
    switch (node->type) {
    case ACPI_TYPE_PACKAGE:
        if (walk_state && walk_state->opcode == AML_STORE_OP) {
            if (source_desc->common.type == ACPI_TYPE_PACKAGE) {
                return AE_OK;
            }
            AcpiError(ACPI_HERE, "Cannot assign type [%s] to [Package] (source must be type Pkg)",
                      AcpiUtGetObjectTypeName(source_desc));
            return AE_AML_TARGET_TYPE;
        }
        [[fallthrough]];
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_EVENT:
    case ACPI_TYPE_MUTEX:
    case ACPI_TYPE_REGION:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        AcpiError(ACPI_HERE, "Target must be [Buffer/Integer/String/Reference], found [%s] (%4.4s)",
                  AcpiUtGetTypeName(node->type), node->name.ascii);
        return AE_AML_TARGET_TYPE;
    default:
        return AE_OK;
    }
}

}  // namespace

// Stores source into a destination: a node, a Local or Arg, an Index,
// RefOf or Debug reference, or a constant (an absent target), which takes nothing.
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
    if (AcpiIsOperandObject(dest_desc) && dest_desc->common.type == ACPI_TYPE_INTEGER &&
        (dest_desc->common.flags & AOPOBJ_AML_CONSTANT)) {
        return trace.Status(AE_OK);
    }
    if (!AcpiIsOperandObject(dest_desc) || dest_desc->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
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
    case ACPI_REFCLASS_INDEX:
        return trace.Status(StoreObjectToIndex(source_desc, dest_desc, walk_state));
    case ACPI_REFCLASS_DEBUG:
        ACPI_DEBUG_PRINT(ACPI_LV_DEBUG_OBJECT, "**** Write to Debug Object: Object %p [%s] ****:\n\n",
                         static_cast<void*>(source_desc), AcpiUtGetObjectTypeName(source_desc));
        AcpiExDoDebugObject(source_desc, 0, 0);
        return trace.Status(AE_OK);
    default:
        AcpiError(ACPI_HERE, "Unknown Reference Class 0x%2.2X", reference.reference_class);
        AcpiExDumpOperand(dest_desc, 0);
        return trace.Status(AE_AML_INTERNAL);
    }
}

// Stores into a named object: with implicit conversion into the object a
// named Integer, String or Buffer already has, as a copy otherwise.
AcpiStatus AcpiExStoreObjectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node,
                                   AcpiWalkState* walk_state, uint8_t implicit_conversion)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (!node || !AcpiIsOperandObject(source_desc)) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    const AcpiObjectType target_type = node->type;
    auto* target_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Storing %p [%s] to node %p [%s]\n", static_cast<void*>(source_desc),
                     AcpiUtGetObjectTypeName(source_desc), static_cast<void*>(node), AcpiUtGetTypeName(target_type));

    AcpiStatus status = CheckTargetNode(source_desc, node, walk_state);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOperandObject* value = nullptr;
    status = ResolveObject(source_desc, target_type, walk_state, &value);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    switch (target_type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER: {
        if (IsCopyObject(walk_state) || !implicit_conversion) {
            status = AcpiExStoreDirectToNode(value, node, walk_state);
            break;
        }
        AcpiOperandObject* new_desc = nullptr;
        status = AcpiExStoreObjectToObject(value, AcpiIsOperandObject(target_desc) ? target_desc : nullptr, &new_desc,
                                           walk_state);
        if (AcpiFailure(status) || new_desc == target_desc) {
            break;
        }
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Store type [%s] into [%s] via Convert/Attach\n",
                         AcpiUtGetObjectTypeName(new_desc), AcpiUtGetTypeName(target_type));
        status = AcpiNsAttachObject(node, new_desc, new_desc->common.type);
        // A new object (a copy) gave the node its reference; the source itself keeps the caller's.
        if (new_desc != value) {
            AcpiUtRemoveReference(new_desc);
        }
        break;
    }
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD:
        status = AcpiExWriteDataToField(value, target_desc, walk_state ? &walk_state->result_obj : nullptr);
        break;
    default:
        status = AcpiExStoreDirectToNode(value, node, walk_state);
        break;
    }
    if (value != source_desc) {
        AcpiUtRemoveReference(value);
    }
    return trace.Status(status);
}

// A copy of the source replaces whatever the node held, type and all.
AcpiStatus AcpiExStoreDirectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Storing [%s] (%p) directly into node [%s] (%p) with no implicit conversion\n",
                     AcpiUtGetObjectTypeName(source_desc), static_cast<void*>(source_desc),
                     AcpiUtGetTypeName(node->type), static_cast<void*>(node));
    AcpiOperandObject* copy = nullptr;
    AcpiStatus status = AcpiUtCopyIobjectToIobject(source_desc, &copy, walk_state);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiNsAttachObject(node, copy, copy->common.type);
    AcpiUtRemoveReference(copy);
    return trace.Status(status);
}

// Stores into an existing Integer, String, Buffer or Package, converting the
// source to its type where the operator allows.  *new_desc is dest_desc when
// the value went into it, otherwise the object the caller attaches instead.
AcpiStatus AcpiExStoreObjectToObject(AcpiOperandObject* source_desc, AcpiOperandObject* dest_desc,
                                     AcpiOperandObject** new_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (!dest_desc) {
        return trace.Status(AcpiUtCopyIobjectToIobject(source_desc, new_desc, walk_state));
    }
    AcpiOperandObject* actual = source_desc;
    if (source_desc->common.type != dest_desc->common.type) {
        const AcpiStatus status = AcpiExConvertToTargetType(dest_desc->common.type, source_desc, &actual, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (actual == source_desc) {
            // Not converted: the source replaces the destination, type and all.
            *new_desc = source_desc;
            return trace.Status(AE_OK);
        }
    }

    AcpiStatus status = AE_OK;
    *new_desc = dest_desc;
    switch (dest_desc->common.type) {
    case ACPI_TYPE_INTEGER:
        dest_desc->integer.value = actual->integer.value;
        (void)AcpiExTruncateFor32bitTable(dest_desc);
        break;
    case ACPI_TYPE_STRING:
        status = AcpiExStoreStringToString(actual, dest_desc);
        break;
    case ACPI_TYPE_BUFFER:
        status = AcpiExStoreBufferToBuffer(actual, dest_desc);
        break;
    case ACPI_TYPE_PACKAGE:
        status = AcpiUtCopyIobjectToIobject(actual, new_desc, walk_state);
        break;
    default:
        AcpiWarning(ACPI_HERE, "Store into type [%s] not implemented", AcpiUtGetObjectTypeName(dest_desc));
        status = AE_NOT_IMPLEMENTED;
        break;
    }
    if (actual != source_desc) {
        AcpiUtRemoveReference(actual);
    }
    return trace.Status(status);
}

// Buffer into Buffer: the destination keeps its length (zero fill or
// truncation) unless it had no data of its own, then it takes the source's.
AcpiStatus AcpiExStoreBufferToBuffer(AcpiOperandObject* source_desc, AcpiOperandObject* target_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (source_desc == target_desc) {
        return trace.Status(AE_OK);
    }
    const uint32_t length = source_desc->buffer.length;
    const uint8_t* source = source_desc->buffer.pointer;
    if (target_desc->buffer.length == 0 || IsStatic(target_desc)) {
        uint8_t* data = nullptr;
        if (length) {
            data = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(length));
            if (!data) {
                return trace.Status(AE_NO_MEMORY);
            }
            std::memcpy(data, source, length);
        }
        if (target_desc->buffer.pointer && !IsStatic(target_desc)) {
            ACPI_FREE(target_desc->buffer.pointer);
        }
        target_desc->buffer.pointer = data;
        target_desc->buffer.length = length;
    } else if (length <= target_desc->buffer.length) {
        if (length) {
            std::memcpy(target_desc->buffer.pointer, source, length);
        }
        std::memset(target_desc->buffer.pointer + length, 0, target_desc->buffer.length - length);
    } else {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Truncating source buffer from %X to %X\n", length,
                         target_desc->buffer.length);
        std::memcpy(target_desc->buffer.pointer, source, target_desc->buffer.length);
    }
    target_desc->buffer.flags = static_cast<uint8_t>(source_desc->buffer.flags & ~AOPOBJ_STATIC_POINTER);
    return trace.Status(AE_OK);
}

// String into String: the destination takes the source's text and length,
// in place when it is shorter and the old text is the object's own.
AcpiStatus AcpiExStoreStringToString(AcpiOperandObject* source_desc, AcpiOperandObject* target_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (source_desc == target_desc) {
        return trace.Status(AE_OK);
    }
    const uint32_t length = source_desc->string.length;
    if (length < target_desc->string.length && !IsStatic(target_desc)) {
        std::memset(target_desc->string.pointer, 0, size_t{target_desc->string.length} + 1);
    } else {
        auto* text = static_cast<char*>(ACPI_ALLOCATE_ZEROED(size_t{length} + 1));
        if (!text) {
            return trace.Status(AE_NO_MEMORY);
        }
        if (target_desc->string.pointer && !IsStatic(target_desc)) {
            ACPI_FREE(target_desc->string.pointer);
        }
        target_desc->string.pointer = text;
        target_desc->common.flags &= static_cast<uint8_t>(~AOPOBJ_STATIC_POINTER);
    }
    if (length) {
        std::memcpy(target_desc->string.pointer, source_desc->string.pointer, length);
    }
    target_desc->string.length = length;
    return trace.Status(AE_OK);
}
