// Caller buffers: validation and preparation of the block a result goes into.
#include <cstring>

#include "acpi/include/external.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Prepares caller buffers and converts objects between the interpreter's operand form and the
// external form. Copying outward fills one contiguous block: object structures and data areas are
// laid out behind each other, with a Placement tracking the next free position. Copying inward or
// between operand objects allocates separate objects instead, and a failed copy is released as a
// whole. Packages are walked iteratively, by AcpiUtWalkPackageTree for operand sources and by a
// stack of EobjectLevel records for external ones. An outward copy trusts its block to be large
// enough and zero-filled, so AcpiUtInitializeBuffer has to prepare it with the required size
// first.
ACPI_MODULE("utcopy", ACPI_UTILITIES);

AcpiStatus AcpiUtValidateBuffer(const AcpiBuffer* buffer)
{
    if (!buffer) {
        return AE_BAD_PARAMETER;
    }
    // These lengths are requests rather than sizes, so the pointer carries no meaning yet and is
    // not examined. An explicit size must come with memory behind it.
    if (buffer->length == ACPI_NO_BUFFER || buffer->length == ACPI_ALLOCATE_BUFFER ||
        buffer->length == ACPI_ALLOCATE_LOCAL_BUFFER) {
        return AE_OK;
    }
    return buffer->pointer ? AE_OK : AE_BAD_PARAMETER;
}

// Makes the buffer hold required_length zeroed bytes, allocating when the
// caller asked for it.  The length is set first in every case, so a caller
// told AE_BUFFER_OVERFLOW learns the size it needs.
AcpiStatus AcpiUtInitializeBuffer(AcpiBuffer* buffer, AcpiSize required_length)
{
    if (!buffer || required_length == 0) {
        return AE_BAD_PARAMETER;
    }
    // The caller's length has to be saved before it is overwritten, because it selects the case
    // below. With 16 bytes offered and 40 required, the call fails and length reads 40; with 64
    // offered, length also becomes 40 and only the first 40 bytes are cleared.
    const AcpiSize input_length = buffer->length;
    buffer->length = required_length;

    switch (input_length) {
    // The two allocating cases differ in who provides the memory: a local buffer comes from the
    // ACPI_ALLOCATE family and is freed with ACPI_FREE, the other straight from the host layer and
    // is freed through it.
    case ACPI_ALLOCATE_LOCAL_BUFFER:
        buffer->pointer = ACPI_ALLOCATE_ZEROED(required_length);
        break;
    case ACPI_ALLOCATE_BUFFER:
        buffer->pointer = AcpiOsAllocate(required_length);
        break;
    default:
        if (input_length == ACPI_NO_BUFFER || input_length < required_length) {
            return AE_BUFFER_OVERFLOW;
        }
        break;
    }
    // Covers a failed allocation, but also a caller who states a sufficient length with a null
    // pointer. AcpiUtValidateBuffer rejects that second case earlier as a bad parameter.
    if (!buffer->pointer) {
        return AE_NO_MEMORY;
    }
    std::memset(buffer->pointer, 0, required_length);
    return AE_OK;
}

// Copies between operand objects and external objects, and the deep copy of
// operand objects.

namespace {

constexpr AcpiSize kExternalObjectSize = sizeof(AcpiObject);
constexpr uint32_t kNoUnitLimit = ACPI_UINT32_MAX;

// Rounds up to a multiple of 8, so that whatever is placed next in an aligned block stays aligned:
// 6 becomes 8, 8 stays 8 and 9 becomes 16.
constexpr AcpiSize RoundUp8(AcpiSize length)
{
    return (length + 7) & ~AcpiSize{7};
}

// Where the external copy of a package puts its next data area.
struct Placement {
    AcpiSize length;      // bytes used so far
    uint8_t* free_space;  // next free position in the block
};

// One level of the external-to-internal package conversion.
struct EobjectLevel {
    // The level of the enclosing package, or null for the outermost one.
    EobjectLevel* next;
    const AcpiObject* source;
    AcpiOperandObject* target;
    // The element being converted. While a nested package is open, the index of its parent stays
    // on that package's slot and advances only when the nested level is finished.
    uint32_t index;
};

// Converts one external object that is not a package. The result is null on failure and also for
// an empty element, so callers must tell the two apart by the status.
ACPI_MUST_CHECK AcpiStatus EsimpleToIsimple(const AcpiObject* external_object, AcpiOperandObject** ret_internal_object)
{
    AcpiTraceScope trace(kThisModule);

    *ret_internal_object = nullptr;
    AcpiOperandObject* internal_object = nullptr;
    switch (external_object->type) {
    case ACPI_TYPE_ANY:
        // An empty element stays empty.
        return trace.Status(AE_OK);
    case ACPI_TYPE_INTEGER:
        internal_object = AcpiUtCreateIntegerObject(external_object->integer.value);
        break;
    case ACPI_TYPE_STRING:
        // Only the caller's length is read: a missing terminator is supplied here.
        if (external_object->string.length && !external_object->string.pointer) {
            return trace.Status(AE_BAD_PARAMETER);
        }
        internal_object = AcpiUtCreateStringObject(external_object->string.length);
        if (internal_object && external_object->string.length) {
            std::memcpy(internal_object->string.pointer, external_object->string.pointer,
                        external_object->string.length);
        }
        break;
    case ACPI_TYPE_BUFFER:
        if (external_object->buffer.length && !external_object->buffer.pointer) {
            return trace.Status(AE_BAD_PARAMETER);
        }
        internal_object = AcpiUtCreateBufferObject(external_object->buffer.length);
        if (internal_object && external_object->buffer.length) {
            std::memcpy(internal_object->buffer.pointer, external_object->buffer.pointer,
                        external_object->buffer.length);
        }
        break;
    // The caller's handle is stored unchanged in a RefOf reference. The outward direction is not
    // symmetrical: it accepts only references of the name class.
    case ACPI_TYPE_LOCAL_REFERENCE:
        internal_object = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
        if (internal_object) {
            internal_object->reference.reference_class = ACPI_REFCLASS_REFOF;
            internal_object->reference.object = external_object->reference.handle;
        }
        break;
    default:
        AcpiError(ACPI_HERE, "Unsupported object type, cannot convert to internal object: %s",
                  AcpiUtGetTypeName(external_object->type));
        return trace.Status(AE_SUPPORT);
    }
    if (!internal_object) {
        return trace.Status(AE_NO_MEMORY);
    }
    *ret_internal_object = internal_object;
    return trace.Status(AE_OK);
}

// Levels are transient bookkeeping of one call, so they skip the tracker.
ACPI_MUST_CHECK AcpiStatus PushEobjectLevel(EobjectLevel** stack, const AcpiObject* source, AcpiOperandObject** slot)
{
    // Both allocations are made before anything is linked, so a failure leaves the stack and the
    // slot as they were. The zeroed level starts at index 0.
    auto* level = static_cast<EobjectLevel*>(AcpiOsAllocateZeroed(sizeof(EobjectLevel)));
    if (!level) {
        return AE_NO_MEMORY;
    }
    AcpiOperandObject* package = AcpiUtCreatePackageObject(source->package.count);
    if (!package) {
        AcpiOsFree(level);
        return AE_NO_MEMORY;
    }
    *slot = package;
    // By now the package already sits in its parent's slot, even though it has no elements yet.
    // Releasing the top package therefore reaches it if a later element fails.
    level->source = source;
    level->target = package;
    level->next = *stack;
    *stack = level;
    return AE_OK;
}

// Converts an external package tree level by level, without recursion.
ACPI_MUST_CHECK AcpiStatus EpackageToIpackage(const AcpiObject* external_object, AcpiOperandObject** ret_internal_object)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* top = nullptr;
    EobjectLevel* stack = nullptr;
    AcpiStatus status = PushEobjectLevel(&stack, external_object, &top);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    // For {1, {2}, 3} the outer index goes to 1, the inner package is pushed and converted, and
    // only popping it moves the outer index to 2. An empty package is finished on its first pass.
    while (stack) {
        EobjectLevel* level = stack;
        if (level->index >= level->source->package.count) {
            // Set only once every element has been converted, so a package abandoned halfway is
            // not marked valid by this loop.
            level->target->common.flags |= AOPOBJ_DATA_VALID;
            stack = level->next;
            AcpiOsFree(level);
            if (stack) {
                stack->index++;
            }
            continue;
        }
        const AcpiObject* element = &level->source->package.elements[level->index];
        AcpiOperandObject** slot = &level->target->package.elements[level->index];
        if (element->type == ACPI_TYPE_PACKAGE) {
            status = PushEobjectLevel(&stack, element, slot);
        } else {
            status = EsimpleToIsimple(element, slot);
            // Advances even when the conversion failed. That is harmless for the cleanup, because
            // the failing slot was set to null first; a failed push, in contrast, leaves the index
            // on the failing slot.
            level->index++;
        }
        if (AcpiFailure(status)) {
            break;
        }
    }
    if (AcpiSuccess(status)) {
        *ret_internal_object = top;
        return trace.Status(AE_OK);
    }

    // Each level keeps what it converted before the failing slot; releasing
    // the top package then releases all of it.
    for (bool innermost = true; stack; innermost = false) {
        EobjectLevel* level = stack;
        // After a failed push, the index names a slot that received no package. After a failed
        // simple conversion it is already one past the failing slot and may equal the count, hence
        // the range check.
        if (innermost && level->index < level->source->package.count) {
            level->target->package.elements[level->index] = nullptr;
        }
        // Outer levels stopped on the slot holding the nested package, so that slot must stay
        // counted. If the last element of the inner package in {1, {2, bad}, 3} fails, the inner
        // count is 2 with a null second slot, and the outer count is 2, which leaves out the
        // element never reached.
        level->target->package.count = innermost ? level->index : level->index + 1;
        stack = level->next;
        AcpiOsFree(level);
    }
    AcpiUtRemoveReference(top);
    return trace.Status(status);
}

// Copies every field but the count and the link, then gives the copy its own data.
ACPI_MUST_CHECK AcpiStatus CopySimpleObject(AcpiOperandObject* source_desc, AcpiOperandObject* dest_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    // The link and the count belong to the destination's own life. Taking over the source's values
    // would tie the copy into a foreign list and give it references nobody holds.
    AcpiOperandObject* const next_object = dest_desc->common.next_object;
    const uint16_t reference_count = dest_desc->common.reference_count;
    const bool from_node = AcpiGetDescriptorType(source_desc) == ACPI_DESC_TYPE_NAMED;
    // A namespace node is a different structure, so only its own size may be read from it. The
    // descriptor type copied along with it is put right below.
    std::memcpy(dest_desc, source_desc, from_node ? sizeof(AcpiNsNode) : sizeof(AcpiOperandObject));
    dest_desc->common.next_object = next_object;
    dest_desc->common.reference_count = reference_count;
    dest_desc->common.descriptor_type = ACPI_DESC_TYPE_OPERAND;
    // The data allocated below belongs to the copy, so it must not inherit the mark for data that
    // is not to be freed.
    dest_desc->common.flags &= static_cast<uint8_t>(~AOPOBJ_STATIC_POINTER);
    if (from_node) {
        // A node's links are no object data; leave the body empty rather than
        // reading them as owned pointers.
        const size_t body = sizeof(AcpiObjectCommon);
        std::memset(reinterpret_cast<uint8_t*>(dest_desc) + body, 0, sizeof(AcpiOperandObject) - body);
        return trace.Status(AE_OK);
    }

    switch (dest_desc->common.type) {
    case ACPI_TYPE_STRING:
        // Cleared before allocating: if the allocation fails, the caller releases the copy, and a
        // pointer still shared with the source would be freed along with it.
        dest_desc->string.pointer = nullptr;
        if (source_desc->string.pointer) {
            // One more byte for the terminator, which is copied from the source. Widening the
            // length first keeps the addition from wrapping in 32 bits.
            const AcpiSize size = AcpiSize{source_desc->string.length} + 1;
            dest_desc->string.pointer = static_cast<char*>(ACPI_ALLOCATE(size));
            if (!dest_desc->string.pointer) {
                return trace.Status(AE_NO_MEMORY);
            }
            std::memcpy(dest_desc->string.pointer, source_desc->string.pointer, size);
        }
        break;
    case ACPI_TYPE_BUFFER:
        dest_desc->buffer.pointer = nullptr;
        // An empty buffer needs no allocation; its copy keeps a null pointer and length 0.
        if (source_desc->buffer.pointer && source_desc->buffer.length) {
            dest_desc->buffer.pointer = static_cast<uint8_t*>(ACPI_ALLOCATE(source_desc->buffer.length));
            if (!dest_desc->buffer.pointer) {
                return trace.Status(AE_NO_MEMORY);
            }
            std::memcpy(dest_desc->buffer.pointer, source_desc->buffer.pointer, source_desc->buffer.length);
        }
        break;
    case ACPI_TYPE_LOCAL_REFERENCE:
        // A table handle holds no reference on anything.
        if (source_desc->reference.reference_class != ACPI_REFCLASS_TABLE) {
            AcpiUtAddReference(static_cast<AcpiOperandObject*>(source_desc->reference.object));
        }
        break;
    case ACPI_TYPE_REGION:
        // The handler's region list and the PCC buffer stay the source's.
        dest_desc->region.next = nullptr;
        dest_desc->region.pointer = nullptr;
        // The handler object is shared, not duplicated, so the copy takes a reference of its own
        // to balance the one dropped when it is deleted.
        if (dest_desc->region.handler) {
            AcpiUtAddReference(dest_desc->region.handler);
        }
        break;
    case ACPI_TYPE_MUTEX:
        // A copy starts out unowned, with a mutex of its own.
        dest_desc->mutex.os_mutex = nullptr;
        dest_desc->mutex.thread_id = 0;
        dest_desc->mutex.owner_thread = nullptr;
        dest_desc->mutex.prev = nullptr;
        dest_desc->mutex.next = nullptr;
        dest_desc->mutex.acquisition_depth = 0;
        return trace.Status(AcpiOsCreateSemaphore(1, 1, &dest_desc->mutex.os_mutex));
    case ACPI_TYPE_EVENT:
        // The copy gets a new semaphore with no units, so signals pending on the source are not
        // carried over. Clearing the field first keeps a failed creation from leaving the source's
        // semaphore in the copy.
        dest_desc->event.os_semaphore = nullptr;
        return trace.Status(AcpiOsCreateSemaphore(kNoUnitLimit, 0, &dest_desc->event.os_semaphore));
    case ACPI_TYPE_METHOD:
        // The serialization mutex belongs to the source alone.
        dest_desc->method.mutex = nullptr;
        break;
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        // Installed handlers stay with the source.
        dest_desc->common_notify.notify_list[0] = nullptr;
        dest_desc->common_notify.notify_list[1] = nullptr;
        dest_desc->common_notify.handler = nullptr;
        if (dest_desc->common.type == ACPI_TYPE_DEVICE) {
            dest_desc->device.gpe_block = nullptr;
        }
        break;
    // Field objects share the buffer, region, bank and index objects they refer to. The pointers
    // came over with the block copy, so just the reference counts remain to be raised.
    case ACPI_TYPE_BUFFER_FIELD:
        AcpiUtAddReference(dest_desc->buffer_field.buffer_obj);
        break;
    case ACPI_TYPE_LOCAL_REGION_FIELD:
        AcpiUtAddReference(dest_desc->field.region_obj);
        break;
    case ACPI_TYPE_LOCAL_BANK_FIELD:
        AcpiUtAddReference(dest_desc->bank_field.region_obj);
        AcpiUtAddReference(dest_desc->bank_field.bank_obj);
        break;
    case ACPI_TYPE_LOCAL_INDEX_FIELD:
        AcpiUtAddReference(dest_desc->index_field.index_obj);
        AcpiUtAddReference(dest_desc->index_field.data_obj);
        break;
    default:
        break;
    }
    return trace.Status(AE_OK);
}

// Called by the package walk for each element. It stores a copy in the slot of the destination
// package with the same index; nested packages are only created here, and their elements arrive in
// later calls.
ACPI_MUST_CHECK AcpiStatus CopyIelementToIelement(uint8_t object_type, AcpiOperandObject* source_object, AcpiPkgState* state,
                                  void* /*context*/)
{
    auto* target_package = static_cast<AcpiOperandObject*>(state->dest_object);
    AcpiOperandObject** slot = &target_package->package.elements[state->index];

    if (object_type == ACPI_COPY_TYPE_PACKAGE) {
        AcpiOperandObject* package = AcpiUtCreatePackageObject(source_object->package.count);
        if (!package) {
            return AE_NO_MEMORY;
        }
        package->common.flags = source_object->common.flags;
        *slot = package;
        // Tells the walk which package receives the elements of the nested source package.
        state->this_target_obj = package;
        return AE_OK;
    }
    if (object_type != ACPI_COPY_TYPE_SIMPLE) {
        return AE_BAD_PARAMETER;
    }
    if (!source_object) {
        *slot = nullptr;
        return AE_OK;
    }
    // Read through the common header because an element may be a namespace node as well as an
    // operand object.
    const auto type = static_cast<const AcpiDescriptorHeader*>(static_cast<void*>(source_object))->type;
    AcpiOperandObject* copy = AcpiUtCreateInternalObject(type);
    if (!copy) {
        return AE_NO_MEMORY;
    }
    const AcpiStatus status = CopySimpleObject(source_object, copy);
    if (AcpiFailure(status)) {
        AcpiUtRemoveReference(copy);
        return status;
    }
    *slot = copy;
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus CopyIpackageToIpackage(AcpiOperandObject* source_object, AcpiOperandObject* dest_object,
                                  AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    dest_object->common.type = source_object->common.type;
    dest_object->common.flags = source_object->common.flags;
    // One slot more than the count leaves a null entry at the end. Zeroing matters for failures
    // too: slots the walk did not reach are null when the caller releases the partial copy.
    auto** elements = static_cast<AcpiOperandObject**>(
        ACPI_ALLOCATE_ZEROED((AcpiSize{source_object->package.count} + 1) * sizeof(AcpiOperandObject*)));
    if (!elements) {
        AcpiError(ACPI_HERE, "Package allocation failure");
        return trace.Status(AE_NO_MEMORY);
    }
    dest_object->package.elements = elements;
    dest_object->package.count = source_object->package.count;
    return trace.Status(AcpiUtWalkPackageTree(source_object, dest_object, CopyIelementToIelement, walk_state));
}

// The descriptor type is tested before the object type, because a namespace node can carry the
// package type without having any element array. Such a node takes the simple path.
bool IsPackageObject(const AcpiOperandObject* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND &&
           object->common.type == ACPI_TYPE_PACKAGE;
}

}  // namespace

// Fills one external object and puts string or buffer contents at data_space, reporting the bytes
// used rounded up to 8. The caller must provide that room, since no size is passed in to check
// against.
AcpiStatus AcpiUtCopyIsimpleToEsimple(AcpiOperandObject* internal_object, AcpiObject* external_object,
                                      uint8_t* data_space, AcpiSize* buffer_space_used)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{internal_object});

    *buffer_space_used = 0;
    // An empty package element: the zero-filled slot reads as type 0.
    if (!internal_object) {
        return trace.Status(AE_OK);
    }
    // A node has none of the operand fields read below, so it is refused before its type is looked
    // at.
    if (AcpiGetDescriptorType(internal_object) != ACPI_DESC_TYPE_OPERAND) {
        AcpiError(ACPI_HERE, "Received a namespace node [%4.4s] where an operand object is required",
                  AcpiUtGetNodeName(internal_object));
        return trace.Status(AE_AML_INTERNAL);
    }

    std::memset(external_object, 0, sizeof(AcpiObject));
    external_object->type = internal_object->common.type;
    switch (internal_object->common.type) {
    case ACPI_TYPE_INTEGER:
        external_object->integer.value = internal_object->integer.value;
        break;
    case ACPI_TYPE_STRING: {
        const uint32_t length = internal_object->string.length;
        external_object->string.length = length;
        external_object->string.pointer = reinterpret_cast<char*>(data_space);
        if (internal_object->string.pointer) {
            std::memcpy(data_space, internal_object->string.pointer, length);
        }
        // The terminator is written explicitly and not counted in the length. A string of 5
        // characters takes 6 bytes and reports 8; one of 8 characters takes 9 and reports 16.
        data_space[length] = 0;
        *buffer_space_used = RoundUp8(AcpiSize{length} + 1);
        break;
    }
    case ACPI_TYPE_BUFFER: {
        const uint32_t length = internal_object->buffer.length;
        external_object->buffer.length = length;
        // An empty buffer still gets a non-null pointer, although it uses no space. The next data
        // area can therefore start at the same address.
        external_object->buffer.pointer = data_space;
        if (internal_object->buffer.pointer && length) {
            std::memcpy(data_space, internal_object->buffer.pointer, length);
        }
        *buffer_space_used = RoundUp8(length);
        break;
    }
    case ACPI_TYPE_POWER:
        external_object->power_resource.system_level = internal_object->power_resource.system_level;
        external_object->power_resource.resource_order = internal_object->power_resource.resource_order;
        break;
    case ACPI_TYPE_PROCESSOR:
        external_object->processor.proc_id = internal_object->processor.proc_id;
        external_object->processor.pblk_address = internal_object->processor.address;
        external_object->processor.pblk_length = internal_object->processor.length;
        break;
    case ACPI_TYPE_LOCAL_REFERENCE:
        // Only a reference to a named object can be expressed by a node handle; the other classes
        // have no external form here.
        if (internal_object->reference.reference_class != ACPI_REFCLASS_NAME) {
            return trace.Status(AE_TYPE);
        }
        external_object->reference.handle = internal_object->reference.node;
        external_object->reference.actual_type = AcpiNsGetType(internal_object->reference.node);
        break;
    default:
        AcpiError(ACPI_HERE, "Unsupported object type, cannot convert to external object: %s",
                  AcpiUtGetTypeName(internal_object->common.type));
        return trace.Status(AE_SUPPORT);
    }
    return trace.Status(AE_OK);
}

// Called by the package walk for each element, with the Placement as context. Data areas and
// nested element arrays are taken from the same free space in the order of the walk.
AcpiStatus AcpiUtCopyIelementToEelement(uint8_t object_type, AcpiOperandObject* source_object,
                                        AcpiPkgState* state, void* context)
{
    auto* placement = static_cast<Placement*>(context);
    auto* target_package = static_cast<AcpiObject*>(state->dest_object);
    AcpiObject* slot = &target_package->package.elements[state->index];

    switch (object_type) {
    case ACPI_COPY_TYPE_SIMPLE: {
        AcpiSize data_size = 0;
        const AcpiStatus status = AcpiUtCopyIsimpleToEsimple(source_object, slot, placement->free_space, &data_size);
        if (AcpiFailure(status)) {
            return status;
        }
        placement->free_space += data_size;
        placement->length += data_size;
        return AE_OK;
    }
    case ACPI_COPY_TYPE_PACKAGE: {
        const uint32_t count = source_object->package.count;
        slot->type = ACPI_TYPE_PACKAGE;
        slot->package.count = count;
        // The array for the nested elements is reserved at once, before any of their data.
        // Advancing free_space past it keeps the strings and buffers inside from overwriting slots
        // that are filled later.
        slot->package.elements = reinterpret_cast<AcpiObject*>(placement->free_space);
        state->this_target_obj = slot;
        const AcpiSize array_size = kExternalObjectSize * count;
        placement->free_space += array_size;
        placement->length += array_size;
        return AE_OK;
    }
    default:
        return AE_BAD_PARAMETER;
    }
}

AcpiStatus AcpiUtCopyIobjectToEobject(AcpiOperandObject* internal_object, AcpiBuffer* ret_buffer)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{internal_object});

    if (!ret_buffer || !ret_buffer->pointer) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    auto* block = static_cast<uint8_t*>(ret_buffer->pointer);
    auto* top = static_cast<AcpiObject*>(ret_buffer->pointer);

    // The top object sits at the start of the block and its data follows directly. The length is
    // set even when the conversion fails, then covering the object structure alone.
    if (!IsPackageObject(internal_object)) {
        AcpiSize data_size = 0;
        const AcpiStatus status =
            AcpiUtCopyIsimpleToEsimple(internal_object, top, block + kExternalObjectSize, &data_size);
        ret_buffer->length = kExternalObjectSize + data_size;
        return trace.Status(status);
    }

    const uint32_t count = internal_object->package.count;
    top->type = ACPI_TYPE_PACKAGE;
    top->package.count = count;
    top->package.elements = reinterpret_cast<AcpiObject*>(block + kExternalObjectSize);
    // Counts the top object and its element array. With S as the size of an external object, a
    // package of an integer and a 5-character string starts at 3 * S, and the string raises the
    // total to 3 * S + 8.
    const AcpiSize used = kExternalObjectSize * (AcpiSize{count} + 1);
    Placement placement{used, block + used};
    const AcpiStatus status = AcpiUtWalkPackageTree(internal_object, top, AcpiUtCopyIelementToEelement, &placement);
    ret_buffer->length = placement.length;
    return trace.Status(status);
}

// The caller owns the new object on success. An empty external element also succeeds, but yields a
// null object.
AcpiStatus AcpiUtCopyEobjectToIobject(const AcpiObject* external_object, AcpiOperandObject** internal_object)
{
    AcpiTraceScope trace(kThisModule);

    if (!external_object || !internal_object) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (external_object->type == ACPI_TYPE_PACKAGE) {
        return trace.Status(EpackageToIpackage(external_object, internal_object));
    }
    return trace.Status(EsimpleToIsimple(external_object, internal_object));
}

// Makes a deep copy of packages, strings and buffers, while handlers and objects referred to are
// shared by reference. The destination is written only on success.
AcpiStatus AcpiUtCopyIobjectToIobject(AcpiOperandObject* source_desc, AcpiOperandObject** dest_desc,
                                      AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    if (!source_desc || !dest_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const auto type = static_cast<const AcpiDescriptorHeader*>(static_cast<void*>(source_desc))->type;
    AcpiOperandObject* copy = AcpiUtCreateInternalObject(type);
    if (!copy) {
        return trace.Status(AE_NO_MEMORY);
    }
    const AcpiStatus status = IsPackageObject(source_desc) ? CopyIpackageToIpackage(source_desc, copy, walk_state)
                                                           : CopySimpleObject(source_desc, copy);
    if (AcpiFailure(status)) {
        // Also frees what a package walk had copied before it failed, since those elements already
        // hang in the copy.
        AcpiUtRemoveReference(copy);
        return trace.Status(status);
    }
    *dest_desc = copy;
    return trace.Status(AE_OK);
}
