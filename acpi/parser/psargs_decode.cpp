// The byte decoders of argument decoding: opcodes, package lengths,
// fixed-size data, strings, name strings and field-list elements, read
// straight from the AML.  Each checks what it may read against the end it
// was given.  They belong to psargs and report under its name; the ops built
// from them live in psargs.cpp.
#include <cstring>
#include <span>

#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psargs", ACPI_PARSER);

namespace {

constexpr uint32_t kDualNameLength = 1 + 2 * ACPI_NAMESEG_SIZE;

// Little-endian value of the bytes; the caller has taken them from its window.
uint64_t ReadLittleEndian(std::span<const uint8_t> bytes)
{
    uint64_t value = 0;
    for (size_t i = bytes.size(); i > 0; i--) {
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
    const std::span<const uint8_t> rest = cursor->Rest();
    if (rest.empty()) {
        return AE_AML_PACKAGE_LIMIT;
    }
    const uint8_t first = rest[0];
    if (first != AML_EXTENDED_PREFIX) {
        *opcode = first;
        return AE_OK;
    }
    if (rest.size() < 2) {
        return AE_AML_PACKAGE_LIMIT;
    }
    *opcode = static_cast<uint16_t>((first << 8) | rest[1]);
    return AE_OK;
}

// Decodes a package length of one to four bytes.  Bits 6 and 7 of the first
// byte count the bytes that follow; with none, bits 0 to 5 are the length,
// otherwise bits 0 to 3 are its low nibble and each further byte adds eight
// higher bits.  Length bytes that run past the end give AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodePackageLength(AcpiAmlCursor* cursor, uint32_t* length, uint32_t* byte_count)
{
    AcpiTraceScope trace(kThisModule);
    const std::span<const uint8_t> rest = cursor->Rest();
    if (rest.empty()) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const uint8_t lead = rest[0];
    const uint32_t count = 1 + (lead >> 6);
    if (rest.size() < count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    uint32_t value = 0;
    if (count == 1) {
        value = lead & 0x3F;
    } else {
        value = lead & 0x0F;
        for (uint32_t i = 1; i < count; i++) {
            value |= static_cast<uint32_t>(rest[i]) << (4 + 8 * (i - 1));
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
    const std::span<const uint8_t> rest = cursor->Rest();
    AcpiAmlCursor probe = *cursor;
    uint32_t length = 0;
    uint32_t byte_count = 0;
    AcpiStatus status = AcpiPsDecodePackageLength(&probe, &length, &byte_count);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (length < byte_count || length > rest.size()) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *cursor = probe;
    *package_end = rest.data() + length;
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
    const std::span<const uint8_t> rest = cursor->Rest();
    if (rest.size() < byte_count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *value = ReadLittleEndian(rest.first(byte_count));
    cursor->position += byte_count;
    return trace.Status(AE_OK);
}

// Decodes a string: its text and the terminating 0, which must lie before the end.
AcpiStatus AcpiPsDecodeString(AcpiAmlCursor* cursor, std::string_view* text)
{
    AcpiTraceScope trace(kThisModule);
    const std::span<const uint8_t> rest = cursor->Rest();
    const void* terminator = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
    if (!terminator) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - rest.data());
    *text = std::string_view(reinterpret_cast<const char*>(rest.data()), length);
    cursor->position = rest.data() + length + 1;
    return trace.Status(AE_OK);
}

// Scans a name string in place: any run of '\' and '^', then a null name
// (0x00), a dual name (0x2E and two segments), a multi name (0x2F, a count and
// that many segments) or one segment.  A bare 0x00 is the null name (start is
// null); after a prefix it is a reference to the prefix's scope.  A name cut
// anywhere before its last byte gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeNameString(AcpiAmlCursor* cursor, AcpiAmlNameInfo* info)
{
    AcpiTraceScope trace(kThisModule);
    const std::span<const uint8_t> rest = cursor->Rest();

    uint32_t prefix_count = 0;
    uint32_t parent_count = 0;
    while (prefix_count < rest.size() &&
           (rest[prefix_count] == AML_ROOT_PREFIX || rest[prefix_count] == AML_PARENT_PREFIX)) {
        if (rest[prefix_count] == AML_PARENT_PREFIX) {
            parent_count++;
        }
        prefix_count++;
    }
    if (prefix_count == rest.size()) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const std::span<const uint8_t> body = rest.subspan(prefix_count);
    uint32_t body_length = 0;
    uint32_t segment_count = 0;
    size_t segments_offset = 0;
    switch (body[0]) {
    case AML_ZERO_OP:
        body_length = 1;
        break;
    case AML_DUAL_NAME_PREFIX:
        body_length = kDualNameLength;
        segment_count = 2;
        segments_offset = 1;
        break;
    case AML_MULTI_NAME_PREFIX:
        if (body.size() < 2) {
            return trace.Status(AE_AML_PACKAGE_LIMIT);
        }
        segment_count = body[1];
        body_length = 2 + segment_count * ACPI_NAMESEG_SIZE;
        segments_offset = 2;
        break;
    default:
        body_length = ACPI_NAMESEG_SIZE;
        segment_count = 1;
        break;
    }
    if (body.size() < body_length) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const bool null_name = prefix_count == 0 && body[0] == AML_ZERO_OP;
    info->start = null_name ? nullptr : rest.data();
    info->length = prefix_count + body_length;
    info->prefix_count = prefix_count;
    info->rooted = prefix_count > 0 && rest[0] == AML_ROOT_PREFIX;
    info->parent_count = parent_count;
    info->segment_count = segment_count;
    info->segments = segment_count ? body.data() + segments_offset : nullptr;
    cursor->position = rest.data() + info->length;
    return trace.Status(AE_OK);
}

// Decodes one element of a field list by its first byte: a reserved gap, an
// access type, a Connection, an extended access type or a named field.
// Anything running past the end gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeFieldElement(AcpiAmlCursor* cursor, AcpiFieldElement* element)
{
    AcpiTraceScope trace(kThisModule);
    if (cursor->Rest().empty()) {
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

    case AML_FIELD_EXT_ACCESS_OP: {
        probe.position++;
        decoded.opcode = AML_INT_EXTACCESSFIELD_OP;
        const std::span<const uint8_t> rest = probe.Rest();
        if (rest.size() < 3) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.value = ReadLittleEndian(rest.first(3));  // type, attribute, length
        probe.position += 3;
        break;
    }

    case AML_FIELD_CONNECTION_OP: {
        probe.position++;
        decoded.opcode = AML_INT_CONNECTION_OP;
        const std::span<const uint8_t> rest = probe.Rest();
        if (rest.empty()) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        if (rest[0] != AML_BUFFER_OP) {
            AcpiAmlNameInfo name{};
            status = AcpiPsDecodeNameString(&probe, &name);
            decoded.connection = AcpiConnectionForm::kName;
            decoded.resource_name = name.start;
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
        const std::span<const uint8_t> contents = buffer.Rest();
        if (size > contents.size()) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.connection = AcpiConnectionForm::kByteList;
        decoded.byte_list = contents.first(static_cast<size_t>(size));
        probe.position = buffer_end;
        break;
    }

    default: {
        decoded.opcode = AML_INT_NAMEDFIELD_OP;
        const std::span<const uint8_t> rest = probe.Rest();
        if (rest.size() < ACPI_NAMESEG_SIZE) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        std::memcpy(&decoded.name, rest.data(), ACPI_NAMESEG_SIZE);
        probe.position += ACPI_NAMESEG_SIZE;
        status = AcpiPsDecodePackageLength(&probe, &length, nullptr);
        decoded.value = length;
        break;
    }
    }

    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *cursor = probe;
    *element = decoded;
    return trace.Status(AE_OK);
}
