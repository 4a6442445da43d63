// Argument decoders that read straight from the AML: opcodes, package
// lengths, fixed-size data, strings, name strings and field-list elements.
// Each checks what it may read against the end it was given.
#include <cstring>

#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psargs", ACPI_PARSER);

namespace {

constexpr uint32_t kDualNameLength = 1 + 2 * ACPI_NAMESEG_SIZE;

// Bytes left between the cursor and its end.
uintptr_t Remaining(const AcpiAmlCursor* cursor)
{
    if (cursor->position >= cursor->end) {
        return 0;
    }
    return static_cast<uintptr_t>(cursor->end - cursor->position);
}

// Little-endian value of `count` bytes; the caller has checked the bounds.
uint64_t ReadLittleEndian(const uint8_t* bytes, uint32_t count)
{
    uint64_t value = 0;
    for (uint32_t i = count; i > 0; i--) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

}  // namespace

// True for the characters that can start a name segment: 'A' to 'Z' and '_'.
bool AcpiPsIsLeadingChar(uint32_t character)
{
    return (character >= 'A' && character <= 'Z') || character == '_';
}

// True for the bytes that can start a name string without being a segment.
bool AcpiPsIsPrefixChar(uint32_t character)
{
    return character == AML_ROOT_PREFIX || character == AML_PARENT_PREFIX || character == AML_DUAL_NAME_PREFIX ||
           character == AML_MULTI_NAME_PREFIX;
}

// Reads the opcode at the cursor without moving: 0x5B and the next byte give
// 0x5B00 plus that byte.  Nothing left, or a prefix with no second byte, is
// AE_AML_PACKAGE_LIMIT, as for every decoder that meets the end.
AcpiStatus AcpiPsPeekOpcodeChecked(const AcpiAmlCursor* cursor, uint16_t* opcode)
{
    const uintptr_t remaining = Remaining(cursor);
    if (remaining == 0) {
        return AE_AML_PACKAGE_LIMIT;
    }
    const uint8_t first = cursor->position[0];
    if (first != AML_EXTENDED_PREFIX) {
        *opcode = first;
        return AE_OK;
    }
    if (remaining < 2) {
        return AE_AML_PACKAGE_LIMIT;
    }
    *opcode = static_cast<uint16_t>((first << 8) | cursor->position[1]);
    return AE_OK;
}

// Decodes a package length of one to four bytes.  Bits 6 and 7 of the first
// byte count the bytes that follow; with none, bits 0 to 5 are the length,
// otherwise bits 0 to 3 are its low nibble and each further byte adds eight
// higher bits.  Length bytes that run past the end give AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodePackageLength(AcpiAmlCursor* cursor, uint32_t* length, uint32_t* byte_count)
{
    AcpiTraceScope trace(kThisModule);
    const uintptr_t remaining = Remaining(cursor);
    if (remaining == 0) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const uint8_t lead = cursor->position[0];
    const uint32_t count = 1 + (lead >> 6);
    if (remaining < count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    uint32_t value = 0;
    if (count == 1) {
        value = lead & 0x3F;
    } else {
        value = lead & 0x0F;
        for (uint32_t i = 1; i < count; i++) {
            value |= static_cast<uint32_t>(cursor->position[i]) << (4 + 8 * (i - 1));
        }
    }

    cursor->position += count;
    *length = value;
    if (byte_count) {
        *byte_count = count;
    }
    return trace.Status(AE_OK);
}

// Decodes a package length and returns where the package ends: the first
// length byte plus the length.  An end beyond the cursor's end (the enclosing
// package or table), or before the end of the length bytes themselves, gives
// AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodePackageEnd(AcpiAmlCursor* cursor, const uint8_t** package_end)
{
    AcpiTraceScope trace(kThisModule);
    const uint8_t* const start = cursor->position;
    AcpiAmlCursor probe = *cursor;
    uint32_t length = 0;
    uint32_t byte_count = 0;
    AcpiStatus status = AcpiPsDecodePackageLength(&probe, &length, &byte_count);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (length < byte_count || length > static_cast<uintptr_t>(cursor->end - start)) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *cursor = probe;
    *package_end = start + length;
    return trace.Status(AE_OK);
}

// Decodes 1, 2, 4 or 8 bytes of little-endian data.
AcpiStatus AcpiPsDecodeFixedData(AcpiAmlCursor* cursor, uint32_t byte_count, uint64_t* value)
{
    AcpiTraceScope trace(kThisModule);
    if (byte_count != 1 && byte_count != 2 && byte_count != 4 && byte_count != 8) {
        AcpiError(ACPI_HERE, "Invalid data width %u", byte_count);
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (Remaining(cursor) < byte_count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *value = ReadLittleEndian(cursor->position, byte_count);
    cursor->position += byte_count;
    return trace.Status(AE_OK);
}

// Decodes a string: its text and the terminating 0, which must lie before the end.
AcpiStatus AcpiPsDecodeString(AcpiAmlCursor* cursor, const char** text, uint32_t* length)
{
    AcpiTraceScope trace(kThisModule);
    const uintptr_t remaining = Remaining(cursor);
    const void* terminator = remaining ? std::memchr(cursor->position, 0, remaining) : nullptr;
    if (!terminator) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const uint8_t* const end_of_text = static_cast<const uint8_t*>(terminator);
    *text = reinterpret_cast<const char*>(cursor->position);
    if (length) {
        *length = static_cast<uint32_t>(end_of_text - cursor->position);
    }
    cursor->position = end_of_text + 1;
    return trace.Status(AE_OK);
}

// Scans a name string in place: any run of '\' and '^', then a null name
// (0x00), a dual name (0x2E and two segments), a multi name (0x2F, a count and
// that many segments) or one segment.  A bare 0x00 is the null name (start is
// null); after a prefix it is a reference to the prefix's scope.  A name cut
// anywhere before its last byte gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeNameString(AcpiAmlCursor* cursor, AcpiNameStringInfo* info)
{
    AcpiTraceScope trace(kThisModule);
    const uint8_t* const start = cursor->position;
    const uintptr_t remaining = Remaining(cursor);

    uint32_t prefix_count = 0;
    uint32_t parent_count = 0;
    while (prefix_count < remaining &&
           (start[prefix_count] == AML_ROOT_PREFIX || start[prefix_count] == AML_PARENT_PREFIX)) {
        if (start[prefix_count] == AML_PARENT_PREFIX) {
            parent_count++;
        }
        prefix_count++;
    }
    if (prefix_count == remaining) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const uint8_t* const body = start + prefix_count;
    const uintptr_t body_remaining = remaining - prefix_count;
    uint32_t body_length = 0;
    uint32_t segment_count = 0;
    const uint8_t* segments = nullptr;
    switch (body[0]) {
    case AML_ZERO_OP:
        body_length = 1;
        break;
    case AML_DUAL_NAME_PREFIX:
        body_length = kDualNameLength;
        segment_count = 2;
        segments = body + 1;
        break;
    case AML_MULTI_NAME_PREFIX:
        if (body_remaining < 2) {
            return trace.Status(AE_AML_PACKAGE_LIMIT);
        }
        segment_count = body[1];
        body_length = 2 + segment_count * ACPI_NAMESEG_SIZE;
        segments = segment_count ? body + 2 : nullptr;
        break;
    default:
        body_length = ACPI_NAMESEG_SIZE;
        segment_count = 1;
        segments = body;
        break;
    }
    if (body_remaining < body_length) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const bool null_name = prefix_count == 0 && body[0] == AML_ZERO_OP;
    info->start = null_name ? nullptr : start;
    info->length = prefix_count + body_length;
    info->prefix_count = prefix_count;
    info->rooted = prefix_count > 0 && start[0] == AML_ROOT_PREFIX;
    info->parent_count = parent_count;
    info->segment_count = segment_count;
    info->segments = segments;
    cursor->position = start + info->length;
    return trace.Status(AE_OK);
}

// Decodes one element of a field list by its first byte: a reserved gap, an
// access type, a Connection, an extended access type or a named field.
// Anything running past the end gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeFieldElement(AcpiAmlCursor* cursor, AcpiFieldElement* element)
{
    AcpiTraceScope trace(kThisModule);
    if (Remaining(cursor) == 0) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    AcpiAmlCursor probe = *cursor;
    AcpiFieldElement decoded{};
    decoded.aml = probe.position;
    const uint8_t lead = *probe.position;
    AcpiStatus status = AE_OK;
    uint32_t length = 0;
    uint64_t access = 0;

    switch (lead) {
    case AML_FIELD_OFFSET_OP:
        probe.position++;
        decoded.opcode = AML_INT_RESERVEDFIELD_OP;
        status = AcpiPsDecodePackageLength(&probe, &length, nullptr);
        decoded.value = length;
        break;

    case AML_FIELD_ACCESS_OP:
        probe.position++;
        decoded.opcode = AML_INT_ACCESSFIELD_OP;
        status = AcpiPsDecodeFixedData(&probe, 2, &access);
        decoded.value = access;  // type, then attribute times 256
        break;

    case AML_FIELD_EXT_ACCESS_OP:
        probe.position++;
        decoded.opcode = AML_INT_EXTACCESSFIELD_OP;
        if (Remaining(&probe) < 3) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.value = ReadLittleEndian(probe.position, 3);  // type, attribute, length
        probe.position += 3;
        break;

    case AML_FIELD_CONNECTION_OP: {
        probe.position++;
        decoded.opcode = AML_INT_CONNECTION_OP;
        if (Remaining(&probe) == 0) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        if (*probe.position != AML_BUFFER_OP) {
            AcpiNameStringInfo name{};
            status = AcpiPsDecodeNameString(&probe, &name);
            decoded.data = name.start;
            decoded.connection_by_name = true;
            break;
        }
        probe.position++;
        const uint8_t* buffer_end = nullptr;
        status = AcpiPsDecodePackageEnd(&probe, &buffer_end);
        if (AcpiFailure(status)) {
            break;
        }
        if (probe.position >= buffer_end) {
            probe.position = buffer_end;  // an empty buffer: no byte list
            break;
        }
        // The size term decides the byte-list length; any other opcode gives an
        // empty list and only that opcode byte is taken.
        AcpiAmlCursor buffer{probe.position, buffer_end};
        const uint8_t size_opcode = *buffer.position++;
        uint64_t size = 0;
        const uint32_t size_width = size_opcode == AML_BYTE_OP    ? 1
                                    : size_opcode == AML_WORD_OP  ? 2
                                    : size_opcode == AML_DWORD_OP ? 4
                                                                  : 0;
        if (size_width) {
            status = AcpiPsDecodeFixedData(&buffer, size_width, &size);
            if (AcpiFailure(status)) {
                break;
            }
        }
        if (size > Remaining(&buffer)) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.data = buffer.position;
        decoded.data_length = static_cast<uint32_t>(size);
        probe.position = buffer_end;
        break;
    }

    default:
        decoded.opcode = AML_INT_NAMEDFIELD_OP;
        if (Remaining(&probe) < ACPI_NAMESEG_SIZE) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        std::memcpy(&decoded.name, probe.position, ACPI_NAMESEG_SIZE);
        probe.position += ACPI_NAMESEG_SIZE;
        status = AcpiPsDecodePackageLength(&probe, &length, nullptr);
        decoded.value = length;
        break;
    }

    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *cursor = probe;
    *element = decoded;
    return trace.Status(AE_OK);
}
