// The operand object: the interpreter's reference-counted value record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/types.h"

struct AcpiNamespaceNode;
union AcpiOperandObject;

// Object flags.
constexpr uint8_t AOPOBJ_AML_CONSTANT = 0x01;       // made from a constant opcode; stores to it are ignored
constexpr uint8_t AOPOBJ_STATIC_POINTER = 0x02;     // String/Buffer data is not owned
constexpr uint8_t AOPOBJ_DATA_VALID = 0x04;         // deferred arguments evaluated; live DdbHandle
constexpr uint8_t AOPOBJ_OBJECT_INITIALIZED = 0x08; // Region only
constexpr uint8_t AOPOBJ_REG_CONNECTED = 0x10;      // Region only: _REG ran with "connect"
constexpr uint8_t AOPOBJ_SETUP_COMPLETE = 0x20;     // Region only: handler setup ran

// Reference classes.  ORDER: the reference-class name table follows these values.
constexpr uint8_t ACPI_REFCLASS_LOCAL = 0;
constexpr uint8_t ACPI_REFCLASS_ARG = 1;
constexpr uint8_t ACPI_REFCLASS_REFOF = 2;
constexpr uint8_t ACPI_REFCLASS_INDEX = 3;
constexpr uint8_t ACPI_REFCLASS_TABLE = 4;  // DdbHandle
constexpr uint8_t ACPI_REFCLASS_NAME = 5;   // Named Object
constexpr uint8_t ACPI_REFCLASS_DEBUG = 6;
constexpr uint8_t ACPI_REFCLASS_MAX = 6;

// Every variant repeats these fields first, so any member can be read
// through `common` (common initial sequence of the union's structs).
#define ACPI_OBJECT_COMMON_HEADER                                             \
    AcpiOperandObject* next_object; /* Extra object, then attached Data */   \
    uint8_t descriptor_type;        /* ACPI_DESC_TYPE_OPERAND while live */  \
    uint8_t type;                   /* object type code */                    \
    uint16_t reference_count;                                                \
    uint8_t flags

struct AcpiObjectCommon {
    ACPI_OBJECT_COMMON_HEADER;
};

struct AcpiObjectReference {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t reference_class;          // ACPI_REFCLASS_*
    uint8_t target_type;              // Index: Package or BufferField
    void* object;                     // target object or node (Object Desc)
    AcpiNamespaceNode* node;          // RefOf, Named Object: the target node
    AcpiOperandObject** where;        // Index into a package: the element slot
    uint8_t* index_pointer;           // Index into a buffer or string: the byte
    uint32_t value;                   // local/argument number, index, table index
};

// The remaining variants arrive with the operand-object work.
union AcpiOperandObject {
    AcpiObjectCommon common;
    AcpiObjectReference reference;
};

static_assert(offsetof(AcpiObjectCommon, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));
static_assert(offsetof(AcpiObjectCommon, type) == offsetof(AcpiDescriptorHeader, type));
static_assert(offsetof(AcpiObjectReference, descriptor_type) == offsetof(AcpiObjectCommon, descriptor_type));
static_assert(offsetof(AcpiObjectReference, type) == offsetof(AcpiObjectCommon, type));
static_assert(offsetof(AcpiObjectReference, reference_count) == offsetof(AcpiObjectCommon, reference_count));
static_assert(offsetof(AcpiObjectReference, flags) == offsetof(AcpiObjectCommon, flags));
