// Implicit and explicit conversions between Integer, String and Buffer, the
// integer width they follow, and the small text forms built from integers.
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/utilities/utilities.h"

// Turns one ACPI object type into another: a source goes in with a result pointer, and either the
// same object comes back or a new one is made. Three width globals, set together by
// AcpiUtSetIntegerWidth, decide how many bytes or digits an integer has, so they must be set
// before conversions whose results should follow the table's revision. AcpiExConvertToTargetType
// chooses among the three converters for implicit stores, and AcpiExConvertToAscii writes the
// digits for both string paths. The last functions fill caller-owned character arrays and do no
// bounds checks.
ACPI_MODULE("exconvrt", ACPI_EXECUTER);

// Until the DSDT says otherwise, AML integers have the full width.
uint8_t AcpiGbl_IntegerBitWidth = 64;
// All three widths describe the same size (bytes times 8 are bits, bytes times 2 are hex digits),
// so they have to change together.
uint8_t AcpiGbl_IntegerByteWidth = 8;
uint8_t AcpiGbl_IntegerNybbleWidth = 16;

namespace {

// Characters of the text a byte becomes in a Buffer-to-String conversion.
uint32_t DecimalByteLength(uint8_t value)
{
    // These counts must equal what AcpiExConvertToAscii writes at width 1, because BufferToString
    // sizes its string from them: 7 gives 1, 42 gives 2 and 255 gives 3.
    if (value < 10) {
        return 1;
    }
    return value < 100 ? 2 : 3;
}

ACPI_MUST_CHECK AcpiStatus IntegerToString(AcpiOperandObject* obj_desc, uint32_t type, AcpiOperandObject** result_desc)
{
    char digits[ACPI_INTEGER_TEXT_SIZE];
    // Any type other than explicit decimal gives hexadecimal, padded to the integer width and
    // without a 0x prefix: 0x1F becomes "0000001F" in 32-bit mode.
    const uint16_t base = type == ACPI_EXPLICIT_CONVERT_DECIMAL ? 10 : 16;
    const uint32_t length = AcpiExConvertToAscii(obj_desc->integer.value, base, digits, AcpiGbl_IntegerByteWidth);

    AcpiOperandObject* string = AcpiUtCreateStringObject(length);
    if (!string) {
        return AE_NO_MEMORY;
    }
    std::memcpy(string->string.pointer, digits, length);
    *result_desc = string;
    return AE_OK;
}

// Measures the text in a first pass and writes it in a second, so both must agree on each byte's
// length. The bytes 1 and 42 in decimal need (1+1)+(2+1)-1 = 4 characters, "1,42"; in explicit
// hexadecimal they need 5+5-1 = 9, "0x01,0x2A".
ACPI_MUST_CHECK AcpiStatus BufferToString(AcpiOperandObject* obj_desc, uint32_t type, AcpiOperandObject** result_desc)
{
    const bool decimal = type == ACPI_EXPLICIT_CONVERT_DECIMAL;
    const uint32_t count = obj_desc->buffer.length;
    const uint8_t* bytes = obj_desc->buffer.pointer;

    // One separator between bytes, none after the last.
    uint64_t length = 0;
    for (uint32_t i = 0; i < count; i++) {
        // The sum is 64 bits wide because each byte can take five characters: 0x40000000 bytes
        // already need more than a 32-bit count can hold.
        length += (decimal ? DecimalByteLength(bytes[i]) : 4) + 1;
    }
    // An empty buffer has no separator to take back. Without this test zero would wrap to a huge
    // length and be refused instead of giving an empty string.
    if (length) {
        length--;
    }
    // Must come before the cast and the allocation, so that an oversized result is refused by its
    // full 64-bit length.
    const AcpiStatus status = AcpiExCheckResultSize("String", length);
    if (AcpiFailure(status)) {
        return status;
    }

    AcpiOperandObject* string = AcpiUtCreateStringObject(static_cast<AcpiSize>(length));
    if (!string) {
        return AE_NO_MEMORY;
    }
    // Only the implicit hexadecimal form is separated by spaces; both explicit forms use commas.
    const char separator = type == ACPI_IMPLICIT_CONVERT_HEX ? ' ' : ',';
    char* out = string->string.pointer;
    for (uint32_t i = 0; i < count; i++) {
        if (decimal) {
            // The returned length leaves out the terminator, so the next character written lands
            // on it and the pieces join into one string.
            out += AcpiExConvertToAscii(bytes[i], 10, out, 1);
        } else {
            *out++ = '0';
            *out++ = 'x';
            out += AcpiExConvertToAscii(bytes[i], 16, out, 1);
        }
        if (i + 1 < count) {
            *out++ = separator;
        }
    }
    *out = '\0';
    *result_desc = string;
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiExCheckResultSize(const char* what, uint64_t size)
{
    // A size equal to the limit is accepted. Refusal uses the same status as a failed allocation,
    // so callers cannot tell the two apart by status.
    if (size > ACPI_MAX_AML_OBJECT_SIZE) {
        AcpiError(ACPI_HERE, "%s of %llu bytes refused (limit %u)", what, static_cast<unsigned long long>(size),
                  ACPI_MAX_AML_OBJECT_SIZE);
        return AE_NO_MEMORY;
    }
    return AE_OK;
}

// Tables before revision 2 were written for 32-bit integers.
void AcpiUtSetIntegerWidth(uint8_t revision)
{
    // Revisions 0 and 1 select 32 bits. Only later conversions see the change; existing Integer
    // objects are not rewritten here.
    if (revision < 2) {
        AcpiGbl_IntegerBitWidth = 32;
        AcpiGbl_IntegerByteWidth = 4;
        AcpiGbl_IntegerNybbleWidth = 8;
        return;
    }
    AcpiGbl_IntegerBitWidth = 64;
    AcpiGbl_IntegerByteWidth = 8;
    AcpiGbl_IntegerNybbleWidth = 16;
}

// Converts a String or Buffer to an Integer; an Integer comes back as it is.
AcpiStatus AcpiExConvertToInteger(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc,
                                  uint32_t implicit_conversion)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (!obj_desc || !result_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!AcpiIsOperandObject(obj_desc)) {
        return trace.Status(AE_TYPE);
    }

    uint64_t value = 0;
    switch (obj_desc->common.type) {
    // No reference is added to the returned source. A caller has to compare the two pointers
    // before releasing the result, or it may drop the same reference twice.
    case ACPI_TYPE_INTEGER:
        *result_desc = obj_desc;
        return trace.Status(AE_OK);

    case ACPI_TYPE_BUFFER: {
        // This status differs from AE_TYPE on purpose of the caller's logic:
        // AcpiExConvertToTargetType stores the source unconverted only on AE_TYPE, so an empty
        // buffer makes such a store fail.
        if (obj_desc->buffer.length == 0) {
            return trace.Status(AE_AML_BUFFER_LIMIT);
        }
        uint32_t count = obj_desc->buffer.length;
        // Bytes beyond the integer width are ignored, which also keeps the shift below at 56 or
        // less.
        if (count > AcpiGbl_IntegerByteWidth) {
            count = AcpiGbl_IntegerByteWidth;
        }
        // Least significant byte first.
        for (uint32_t i = 0; i < count; i++) {
            // The cast has to come before the shift, since a promoted byte is only an int. The
            // bytes 0x34, 0x12 give 0x1234.
            value |= static_cast<uint64_t>(obj_desc->buffer.pointer[i]) << (i * 8);
        }
        break;
    }

    case ACPI_TYPE_STRING:
        value = implicit_conversion == ACPI_IMPLICIT_CONVERSION ? AcpiUtImplicitStrtoul64(obj_desc->string.pointer)
                                                                 : AcpiUtExplicitStrtoul64(obj_desc->string.pointer);
        break;

    default:
        return trace.Status(AE_TYPE);
    }

    // A string can yield more than 32 bits, so the new object is cut afterwards in 32-bit mode:
    // 0x123456789 ends as 0x23456789. Buffer values already fit by their byte count.
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(value);
    if (!integer) {
        return trace.Status(AE_NO_MEMORY);
    }
    (void)AcpiExTruncateFor32bitTable(integer);
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Converted value: %8.8X%8.8X\n", static_cast<uint32_t>(integer->integer.value >> 32),
                     static_cast<uint32_t>(integer->integer.value));
    *result_desc = integer;
    return trace.Status(AE_OK);
}

// Converts an Integer or String to a Buffer; a Buffer comes back as it is.
AcpiStatus AcpiExConvertToBuffer(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (!obj_desc || !result_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!AcpiIsOperandObject(obj_desc)) {
        return trace.Status(AE_TYPE);
    }

    AcpiOperandObject* buffer = nullptr;
    switch (obj_desc->common.type) {
    case ACPI_TYPE_BUFFER:
        *result_desc = obj_desc;
        return trace.Status(AE_OK);

    case ACPI_TYPE_INTEGER: {
        // The byte order mirrors AcpiExConvertToInteger, least significant first, so a round trip
        // at the same width keeps the value. In 32-bit mode 0x1234 becomes 34 12 00 00.
        const uint32_t count = AcpiGbl_IntegerByteWidth;
        buffer = AcpiUtCreateBufferObject(count);
        if (!buffer) {
            return trace.Status(AE_NO_MEMORY);
        }
        const uint64_t value = obj_desc->integer.value;
        for (uint32_t i = 0; i < count; i++) {
            buffer->buffer.pointer[i] = static_cast<uint8_t>(value >> (i * 8));
        }
        break;
    }

    case ACPI_TYPE_STRING: {
        // The terminator becomes part of the buffer.
        const uint32_t length = obj_desc->string.length;
        // The addition is done in 64 bits; in 32 bits a length of 0xFFFFFFFF would wrap to 0 and
        // pass the check.
        const AcpiStatus status = AcpiExCheckResultSize("Buffer", uint64_t{length} + 1);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        buffer = AcpiUtCreateBufferObject(static_cast<AcpiSize>(length) + 1);
        if (!buffer) {
            return trace.Status(AE_NO_MEMORY);
        }
        // An empty string skips the copy, as memcpy must not be given a null pointer even for zero
        // bytes, and yields a one-byte buffer. The final byte is not written here, so the
        // terminator depends on new buffers starting out zeroed.
        if (length) {
            std::memcpy(buffer->buffer.pointer, obj_desc->string.pointer, length);
        }
        break;
    }

    default:
        return trace.Status(AE_TYPE);
    }

    buffer->buffer.flags |= AOPOBJ_DATA_VALID;
    *result_desc = buffer;
    return trace.Status(AE_OK);
}

// Digits of an integer: decimal without leading zeros (at most 3, 10 or 20
// for widths 1, 4 and 8), or two upper-case hexadecimal digits per byte.
uint32_t AcpiExConvertToAscii(uint64_t integer, uint16_t base, char* string, uint8_t data_width)
{
    // The caller's array needs room for the digits and a terminator: 4 bytes for decimal at width
    // 1, 21 at width 8, and 17 for hexadecimal at width 8. A base other than 10 or 16 gives an
    // empty string and length 0.
    uint32_t length = 0;
    if (base == 10) {
        uint32_t max_digits = ACPI_MAX_DECIMAL_DIGITS;
        if (data_width == 1) {
            max_digits = 3;
        } else if (data_width == 4) {
            max_digits = 10;
        }
        char reversed[ACPI_MAX_DECIMAL_DIGITS];
        // Digits come out lowest first and are reversed below: 209 is collected as 9, 0, 2.
        // Testing after the first digit makes 0 print as "0". The cap keeps the low digits, so
        // 1234 at width 1 gives "234".
        do {
            reversed[length++] = static_cast<char>('0' + integer % 10);
            integer /= 10;
        } while (integer != 0 && length < max_digits);
        for (uint32_t i = 0; i < length; i++) {
            string[i] = reversed[length - 1 - i];
        }
    } else if (base == 16) {
        // The width alone fixes the digit count: 0x0A at width 1 uses shifts 4 and 0 and gives
        // "0A". Higher digits of a wider value are left out.
        const uint32_t digits = static_cast<uint32_t>(data_width) * 2;
        for (uint32_t i = 0; i < digits; i++) {
            string[length++] = AcpiUtHexToAsciiChar(integer, (digits - 1 - i) * 4);
        }
    }
    string[length] = '\0';
    return length;
}

// Converts an Integer or Buffer to a String of the given kind; a String
// comes back as it is.
AcpiStatus AcpiExConvertToString(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc, uint32_t type)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    if (!obj_desc || !result_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!AcpiIsOperandObject(obj_desc)) {
        return trace.Status(AE_TYPE);
    }

    switch (obj_desc->common.type) {
    case ACPI_TYPE_STRING:
        *result_desc = obj_desc;
        return trace.Status(AE_OK);

    case ACPI_TYPE_INTEGER:
        return trace.Status(IntegerToString(obj_desc, type, result_desc));

    case ACPI_TYPE_BUFFER:
        // BufferToString would treat an unknown type as comma-separated hexadecimal, so the kind
        // is checked before the call. The Integer case has no such check.
        if (type != ACPI_EXPLICIT_CONVERT_HEX && type != ACPI_IMPLICIT_CONVERT_HEX &&
            type != ACPI_EXPLICIT_CONVERT_DECIMAL) {
            return trace.Status(AE_BAD_PARAMETER);
        }
        return trace.Status(BufferToString(obj_desc, type, result_desc));

    default:
        return trace.Status(AE_TYPE);
    }
}

// Converts a value about to be stored into an object of the destination
// type, as far as the operator's target kind allows.
AcpiStatus AcpiExConvertToTargetType(AcpiObjectType destination_type, AcpiOperandObject* source_desc,
                                     AcpiOperandObject** result_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    if (!source_desc || !result_desc || !walk_state || !walk_state->op_info) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // By default the source is stored as it is.
    *result_desc = source_desc;

    // The operator's argument type, not the destination, decides whether a conversion is made at
    // all.
    const uint32_t target_kind = AcpiArgCurrent(walk_state->op_info->runtime_args);
    switch (target_kind) {
    case ARGI_INTEGER_REF:
    case ARGI_FIXED_TARGET:
    case ARGI_SIMPLE_TARGET:
        // A type mismatch is only logged here; the source is still stored unchanged.
        if (destination_type != ACPI_TYPE_LOCAL_REGION_FIELD && source_desc->common.type != destination_type) {
            ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Explicit operator, will store (%s) over existing type (%s)\n",
                             AcpiUtGetObjectTypeName(source_desc), AcpiUtGetTypeName(destination_type));
        }
        return trace.Status(AE_OK);

    case ARGI_REFERENCE:
        return trace.Status(AE_OK);

    case ARGI_TARGETREF:
    case ARGI_STORE_TARGET: {
        AcpiStatus status = AE_OK;
        switch (destination_type) {
        // Fields are written from an Integer, so they share its conversion and its truncation in
        // 32-bit mode.
        case ACPI_TYPE_INTEGER:
        case ACPI_TYPE_BUFFER_FIELD:
        case ACPI_TYPE_LOCAL_BANK_FIELD:
        case ACPI_TYPE_LOCAL_INDEX_FIELD:
            status = AcpiExConvertToInteger(source_desc, result_desc, ACPI_IMPLICIT_CONVERSION);
            break;
        case ACPI_TYPE_STRING:
            // The implicit kind separates buffer bytes with spaces: the bytes 1 and 2 are stored
            // as "0x01 0x02".
            status = AcpiExConvertToString(source_desc, result_desc, ACPI_IMPLICIT_CONVERT_HEX);
            break;
        case ACPI_TYPE_BUFFER:
            status = AcpiExConvertToBuffer(source_desc, result_desc);
            break;
        default:
            AcpiError(ACPI_HERE, "Bad destination type during conversion: 0x%X", destination_type);
            return trace.Status(AE_AML_INTERNAL);
        }
        // A source that cannot be converted replaces the destination with its own type.
        if (status == AE_TYPE) {
            *result_desc = source_desc;
            return trace.Status(AE_OK);
        }
        // Other failures, such as no memory or an empty buffer for an Integer destination, go back
        // to the caller.
        return trace.Status(status);
    }

    default:
        AcpiError(ACPI_HERE, "Unknown Target type ID 0x%X AmlOpcode 0x%X DestType %s", target_kind,
                  walk_state->opcode, AcpiUtGetTypeName(destination_type));
        return trace.Status(AE_AML_INTERNAL);
    }
}

// Cuts an Integer to its low 32 bits in 32-bit mode; true when bits were lost.
bool AcpiExTruncateFor32bitTable(AcpiOperandObject* obj_desc)
{
    // Objects of other types are left alone and count as not truncated, so callers need not check
    // the type first.
    if (!AcpiIsOperandObject(obj_desc) || obj_desc->common.type != ACPI_TYPE_INTEGER) {
        return false;
    }
    // The value is changed in place, so whoever shares the object sees the shortened number.
    if (AcpiGbl_IntegerBitWidth == 32 && obj_desc->integer.value > ACPI_UINT32_MAX) {
        obj_desc->integer.value &= ACPI_UINT32_MAX;
        return true;
    }
    return false;
}

// The seven-character EISA ID text ("PNP0C09") of a compressed ID.
void AcpiExEisaIdToString(char* out_string, uint64_t compressed_id)
{
    if (compressed_id > ACPI_UINT32_MAX) {
        AcpiWarning(ACPI_HERE, "Expected EISAID is larger than 32 bits: 0x%8.8X%8.8X, truncating",
                    static_cast<uint32_t>(compressed_id >> 32), static_cast<uint32_t>(compressed_id));
    }
    // Swapping puts the three letters in the upper half and the four hex digits in the lower:
    // 0x090CD041 becomes 0x41D00C09. The cast has already dropped anything above 32 bits.
    const uint32_t swapped_id = AcpiUtDwordByteSwap(static_cast<uint32_t>(compressed_id));

    // Each letter is a five-bit number added to 0x40, so 1 is 'A'. For 0x41D00C09 the fields are
    // 16, 14 and 16, giving "PNP", and the low half gives "0C09". The array must hold 8 bytes.
    out_string[0] = static_cast<char>(0x40 + ((swapped_id >> 26) & 0x1F));
    out_string[1] = static_cast<char>(0x40 + ((swapped_id >> 21) & 0x1F));
    out_string[2] = static_cast<char>(0x40 + ((swapped_id >> 16) & 0x1F));
    out_string[3] = AcpiUtHexToAsciiChar(swapped_id, 12);
    out_string[4] = AcpiUtHexToAsciiChar(swapped_id, 8);
    out_string[5] = AcpiUtHexToAsciiChar(swapped_id, 4);
    out_string[6] = AcpiUtHexToAsciiChar(swapped_id, 0);
    out_string[7] = '\0';
}

// The decimal text of a value; the string must hold ACPI_INTEGER_TEXT_SIZE bytes.
void AcpiExIntegerToString(char* out_string, uint64_t value)
{
    // Returns the length written, which the terminated string already tells.
    (void)AcpiExConvertToAscii(value, 10, out_string, 8);
}

// The six hexadecimal digits of class, subclass and programming interface.
void AcpiExPciClsToString(char* out_string, const uint8_t class_code[3])
{
    // Each byte gives its high digit first, so the bytes 0x01, 0x06, 0x01 become "010601". The
    // array must hold 7 bytes with the terminator.
    for (uint32_t i = 0; i < 3; i++) {
        out_string[i * 2] = AcpiUtHexToAsciiChar(class_code[i], 4);
        out_string[i * 2 + 1] = AcpiUtHexToAsciiChar(class_code[i], 0);
    }
    out_string[6] = '\0';
}
