// Operand objects: creation, validation, the package tree walk and the size
// of an object's external form.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/external.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Creates the operand objects the interpreter works with and computes how many bytes an object
// takes in its external form. The create functions share one path: a descriptor comes from the
// operand cache, gets its type and a reference count of one, and then receives its data, with the
// descriptor given back if a later allocation fails. Sizing sends a lone object straight to the
// simple routine and a package through the tree walk, whose callback adds up the elements. The
// walk keeps its position in a linked stack of states instead of recursing, so deep nesting costs
// state objects and not call stack.
ACPI_MODULE("utobject", ACPI_UTILITIES);

namespace {

constexpr AcpiSize kExternalObjectSize = sizeof(AcpiObject);

// Rounds up to a multiple of 8 and leaves multiples alone: 0 stays 0, 5 gives 8, 9 gives 16.
constexpr AcpiSize RoundUp8(AcpiSize length)
{
    return (length + 7) & ~AcpiSize{7};
}

// One level of the package tree walk, a generic state from the state cache.
AcpiPkgState* CreatePkgState(AcpiOperandObject* source, void* target, uint32_t index)
{
    AcpiGenericState* state = AcpiUtCreatePkgState(source, target, index);
    return state ? &state->pkg : nullptr;
}

// CreatePkgState handed out the address of the pkg member, so the cast back relies on that member
// starting where the generic state starts.
void DeletePkgState(AcpiPkgState* state)
{
    AcpiUtDeleteGenericState(reinterpret_cast<AcpiGenericState*>(state));
}

// Frees the given level and each one below it. The next pointer has to be read before the state
// that holds it is released.
void DeleteStateStack(AcpiPkgState* state)
{
    while (state) {
        AcpiPkgState* below = state->next;
        DeletePkgState(state);
        state = below;
    }
}

// Size of the external form of one object that is not a package.
ACPI_MUST_CHECK AcpiStatus GetSimpleObjectSize(AcpiOperandObject* internal_object, AcpiSize* obj_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{internal_object});

    *obj_length = kExternalObjectSize;
    // A null object, such as an unset package element, still takes one external object and counts
    // as success. The length has already been stored, so an error return further down leaves the
    // bare object size in it.
    if (!internal_object) {
        return trace.Status(AE_OK);
    }
    // The descriptor type has to be known before common.type is read, because a namespace node is
    // not laid out as an operand object.
    if (AcpiGetDescriptorType(internal_object) == ACPI_DESC_TYPE_NAMED) {
        AcpiError(ACPI_HERE, "Received a namespace node [%4.4s] where an operand object is required",
                  AcpiUtGetNodeName(internal_object));
        return trace.Status(AE_AML_INTERNAL);
    }

    AcpiSize length = kExternalObjectSize;
    switch (internal_object->common.type) {
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
        break;
    case ACPI_TYPE_STRING:
        // The terminator is counted before rounding: a string of length 7 adds 8 bytes and one of
        // length 8 adds 16.
        length += RoundUp8(AcpiSize{internal_object->string.length} + 1);
        break;
    case ACPI_TYPE_BUFFER:
        // There is no terminator here, so length 8 adds 8 bytes and an empty buffer adds nothing.
        length += RoundUp8(internal_object->buffer.length);
        break;
    case ACPI_TYPE_LOCAL_REFERENCE:
        if (internal_object->reference.reference_class != ACPI_REFCLASS_NAME) {
            AcpiError(ACPI_HERE, "Cannot convert to external object - unsupported Reference Class [%s] 0x%X in object %p",
                      AcpiUtGetReferenceName(internal_object), internal_object->reference.reference_class,
                      internal_object);
            return trace.Status(AE_TYPE);
        }
        {
            const AcpiSize path_length = AcpiNsGetPathnameLength(internal_object->reference.node);
            // A length of zero is treated as a failure and not as an empty path, so no size is
            // returned that lacks room for the name.
            if (path_length == 0) {
                return trace.Status(AE_BAD_PARAMETER);
            }
            length += RoundUp8(path_length);
        }
        break;
    default:
        AcpiError(ACPI_HERE, "Cannot convert to external object - unsupported type [%s] 0x%X in object %p",
                  AcpiUtGetObjectTypeName(internal_object), internal_object->common.type, internal_object);
        return trace.Status(AE_TYPE);
    }
    *obj_length = length;
    return trace.Status(AE_OK);
}

struct PackageSize {
    AcpiSize length;
};

// Walk callback that adds one visited element to the total. An element with no external form ends
// the walk through its error status, so one such element makes sizing the whole package fail.
ACPI_MUST_CHECK AcpiStatus GetElementLength(uint8_t object_type, AcpiOperandObject* source_object, AcpiPkgState* /*state*/,
                            void* context)
{
    auto* size = static_cast<PackageSize*>(context);
    if (object_type == ACPI_COPY_TYPE_PACKAGE) {
        // The nested package's own external object; its elements follow as they are visited.
        size->length += kExternalObjectSize;
        return AE_OK;
    }
    AcpiSize element_length = 0;
    const AcpiStatus status = GetSimpleObjectSize(source_object, &element_length);
    if (AcpiFailure(status)) {
        return status;
    }
    size->length += element_length;
    return AE_OK;
}

// The tests run in this order because common.type may be read only once the pointer is non-null
// and known to be an operand object. A namespace node inside a package therefore counts as simple,
// and GetSimpleObjectSize rejects it.
bool IsPackageObject(const AcpiOperandObject* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND &&
           object->common.type == ACPI_TYPE_PACKAGE;
}

}  // namespace

// Returns an object with one reference, owned by the caller, or null when an allocation fails. The
// module and line are passed down so that the error is reported at the caller's place. String
// text, buffer data and package elements are left for the caller to attach.
AcpiOperandObject* AcpiUtCreateInternalObjectDbg(const char* module, uint32_t line, uint32_t component,
                                                 AcpiObjectType type)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{AcpiUtGetTypeName(type)});

    AcpiOperandObject* object = AcpiUtAllocateObjectDescDbg(module, line, component);
    if (!object) {
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    switch (type) {
    case ACPI_TYPE_REGION:
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD: {
        // These carry their deferred-argument AML in a secondary object.
        AcpiOperandObject* extra = AcpiUtAllocateObjectDescDbg(module, line, component);
        // Neither object has a type or a reference count yet, so the first one goes back to the
        // cache directly and not by dropping a reference.
        if (!extra) {
            AcpiUtDeleteObjectDesc(object);
            return trace.Pointer<AcpiOperandObject>(nullptr);
        }
        extra->common.type = ACPI_TYPE_LOCAL_EXTRA;
        // This single reference belongs to the main object, which reaches the extra one through
        // next_object.
        extra->common.reference_count = 1;
        object->common.next_object = extra;
        break;
    }
    default:
        break;
    }
    object->common.type = static_cast<uint8_t>(type);
    object->common.reference_count = 1;
    return trace.Pointer(object);
}

AcpiOperandObject* AcpiUtCreateIntegerObject(uint64_t value)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* object = AcpiUtCreateInternalObject(ACPI_TYPE_INTEGER);
    if (object) {
        object->integer.value = value;
    }
    return trace.Pointer(object);
}

// The text starts out zeroed with the length already set to string_size, so the caller may fill in
// up to that many bytes and the terminator stays in place.
AcpiOperandObject* AcpiUtCreateStringObject(AcpiSize string_size)
{
    AcpiTraceScope trace(kThisModule);

    // The largest 32-bit value is refused too, unlike in AcpiUtCreateBufferObject, because the
    // extra byte would wrap the allocation size to zero where AcpiSize is 32 bits wide.
    if (string_size >= ACPI_UINT32_MAX) {
        AcpiError(ACPI_HERE, "Could not allocate size %u", ACPI_UINT32_MAX);
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    AcpiOperandObject* object = AcpiUtCreateInternalObject(ACPI_TYPE_STRING);
    if (!object) {
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    // One more byte for the terminator, which Length does not count.
    auto* text = static_cast<char*>(ACPI_ALLOCATE_ZEROED(string_size + 1));
    if (!text) {
        AcpiError(ACPI_HERE, "Could not allocate size %u", static_cast<uint32_t>(string_size + 1));
        // The object already has its type and its one reference, so dropping that reference
        // disposes of it.
        AcpiUtRemoveReference(object);
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    object->string.pointer = text;
    object->string.length = static_cast<uint32_t>(string_size);
    return trace.Pointer(object);
}

AcpiOperandObject* AcpiUtCreateBufferObject(AcpiSize buffer_size)
{
    AcpiTraceScope trace(kThisModule);

    if (buffer_size > ACPI_UINT32_MAX) {
        AcpiError(ACPI_HERE, "Could not allocate size %u", ACPI_UINT32_MAX);
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    AcpiOperandObject* object = AcpiUtCreateInternalObject(ACPI_TYPE_BUFFER);
    if (!object) {
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    // An empty buffer needs no storage: nothing is allocated, the length is 0 and the data is
    // still marked valid.
    if (buffer_size > 0) {
        auto* data = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(buffer_size));
        if (!data) {
            AcpiError(ACPI_HERE, "Could not allocate size %u", static_cast<uint32_t>(buffer_size));
            AcpiUtRemoveReference(object);
            return trace.Pointer<AcpiOperandObject>(nullptr);
        }
        object->buffer.pointer = data;
    }
    object->buffer.length = static_cast<uint32_t>(buffer_size);
    object->buffer.flags |= AOPOBJ_DATA_VALID;
    return trace.Pointer(object);
}

AcpiOperandObject* AcpiUtCreatePackageObject(uint32_t count)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{count});

    // The extra slot would bring this count to 2^32, which a 32-bit AcpiSize turns into 0.
    if (count == ACPI_UINT32_MAX) {
        AcpiError(ACPI_HERE, "Could not allocate size %u", ACPI_UINT32_MAX);
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    AcpiOperandObject* object = AcpiUtCreateInternalObject(ACPI_TYPE_PACKAGE);
    if (!object) {
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    // One slot more than the count, always empty.
    const AcpiSize array_size = (AcpiSize{count} + 1) * sizeof(AcpiOperandObject*);
    // A count of 3 gives four null pointers, 32 bytes with 8-byte pointers. The zeroing matters: a
    // slot the caller has not filled reads as null, which the tree walk accepts.
    auto** elements = static_cast<AcpiOperandObject**>(ACPI_ALLOCATE_ZEROED(array_size));
    if (!elements) {
        AcpiUtDeleteObjectDesc(object);
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    object->package.elements = elements;
    object->package.count = count;
    return trace.Pointer(object);
}

// Goes by the descriptor type alone and does not check the object's own type. A non-null pointer
// must lead to some kind of descriptor, since its header is read.
bool AcpiUtValidInternalObject(const void* object)
{
    if (!object) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "**** Null Object Ptr\n");
        return false;
    }
    if (AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND) {
        return true;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "%p is not an ACPI operand obj [%s]\n", object, AcpiUtGetDescriptorName(object));
    return false;
}

// Marks the descriptor as an operand object but leaves its type and reference count to the caller;
// AcpiUtCreateInternalObjectDbg sets both.
AcpiOperandObject* AcpiUtAllocateObjectDescDbg(const char* module, uint32_t line, uint32_t /*component*/)
{
    AcpiTraceScope trace(kThisModule);

    auto* object = static_cast<AcpiOperandObject*>(AcpiOsAcquireObject(AcpiGbl_OperandCache));
    if (!object) {
        AcpiError(module, line, "Could not allocate an object descriptor");
        return trace.Pointer<AcpiOperandObject>(nullptr);
    }
    object->common.descriptor_type = ACPI_DESC_TYPE_OPERAND;
    ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "%p Size %X\n", object, static_cast<uint32_t>(sizeof(AcpiOperandObject)));
    return trace.Pointer(object);
}

// Gives back the descriptor itself and nothing it points to, without looking at the reference
// count. Attached text, data, elements or extra objects must be dealt with beforehand.
void AcpiUtDeleteObjectDesc(AcpiOperandObject* object)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});

    if (!object || AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        AcpiError(ACPI_HERE, "%p is not an ACPI Operand object [%s]", object, AcpiUtGetDescriptorName(object));
        return;
    }
    (void)AcpiOsReleaseObject(AcpiGbl_OperandCache, object);  // fails only once the caches are gone
}

// Visits the tree depth first, in element order, and stops at the first failing callback. For {1,
// {2, 3}, 4} the callback sees 1, the inner package, 2, 3 and 4; the outermost package is not
// reported. The source must be a package, and no package may contain itself, or the walk would
// keep descending until it runs out of states.
AcpiStatus AcpiUtWalkPackageTree(AcpiOperandObject* source_object, void* target_object,
                                 AcpiPkgCallback walk_callback, void* context)
{
    AcpiTraceScope trace(kThisModule);

    AcpiPkgState* state = CreatePkgState(source_object, target_object, 0);
    if (!state) {
        return trace.Status(AE_NO_MEMORY);
    }

    while (state) {
        // Slot 0 is visited even in an empty package: the array always has count + 1 slots.
        AcpiOperandObject** elements = state->source_object->package.elements;
        AcpiOperandObject* element = elements ? elements[state->index] : nullptr;
        if (IsPackageObject(element)) {
            AcpiStatus status = walk_callback(ACPI_COPY_TYPE_PACKAGE, element, state, context);
            if (AcpiFailure(status)) {
                DeleteStateStack(state);
                return trace.Status(status);
            }
            // The parent's index still points at this package and moves on only when the nested
            // level is finished. The target is read after the callback has run, so the callback
            // can set it for the new level.
            AcpiPkgState* nested = CreatePkgState(element, state->this_target_obj, 0);
            if (!nested) {
                DeleteStateStack(state);
                return trace.Status(AE_NO_MEMORY);
            }
            nested->walk_state = state->walk_state;
            nested->num_packages = state->num_packages + 1;
            nested->next = state;
            state = nested;
            continue;
        }

        const AcpiStatus status = walk_callback(ACPI_COPY_TYPE_SIMPLE, element, state, context);
        if (AcpiFailure(status)) {
            DeleteStateStack(state);
            return trace.Status(status);
        }
        state->index++;
        // Finished levels hand over to their parent's next slot.
        while (state && state->index >= state->source_object->package.count) {
            // One element can close several levels: in {1, {2}}, finishing 2 ends the inner
            // package, moves the outer index from 1 to 2 and so ends the outer one too. A null
            // parent ends the walk.
            AcpiPkgState* parent = state->next;
            DeletePkgState(state);
            state = parent;
            if (state) {
                state->index++;
            }
        }
    }
    return trace.Status(AE_OK);
}

// If sizing a package fails, *obj_length is left unwritten.
AcpiStatus AcpiUtGetObjectSize(AcpiOperandObject* internal_object, AcpiSize* obj_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{internal_object});

    if (!obj_length) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!IsPackageObject(internal_object)) {
        return trace.Status(GetSimpleObjectSize(internal_object, obj_length));
    }
    // The outermost package's own object is counted up front because the walk does not report it.
    // {5, "ABC"} comes to three external objects plus 8 bytes of text, and an empty package to two
    // objects, since its slot 0 is visited.
    PackageSize size{kExternalObjectSize};
    const AcpiStatus status = AcpiUtWalkPackageTree(internal_object, nullptr, GetElementLength, &size);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *obj_length = size.length;
    return trace.Status(AE_OK);
}
