// The datum engine under every field access: a field is cut into datums of
// its access width, each read or written whole through its container (a
// buffer, a region, or the registers of a bank or index field), then
// shifted and masked into or out of the caller's bytes.
#include <bit>
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Moves the bits of a field between a caller's buffer and whatever holds the field.
// AcpiExExtractFromField and AcpiExInsertIntoField first settle the field's geometry, then loop
// over its datums. A write passes through AcpiExWriteWithUpdateRule, which fills in the
// neighbouring bits, and both directions meet in AcpiExFieldDatumIo, which picks the container by
// field type. Bank and index fields recurse from there, since selecting a bank or an index is
// itself a field write; a per-thread depth counter bounds that recursion.
ACPI_MODULE("exfldio", ACPI_EXECUTER);

// Datums move between 64-bit values and byte buffers by memcpy.
static_assert(std::endian::native == std::endian::little, "field datums are little-endian byte images");

namespace {

// Update rule: bits 5 and 6 of the field flags.
constexpr uint8_t kUpdateRuleShift = 5;
// The two bits give 0 to 3: flags of 0x20 shift down to 1, write as ones. The value 3 has no rule
// and ends in the default case of AcpiExWriteWithUpdateRule.
constexpr uint8_t kUpdateRuleMask = 0x03;
constexpr uint8_t kUpdatePreserve = 0;
constexpr uint8_t kUpdateWriteAsOnes = 1;
constexpr uint8_t kUpdateWriteAsZeros = 2;

// Bank and index registers are fields themselves, and may be bank or index
// fields in turn; firmware never nests them this deep, and a table that
// does must not take the stack with it.
constexpr uint32_t kMaxRegisterNesting = 8;
// Counts the bank and index accesses now open on this thread, so that one thread's depth does not
// count against another's.
thread_local uint32_t register_nesting = 0;

// Holds one level of nesting for as long as it lives, so every return path of AcpiExFieldDatumIo
// gives the level back.
class RegisterNesting {
public:
    // The test reads the counter before the increment: depths 0 to 7 are admitted and the ninth
    // level is refused. A refused object has still counted itself, which is why the destructor
    // decrements without asking.
    RegisterNesting() : admitted_(register_nesting < kMaxRegisterNesting) { register_nesting++; }
    ~RegisterNesting() { register_nesting--; }
    // A copy would decrement a second time for a single increment and throw the counter off.
    RegisterNesting(const RegisterNesting&) = delete;
    RegisterNesting& operator=(const RegisterNesting&) = delete;
    bool Admitted() const { return admitted_; }

private:
    bool admitted_;
};

// Mask of the lowest count bits: 4 gives 0xF. From 64 up the answer is all ones, because shifting
// a 64-bit value by 64 is undefined.
uint64_t LowBits(uint64_t count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Compares in 64 bits and narrows afterwards. Callers pass an access width of at most 8 as one
// operand, so the result fits.
uint32_t Min(uint64_t a, uint64_t b)
{
    return static_cast<uint32_t>(a < b ? a : b);
}

uint32_t High32(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }

// The gate before common_field is used: a null pointer, another kind of descriptor or another
// operand type gives false. The type is read only after the descriptor check.
bool IsFieldObject(const AcpiOperandObject* obj_desc)
{
    if (!obj_desc || !AcpiIsOperandObject(obj_desc)) {
        return false;
    }
    switch (obj_desc->common.type) {
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD:
        return true;
    default:
        return false;
    }
}

ACPI_MUST_CHECK AcpiStatus WrongObjectType(const AcpiOperandObject* obj_desc)
{
    AcpiError(ACPI_HERE, "Wrong object type in field I/O %u", obj_desc ? obj_desc->common.type : 0u);
    return AE_AML_INTERNAL;
}

// A field whose geometry is known: buffer fields complete their deferred
// arguments first.
ACPI_MUST_CHECK AcpiStatus ReadyField(AcpiOperandObject* obj_desc)
{
    if (!IsFieldObject(obj_desc)) {
        return WrongObjectType(obj_desc);
    }
    if (obj_desc->common.type == ACPI_TYPE_BUFFER_FIELD && !(obj_desc->common.flags & AOPOBJ_DATA_VALID)) {
        const AcpiStatus status = AcpiDsGetBufferFieldArguments(obj_desc);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    // Offsets and datum counts are measured in this width, so zero is stopped before the loops
    // start. The check follows the deferred arguments, when a buffer field's geometry is known.
    if (!obj_desc->common_field.access_byte_width) {
        AcpiError(ACPI_HERE, "Field [%4.4s] has no access width", AcpiUtGetNodeName(obj_desc->common_field.node));
        return AE_AML_INTERNAL;
    }
    return AE_OK;
}

// The datum algorithm handles 64 bits at a time; wider accesses (the EC's
// whole-field ones) are cut down for good.
uint32_t LimitAccessWidth(AcpiOperandObject* obj_desc)
{
    // The cut is written into the field object, not a local copy: a 32-byte width becomes 8, and
    // later calls see 8. AcpiExExtractFromField therefore tries its single whole-field read before
    // calling this.
    AcpiObjectFieldCommon& field = obj_desc->common_field;
    if (field.access_byte_width > sizeof(uint64_t)) {
        field.access_byte_width = sizeof(uint64_t);
    }
    return field.access_byte_width;
}

// Buffer and index fields give null, which AcpiExAccessRegion turns into an operand type error.
AcpiOperandObject* RegionOf(AcpiOperandObject* obj_desc)
{
    switch (obj_desc->common.type) {
    case ACPI_TYPE_LOCAL_REGION_FIELD:
        return obj_desc->field.region_obj;
    case ACPI_TYPE_LOCAL_BANK_FIELD:
        return obj_desc->bank_field.region_obj;
    default:
        return nullptr;
    }
}

bool IsSerialSpace(uint8_t space_id)
{
    return space_id == ACPI_ADR_SPACE_SMBUS || space_id == ACPI_ADR_SPACE_IPMI || space_id == ACPI_ADR_SPACE_GSBUS;
}

// A bank or index value must fit the register it is written to.
ACPI_MUST_CHECK AcpiStatus CheckRegisterValue(AcpiOperandObject* register_obj, uint64_t value)
{
    if (!IsFieldObject(register_obj)) {
        return WrongObjectType(register_obj);
    }
    const uint32_t bit_length = register_obj->common_field.bit_length;
    // An 8-bit register takes 0xFF and refuses 0x100. The width test comes first because a
    // register of 64 bits or more can hold any value passed here, and the shift would be undefined
    // for it.
    if (bit_length < 64 && value >= (uint64_t{1} << bit_length)) {
        AcpiError(ACPI_HERE, "Index value 0x%8.8X%8.8X overflows field width 0x%X", High32(value), Low32(value),
                  bit_length);
        return AE_AML_REGISTER_LIMIT;
    }
    return AE_OK;
}

// Gives a String or Buffer that points into a table bytes of its own before
// a write, so the table itself is never changed.
ACPI_MUST_CHECK AcpiStatus OwnContainerBytes(AcpiOperandObject* container)
{
    // Containers that already own their bytes pass straight through, so the copy is made on the
    // first write only.
    if (!(container->common.flags & AOPOBJ_STATIC_POINTER)) {
        return AE_OK;
    }
    const bool is_string = container->common.type == ACPI_TYPE_STRING;
    const uint32_t length = is_string ? container->string.length : container->buffer.length;
    const void* old_bytes = is_string ? static_cast<const void*>(container->string.pointer) : container->buffer.pointer;
    // A String gets one byte more than its length, and the zeroed allocation makes that byte the
    // terminator.
    auto* bytes = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(size_t{length} + (is_string ? 1 : 0)));
    if (!bytes) {
        return AE_NO_MEMORY;
    }
    if (length) {
        std::memcpy(bytes, old_bytes, length);
    }
    // The pointer changes only after the copy is complete, so running out of memory leaves the
    // container as it was. The old bytes belong to the table and are not freed.
    if (is_string) {
        container->string.pointer = reinterpret_cast<char*>(bytes);
    } else {
        container->buffer.pointer = bytes;
    }
    container->common.flags &= static_cast<uint8_t>(~AOPOBJ_STATIC_POINTER);
    return AE_OK;
}

// One datum of a buffer field, bounded by the container as it is now: a
// store may have shortened it since the field was made.
ACPI_MUST_CHECK AcpiStatus BufferFieldDatumIo(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                              uint32_t read_write)
{
    if (!(obj_desc->common.flags & AOPOBJ_DATA_VALID)) {
        const AcpiStatus status = AcpiDsGetBufferFieldArguments(obj_desc);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    const AcpiObjectBufferField& field = obj_desc->buffer_field;
    AcpiOperandObject* container = field.buffer_obj;
    if (!container || !AcpiIsOperandObject(container) ||
        (container->common.type != ACPI_TYPE_BUFFER && container->common.type != ACPI_TYPE_STRING)) {
        AcpiError(ACPI_HERE, "Field [%4.4s] has no Buffer to access (%s)", AcpiUtGetNodeName(field.node),
                  AcpiUtGetObjectTypeName(container));
        return AE_AML_OPERAND_TYPE;
    }
    // The value is a single 64-bit word; a wider memcpy would run past it.
    if (field.access_byte_width > sizeof(uint64_t)) {
        return AE_AML_INTERNAL;
    }
    const bool is_string = container->common.type == ACPI_TYPE_STRING;
    const uint32_t length = is_string ? container->string.length : container->buffer.length;
    // Summed in 64 bits so that a large base cannot wrap back into range. With base 3, datum
    // offset 4 and width 4 the access ends at 11: a container length of 11 passes, 10 fails.
    const uint64_t offset = uint64_t{field.base_byte_offset} + field_datum_byte_offset;
    if (offset + field.access_byte_width > length) {
        AcpiError(ACPI_HERE, "Field [%4.4s] at byte offset %u (%u bytes) is beyond the end of its %s (length %u)",
                  AcpiUtGetNodeName(field.node), static_cast<uint32_t>(offset), field.access_byte_width,
                  AcpiUtGetObjectTypeName(container), length);
        return AE_AML_BUFFER_LIMIT;
    }
    // Only the low access_byte_width bytes of the value are filled; AcpiExFieldDatumIo has already
    // zeroed the rest.
    if (read_write == ACPI_READ) {
        const void* bytes = is_string ? static_cast<const void*>(container->string.pointer) : container->buffer.pointer;
        std::memcpy(value, static_cast<const uint8_t*>(bytes) + offset, field.access_byte_width);
        return AE_OK;
    }
    const AcpiStatus status = OwnContainerBytes(container);
    if (AcpiFailure(status)) {
        return status;
    }
    // The pointer is fetched again, as OwnContainerBytes may just have replaced it.
    void* bytes = is_string ? static_cast<void*>(container->string.pointer) : container->buffer.pointer;
    std::memcpy(static_cast<uint8_t*>(bytes) + offset, value, field.access_byte_width);
    return AE_OK;
}

// Selects the bank, then moves the datum through the bank's region.
ACPI_MUST_CHECK AcpiStatus BankFieldDatumIo(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                            uint32_t read_write)
{
    AcpiOperandObject* bank_register = obj_desc->bank_field.bank_obj;
    uint32_t bank_value = obj_desc->bank_field.value;
    AcpiStatus status = CheckRegisterValue(bank_register, bank_value);
    if (AcpiFailure(status)) {
        return status;
    }
    // The bank is selected anew for each datum, since nothing here remembers which bank the
    // register last held. A failed selection must stop the access, or the datum would move through
    // the wrong bank.
    status = AcpiExInsertIntoField(bank_register, &bank_value, sizeof(bank_value));
    if (AcpiFailure(status)) {
        return status;
    }
    // The bank field itself is passed on, because its own base offset and width place the datum in
    // the region.
    return AcpiExAccessRegion(obj_desc, field_datum_byte_offset, value, read_write);
}

// Points the index register at the datum, then moves it through the data register.
ACPI_MUST_CHECK AcpiStatus IndexFieldDatumIo(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                             uint32_t read_write)
{
    AcpiOperandObject* index_register = obj_desc->index_field.index_obj;
    AcpiStatus status = CheckRegisterValue(index_register, obj_desc->index_field.value);
    if (AcpiFailure(status)) {
        return status;
    }
    // The index counts bytes: a base value of 0x10 and a datum offset of 2 select index 0x12. The
    // index register has to be written before the data register is touched, as it decides what the
    // data register shows.
    uint32_t index_value = obj_desc->index_field.value + field_datum_byte_offset;
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "Write to Index Register: Value %8.8X\n", index_value);
    status = AcpiExInsertIntoField(index_register, &index_value, sizeof(index_value));
    if (AcpiFailure(status)) {
        return status;
    }
    AcpiOperandObject* data_register = obj_desc->index_field.data_obj;
    if (read_write == ACPI_READ) {
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "Read from Data Register\n");
        // The extraction clears all eight bytes first, so a narrower data register leaves the high
        // bits zero. One wider than 64 bits fails with AE_BUFFER_OVERFLOW.
        return AcpiExExtractFromField(data_register, value, sizeof(uint64_t));
    }
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "Write to Data Register: Value %8.8X%8.8X\n", High32(*value), Low32(*value));
    return AcpiExInsertIntoField(data_register, value, sizeof(uint64_t));
}

// Writes the field datum by datum, low end first. Take an 8-bit field at bit offset 4 with 1-byte
// access and source 0xAB: the first datum gets 0xB0 under mask 0xF0, the second 0x0A under mask
// 0x0F. A failure partway returns at once, and the datums already written stay written.
ACPI_MUST_CHECK AcpiStatus InsertBytes(AcpiOperandObject* obj_desc, const uint8_t* buffer, uint32_t buffer_length)
{
    const uint32_t access_byte_width = LimitAccessWidth(obj_desc);
    const AcpiObjectFieldCommon& field = obj_desc->common_field;
    const uint32_t access_bit_width = 8 * access_byte_width;
    const uint32_t bit_offset = field.start_field_bit_offset;
    // An offset outside the first datum would empty the first mask and could make access_bit_width
    // - bit_offset wrap.
    if (bit_offset >= access_bit_width) {
        return AE_AML_INTERNAL;
    }
    const uint64_t width_mask = LowBits(access_bit_width);
    uint64_t mask = width_mask & (~uint64_t{0} << bit_offset);
    const uint64_t field_end_bit = uint64_t{field.bit_length} + bit_offset;
    // Datums of source against datums touched in the field. For the 8-bit field at offset 4 these
    // are 1 and 2, because the field straddles a datum boundary.
    const uint64_t datum_count = (uint64_t{field.bit_length} + access_bit_width - 1) / access_bit_width;
    const uint64_t field_datum_count = (field_end_bit + access_bit_width - 1) / access_bit_width;

    // Reads one source datum without going past buffer_length: with 2-byte datums and a 3-byte
    // source, the second load copies one byte and leaves the upper one zero.
    const auto load = [&](uint32_t offset) {
        uint64_t raw = 0;
        const uint32_t count = offset < buffer_length ? Min(access_byte_width, buffer_length - offset) : 0;
        if (count) {
            std::memcpy(&raw, buffer + offset, count);
        }
        return raw;
    };

    uint32_t field_datum_byte_offset = 0;
    uint32_t buffer_offset = 0;
    uint64_t raw_datum = load(0);
    uint64_t merged_datum = raw_datum << bit_offset;
    // The loop writes each field datum except the last, which is written after it under the tail
    // mask.
    for (uint64_t i = 1; i < field_datum_count; i++) {
        const AcpiStatus status =
            AcpiExWriteWithUpdateRule(obj_desc, mask, merged_datum & mask, field_datum_byte_offset);
        if (AcpiFailure(status)) {
            return status;
        }
        field_datum_byte_offset += access_byte_width;
        // The bits of this buffer datum that did not fit the last field datum start the next.
        const uint32_t carried_shift = access_bit_width - bit_offset;
        // With 8-byte access and bit offset 0 the shift would be 64, which is undefined; nothing
        // is carried over in that case.
        merged_datum = carried_shift < 64 ? raw_datum >> carried_shift : 0;
        mask = width_mask;
        // The source is used up: the last field datum consists of carried bits alone, so there is
        // nothing more to load.
        if (i == datum_count) {
            break;
        }
        buffer_offset += access_byte_width;
        raw_datum = load(buffer_offset);
        merged_datum |= raw_datum << bit_offset;
    }
    // Cuts the last mask at the field's end. For a field inside one datum both cuts apply: with
    // 1-byte access, offset 2 and length 3 end at bit 5 and turn mask 0xFC into 0x1C. Zero tail
    // bits mean the field ends on a datum boundary, and the mask stays whole.
    const uint32_t tail_bits = static_cast<uint32_t>(field_end_bit % access_bit_width);
    if (tail_bits) {
        mask &= LowBits(tail_bits);
    }
    return AcpiExWriteWithUpdateRule(obj_desc, mask, merged_datum & mask, field_datum_byte_offset);
}

}  // namespace

AcpiStatus AcpiExAccessRegion(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                              uint32_t function)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    AcpiOperandObject* region = IsFieldObject(obj_desc) ? RegionOf(obj_desc) : nullptr;
    if (!region || !AcpiIsOperandObject(region) || region->common.type != ACPI_TYPE_REGION) {
        const uint32_t type = region && AcpiIsOperandObject(region) ? region->common.type : 0;
        AcpiError(ACPI_HERE, "Needed Region, found type 0x%X (%s)", type, AcpiUtGetObjectTypeName(region));
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    const uint8_t space_id = region->region.space_id;
    if (!AcpiIsValidSpaceId(space_id)) {
        AcpiError(ACPI_HERE, "Invalid/unknown Address Space ID: 0x%2.2X", space_id);
        return trace.Status(AE_AML_INVALID_SPACE_ID);
    }
    // The region's address and length depend on its own deferred arguments, so these are evaluated
    // before either is read.
    if (!(region->common.flags & AOPOBJ_DATA_VALID)) {
        const AcpiStatus status = AcpiDsGetRegionArguments(region);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    const AcpiObjectFieldCommon& field = obj_desc->common_field;
    // The buffered spaces address a device command, not bytes of a range.
    if (!IsSerialSpace(space_id)) {
        const uint64_t region_length = region->region.length;
        const uint64_t access_end = uint64_t{field.base_byte_offset} + field_datum_byte_offset + field.access_byte_width;
        if (region_length < access_end) {
            // Slack lets a field reach into the region's last partial access width.
            const uint64_t width = field.access_byte_width ? field.access_byte_width : 1;
            // A length of 10 with width 4 rounds up to 12. An access ending at 12 then passes with
            // slack enabled and fails without it; one ending at 16 fails either way.
            const uint64_t rounded_length = (region_length + width - 1) / width * width;
            if (!AcpiGbl_EnableInterpreterSlack || rounded_length < access_end) {
                if (region_length < field.access_byte_width) {
                    AcpiError(ACPI_HERE, "Field [%4.4s] access width (%u bytes) too large for region [%4.4s] (length %u)",
                              AcpiUtGetNodeName(field.node), field.access_byte_width,
                              AcpiUtGetNodeName(region->region.node), region->region.length);
                }
                AcpiError(ACPI_HERE,
                          "Field [%4.4s] Base+Offset+Width %u+%u+%u is beyond end of region [%4.4s] (length %u)",
                          AcpiUtGetNodeName(field.node), field.base_byte_offset, field_datum_byte_offset,
                          field.access_byte_width, AcpiUtGetNodeName(region->region.node), region->region.length);
                return trace.Status(AE_AML_REGION_LIMIT);
            }
        }
    }

    const uint32_t region_offset = field.base_byte_offset + field_datum_byte_offset;
    // The function may carry more than the direction, so it is masked for the trace but handed to
    // the dispatcher whole.
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, "%s", (function & ACPI_IO_MASK) == ACPI_READ ? "[READ]" : "[WRITE]");
    const uint64_t address = region->region.address + region_offset;
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_BFIELD, " Region [%s:%X], Width %X, ByteBase %X, Offset %X at %8.8X%8.8X\n",
                         AcpiUtGetRegionName(space_id), space_id, field.access_byte_width, field.base_byte_offset,
                         field_datum_byte_offset, High32(address), Low32(address));

    const AcpiStatus status = AcpiEvAddressSpaceDispatch(region, obj_desc, function, region_offset,
                                                         8 * uint32_t{field.access_byte_width}, value);
    // These two cases only add a message; the status goes back to the caller unchanged.
    if (status == AE_NOT_IMPLEMENTED) {
        AcpiError(ACPI_HERE, "Region %s (ID=%u) not implemented", AcpiUtGetRegionName(space_id), space_id);
    } else if (status == AE_NOT_EXIST) {
        AcpiError(ACPI_HERE, "Region %s (ID=%u) has no handler", AcpiUtGetRegionName(space_id), space_id);
    }
    return trace.Status(status);
}

AcpiStatus AcpiExFieldDatumIo(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                              uint32_t read_write)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{field_datum_byte_offset});

    // A narrow container fills only the low bytes, so the rest must start at zero. Clearing comes
    // before the type check, so a read refused there leaves zero as well.
    if (read_write == ACPI_READ) {
        *value = 0;
    }
    if (!IsFieldObject(obj_desc)) {
        return trace.Status(WrongObjectType(obj_desc));
    }

    AcpiStatus status = AE_OK;
    switch (obj_desc->common.type) {
    case ACPI_TYPE_BUFFER_FIELD:
        status = BufferFieldDatumIo(obj_desc, field_datum_byte_offset, value, read_write);
        break;
    case ACPI_TYPE_LOCAL_REGION_FIELD:
        status = AcpiExAccessRegion(obj_desc, field_datum_byte_offset, value, read_write);
        break;
    // Only bank and index fields get here, as IsFieldObject lets four types through and two are
    // handled above. The nesting object must live across the call below, because the register
    // accesses inside it come back through this function.
    default: {
        const RegisterNesting nesting;
        if (!nesting.Admitted()) {
            AcpiError(ACPI_HERE, "Field [%4.4s] nests bank and index registers more than %u deep",
                      AcpiUtGetNodeName(obj_desc->common_field.node), kMaxRegisterNesting);
            return trace.Status(AE_AML_OPERAND_VALUE);
        }
        status = obj_desc->common.type == ACPI_TYPE_LOCAL_BANK_FIELD
                     ? BankFieldDatumIo(obj_desc, field_datum_byte_offset, value, read_write)
                     : IndexFieldDatumIo(obj_desc, field_datum_byte_offset, value, read_write);
        break;
    }
    }
    if (AcpiSuccess(status)) {
        ACPI_DEBUG_PRINT(ACPI_LV_BFIELD, read_write == ACPI_READ ? "Value Read %8.8X%8.8X, Width %u\n"
                                                                  : "Value Written %8.8X%8.8X, Width %u\n",
                         High32(*value), Low32(*value), obj_desc->common_field.access_byte_width);
    }
    return trace.Status(status);
}

// Combines the field's bits with their neighbours and writes the whole datum. The caller must pass
// field_value already limited to the mask: the preserve and ones cases merge with OR, and stray
// bits would get through.
AcpiStatus AcpiExWriteWithUpdateRule(AcpiOperandObject* obj_desc, uint64_t mask, uint64_t field_value,
                                     uint32_t field_datum_byte_offset)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{static_cast<uint32_t>(mask)});

    if (!IsFieldObject(obj_desc)) {
        return trace.Status(WrongObjectType(obj_desc));
    }
    const AcpiObjectFieldCommon& field = obj_desc->common_field;
    // One datum is one 64-bit value here; the read below must not get more.
    if (field.access_byte_width > sizeof(uint64_t)) {
        return trace.Status(AE_AML_INTERNAL);
    }
    const uint64_t width_mask = LowBits(8 * uint64_t{field.access_byte_width});
    uint64_t merged_value = field_value;
    // An all-ones 64-bit mask leaves no neighbours, so the update rule is not even looked at.
    if (mask != ~uint64_t{0}) {
        const uint8_t update_rule = (field.field_flags >> kUpdateRuleShift) & kUpdateRuleMask;
        switch (update_rule) {
        // Take field value 0xB0, mask 0xF0 and a datum now holding 0x5C: the neighbouring 0x0C is
        // kept and 0xBC is written. With 1-byte access and mask 0xFF there is nothing to keep, and
        // the read, which a device register could notice, is left out.
        case kUpdatePreserve:
            // Only when the datum holds bits the write must keep.
            if (~mask & width_mask) {
                uint64_t current_value = 0;
                const AcpiStatus status =
                    AcpiExFieldDatumIo(obj_desc, field_datum_byte_offset, &current_value, ACPI_READ);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
                merged_value |= current_value & ~mask;
            }
            break;
        // For value 0xB0 and mask 0xF0 this gives 0xBF in the low byte, where the zeros rule gives
        // 0xB0.
        case kUpdateWriteAsOnes:
            merged_value |= ~mask;
            break;
        case kUpdateWriteAsZeros:
            merged_value &= mask;
            break;
        default:
            AcpiError(ACPI_HERE, "Unknown UpdateRule value: 0x%X", update_rule);
            return trace.Status(AE_AML_OPERAND_VALUE);
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_BFIELD,
                     "Mask %8.8X%8.8X, DatumOffset %X, Width %X, Value %8.8X%8.8X, MergedValue %8.8X%8.8X\n",
                     High32(mask), Low32(mask), field_datum_byte_offset, field.access_byte_width, High32(field_value),
                     Low32(field_value), High32(merged_value), Low32(merged_value));
    return trace.Status(AcpiExFieldDatumIo(obj_desc, field_datum_byte_offset, &merged_value, ACPI_WRITE));
}

// Gathers the field into the buffer from bit 0 up, with the unused bytes zero. Twelve bits at
// offset 4 of the bytes 0xC5 0xAB, read one byte at a time, give 0xC and then 0xABC; 0xBC is
// stored, and the remaining 0xA becomes the second byte.
AcpiStatus AcpiExExtractFromField(AcpiOperandObject* obj_desc, void* buffer, uint32_t buffer_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    AcpiStatus status = ReadyField(obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiObjectFieldCommon& field = obj_desc->common_field;
    // A part byte counts as a whole one, so a 12-bit field needs a 2-byte buffer.
    const uint64_t byte_length = (uint64_t{field.bit_length} + 7) / 8;
    if (buffer_length < byte_length) {
        AcpiError(ACPI_HERE, "Field size %u (bits) is too large for buffer (%u)", field.bit_length, buffer_length);
        return trace.Status(AE_BUFFER_OVERFLOW);
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::memset(bytes, 0, buffer_length);

    // A field that is exactly one datum is one read; an EC field read whole
    // can be wider than 64 bits, and then only the caller's bytes hold it.
    if (field.start_field_bit_offset == 0 && field.bit_length == 8 * uint32_t{field.access_byte_width}) {
        // The datum read clears eight bytes through its pointer, so the caller's buffer is used
        // directly only when it has room for them. A shorter one, such as 4 bytes for a 32-bit
        // field, goes through a local value.
        if (buffer_length >= sizeof(uint64_t) && buffer_length >= field.access_byte_width) {
            return trace.Status(AcpiExFieldDatumIo(obj_desc, 0, static_cast<uint64_t*>(buffer), ACPI_READ));
        }
        uint64_t raw_datum = 0;
        status = AcpiExFieldDatumIo(obj_desc, 0, &raw_datum, ACPI_READ);
        if (AcpiSuccess(status)) {
            std::memcpy(bytes, &raw_datum, buffer_length);
        }
        return trace.Status(status);
    }

    const uint32_t access_byte_width = LimitAccessWidth(obj_desc);
    const uint32_t access_bit_width = 8 * access_byte_width;
    const uint32_t bit_offset = field.start_field_bit_offset;
    if (bit_offset >= access_bit_width) {
        return trace.Status(AE_AML_INTERNAL);
    }
    const uint64_t datum_count = (uint64_t{field.bit_length} + access_bit_width - 1) / access_bit_width;
    const uint64_t field_datum_count =
        (uint64_t{field.bit_length} + bit_offset + access_bit_width - 1) / access_bit_width;

    // Also drops whatever lies above the access width, as the shifts in the loop can leave such
    // bits in the datum.
    const auto store = [&](uint32_t offset, uint64_t datum) {
        const uint32_t count = offset < buffer_length ? Min(access_byte_width, buffer_length - offset) : 0;
        if (count) {
            std::memcpy(bytes + offset, &datum, count);
        }
    };

    uint32_t field_datum_byte_offset = 0;
    uint32_t buffer_offset = 0;
    uint64_t raw_datum = 0;
    status = AcpiExFieldDatumIo(obj_desc, field_datum_byte_offset, &raw_datum, ACPI_READ);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    uint64_t merged_datum = raw_datum >> bit_offset;
    for (uint64_t i = 1; i < field_datum_count; i++) {
        field_datum_byte_offset += access_byte_width;
        status = AcpiExFieldDatumIo(obj_desc, field_datum_byte_offset, &raw_datum, ACPI_READ);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // The low bits of this datum complete the buffer datum begun in the last one.
        const uint32_t carried_shift = access_bit_width - bit_offset;
        if (carried_shift < 64) {
            merged_datum |= raw_datum << carried_shift;
        }
        // The last buffer datum is now complete; the store after the loop writes it.
        if (i == datum_count) {
            break;
        }
        store(buffer_offset, merged_datum);
        buffer_offset += access_byte_width;
        merged_datum = raw_datum >> bit_offset;
    }
    // Bits beyond the field's end belong to its neighbours and must not reach the caller. The
    // count comes from bit_length alone, because merged_datum has already been shifted down to bit
    // 0.
    const uint32_t tail_bits = field.bit_length % access_bit_width;
    if (tail_bits) {
        merged_datum &= LowBits(tail_bits);
    }
    store(buffer_offset, merged_datum);
    return trace.Status(AE_OK);
}

// Writes the field from the low bits of the buffer; a source longer than the field is used only as
// far as the field reaches.
AcpiStatus AcpiExInsertIntoField(AcpiOperandObject* obj_desc, void* buffer, uint32_t buffer_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    AcpiStatus status = ReadyField(obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    const uint64_t byte_length = (uint64_t{obj_desc->common_field.bit_length} + 7) / 8;
    if (buffer_length >= byte_length) {
        return trace.Status(InsertBytes(obj_desc, static_cast<const uint8_t*>(buffer), buffer_length));
    }
    // A short source is zero-extended to the field.
    status = AcpiExCheckResultSize("Field", byte_length);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The size follows from the field's declared bit length, so it is checked before memory is
    // taken. A 4-byte bank value for a 64-bit register gets an 8-byte copy whose upper four bytes
    // are zero.
    auto* copy = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(byte_length));
    if (!copy) {
        return trace.Status(AE_NO_MEMORY);
    }
    if (buffer_length) {
        std::memcpy(copy, buffer, buffer_length);
    }
    status = InsertBytes(obj_desc, copy, static_cast<uint32_t>(byte_length));
    // The copy goes whether or not the write succeeded; the status is kept for the return.
    ACPI_FREE(copy);
    return trace.Status(status);
}
