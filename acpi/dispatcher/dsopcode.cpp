// Completion of declarations whose operands are expressions: buffer fields,
// operation regions, data-table regions, bank values, and the size operand
// of Buffer and Package.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/table.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Evaluates the operand expressions of declarations and writes the results into objects that
// already hang on the op's node. The evaluators share a pattern: put operands on the walk state's
// operand stack, resolve them to values, copy out what is needed, and take the operands off again
// before the object is completed or a builder is called. Buffer fields differ, as
// AcpiDsInitBufferField works on the operands themselves and consumes their references. For Buffer
// and Package only the size is evaluated here, and the builders do the rest.
// AcpiDsInitializeRegion stands apart and passes a region's object to the event code.
ACPI_MODULE("dsopcode", ACPI_DISPATCHER);

namespace {

// Access types of the field flags (bits 0 to 3).
constexpr uint8_t kAccessByte = 1;
constexpr uint8_t kAccessWord = 2;
constexpr uint8_t kAccessDword = 3;
constexpr uint8_t kAccessQword = 4;

// Releases operands [first, last] and empties their slots.
void ReleaseOperands(AcpiWalkState* walk_state, uint32_t first, uint32_t count)
{
    // The bound on i keeps a range that runs past the stack from touching what lies behind it.
    // Slots are nulled so that a later clearing does not release them twice. num_operands is not
    // changed here; the caller has to adjust it.
    for (uint32_t i = first; i < first + count && i < ACPI_OBJ_NUM_OPERANDS; i++) {
        if (walk_state->operands[i]) {
            AcpiUtRemoveReference(walk_state->operands[i]);
            walk_state->operands[i] = nullptr;
        }
    }
}

// Gives null for a null node as well as for a node without an object, so callers need only one
// test.
AcpiOperandObject* AttachedObject(AcpiNsNode* node)
{
    return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
}

// Evaluates the operands from first_arg on and resolves them for the op;
// operands that fail to resolve are taken off the stack again.
ACPI_MUST_CHECK AcpiStatus CreateResolvedOperands(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiParseObject* first_arg)
{
    // On success the operands stay on the stack, and the caller must clear them once it has read
    // their values.
    AcpiStatus status = AcpiDsCreateOperands(walk_state, first_arg);
    if (AcpiFailure(status)) {
        return status;
    }
    status = AcpiExResolveOperands(op->common.aml_opcode, AcpiDsLastOperandSlot(walk_state), walk_state);
    if (AcpiFailure(status)) {
        AcpiDsClearOperands(walk_state);
    }
    return status;
}

}  // namespace

// Works out the field's position and width in bits, checks them against the buffer and fills
// obj_desc. It consumes the references to the buffer, the offset and, for CreateField, the length
// on success and failure alike, and the one to result_desc on failure, so the caller must not
// release them again. length_desc is read for CreateField only and may be null otherwise.
AcpiStatus AcpiDsInitBufferField(uint16_t aml_opcode, AcpiOperandObject* obj_desc, AcpiOperandObject* buffer_desc,
                                 AcpiOperandObject* offset_desc, AcpiOperandObject* length_desc,
                                 AcpiOperandObject* result_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    // The first failure is kept here and the later stages are skipped. There is no early return,
    // because the references at the end must be dropped in either case.
    AcpiStatus status = AE_OK;

    if (buffer_desc->common.type != ACPI_TYPE_BUFFER) {
        AcpiError(ACPI_HERE, "Target of Create Field is not a Buffer object - %s",
                  AcpiUtGetObjectTypeName(buffer_desc));
        status = AE_AML_OPERAND_TYPE;
    } else if (AcpiGetDescriptorType(result_desc) != ACPI_DESC_TYPE_NAMED) {
        AcpiError(ACPI_HERE, "(%s) destination not a NS Node [%s]", AcpiPsGetOpcodeName(aml_opcode),
                  AcpiUtGetDescriptorName(result_desc));
        status = AE_AML_OPERAND_TYPE;
    }

    const auto offset = static_cast<uint32_t>(offset_desc->integer.value);
    // Held in 64 bits because byte offsets are multiplied by eight: byte 0x20000000 is bit
    // 0x100000000, which does not fit in 32.
    uint64_t bit_offset = 0;
    uint32_t bit_length = 0;
    uint8_t access_type = kAccessByte;
    if (AcpiSuccess(status)) {
        switch (aml_opcode) {
        case AML_CREATE_FIELD_OP:
            bit_offset = offset;
            bit_length = static_cast<uint32_t>(length_desc->integer.value);
            // A length past 32 bits is raised to the maximum instead of being cut. A plain cast
            // would turn 0x100000001 into a one-bit field that could pass the limit check.
            if (length_desc->integer.value > ACPI_UINT32_MAX) {
                bit_length = ACPI_UINT32_MAX;
            }
            if (bit_length == 0) {
                AcpiBiosError(ACPI_HERE, "Attempt to CreateField of length zero");
                status = AE_AML_OPERAND_VALUE;
            }
            break;
        case AML_CREATE_BIT_FIELD_OP:
            // CreateField and CreateBitField count their offset in bits, the other forms in bytes.
            bit_offset = offset;
            bit_length = 1;
            break;
        case AML_CREATE_BYTE_FIELD_OP:
            bit_offset = 8 * uint64_t{offset};
            bit_length = 8;
            break;
        case AML_CREATE_WORD_FIELD_OP:
            // Byte offset 3 gives bit offset 24, so the word covers bits 24 to 39.
            bit_offset = 8 * uint64_t{offset};
            bit_length = 16;
            // Word, dword and qword fields are accessed in units of their own width; the other
            // forms keep the byte access set above.
            access_type = kAccessWord;
            break;
        case AML_CREATE_DWORD_FIELD_OP:
            bit_offset = 8 * uint64_t{offset};
            bit_length = 32;
            access_type = kAccessDword;
            break;
        case AML_CREATE_QWORD_FIELD_OP:
            bit_offset = 8 * uint64_t{offset};
            bit_length = 64;
            access_type = kAccessQword;
            break;
        default:
            AcpiError(ACPI_HERE, "Unknown field creation opcode 0x%02X", aml_opcode);
            status = AE_AML_BAD_OPCODE;
            break;
        }
    }

    if (AcpiSuccess(status)) {
        const uint64_t buffer_bits = 8 * uint64_t{buffer_desc->buffer.length};
        // A field may end exactly at the end of the buffer. With 4 bytes, or 32 bits, a word field
        // at offset 2 gives 16 + 16 = 32 and passes, while offset 3 gives 24 + 16 = 40 and is
        // refused. The sum cannot wrap, as both parts are far below 64 bits.
        if (bit_offset + bit_length > buffer_bits) {
            AcpiBiosException(ACPI_HERE, AE_AML_BUFFER_LIMIT,
                              "Field [%4.4s] at bit offset/length %u/%u exceeds size of target Buffer (%u bits)",
                              AcpiUtGetNodeName(result_desc), static_cast<uint32_t>(bit_offset), bit_length,
                              static_cast<uint32_t>(buffer_bits));
            status = AE_AML_BUFFER_LIMIT;
        }
    }

    if (AcpiSuccess(status)) {
        status = AcpiExPrepCommonFieldObject(obj_desc, access_type, 0, static_cast<uint32_t>(bit_offset), bit_length);
    }
    if (AcpiSuccess(status)) {
        // The buffer must live as long as the field.
        obj_desc->buffer_field.buffer_obj = buffer_desc;
        // The buffer gains as many references as the field object has. With 2 on the buffer, one
        // of them the operand's, and 1 on the field, this gives 3, and the release below brings it
        // back to 2. The gain has to come before that release, or the buffer could be freed while
        // the field points to it.
        buffer_desc->common.reference_count =
            static_cast<uint16_t>(buffer_desc->common.reference_count + obj_desc->common.reference_count);
        obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    }

    AcpiUtRemoveReference(offset_desc);
    AcpiUtRemoveReference(buffer_desc);
    if (aml_opcode == AML_CREATE_FIELD_OP) {
        AcpiUtRemoveReference(length_desc);
    }
    if (AcpiFailure(status)) {
        AcpiUtRemoveReference(result_desc);
    }
    return trace.Status(status);
}

// The operands come in declaration order: buffer, offset, bit length for CreateField only, and
// then the new field's name. The field object must already be attached to the op's node.
AcpiStatus AcpiDsEvalBufferFieldOperands(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseObject* next_op = op->common.value.arg;
    AcpiStatus status = AcpiDsCreateOperands(walk_state, next_op);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiNsNode* node = op->common.node;
    AcpiOperandObject* obj_desc = AttachedObject(node);
    // Nothing has consumed the operands at this point, so they are cleared here before returning.
    if (!obj_desc) {
        AcpiDsClearOperands(walk_state);
        return trace.Status(AE_NOT_EXIST);
    }

    status = AcpiExResolveOperands(op->common.aml_opcode, AcpiDsLastOperandSlot(walk_state), walk_state);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "(%s) bad operand(s), status 0x%X", AcpiPsGetOpcodeName(op->common.aml_opcode),
                  status);
        AcpiDsClearOperands(walk_state);
        return trace.Status(status);
    }

    AcpiOperandObject** operands = walk_state->operands;
    // Only CreateField has a length operand, which moves the name from slot 2 to slot 3.
    if (op->common.aml_opcode == AML_CREATE_FIELD_OP) {
        status = AcpiDsInitBufferField(op->common.aml_opcode, obj_desc, operands[0], operands[1], operands[2],
                                       operands[3]);
    } else {
        status = AcpiDsInitBufferField(op->common.aml_opcode, obj_desc, operands[0], operands[1], nullptr,
                                       operands[2]);
    }
    // The routine took care of every operand's reference.
    for (uint32_t i = 0; i < walk_state->num_operands; i++) {
        operands[i] = nullptr;
    }
    // The count has to agree with the emptied slots, or later operands would not start at the
    // bottom of the stack.
    walk_state->num_operands = 0;
    return trace.Status(status);
}

// The space ID is read straight from its op, while the address and length after it are expressions
// that have to be evaluated. The region object is written only after both limit checks, so a
// refused declaration leaves its earlier address and length in place.
AcpiStatus AcpiDsEvalRegionOperands(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiNsNode* node = op->common.node;
    AcpiParseObject* space_op = op->common.value.arg;
    if (!space_op || !space_op->common.next) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    const auto space_id = static_cast<uint8_t>(space_op->common.value.integer);

    const AcpiStatus status = CreateResolvedOperands(walk_state, op, space_op->common.next);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc) {
        AcpiDsClearOperands(walk_state);
        return trace.Status(AE_NOT_EXIST);
    }

    const uint32_t count = walk_state->num_operands;
    // The length was pushed last and is therefore on top, with the address just below it.
    const uint64_t length = walk_state->operands[count - 1]->integer.value;
    const uint64_t address = walk_state->operands[count - 2]->integer.value;
    // Both values have been copied out by now, since clearing may free the Integer objects that
    // held them.
    AcpiDsClearOperands(walk_state);

    // Regions are at most 4 GiB long and may not run past the end of the address space.
    if (length > ACPI_UINT32_MAX) {
        AcpiBiosError(ACPI_HERE, "Operation Region [%4.4s] length 0x%8.8X%8.8X is too large",
                      AcpiUtGetNodeName(node), static_cast<uint32_t>(length >> 32), static_cast<uint32_t>(length));
        return trace.Status(AE_AML_REGION_LIMIT);
    }
    // Testing the last byte, not the one after it, lets a region end at the very top. Address
    // 0xFFFFFFFFFFFFF000 with length 0x1000 ends at 0xFFFFFFFFFFFFFFFF and passes, while length
    // 0x1001 wraps to 0 and is refused. Zero is excluded first because length - 1 would itself
    // wrap.
    if (length != 0 && address + (length - 1) < address) {
        AcpiBiosError(ACPI_HERE, "Operation Region [%4.4s] at 0x%8.8X%8.8X wraps past the end of its space",
                      AcpiUtGetNodeName(node), static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address));
        return trace.Status(AE_AML_REGION_LIMIT);
    }

    obj_desc->region.length = static_cast<uint32_t>(length);
    obj_desc->region.address = address;
    // An empty region draws a warning only in a predefined address space, and it is set up either
    // way.
    if (length == 0 && space_id < ACPI_NUM_PREDEFINED_REGIONS) {
        AcpiWarning(ACPI_HERE, "Operation Region [%4.4s] has zero length (SpaceId %X)", AcpiUtGetNodeName(node),
                    space_id);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "RgnObj %p Addr %8.8X%8.8X Len %X\n", static_cast<void*>(obj_desc),
                     static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address),
                     obj_desc->region.length);
    // A declaration evaluated a second time keeps one range: one removal must take it away.
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        AcpiUtRemoveAddressRange(obj_desc->region.space_id, node, obj_desc);
    }
    // Registered before the valid flag is set, so if this fails on a first evaluation the region
    // stays unmarked.
    const AcpiStatus added = AcpiUtAddAddressRange(obj_desc->region.space_id, address, obj_desc->region.length, node);
    if (AcpiFailure(added)) {
        return trace.Status(added);
    }
    obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    return trace.Status(AE_OK);
}

// The three operands are strings: the table signature, the OEM ID and the OEM table ID. The region
// then covers the whole table found by them.
AcpiStatus AcpiDsEvalTableRegionOperands(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiNsNode* node = op->common.node;
    AcpiStatus status = CreateResolvedOperands(walk_state, op, op->common.value.arg);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // Slots 0 to 2 are read below without further checks, so all three operands must be present.
    if (walk_state->num_operands < 3) {
        AcpiDsClearOperands(walk_state);
        return trace.Status(AE_AML_NO_OPERAND);
    }

    AcpiOperandObject** operands = walk_state->operands;
    uint32_t table_index = 0;
    status = AcpiTbFindTable(operands[0]->string.pointer, operands[1]->string.pointer, operands[2]->string.pointer,
                             &table_index);
    if (AcpiFailure(status)) {
        // A table that is not found gets a message, while other failures are only returned. The
        // message prints the operand strings, so the operands are cleared after it.
        if (status == AE_NOT_FOUND) {
            AcpiError(ACPI_HERE, "ACPI Table [%4.4s] OEM:(%s, %s) not found in RSDT/XSDT",
                      operands[0]->string.pointer, operands[1]->string.pointer, operands[2]->string.pointer);
        }
        AcpiDsClearOperands(walk_state);
        return trace.Status(status);
    }
    AcpiDsClearOperands(walk_state);

    AcpiTableHeader* table = nullptr;
    status = AcpiGetTableByIndex(table_index, &table);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc) {
        return trace.Status(AE_NOT_EXIST);
    }
    // The address of this kind of region is the table's location in memory. It starts at the
    // header, and the header's length field counts the header too, so offset 0 of the region is
    // the first byte of the signature.
    obj_desc->region.address = reinterpret_cast<uintptr_t>(table);
    obj_desc->region.length = table->length;
    obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    return trace.Status(AE_OK);
}

// Evaluates the bank value once and stores it in each named field of the list.
AcpiStatus AcpiDsEvalBankFieldOperands(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    // RegionName, BankName, BankValue, FieldFlags, FieldList.
    AcpiParseObject* value_op = AcpiPsGetArg(op, 2);
    if (!value_op) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    // Makes the value land in slot 0, which is where it is resolved and read below.
    walk_state->operand_index = 0;
    AcpiStatus status = AcpiDsCreateOperand(walk_state, value_op, 0);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiExResolveToValue(&walk_state->operands[0], walk_state);
    if (AcpiFailure(status)) {
        AcpiDsClearOperands(walk_state);
        return trace.Status(status);
    }
    AcpiOperandObject* value_desc = walk_state->operands[0];
    const auto bank_value = static_cast<uint32_t>(value_desc->integer.value);

    // The field list starts at argument 4 and is chained through next. Entries that only change
    // the access type or skip bits are passed over, as they declare no field object.
    for (AcpiParseObject* arg = AcpiPsGetArg(op, 4); arg; arg = arg->common.next) {
        if (arg->common.aml_opcode != AML_INT_NAMEDFIELD_OP) {
            continue;
        }
        AcpiOperandObject* field_desc = AttachedObject(arg->common.node);
        if (!field_desc) {
            status = AE_NOT_EXIST;
            // Leaves the loop without returning, so that the bank value is still released below.
            // Fields before this one keep the value they were given.
            break;
        }
        field_desc->bank_field.value = bank_value;
    }
    AcpiDsClearOperands(walk_state);
    return trace.Status(status);
}

// Evaluates the size operand and lets the matching builder complete obj_desc from it and the op's
// initializer. Apart from the operand in slot 1, the stack is left as it was found.
AcpiStatus AcpiDsEvalDataObjectOperands(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseObject* size_op = op->common.value.arg;
    if (!size_op) {
        AcpiError(ACPI_HERE, "Missing child while evaluating opcode %4.4X, Op %p", op->common.aml_opcode,
                  static_cast<void*>(op));
        return trace.Status(AE_OK);
    }

    // The size goes to slot 1; slot 0 may hold the Name's node.
    const uint8_t saved_index = walk_state->operand_index;
    walk_state->operand_index = 1;
    AcpiStatus status = AcpiDsCreateOperand(walk_state, size_op, 1);
    // Restored before the status is tested, so a failed evaluation does not leave the walk with a
    // changed index.
    walk_state->operand_index = saved_index;
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiExResolveOperands(op->common.aml_opcode, &walk_state->operands[1], walk_state);
    if (AcpiFailure(status)) {
        // Only slot 1 is released, because clearing the whole stack would also take the entry in
        // slot 0, which belongs to the Name being processed.
        ReleaseOperands(walk_state, 1, 1);
        walk_state->num_operands--;
        return trace.Status(status);
    }
    // Read at full width before the operand is released. A plain cast to 32 bits would turn a size
    // of 0x100000000 into 0 and build an empty object, whereas the cap below makes it 0xFFFFFFFF.
    const uint64_t size = walk_state->operands[1]->integer.value;
    ReleaseOperands(walk_state, 1, 1);
    walk_state->num_operands--;

    // Anything past 32 bits is refused by the builders' size limit.
    const auto length = static_cast<uint32_t>(size > ACPI_UINT32_MAX ? ACPI_UINT32_MAX : size);
    switch (op->common.aml_opcode) {
    case AML_BUFFER_OP:
        status = AcpiDsBuildInternalBufferObj(walk_state, op, length, &obj_desc);
        break;
    case AML_PACKAGE_OP:
    case AML_VARIABLE_PACKAGE_OP:
        status = AcpiDsBuildInternalPackageObj(walk_state, op, length, &obj_desc);
        break;
    default:
        return trace.Status(AE_AML_BAD_OPCODE);
    }

    if (AcpiSuccess(status)) {
        const AcpiParseObject* parent = op->common.parent;
        const uint16_t parent_opcode = parent ? parent->common.aml_opcode : AML_PSEUDO_OPCODE;
        // An object below a Package or a Name belongs to that declaration and is not a result.
        // Elsewhere, as for a Buffer used as an operand, it becomes the walk's result. An op
        // without a parent gets the pseudo opcode, which matches none of the three, so its object
        // is a result too.
        if (parent_opcode != AML_PACKAGE_OP && parent_opcode != AML_VARIABLE_PACKAGE_OP &&
            parent_opcode != AML_NAME_OP) {
            walk_state->result_obj = obj_desc;
        }
    }
    return trace.Status(status);
}

// The handle is the region's namespace node. A null handle and a node without an object both end
// in AE_NOT_EXIST, so the event code receives a non-null object.
AcpiStatus AcpiDsInitializeRegion(AcpiHandle obj_handle)
{
    AcpiTraceScope trace(kThisModule);
    auto* node = static_cast<AcpiNsNode*>(obj_handle);
    AcpiOperandObject* obj_desc = AttachedObject(node);
    if (!obj_desc) {
        return trace.Status(AE_NOT_EXIST);
    }
    return trace.Status(AcpiEvInitializeRegion(obj_desc));
}
