// Field accesses that move whole buffers or single pins rather than datums:
// SMBus, IPMI and GenericSerialBus transactions, and GeneralPurposeIo pins.
#include <cstring>
#include <iterator>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exserial", ACPI_EXECUTER);

namespace {

constexpr int16_t kInvalidProtocol = -1;

// Data bytes of each GenericSerialBus access attribute; 255 is a block whose
// length the device gives.  ORDER: attribute values 0x0 to 0xF.
constexpr int16_t AcpiProtocolLengths[] = {
    kInvalidProtocol,  // 0x0
    kInvalidProtocol,  // 0x1
    0,                 // 0x2 quick
    kInvalidProtocol,  // 0x3
    1,                 // 0x4 send/receive
    kInvalidProtocol,  // 0x5
    1,                 // 0x6 byte
    kInvalidProtocol,  // 0x7
    2,                 // 0x8 word
    kInvalidProtocol,  // 0x9
    255,               // 0xA block
    255,               // 0xB bytes
    2,                 // 0xC process call
    255,               // 0xD block process call
    255,               // 0xE raw bytes
    255,               // 0xF raw process bytes
};
static_assert(sizeof(AcpiProtocolLengths) / sizeof(AcpiProtocolLengths[0]) == 16);

// The bidirectional protocol writes before it reads, so it has nothing to read alone.
constexpr uint32_t kAttribRawProcessBytes = 0x0F;

// The transaction buffer of a serial-bus field and the handler function
// code that goes with it.
ACPI_MUST_CHECK AcpiStatus SerialTransfer(AcpiOperandObject* obj_desc, uint32_t direction, uint32_t* buffer_length,
                          uint32_t* function)
{
    const AcpiOperandObject* region = obj_desc->field.region_obj;
    if (obj_desc->common.type != ACPI_TYPE_LOCAL_REGION_FIELD || !region || region->common.type != ACPI_TYPE_REGION) {
        return AE_AML_OPERAND_TYPE;
    }
    const uint32_t attribute = obj_desc->field.attribute;
    switch (region->region.space_id) {
    case ACPI_ADR_SPACE_SMBUS:
        *buffer_length = ACPI_SMBUS_BUFFER_SIZE;
        *function = direction | (attribute << 16);
        return AE_OK;
    case ACPI_ADR_SPACE_IPMI:
        *buffer_length = ACPI_IPMI_BUFFER_SIZE;
        *function = direction;
        return AE_OK;
    case ACPI_ADR_SPACE_GSBUS: {
        if (direction == ACPI_READ && attribute == kAttribRawProcessBytes) {
            AcpiError(ACPI_HERE, "Invalid direct read using bidirectional write-then-read protocol");
            return AE_AML_PROTOCOL;
        }
        uint32_t data_length = 0;
        const AcpiStatus status = AcpiExGetProtocolBufferLength(attribute, &data_length);
        if (AcpiFailure(status)) {
            AcpiError(ACPI_HERE, "Invalid protocol ID for GSBus: 0x%4.4X", attribute);
            return status;
        }
        *buffer_length = ACPI_SERIAL_HEADER_SIZE + data_length;
        *function = direction | (attribute << 16);
        return AE_OK;
    }
    default:
        return AE_AML_INVALID_SPACE_ID;
    }
}

// One region access at datum offset 0 under the field's lock rule.
ACPI_MUST_CHECK AcpiStatus LockedAccess(AcpiOperandObject* obj_desc, void* data, uint32_t function)
{
    AcpiExAcquireGlobalLock(obj_desc->common_field.field_flags);
    const AcpiStatus status = AcpiExAccessRegion(obj_desc, 0, static_cast<uint64_t*>(data), function);
    AcpiExReleaseGlobalLock(obj_desc->common_field.field_flags);
    return status;
}

uint64_t FieldByteLength(const AcpiOperandObject* obj_desc)
{
    return (uint64_t{obj_desc->common_field.bit_length} + 7) / 8;
}

}  // namespace

AcpiStatus AcpiExGetProtocolBufferLength(uint32_t protocol_id, uint32_t* return_length)
{
    AcpiTraceScope trace(kThisModule);

    if (protocol_id >= std::size(AcpiProtocolLengths) || AcpiProtocolLengths[protocol_id] == kInvalidProtocol) {
        AcpiError(ACPI_HERE, "Invalid Field/AccessAs protocol ID: 0x%4.4X", protocol_id);
        return trace.Status(AE_AML_PROTOCOL);
    }
    *return_length = static_cast<uint32_t>(AcpiProtocolLengths[protocol_id]);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExReadGpio(AcpiOperandObject* obj_desc, void* buffer)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "GPIO FieldRead [FROM]:  Pin %u Bits %u\n", obj_desc->field.pin_number_index,
                     obj_desc->field.bit_length);
    // The dispatch hands the handler the field's bit length as the width, so
    // the handler may fill that many bits: a short field reads through a
    // full 64-bit temporary, a long one straight into the caller's bytes.
    const uint64_t byte_length = FieldByteLength(obj_desc);
    auto* bytes = static_cast<uint8_t*>(buffer);
    AcpiStatus status = AE_OK;
    if (byte_length > sizeof(uint64_t)) {
        status = LockedAccess(obj_desc, bytes, ACPI_READ);
    } else {
        uint64_t value = 0;
        status = LockedAccess(obj_desc, &value, ACPI_READ);
        if (AcpiSuccess(status)) {
            std::memcpy(bytes, &value, byte_length);
        }
    }
    // Bits a handler set above the pins it was asked for are not the field's.
    const uint32_t tail_bits = obj_desc->field.bit_length % 8;
    if (AcpiSuccess(status) && tail_bits) {
        bytes[byte_length - 1] &= static_cast<uint8_t>((1u << tail_bits) - 1);
    }
    return trace.Status(status);
}

AcpiStatus AcpiExWriteGpio(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                           AcpiOperandObject** /*return_buffer*/)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (source_desc->common.type != ACPI_TYPE_INTEGER) {
        AcpiError(ACPI_HERE, "GPIO write requires Integer, found type %s", AcpiUtGetObjectTypeName(source_desc));
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    uint64_t value = source_desc->integer.value;
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "GPIO FieldWrite [FROM]: (%s:%X), Value %.8X  [TO]: Pin %u Bits %u\n",
                     AcpiUtGetTypeName(source_desc->common.type), source_desc->common.type,
                     static_cast<uint32_t>(value), obj_desc->field.pin_number_index, obj_desc->field.bit_length);

    // As for a read, the handler may take as many bits as the field is long.
    const uint64_t byte_length = FieldByteLength(obj_desc);
    if (byte_length <= sizeof(uint64_t)) {
        return trace.Status(LockedAccess(obj_desc, &value, ACPI_WRITE));
    }
    AcpiStatus status = AcpiExCheckResultSize("GPIO field", byte_length);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    auto* bytes = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(byte_length));
    if (!bytes) {
        return trace.Status(AE_NO_MEMORY);
    }
    std::memcpy(bytes, &value, sizeof(value));
    status = LockedAccess(obj_desc, bytes, ACPI_WRITE);
    ACPI_FREE(bytes);
    return trace.Status(status);
}

AcpiStatus AcpiExReadSerialBus(AcpiOperandObject* obj_desc, AcpiOperandObject** return_buffer)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    uint32_t buffer_length = 0;
    uint32_t function = 0;
    AcpiStatus status = SerialTransfer(obj_desc, ACPI_READ, &buffer_length, &function);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    OperandRef buffer_desc(AcpiUtCreateBufferObject(buffer_length));
    if (!buffer_desc) {
        return trace.Status(AE_NO_MEMORY);
    }
    status = LockedAccess(obj_desc, buffer_desc->buffer.pointer, function);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *return_buffer = buffer_desc.HandOver();
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExWriteSerialBus(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                                AcpiOperandObject** return_buffer)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (source_desc->common.type != ACPI_TYPE_BUFFER) {
        AcpiError(ACPI_HERE, "SMBus/IPMI/GenericSerialBus write requires Buffer, found type %s",
                  AcpiUtGetObjectTypeName(source_desc));
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    uint32_t buffer_length = 0;
    uint32_t function = 0;
    AcpiStatus status = SerialTransfer(obj_desc, ACPI_WRITE, &buffer_length, &function);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The same buffer carries the request in and the device's answer back.
    OperandRef buffer_desc(AcpiUtCreateBufferObject(buffer_length));
    if (!buffer_desc) {
        return trace.Status(AE_NO_MEMORY);
    }
    const uint32_t copy_length = source_desc->buffer.length < buffer_length ? source_desc->buffer.length : buffer_length;
    if (copy_length) {
        std::memcpy(buffer_desc->buffer.pointer, source_desc->buffer.pointer, copy_length);
    }
    status = LockedAccess(obj_desc, buffer_desc->buffer.pointer, function);
    if (AcpiFailure(status) || !return_buffer) {
        return trace.Status(status);
    }
    *return_buffer = buffer_desc.HandOver();
    return trace.Status(AE_OK);
}
