// The parse op: one node of the AML parse tree, in a generic form and an
// extended form for ops that carry a name or a range of AML.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/types.h"

struct AcpiNsNode;
union AcpiParseObject;

// Op flags.  Exactly one of the four form bits is set, at allocation.
constexpr uint8_t ACPI_PARSEOP_GENERIC = 0x01;
constexpr uint8_t ACPI_PARSEOP_NAMED_OBJECT = 0x02;
constexpr uint8_t ACPI_PARSEOP_DEFERRED = 0x04;
constexpr uint8_t ACPI_PARSEOP_BYTELIST = 0x08;
constexpr uint8_t ACPI_PARSEOP_IN_STACK = 0x10;  // the op's value is already on the result stack
constexpr uint8_t ACPI_PARSEOP_TARGET = 0x20;    // the op is the target operand of its parent
constexpr uint8_t ACPI_PARSEOP_TAKEN_OVER = 0x40;  // a field element's name existed before its declaration

// Length of the copied opcode name, terminator included.
constexpr uint32_t ACPI_MAX_PARSEOP_NAME = 16;

// What an op's value holds depends on the opcode.
union AcpiParseValue {
    uint64_t integer;          // ByteConst to QwordConst, access-field values
    uint32_t size;             // byte lists, field widths
    const char* string;        // String: the text inside the AML
    const char* name;          // -NamePath-: the name string inside the AML, null for a null name
    AcpiParseObject* arg;      // first op of the argument list
};

#define ACPI_PARSE_COMMON                                                                     \
    AcpiParseObject* parent;        /* op whose argument list holds this one */             \
    uint8_t descriptor_type;        /* ACPI_DESC_TYPE_PARSER */                             \
    uint8_t flags;                  /* ACPI_PARSEOP_* */                                    \
    uint16_t aml_opcode;                                                                    \
    const uint8_t* aml;             /* first byte of the op */                              \
    AcpiParseObject* next;          /* next sibling */                                      \
    AcpiNsNode* node;                                                                \
    AcpiParseValue value;                                                                   \
    uint8_t arg_list_length;        /* ops appended to the argument list */                \
    uint8_t disasm_opcode;          /* disassembler only */                                 \
    uint16_t disasm_flags;          /* disassembler only */                                 \
    const char* operator_symbol;    /* disassembler only */                                 \
    char aml_op_name[ACPI_MAX_PARSEOP_NAME]; /* the row name, for dumps */                 \
    AcpiParseObject* last_arg;      /* tail of the argument list, so appending needs no walk */ \
    AcpiParseObject* previous_arg   /* the sibling before this one, so replacing needs none */

struct AcpiParseObjCommon {
    ACPI_PARSE_COMMON;
};

// Named, deferred and byte-list ops.
struct AcpiParseObjNamed {
    ACPI_PARSE_COMMON;
    char* path;              // disassembler only
    const uint8_t* data;     // AML kept for later, or the byte-list data
    uint32_t length;         // length of that AML (a byte list: its size)
    uint32_t name;           // four-character segment in AML order
    // Package ops: the nearest op above that is no Package, once a package
    // nested in this one has looked for it (so nesting costs no climb per level).
    AcpiParseObject* package_parent;
};

union AcpiParseObject {
    AcpiParseObjCommon common;
    AcpiParseObjNamed named;
};

static_assert(offsetof(AcpiParseObjCommon, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));
static_assert(offsetof(AcpiParseObjNamed, aml_op_name) == offsetof(AcpiParseObjCommon, aml_op_name));
