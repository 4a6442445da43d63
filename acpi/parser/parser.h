// Parser operations other subsystems call: opcode rows and argument decoding.
#pragma once

#include <cstdint>

#include "acpi/include/opcodes.h"
#include "acpi/include/status.h"

// Opcode table (psopcode).
const AcpiOpcodeInfo* AcpiPsGetOpcodeInfo(uint16_t opcode);
const char* AcpiPsGetOpcodeName(uint16_t opcode);
uint32_t AcpiPsGetOpcodeSize(uint32_t opcode);
uint32_t AcpiPsGetArgumentCount(uint32_t op_type);

// Largest value a package length can encode (four bytes, 28 bits).
constexpr uint32_t ACPI_MAX_PACKAGE_LENGTH = 0x0FFFFFFF;

// A window of AML being decoded.  Decoders read only below `end` (the end of
// the enclosing package or table), move `position` past what they decoded on
// success and leave it alone on failure.
struct AcpiAmlCursor {
    const uint8_t* position;
    const uint8_t* end;
};

// Where a name string lies and what it is made of; nothing is copied.
struct AcpiNameStringInfo {
    const uint8_t* start;       // first byte (a prefix or a segment); null for a bare null name
    uint32_t length;            // bytes of the whole name string, prefixes included
    uint32_t prefix_count;      // leading '\' and '^' bytes
    bool rooted;                // the first prefix byte is '\'
    uint32_t parent_count;      // '^' bytes among the prefixes
    uint32_t segment_count;     // four-byte segments; 0 for a null name
    const uint8_t* segments;    // first segment, or null when there is none
};

// One element of a field list, decoded in place.
struct AcpiFieldElement {
    uint16_t opcode;            // AML_INT_*FIELD_OP or AML_INT_CONNECTION_OP
    const uint8_t* aml;         // first byte of the element
    uint32_t name;              // segment of a named field, as four bytes in AML order
    uint64_t value;             // width in bits (named, reserved) or packed access value
    const uint8_t* data;        // Connection: the byte-list data or the name string; else null
    uint32_t data_length;       // Connection: byte-list length (0 for a name or an empty buffer)
    bool connection_by_name;    // Connection: `data` is a name string
};

// Argument decoding (psargs).
bool AcpiPsIsLeadingChar(uint32_t character);
bool AcpiPsIsPrefixChar(uint32_t character);
AcpiStatus AcpiPsPeekOpcodeChecked(const AcpiAmlCursor* cursor, uint16_t* opcode);
AcpiStatus AcpiPsDecodePackageLength(AcpiAmlCursor* cursor, uint32_t* length, uint32_t* byte_count);
AcpiStatus AcpiPsDecodePackageEnd(AcpiAmlCursor* cursor, const uint8_t** package_end);
AcpiStatus AcpiPsDecodeFixedData(AcpiAmlCursor* cursor, uint32_t byte_count, uint64_t* value);
AcpiStatus AcpiPsDecodeString(AcpiAmlCursor* cursor, const char** text, uint32_t* length);
AcpiStatus AcpiPsDecodeNameString(AcpiAmlCursor* cursor, AcpiNameStringInfo* info);
AcpiStatus AcpiPsDecodeFieldElement(AcpiAmlCursor* cursor, AcpiFieldElement* element);
