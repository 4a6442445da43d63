// Basic types shared by the interpreter, the host and the tool.
#pragma once

#include <cstddef>
#include <cstdint>

using AcpiSize = size_t;
using AcpiPhysicalAddress = uint64_t;
using AcpiIoAddress = uint64_t;
using AcpiThreadId = uint64_t;
using AcpiCpuFlags = unsigned long;
using AcpiHandle = void*;
using AcpiSemaphore = void*;
using AcpiSpinlock = void*;
using AcpiMutex = void*;
using AcpiName = uint32_t;  // a four-character name segment as one integer

// Semaphore time-outs in milliseconds.
constexpr uint16_t ACPI_DO_NOT_WAIT = 0;
constexpr uint16_t ACPI_WAIT_FOREVER = 0xFFFF;

constexpr uint32_t ACPI_NAMESEG_SIZE = 4;
constexpr uint32_t ACPI_UINT32_MAX = 0xFFFFFFFF;

// The public handle value that stands for the namespace root.
inline AcpiHandle const ACPI_ROOT_OBJECT = reinterpret_cast<AcpiHandle>(~uintptr_t{0});

// Object type codes.  ORDER: the type-name table follows these values.
using AcpiObjectType = uint32_t;
constexpr AcpiObjectType ACPI_TYPE_ANY = 0x00;
constexpr AcpiObjectType ACPI_TYPE_INTEGER = 0x01;
constexpr AcpiObjectType ACPI_TYPE_STRING = 0x02;
constexpr AcpiObjectType ACPI_TYPE_BUFFER = 0x03;
constexpr AcpiObjectType ACPI_TYPE_PACKAGE = 0x04;
constexpr AcpiObjectType ACPI_TYPE_FIELD_UNIT = 0x05;
constexpr AcpiObjectType ACPI_TYPE_DEVICE = 0x06;
constexpr AcpiObjectType ACPI_TYPE_EVENT = 0x07;
constexpr AcpiObjectType ACPI_TYPE_METHOD = 0x08;
constexpr AcpiObjectType ACPI_TYPE_MUTEX = 0x09;
constexpr AcpiObjectType ACPI_TYPE_REGION = 0x0A;
constexpr AcpiObjectType ACPI_TYPE_POWER = 0x0B;
constexpr AcpiObjectType ACPI_TYPE_PROCESSOR = 0x0C;
constexpr AcpiObjectType ACPI_TYPE_THERMAL = 0x0D;
constexpr AcpiObjectType ACPI_TYPE_BUFFER_FIELD = 0x0E;
constexpr AcpiObjectType ACPI_TYPE_DDB_HANDLE = 0x0F;
constexpr AcpiObjectType ACPI_TYPE_DEBUG_OBJECT = 0x10;
constexpr AcpiObjectType ACPI_TYPE_EXTERNAL_MAX = 0x10;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_REGION_FIELD = 0x11;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_BANK_FIELD = 0x12;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_INDEX_FIELD = 0x13;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_REFERENCE = 0x14;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_ALIAS = 0x15;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_METHOD_ALIAS = 0x16;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_NOTIFY = 0x17;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_ADDRESS_HANDLER = 0x18;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_RESOURCE = 0x19;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_RESOURCE_FIELD = 0x1A;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_SCOPE = 0x1B;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_EXTRA = 0x1C;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_DATA = 0x1D;
constexpr AcpiObjectType ACPI_TYPE_LOCAL_MAX = 0x1D;
constexpr AcpiObjectType ACPI_TYPE_INVALID = 0x1E;
constexpr AcpiObjectType ACPI_TYPE_NOT_FOUND = 0xFF;

// Descriptor type: the byte after the first pointer of every library record.
// ORDER: the descriptor-name table follows these values.
constexpr uint8_t ACPI_DESC_TYPE_CACHED = 0x01;
constexpr uint8_t ACPI_DESC_TYPE_STATE = 0x02;
constexpr uint8_t ACPI_DESC_TYPE_STATE_UPDATE = 0x03;
constexpr uint8_t ACPI_DESC_TYPE_STATE_PACKAGE = 0x04;
constexpr uint8_t ACPI_DESC_TYPE_STATE_CONTROL = 0x05;
constexpr uint8_t ACPI_DESC_TYPE_STATE_RPSCOPE = 0x06;
constexpr uint8_t ACPI_DESC_TYPE_STATE_PSCOPE = 0x07;
constexpr uint8_t ACPI_DESC_TYPE_STATE_WSCOPE = 0x08;
constexpr uint8_t ACPI_DESC_TYPE_STATE_RESULT = 0x09;
constexpr uint8_t ACPI_DESC_TYPE_STATE_NOTIFY = 0x0A;
constexpr uint8_t ACPI_DESC_TYPE_STATE_THREAD = 0x0B;
constexpr uint8_t ACPI_DESC_TYPE_WALK = 0x0C;
constexpr uint8_t ACPI_DESC_TYPE_PARSER = 0x0D;
constexpr uint8_t ACPI_DESC_TYPE_OPERAND = 0x0E;
constexpr uint8_t ACPI_DESC_TYPE_NAMED = 0x0F;
constexpr uint8_t ACPI_DESC_TYPE_MAX = 0x0F;

// The header every library record starts with, so a pointer of uncertain
// kind can be classified by its descriptor byte.
struct AcpiDescriptorHeader {
    void* next;
    uint8_t descriptor_type;
    uint8_t type;
};

// Reads the descriptor byte of any library record.
inline uint8_t AcpiGetDescriptorType(const void* object)
{
    return static_cast<const AcpiDescriptorHeader*>(object)->descriptor_type;
}

// Whether a record of uncertain kind (or none) is an operand object or a namespace node.
inline bool AcpiIsOperandObject(const void* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_OPERAND;
}
inline bool AcpiIsNamespaceNode(const void* object)
{
    return object && AcpiGetDescriptorType(object) == ACPI_DESC_TYPE_NAMED;
}

// Address-space identifiers of operation regions.
constexpr uint8_t ACPI_ADR_SPACE_SYSTEM_MEMORY = 0;
constexpr uint8_t ACPI_ADR_SPACE_SYSTEM_IO = 1;
constexpr uint8_t ACPI_ADR_SPACE_PCI_CONFIG = 2;
constexpr uint8_t ACPI_ADR_SPACE_EC = 3;
constexpr uint8_t ACPI_ADR_SPACE_SMBUS = 4;
constexpr uint8_t ACPI_ADR_SPACE_CMOS = 5;
constexpr uint8_t ACPI_ADR_SPACE_PCI_BAR_TARGET = 6;
constexpr uint8_t ACPI_ADR_SPACE_IPMI = 7;
constexpr uint8_t ACPI_ADR_SPACE_GPIO = 8;
constexpr uint8_t ACPI_ADR_SPACE_GSBUS = 9;
constexpr uint8_t ACPI_ADR_SPACE_PLATFORM_COMM = 10;
constexpr uint8_t ACPI_NUM_PREDEFINED_REGIONS = 11;
constexpr uint8_t ACPI_ADR_SPACE_DATA_TABLE = 0x7E;
constexpr uint8_t ACPI_ADR_SPACE_FIXED_HARDWARE = 0x7F;
constexpr uint8_t ACPI_USER_REGION_BEGIN = 0x80;

// 11 to 0x7D are reserved.
constexpr bool AcpiIsValidSpaceId(uint8_t space_id)
{
    return space_id < ACPI_NUM_PREDEFINED_REGIONS || space_id == ACPI_ADR_SPACE_DATA_TABLE ||
           space_id == ACPI_ADR_SPACE_FIXED_HARDWARE || space_id >= ACPI_USER_REGION_BEGIN;
}
