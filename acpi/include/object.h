// The operand object: the interpreter's reference-counted value record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/status.h"
#include "acpi/include/types.h"

struct AcpiNsNode;
union AcpiOperandObject;

// Object flags.
constexpr uint8_t AOPOBJ_AML_CONSTANT = 0x01;       // made from a constant opcode; stores to it are ignored
constexpr uint8_t AOPOBJ_STATIC_POINTER = 0x02;     // String/Buffer data is not owned
constexpr uint8_t AOPOBJ_DATA_VALID = 0x04;         // deferred arguments evaluated; live DdbHandle
constexpr uint8_t AOPOBJ_OBJECT_INITIALIZED = 0x08; // Region only
constexpr uint8_t AOPOBJ_REG_CONNECTED = 0x10;      // Region only: _REG ran with "connect"
constexpr uint8_t AOPOBJ_SETUP_COMPLETE = 0x20;     // Region only: handler setup ran
constexpr uint8_t AOPOBJ_RESOLVING_ELEMENTS = 0x40; // Package only: its named elements are being resolved

// Largest Buffer or String (bytes) or Package element array (bytes) one AML
// object may ask for; larger sizes are refused with AE_NO_MEMORY before any allocation.
constexpr uint32_t ACPI_MAX_AML_OBJECT_SIZE = 16 * 1024 * 1024;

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

struct AcpiWalkState;

// Callbacks held by handler and method objects.
using AcpiInternalMethod = AcpiStatus (*)(AcpiWalkState* walk_state);
using AcpiNotifyHandler = void (*)(AcpiHandle device, uint32_t value, void* context);
using AcpiObjectHandler = void (*)(AcpiHandle object, void* data);
using AcpiAdrSpaceHandler = AcpiStatus (*)(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                           uint64_t* value, void* handler_context, void* region_context);
using AcpiAdrSpaceSetup = AcpiStatus (*)(AcpiHandle region, uint32_t function, void* handler_context,
                                         void** region_context);

// Setup callback functions.
constexpr uint32_t ACPI_REGION_ACTIVATE = 0;
constexpr uint32_t ACPI_REGION_DEACTIVATE = 1;

// Method info flags.
constexpr uint8_t ACPI_METHOD_MODULE_LEVEL = 0x01;        // pseudo-method of a table load
constexpr uint8_t ACPI_METHOD_INTERNAL_ONLY = 0x02;
constexpr uint8_t ACPI_METHOD_SERIALIZED = 0x04;
constexpr uint8_t ACPI_METHOD_SERIALIZED_PENDING = 0x08;  // serialize once the last invocation ends
constexpr uint8_t ACPI_METHOD_IGNORE_SYNC_LEVEL = 0x10;   // serialized automatically
constexpr uint8_t ACPI_METHOD_MODIFIED_NAMESPACE = 0x20;  // created nodes outside its own scope

// Address handler flags.
constexpr uint8_t ACPI_ADDR_HANDLER_DEFAULT_INSTALLED = 0x01;

// Notify handler types; a handler on both lists is linked through both slots.
constexpr uint32_t ACPI_SYSTEM_NOTIFY = 0x1;
constexpr uint32_t ACPI_DEVICE_NOTIFY = 0x2;
constexpr uint32_t ACPI_ALL_NOTIFY = 0x3;
constexpr uint32_t ACPI_NUM_NOTIFY_TYPES = 2;  // index 0 system, 1 device

struct AcpiObjectInteger {
    ACPI_OBJECT_COMMON_HEADER;
    uint64_t value;
};

struct AcpiObjectString {
    ACPI_OBJECT_COMMON_HEADER;
    char* pointer;  // always followed by a zero byte not counted in length
    uint32_t length;
};

struct AcpiObjectBuffer {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t* pointer;  // null when length is 0
    uint32_t length;
    uint32_t aml_length;
    uint8_t* aml_start;
    AcpiNsNode* node;
};

struct AcpiObjectPackage {
    ACPI_OBJECT_COMMON_HEADER;
    AcpiNsNode* node;
    AcpiOperandObject** elements;  // count + 1 slots, the last always empty
    uint8_t* aml_start;
    uint32_t aml_length;
    uint32_t count;
};

// The notify and handler lists of Device, Processor, Power and Thermal.
#define ACPI_COMMON_NOTIFY_INFO                                                  \
    AcpiOperandObject* notify_list[ACPI_NUM_NOTIFY_TYPES]; /* system, device */ \
    AcpiOperandObject* handler /* first Address handler installed here */

struct AcpiObjectNotifyCommon {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_NOTIFY_INFO;
};

struct AcpiObjectDevice {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_NOTIFY_INFO;
    void* gpe_block;
};

struct AcpiObjectEvent {
    ACPI_OBJECT_COMMON_HEADER;
    AcpiSemaphore os_semaphore;
};

struct AcpiObjectMethod {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t info_flags;  // ACPI_METHOD_*
    uint8_t param_count;
    uint8_t sync_level;
    AcpiOperandObject* mutex;  // serialization mutex, owned, not counted
    AcpiNsNode* node;
    uint8_t* aml_start;
    AcpiInternalMethod dispatch;  // built-in methods run this instead of AML
    uint32_t aml_length;
    uint8_t thread_count;
    uint8_t owner_id;
};

struct AcpiObjectMutex {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t sync_level;
    uint16_t acquisition_depth;
    AcpiMutex os_mutex;
    AcpiThreadId thread_id;
    void* owner_thread;       // the owner's thread state
    AcpiOperandObject* prev;  // owner's acquired list, not counted
    AcpiOperandObject* next;
    AcpiNsNode* node;
    uint8_t original_sync_level;
};

struct AcpiObjectRegion {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t space_id;
    AcpiNsNode* node;
    AcpiOperandObject* handler;  // Address handler, or null
    AcpiOperandObject* next;     // handler's region list, not counted
    AcpiPhysicalAddress address;
    uint32_t length;
    void* pointer;  // PCC internal buffer, freed with the region
};

struct AcpiObjectPowerResource {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_NOTIFY_INFO;
    uint32_t system_level;
    uint32_t resource_order;
};

struct AcpiObjectProcessor {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t proc_id;
    uint8_t length;
    ACPI_COMMON_NOTIFY_INFO;
    AcpiIoAddress address;
};

struct AcpiObjectThermalZone {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_NOTIFY_INFO;
};

// The part every field kind starts with.
#define ACPI_COMMON_FIELD_INFO                                                      \
    uint8_t field_flags;       /* access type, lock rule, update rule */            \
    uint8_t attribute;         /* from AccessAs */                                   \
    uint8_t access_byte_width; /* 1, 2, 4 or 8 */                                    \
    AcpiNsNode* node;                                                         \
    uint32_t bit_length;                                                             \
    uint32_t base_byte_offset;                                                       \
    uint32_t value; /* bank value or index value */                                  \
    uint8_t start_field_bit_offset;                                                  \
    uint8_t access_length

struct AcpiObjectFieldCommon {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_FIELD_INFO;
};

struct AcpiObjectBufferField {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_FIELD_INFO;
    AcpiOperandObject* buffer_obj;  // the Buffer or String carved from
};

struct AcpiObjectRegionField {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_FIELD_INFO;
    uint16_t resource_length;
    AcpiOperandObject* region_obj;
    uint8_t* resource_buffer;  // connection template, not owned
    uint16_t pin_number_index;
};

struct AcpiObjectBankField {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_FIELD_INFO;
    AcpiOperandObject* region_obj;
    AcpiOperandObject* bank_obj;
};

struct AcpiObjectIndexField {
    ACPI_OBJECT_COMMON_HEADER;
    ACPI_COMMON_FIELD_INFO;
    AcpiOperandObject* index_obj;
    AcpiOperandObject* data_obj;
};

struct AcpiObjectReference {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t reference_class;          // ACPI_REFCLASS_*
    uint8_t target_type;              // Index: Package or BufferField
    void* object;                     // target object or node (Object Desc)
    AcpiNsNode* node;          // RefOf, Named Object: the target node
    AcpiOperandObject** where;        // Index into a package: the element slot
    uint8_t* index_pointer;           // Index into a buffer or string: the byte
    uint32_t value;                   // local/argument number, index, table index
    // Named package elements: until resolved, node is the scope to look the
    // name up from and aml the name string inside the AML.
    bool resolved;
    const char* aml;
};

struct AcpiObjectNotifyHandler {
    ACPI_OBJECT_COMMON_HEADER;
    AcpiNsNode* node;
    uint32_t handler_type;  // ACPI_SYSTEM_NOTIFY, ACPI_DEVICE_NOTIFY or both
    AcpiNotifyHandler handler;
    void* context;
    AcpiOperandObject* next[ACPI_NUM_NOTIFY_TYPES];  // system list, device list
};

struct AcpiObjectAddrHandler {
    ACPI_OBJECT_COMMON_HEADER;
    uint8_t space_id;
    uint8_t handler_flags;  // ACPI_ADDR_HANDLER_DEFAULT_INSTALLED
    AcpiAdrSpaceHandler handler;
    AcpiNsNode* node;
    void* context;
    AcpiAdrSpaceSetup setup;
    AcpiOperandObject* region_list;
    AcpiOperandObject* next;  // next handler on the same node
};

// Secondary object of a Region, Buffer Field or Bank Field; never counted.
struct AcpiObjectExtra {
    ACPI_OBJECT_COMMON_HEADER;
    AcpiNsNode* method_reg;  // _REG
    AcpiNsNode* scope_node;
    void* region_context;
    uint8_t* aml_start;
    uint32_t aml_length;
};

struct AcpiObjectData {
    ACPI_OBJECT_COMMON_HEADER;
    AcpiObjectHandler handler;
    void* pointer;
};

// All variants share one size so every operand object fits the operand cache.
union AcpiOperandObject {
    AcpiObjectCommon common;
    AcpiObjectInteger integer;
    AcpiObjectString string;
    AcpiObjectBuffer buffer;
    AcpiObjectPackage package;
    AcpiObjectNotifyCommon common_notify;
    AcpiObjectDevice device;
    AcpiObjectEvent event;
    AcpiObjectMethod method;
    AcpiObjectMutex mutex;
    AcpiObjectRegion region;
    AcpiObjectPowerResource power_resource;
    AcpiObjectProcessor processor;
    AcpiObjectThermalZone thermal_zone;
    AcpiObjectFieldCommon common_field;
    AcpiObjectBufferField buffer_field;
    AcpiObjectRegionField field;
    AcpiObjectBankField bank_field;
    AcpiObjectIndexField index_field;
    AcpiObjectReference reference;
    AcpiObjectNotifyHandler notify;
    AcpiObjectAddrHandler address_space;
    AcpiObjectExtra extra;
    AcpiObjectData data;
};

static_assert(offsetof(AcpiObjectCommon, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));
static_assert(offsetof(AcpiObjectCommon, type) == offsetof(AcpiDescriptorHeader, type));
static_assert(offsetof(AcpiObjectReference, descriptor_type) == offsetof(AcpiObjectCommon, descriptor_type));
static_assert(offsetof(AcpiObjectReference, type) == offsetof(AcpiObjectCommon, type));
static_assert(offsetof(AcpiObjectReference, reference_count) == offsetof(AcpiObjectCommon, reference_count));
static_assert(offsetof(AcpiObjectReference, flags) == offsetof(AcpiObjectCommon, flags));

// The header sits at the same place in every variant.
#define ACPI_ASSERT_OBJECT_HEADER(variant)                                                          \
    static_assert(offsetof(variant, next_object) == offsetof(AcpiObjectCommon, next_object));       \
    static_assert(offsetof(variant, descriptor_type) == offsetof(AcpiObjectCommon, descriptor_type)); \
    static_assert(offsetof(variant, type) == offsetof(AcpiObjectCommon, type));                     \
    static_assert(offsetof(variant, reference_count) == offsetof(AcpiObjectCommon, reference_count)); \
    static_assert(offsetof(variant, flags) == offsetof(AcpiObjectCommon, flags))
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectInteger);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectString);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectBuffer);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectPackage);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectNotifyCommon);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectDevice);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectEvent);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectMethod);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectMutex);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectRegion);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectPowerResource);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectProcessor);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectThermalZone);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectFieldCommon);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectBufferField);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectRegionField);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectBankField);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectIndexField);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectReference);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectNotifyHandler);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectAddrHandler);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectExtra);
ACPI_ASSERT_OBJECT_HEADER(AcpiObjectData);
#undef ACPI_ASSERT_OBJECT_HEADER

// The reference walk reads the notify lists of all four kinds through common_notify.
static_assert(offsetof(AcpiObjectDevice, notify_list) == offsetof(AcpiObjectNotifyCommon, notify_list));
static_assert(offsetof(AcpiObjectProcessor, notify_list) == offsetof(AcpiObjectNotifyCommon, notify_list));
static_assert(offsetof(AcpiObjectPowerResource, notify_list) == offsetof(AcpiObjectNotifyCommon, notify_list));
static_assert(offsetof(AcpiObjectThermalZone, notify_list) == offsetof(AcpiObjectNotifyCommon, notify_list));
static_assert(offsetof(AcpiObjectProcessor, handler) == offsetof(AcpiObjectNotifyCommon, handler));
// Field code reads the common part of every field kind through common_field.
static_assert(offsetof(AcpiObjectBufferField, access_length) == offsetof(AcpiObjectFieldCommon, access_length));
static_assert(offsetof(AcpiObjectRegionField, access_length) == offsetof(AcpiObjectFieldCommon, access_length));
static_assert(offsetof(AcpiObjectBankField, access_length) == offsetof(AcpiObjectFieldCommon, access_length));
static_assert(offsetof(AcpiObjectIndexField, access_length) == offsetof(AcpiObjectFieldCommon, access_length));
// The first word is the link every library record starts with.
static_assert(offsetof(AcpiObjectCommon, next_object) == offsetof(AcpiDescriptorHeader, next));
