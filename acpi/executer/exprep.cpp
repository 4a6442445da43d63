// Field units from their declarations: the access geometry every field
// kind shares, and the Region, Bank and Index field objects a Field,
// BankField or IndexField element stands for.
#include <iterator>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/parseop.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exprep", ACPI_EXECUTER);

namespace {

constexpr uint8_t kAccessTypeMask = 0x0F;

struct FieldAccess {
    uint8_t bit_width;
    uint8_t byte_alignment;
};

// ORDER: access types 0 to 5 of the field flags.
constexpr FieldAccess kFieldAccess[] = {
    {8, 1},   // AnyAcc
    {8, 1},   // ByteAcc
    {16, 2},  // WordAcc
    {32, 4},  // DWordAcc
    {64, 8},  // QWordAcc
    {8, 1},   // BufferAcc
};

// Bits per access and the byte alignment of the first datum; 0 for an invalid access type.
uint32_t AcpiExDecodeFieldAccess(const AcpiOperandObject* obj_desc, uint8_t field_flags,
                                 uint32_t* return_byte_alignment)
{
    const uint32_t access_type = field_flags & kAccessTypeMask;
    if (access_type >= std::size(kFieldAccess)) {
        AcpiError(ACPI_HERE, "Unknown field access type 0x%X", access_type);
        return 0;
    }
    const FieldAccess& access = kFieldAccess[access_type];
    // A buffer field may start at any byte of its buffer.
    *return_byte_alignment = obj_desc->common.type == ACPI_TYPE_BUFFER_FIELD ? 1 : access.byte_alignment;
    return access.bit_width;
}

AcpiOperandObject* AttachedObject(AcpiNsNode* node)
{
    return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
}

// Fills what only a Region Field has: region, connection and the EC's whole-field access.
ACPI_MUST_CHECK AcpiStatus PrepRegionField(AcpiCreateFieldInfo* info, AcpiOperandObject* obj_desc, AcpiOperandObject* region)
{
    AcpiObjectRegionField& field = obj_desc->field;
    // The reference matches the one the field's own count carries down to it.
    field.region_obj = region;
    AcpiUtAddReference(region);
    field.access_length = info->access_length;

    if (info->connection_node) {
        AcpiOperandObject* connection = AttachedObject(info->connection_node);
        if (!connection || connection->common.type != ACPI_TYPE_BUFFER) {
            AcpiError(ACPI_HERE, "Connection [%4.4s] is not a Buffer (%s)", AcpiUtGetNodeName(info->connection_node),
                      AcpiUtGetObjectTypeName(connection));
            return AE_AML_OPERAND_TYPE;
        }
        if (!(connection->common.flags & AOPOBJ_DATA_VALID)) {
            const AcpiStatus status = AcpiDsGetBufferArguments(connection);
            if (AcpiFailure(status)) {
                return status;
            }
        }
        field.resource_buffer = connection->buffer.pointer;
        field.resource_length =
            static_cast<uint16_t>(connection->buffer.length > 0xFFFF ? 0xFFFF : connection->buffer.length);
    } else if (info->resource_buffer) {
        field.resource_buffer = info->resource_buffer;
        field.resource_length = info->resource_length;
    }
    field.pin_number_index = info->pin_number_index;

    // The EC moves a multi-byte field in one transaction, not byte by byte.
    if (region->region.space_id == ACPI_ADR_SPACE_EC && field.bit_length > 8) {
        const uint64_t byte_width = (uint64_t{field.bit_length} + 7) / 8;
        if (byte_width < 256) {
            field.access_byte_width = static_cast<uint8_t>(byte_width);
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "RegionField: BitOff %X, Off %X, Gran %X, Region %p\n",
                     field.start_field_bit_offset, field.base_byte_offset, field.access_byte_width,
                     static_cast<void*>(region));
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus PrepBankField(AcpiCreateFieldInfo* info, AcpiOperandObject* obj_desc, AcpiOperandObject* region)
{
    AcpiObjectBankField& field = obj_desc->bank_field;
    field.value = info->bank_value;
    field.region_obj = region;
    AcpiUtAddReference(region);

    AcpiOperandObject* bank = AttachedObject(info->register_node);
    if (!bank) {
        AcpiError(ACPI_HERE, "Null Bank Object during field prep");
        return AE_AML_INTERNAL;
    }
    field.bank_obj = bank;
    AcpiUtAddReference(bank);

    // The bank value is an expression; its AML is kept for deferred evaluation.
    const auto* op = reinterpret_cast<const AcpiParseObject*>(info->data_register_node);
    AcpiOperandObject* extra = AcpiNsGetSecondaryObject(obj_desc);
    if (op && extra) {
        extra->extra.aml_start = const_cast<uint8_t*>(op->named.data);
        extra->extra.aml_length = op->named.length;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "Bank Field: BitOff %X, Off %X, Gran %X, Region %p, BankReg %p\n",
                     field.start_field_bit_offset, field.base_byte_offset, field.access_byte_width,
                     static_cast<void*>(region), static_cast<void*>(bank));
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus PrepIndexField(AcpiCreateFieldInfo* info, AcpiOperandObject* obj_desc)
{
    AcpiObjectIndexField& field = obj_desc->index_field;
    AcpiOperandObject* index = AttachedObject(info->register_node);
    AcpiOperandObject* data = AttachedObject(info->data_register_node);
    if (!index || !data) {
        AcpiError(ACPI_HERE, "Null Index Object during field prep");
        return AE_AML_INTERNAL;
    }
    field.index_obj = index;
    AcpiUtAddReference(index);
    field.data_obj = data;
    AcpiUtAddReference(data);

    // The index register selects aligned datums; the offset inside one is the field's own.
    const uint32_t byte_offset = info->field_bit_position / 8;
    field.value = byte_offset - byte_offset % field.access_byte_width;
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "IndexField: BitOff %X, Off %X, Value %X, Gran %X, Index %p, Data %p\n",
                     field.start_field_bit_offset, field.base_byte_offset, field.value, field.access_byte_width,
                     static_cast<void*>(index), static_cast<void*>(data));
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiExPrepCommonFieldObject(AcpiOperandObject* obj_desc, uint8_t field_flags, uint8_t field_attribute,
                                       uint32_t field_bit_position, uint32_t field_bit_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    AcpiObjectFieldCommon& field = obj_desc->common_field;
    field.field_flags = field_flags;
    field.attribute = field_attribute;
    field.bit_length = field_bit_length;

    uint32_t byte_alignment = 0;
    const uint32_t access_bit_width = AcpiExDecodeFieldAccess(obj_desc, field_flags, &byte_alignment);
    if (!access_bit_width) {
        return trace.Status(AE_AML_OPERAND_VALUE);
    }
    field.access_byte_width = static_cast<uint8_t>(access_bit_width / 8);
    // The first datum starts on the access alignment; the field begins some bits into it.
    const uint32_t byte_offset = field_bit_position / 8;
    field.base_byte_offset = byte_offset - byte_offset % byte_alignment;
    field.start_field_bit_offset = static_cast<uint8_t>(field_bit_position - 8 * field.base_byte_offset);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExPrepFieldValue(AcpiCreateFieldInfo* info)
{
    AcpiTraceScope trace(kThisModule);

    const AcpiObjectType type = info->field_type;
    if (type != ACPI_TYPE_LOCAL_REGION_FIELD && type != ACPI_TYPE_LOCAL_BANK_FIELD &&
        type != ACPI_TYPE_LOCAL_INDEX_FIELD) {
        return trace.Status(AE_AML_INTERNAL);
    }
    AcpiOperandObject* region = nullptr;
    if (type == ACPI_TYPE_LOCAL_REGION_FIELD || type == ACPI_TYPE_LOCAL_BANK_FIELD) {
        if (!info->region_node) {
            AcpiError(ACPI_HERE, "Null RegionNode");
            return trace.Status(AE_AML_NO_OPERAND);
        }
        const AcpiObjectType region_type = AcpiNsGetType(info->region_node);
        region = AttachedObject(info->region_node);
        if (region_type != ACPI_TYPE_REGION || !region) {
            AcpiError(ACPI_HERE, "Needed Region, found type 0x%X (%s)", region_type, AcpiUtGetTypeName(region_type));
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
    }

    AcpiOperandObject* obj_desc = AcpiUtCreateInternalObject(type);
    if (!obj_desc) {
        return trace.Status(AE_NO_MEMORY);
    }
    obj_desc->common_field.node = info->field_node;
    AcpiStatus status = AcpiExPrepCommonFieldObject(obj_desc, info->field_flags, info->attribute,
                                                    info->field_bit_position, info->field_bit_length);
    if (AcpiSuccess(status)) {
        switch (type) {
        case ACPI_TYPE_LOCAL_REGION_FIELD:
            status = PrepRegionField(info, obj_desc, region);
            break;
        case ACPI_TYPE_LOCAL_BANK_FIELD:
            status = PrepBankField(info, obj_desc, region);
            break;
        default:
            status = PrepIndexField(info, obj_desc);
            break;
        }
    }
    if (AcpiSuccess(status)) {
        // The field's own type: a name the declaration took over still has its old one.
        status = AcpiNsAttachObject(info->field_node, obj_desc, type);
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "Set NamedObj %p [%4.4s], ObjDesc %p\n",
                         static_cast<void*>(info->field_node), AcpiUtGetNodeName(info->field_node),
                         static_cast<void*>(obj_desc));
    }
    // The node holds the object now; on failure this also gives back the
    // references taken on the registers and the region.
    AcpiUtRemoveReference(obj_desc);
    return trace.Status(status);
}
