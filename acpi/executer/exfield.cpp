// Field reads and writes: Buffer Fields, Region Fields, Bank Fields and Index Fields.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

// Moves data between AML values and fields, with one read entry point and one write entry point
// that share the helpers above them. Both first finish a Buffer Field whose arguments are still
// pending, then choose a route by the address space of a Region Field. GPIO and the serial buses
// go to their own routines, PCC fields are copied to or from a shared memory buffer kept on the
// region object, and the rest goes through bit-level extract or insert between a Global Lock
// acquire and release. A PCC write reaches the region handler only when it lands on the command
// bytes, so a caller must store the other PCC fields before the command.
ACPI_MODULE("exfield", ACPI_EXECUTER);

namespace {

// The PCC doorbell: a write to a subspace's command bytes hands the whole
// shared buffer to the handler.  The master subspace (Address 3) keeps its
// command at bytes 12 to 15, a generic subspace at bytes 4 and 5.
constexpr uint64_t kPccMasterSubspace = 3;

bool IsPccCommand(const AcpiOperandObject* region, uint32_t byte_offset)
{
    // With address 3, a field starting at byte 12 or 15 rings the doorbell and one at byte 16 does
    // not. With another address, byte 12 is plain data.
    if (region->region.address == kPccMasterSubspace && byte_offset >= 12 && byte_offset < 16) {
        return true;
    }
    return byte_offset == 4 || byte_offset == 5;
}

uint64_t FieldByteLength(const AcpiOperandObject* obj_desc)
{
    // Rounds up to whole bytes: 0 bits give 0, 8 give 1 and 33 give 5. Widening before the
    // addition keeps a bit length near the 32-bit limit from wrapping to a tiny size.
    return (uint64_t{obj_desc->common_field.bit_length} + 7) / 8;
}

// The space of a Region Field's region, or none for every other field.
bool IsRegionFieldOf(const AcpiOperandObject* obj_desc, uint8_t* space_id)
{
    // The space id is written only on a true return, so callers must test the result before they
    // look at the id.
    if (obj_desc->common.type != ACPI_TYPE_LOCAL_REGION_FIELD) {
        return false;
    }
    const AcpiOperandObject* region = obj_desc->field.region_obj;
    if (!region || region->common.type != ACPI_TYPE_REGION) {
        return false;
    }
    *space_id = region->region.space_id;
    return true;
}

// These spaces exchange whole transactions through dedicated routines, so both entry points divert
// them before any generic buffer is set up.
bool IsSerialSpace(uint8_t space_id)
{
    return space_id == ACPI_ADR_SPACE_SMBUS || space_id == ACPI_ADR_SPACE_IPMI || space_id == ACPI_ADR_SPACE_GSBUS;
}

// The PCC shared buffer and the field's bytes in it.  The buffer is made
// here if the Field declaration came before the region knew its length.
ACPI_MUST_CHECK AcpiStatus PccWindow(AcpiOperandObject* obj_desc, uint8_t** window, uint64_t* length)
{
    AcpiOperandObject* region = obj_desc->field.region_obj;
    // The region's arguments have to be evaluated before its length is used below, both to size
    // the buffer and to check the bounds.
    if (!(region->common.flags & AOPOBJ_DATA_VALID)) {
        const AcpiStatus status = AcpiDsGetRegionArguments(region);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    // The buffer is made once and stays on the region object, so all fields of the region see the
    // same bytes. It starts zeroed, so bytes nobody has written read as zero.
    if (!region->region.pointer && region->region.length) {
        region->region.pointer = ACPI_ALLOCATE_ZEROED(region->region.length);
        if (!region->region.pointer) {
            return AE_NO_MEMORY;
        }
    }
    *length = FieldByteLength(obj_desc);
    // The sum is done in 64 bits so that a large offset cannot wrap past the check. A 2-byte field
    // at offset 4 ends at 6: a region of length 6 accepts it, one of length 5 does not. A
    // zero-length field can pass without a buffer, which is why callers test the length before
    // copying.
    const uint64_t end = uint64_t{obj_desc->field.base_byte_offset} + *length;
    if (end > region->region.length || (*length && !region->region.pointer)) {
        AcpiError(ACPI_HERE, "Field [%4.4s] Base+Length %u+%u is beyond end of region [%4.4s] (length %u)",
                  AcpiUtGetNodeName(obj_desc->field.node), obj_desc->field.base_byte_offset,
                  static_cast<uint32_t>(*length), AcpiUtGetNodeName(region->region.node), region->region.length);
        return AE_AML_REGION_LIMIT;
    }
    *window = static_cast<uint8_t*>(region->region.pointer) + obj_desc->field.base_byte_offset;
    return AE_OK;
}

// The bytes a value writes into a field: an Integer its eight value bytes,
// least significant first, a String or Buffer its data.
ACPI_MUST_CHECK AcpiStatus SourceBytes(AcpiOperandObject* source_desc, uint8_t (&integer_bytes)[8], const uint8_t** bytes,
                       uint32_t* length)
{
    // Nothing is allocated here. The returned pointer refers either to the caller's array or to
    // the source object's own data, so both must outlive its use.
    switch (source_desc->common.type) {
    case ACPI_TYPE_INTEGER:
        std::memcpy(integer_bytes, &source_desc->integer.value, sizeof(integer_bytes));
        *bytes = integer_bytes;
        *length = sizeof(integer_bytes);
        return AE_OK;
    case ACPI_TYPE_STRING:
        *bytes = reinterpret_cast<const uint8_t*>(source_desc->string.pointer);
        *length = source_desc->string.length;
        return AE_OK;
    case ACPI_TYPE_BUFFER:
        *bytes = source_desc->buffer.pointer;
        *length = source_desc->buffer.length;
        return AE_OK;
    // The outputs stay unset for other types, so the caller must stop on this status.
    default:
        return AE_AML_OPERAND_TYPE;
    }
}

// Does nothing for other field types or for a Buffer Field already marked valid. Both entry points
// call it before they use the field's bit length or offsets, which are not dependable until the
// arguments have been evaluated.
ACPI_MUST_CHECK AcpiStatus CompleteBufferField(AcpiOperandObject* obj_desc)
{
    if (obj_desc->common.type != ACPI_TYPE_BUFFER_FIELD || (obj_desc->common.flags & AOPOBJ_DATA_VALID)) {
        return AE_OK;
    }
    return AcpiDsGetBufferFieldArguments(obj_desc);
}

}  // namespace

// Reads a field into a new Integer or Buffer.
AcpiStatus AcpiExReadDataFromField(AcpiWalkState* /*walk_state*/, AcpiOperandObject* obj_desc,
                                   AcpiOperandObject** ret_buffer_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (!obj_desc) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    if (!ret_buffer_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiStatus status = CompleteBufferField(obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    uint8_t space_id = 0;
    const bool is_region_field = IsRegionFieldOf(obj_desc, &space_id);
    if (is_region_field && IsSerialSpace(space_id)) {
        return trace.Status(AcpiExReadSerialBus(obj_desc, ret_buffer_desc));
    }

    // Fields wider than an Integer read as a Buffer of their own length.
    const uint64_t byte_length = FieldByteLength(obj_desc);
    void* buffer = nullptr;
    uint32_t buffer_length = 0;
    AcpiOperandObject* value = nullptr;
    // The limit follows the current Integer width: a 33-bit field needs 5 bytes, so it becomes a
    // Buffer when Integers are 4 bytes wide and an Integer when they are 8.
    if (byte_length > AcpiGbl_IntegerByteWidth) {
        // The size is checked before the allocation, so an oversized field is refused without
        // asking for the memory.
        status = AcpiExCheckResultSize("Field", byte_length);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        value = AcpiUtCreateBufferObject(byte_length);
        if (!value) {
            return trace.Status(AE_NO_MEMORY);
        }
        buffer = value->buffer.pointer;
        buffer_length = value->buffer.length;
    } else {
        // Starting from zero matters for narrow fields: a 2-byte PCC read fills only the two low
        // bytes and leaves the rest of the value zero.
        value = AcpiUtCreateIntegerObject(0);
        if (!value) {
            return trace.Status(AE_NO_MEMORY);
        }
        buffer = &value->integer.value;
        buffer_length = AcpiGbl_IntegerByteWidth;
    }
    // Holds the new object from here on, so the failing return below needs no release of its own
    // and the caller's pointer is set only on success.
    OperandRef result(value);

    if (is_region_field && space_id == ACPI_ADR_SPACE_GPIO) {
        status = AcpiExReadGpio(obj_desc, buffer);
    } else if (is_region_field && space_id == ACPI_ADR_SPACE_PLATFORM_COMM) {
        uint8_t* window = nullptr;
        uint64_t length = 0;
        status = PccWindow(obj_desc, &window, &length);
        // A PCC read is a plain copy from the shared buffer and does not call the handler. The
        // result has room for it, since it was sized from the same byte length.
        if (AcpiSuccess(status) && length) {
            std::memcpy(buffer, window, length);
        }
    } else {
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldRead [TO]:   Obj %p, Type %X, Buf %p, ByteLen %X\n",
                         static_cast<void*>(obj_desc), obj_desc->common.type, buffer, buffer_length);
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldRead [FROM]: BitLen %X, BitOff %X, ByteOff %X\n",
                         obj_desc->common_field.bit_length, obj_desc->common_field.start_field_bit_offset,
                         obj_desc->common_field.base_byte_offset);
        AcpiExAcquireGlobalLock(obj_desc->common_field.field_flags);
        status = AcpiExExtractFromField(obj_desc, buffer, buffer_length);
        // The release comes before the status test so that a failed extract does not leave the
        // lock held.
        AcpiExReleaseGlobalLock(obj_desc->common_field.field_flags);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *ret_buffer_desc = result.HandOver();
    return trace.Status(AE_OK);
}

// Writes a value to a field.
AcpiStatus AcpiExWriteDataToField(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                                  AcpiOperandObject** result_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (!source_desc || !obj_desc) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    AcpiStatus status = CompleteBufferField(obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    uint8_t space_id = 0;
    const bool is_region_field = IsRegionFieldOf(obj_desc, &space_id);
    // GPIO and serial writes take the source object itself, so they branch off before it is
    // reduced to bytes.
    if (is_region_field && space_id == ACPI_ADR_SPACE_GPIO) {
        return trace.Status(AcpiExWriteGpio(source_desc, obj_desc, result_desc));
    }
    if (is_region_field && IsSerialSpace(space_id)) {
        OperandRef answer;
        status = AcpiExWriteSerialBus(source_desc, obj_desc, answer.Out());
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // The device's answer is the value of the store, if anyone takes it.
        if (result_desc) {
            // The old result is dropped only after the transfer has succeeded; on failure the
            // caller's pointer is left as it was.
            if (*result_desc) {
                AcpiUtRemoveReference(*result_desc);
            }
            *result_desc = answer.HandOver();
        }
        return trace.Status(AE_OK);
    }

    uint8_t integer_bytes[8] = {};
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    status = SourceBytes(source_desc, integer_bytes, &bytes, &length);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Cannot write [%s] to a field", AcpiUtGetObjectTypeName(source_desc));
        return trace.Status(status);
    }

    if (is_region_field && space_id == ACPI_ADR_SPACE_PLATFORM_COMM) {
        uint8_t* window = nullptr;
        uint64_t field_length = 0;
        status = PccWindow(obj_desc, &window, &field_length);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // A short source is zero-extended to the field, a long one cut.
        const uint64_t copy_length = length < field_length ? length : field_length;
        // An empty source may come with a null pointer, so the copy is skipped and the whole field
        // is zeroed below.
        if (copy_length) {
            std::memcpy(window, bytes, copy_length);
        }
        if (field_length > copy_length) {
            std::memset(window + copy_length, 0, field_length - copy_length);
        }
        AcpiOperandObject* region = obj_desc->field.region_obj;
        // Writes outside the command bytes end here, having changed only the shared buffer.
        if (!IsPccCommand(region, obj_desc->field.base_byte_offset)) {
            return trace.Status(AE_OK);
        }
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "PCC COMD field has been written. Invoking PCC handler now.\n");
        // The handler is given the start of the shared buffer rather than the field's window, so
        // it sees the command together with everything stored earlier. The copy above must
        // therefore come first.
        return trace.Status(
            AcpiExAccessRegion(obj_desc, 0, static_cast<uint64_t*>(region->region.pointer), ACPI_WRITE));
    }

    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldWrite [FROM]: Obj %p (%s:%X), Buf %p, ByteLen %X\n",
                     static_cast<void*>(source_desc), AcpiUtGetTypeName(source_desc->common.type),
                     source_desc->common.type, static_cast<const void*>(bytes), length);
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "FieldWrite [TO]:   Obj %p (%s:%X), BitLen %X, BitOff %X, ByteOff %X\n",
                     static_cast<void*>(obj_desc), AcpiUtGetTypeName(obj_desc->common.type), obj_desc->common.type,
                     obj_desc->common_field.bit_length, obj_desc->common_field.start_field_bit_offset,
                     obj_desc->common_field.base_byte_offset);
    AcpiExAcquireGlobalLock(obj_desc->common_field.field_flags);
    status = AcpiExInsertIntoField(obj_desc, const_cast<uint8_t*>(bytes), length);
    // Released whatever the insert returned; its status is passed on afterwards.
    AcpiExReleaseGlobalLock(obj_desc->common_field.field_flags);
    return trace.Status(status);
}
