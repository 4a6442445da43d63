// Decoding tables: the names of object types, descriptors, reference classes,
// address spaces, fixed events, library mutexes, notify values and argument kinds.
#include <iterator>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utdecode", ACPI_UTILITIES);

namespace {

// ORDER: object type codes (ACPI_TYPE_*).
constexpr const char* kTypeNames[] = {
    "Untyped",       // 0x00 ANY
    "Integer",       // 0x01
    "String",        // 0x02
    "Buffer",        // 0x03
    "Package",       // 0x04
    "FieldUnit",     // 0x05
    "Device",        // 0x06
    "Event",         // 0x07
    "Method",        // 0x08
    "Mutex",         // 0x09
    "Region",        // 0x0A
    "Power",         // 0x0B
    "Processor",     // 0x0C
    "Thermal",       // 0x0D
    "BufferField",   // 0x0E
    "DdbHandle",     // 0x0F
    "DebugObject",   // 0x10
    "RegionField",   // 0x11
    "BankField",     // 0x12
    "IndexField",    // 0x13
    "Reference",     // 0x14
    "Alias",         // 0x15
    "MethodAlias",   // 0x16
    "Notify",        // 0x17
    "AddrHandler",   // 0x18
    "ResourceDesc",  // 0x19
    "ResourceFld",   // 0x1A
    "Scope",         // 0x1B
    "Extra",         // 0x1C
    "Data",          // 0x1D
    "Invalid",       // 0x1E
};
static_assert(std::size(kTypeNames) == ACPI_TYPE_INVALID + 1);

// ORDER: descriptor types (ACPI_DESC_TYPE_*); 0 is not a descriptor.
constexpr const char* kDescriptorNames[] = {
    "Not a Descriptor",      // 0x00
    "Cached Object",         // 0x01 CACHED
    "State-Generic",         // 0x02 STATE
    "State-Update",          // 0x03 STATE_UPDATE
    "State-Package",         // 0x04 STATE_PACKAGE
    "State-Control",         // 0x05 STATE_CONTROL
    "State-RootParseScope",  // 0x06 STATE_RPSCOPE
    "State-ParseScope",      // 0x07 STATE_PSCOPE
    "State-WalkScope",       // 0x08 STATE_WSCOPE
    "State-Result",          // 0x09 STATE_RESULT
    "State-Notify",          // 0x0A STATE_NOTIFY
    "State-Thread",          // 0x0B STATE_THREAD
    "Tree Walk State",       // 0x0C WALK
    "Parse Tree Op",         // 0x0D PARSER
    "Operand Object",        // 0x0E OPERAND
    "Namespace Node",        // 0x0F NAMED
};
static_assert(std::size(kDescriptorNames) == ACPI_DESC_TYPE_MAX + 1);

// ORDER: reference classes (ACPI_REFCLASS_*).
constexpr const char* kReferenceClassNames[] = {
    "Local",         // 0 LOCAL
    "Argument",      // 1 ARG
    "RefOf",         // 2 REFOF
    "Index",         // 3 INDEX
    "DdbHandle",     // 4 TABLE
    "Named Object",  // 5 NAME
    "Debug",         // 6 DEBUG
};
static_assert(std::size(kReferenceClassNames) == ACPI_REFCLASS_MAX + 1);

// ORDER: address space identifiers 0x00 to 0x0A.
constexpr const char* kRegionNames[] = {
    "SystemMemory",         // 0x00
    "SystemIO",             // 0x01
    "PCI_Config",           // 0x02
    "EmbeddedControl",      // 0x03
    "SMBus",                // 0x04
    "SystemCMOS",           // 0x05
    "PCIBARTarget",         // 0x06
    "IPMI",                 // 0x07
    "GeneralPurposeIo",     // 0x08
    "GenericSerialBus",     // 0x09
    "PlatformCommChannel",  // 0x0A
};

// ORDER: fixed event numbers.
constexpr const char* kEventNames[] = {
    "PM_Timer",       // 0
    "GlobalLock",     // 1
    "PowerButton",    // 2
    "SleepButton",    // 3
    "RealTimeClock",  // 4
};

// ORDER: library mutex numbers (ACPI_MTX_*).
constexpr const char* kMutexNames[] = {
    "ACPI_MTX_Interpreter",  // 0
    "ACPI_MTX_Namespace",    // 1
    "ACPI_MTX_Tables",       // 2
    "ACPI_MTX_Events",       // 3
    "ACPI_MTX_Caches",       // 4
    "ACPI_MTX_Memory",       // 5
};
static_assert(std::size(kMutexNames) == ACPI_NUM_MUTEX);

// ORDER: parser argument kinds (twenty); 0 is no kind.
constexpr const char* kArgumentTypeNames[] = {
    "Unknown ARGP",    // 0x00
    "ByteData",        // 0x01
    "ByteList",        // 0x02
    "CharList",        // 0x03
    "DataObject",      // 0x04
    "DataObjectList",  // 0x05
    "DWordData",       // 0x06
    "FieldList",       // 0x07
    "Name",            // 0x08
    "NameString",      // 0x09
    "ObjectList",      // 0x0A
    "PackageLength",   // 0x0B
    "SuperName",       // 0x0C
    "Target",          // 0x0D
    "TermArg",         // 0x0E
    "TermList",        // 0x0F
    "WordData",        // 0x10
    "QWordData",       // 0x11
    "SimpleName",      // 0x12
    "NameOrRef",       // 0x13
};
static_assert(std::size(kArgumentTypeNames) == 20);

// Notify value ranges.
constexpr uint32_t kGenericNotifyMax = 0x0F;
constexpr uint32_t kReservedNotifyMax = 0x7F;
constexpr uint32_t kTypedNotifyFirst = 0x80;
constexpr uint32_t kTypedNotifyMax = 0x84;
constexpr uint32_t kDeviceSpecificNotifyMax = 0xBF;

// ORDER: notify values 0x00 to 0x0F.
constexpr const char* kGenericNotifyNames[] = {
    "Bus Check",                                   // 0x00
    "Device Check",                                // 0x01
    "Device Wake",                                 // 0x02
    "Eject Request",                               // 0x03
    "Device Check Light",                          // 0x04
    "Frequency Mismatch",                          // 0x05
    "Bus Mode Mismatch",                           // 0x06
    "Power Fault",                                 // 0x07
    "Capabilities Check",                          // 0x08
    "Device PLD Check",                            // 0x09
    "Reserved",                                    // 0x0A
    "System Locality Update",                      // 0x0B
    "Reserved (was previously Shutdown Request)",  // 0x0C
    "System Resource Affinity Update",             // 0x0D
    "Heterogeneous Memory Attributes Update",      // 0x0E
    "Error Disconnect Recover",                    // 0x0F
};
static_assert(std::size(kGenericNotifyNames) == kGenericNotifyMax + 1);

constexpr size_t kTypedNotifyCount = kTypedNotifyMax - kTypedNotifyFirst + 1;

// ORDER: notify values 0x80 to 0x84 on a device (or any object).
constexpr const char* kDeviceNotifyNames[] = {
    "Status Change",           // 0x80
    "Information Change",      // 0x81
    "Device-Specific Change",  // 0x82
    "Device-Specific Change",  // 0x83
    "Reserved",                // 0x84
};
static_assert(std::size(kDeviceNotifyNames) == kTypedNotifyCount);

// ORDER: notify values 0x80 to 0x84 on a processor.
constexpr const char* kProcessorNotifyNames[] = {
    "Performance Capability Change",  // 0x80
    "C-State Change",                 // 0x81
    "Throttling Capability Change",   // 0x82
    "Guaranteed Change",              // 0x83
    "Minimum Excursion",              // 0x84
};
static_assert(std::size(kProcessorNotifyNames) == kTypedNotifyCount);

// ORDER: notify values 0x80 to 0x84 on a thermal zone.
constexpr const char* kThermalNotifyNames[] = {
    "Thermal Status Change",        // 0x80
    "Thermal Trip Point Change",    // 0x81
    "Thermal Device List Change",   // 0x82
    "Thermal Relationship Change",  // 0x83
    "Reserved",                     // 0x84
};
static_assert(std::size(kThermalNotifyNames) == kTypedNotifyCount);

// Object types whose notify values 0x80 to 0x84 have names; 0 stands for any object.
struct TypedNotifyNames {
    AcpiObjectType type;
    const char* const* names;
};
constexpr TypedNotifyNames kTypedNotifyTables[] = {
    {ACPI_TYPE_ANY, kDeviceNotifyNames},
    {ACPI_TYPE_DEVICE, kDeviceNotifyNames},
    {ACPI_TYPE_PROCESSOR, kProcessorNotifyNames},
    {ACPI_TYPE_THERMAL, kThermalNotifyNames},
};

// The four-character text shown for the root: quote, backslash, quote, blank.
constexpr const char* kRootNodeName = "\"\\\" ";

}  // namespace

// Returns the name of an object type code.
const char* AcpiUtGetTypeName(AcpiObjectType type)
{
    if (type > ACPI_TYPE_INVALID) {
        return "UNDEFINED";
    }
    return kTypeNames[type];
}

// True for the internal types; Invalid is not one.
bool AcpiUtValidObjectType(AcpiObjectType type)
{
    return type <= ACPI_TYPE_LOCAL_MAX;
}

// Returns the type name of an operand object or namespace node.
const char* AcpiUtGetObjectTypeName(const void* object)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{object});
    if (object == nullptr) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Null Object Descriptor\n");
        return trace.String("[NULL Object Descriptor]");
    }
    const uint8_t descriptor_type = AcpiGetDescriptorType(object);
    if (descriptor_type != ACPI_DESC_TYPE_OPERAND && descriptor_type != ACPI_DESC_TYPE_NAMED) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Invalid object descriptor type: 0x%2.2X [%s] (%p)\n", descriptor_type,
                         AcpiUtGetDescriptorName(object), object);
        return trace.String("Invalid object");
    }
    return trace.String(AcpiUtGetTypeName(static_cast<const AcpiDescriptorHeader*>(object)->type));
}

// Returns a node's four name characters (not terminated), repairing them in place.
const char* AcpiUtGetNodeName(void* object)
{
    if (object == nullptr) {
        return "NULL";
    }
    if (object == ACPI_ROOT_OBJECT || object == AcpiGbl_RootNode) {
        return kRootNodeName;
    }
    if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_NAMED) {
        return "####";
    }
    AcpiNsNode* node = static_cast<AcpiNsNode*>(object);
    AcpiUtRepairName(node->name.ascii);
    return node->name.ascii;
}

// Returns the descriptor-kind name of any library record.
const char* AcpiUtGetDescriptorName(const void* object)
{
    if (object == nullptr) {
        return "NULL OBJECT";
    }
    const uint8_t descriptor_type = AcpiGetDescriptorType(object);
    if (descriptor_type > ACPI_DESC_TYPE_MAX) {
        return "Not a Descriptor";
    }
    return kDescriptorNames[descriptor_type];
}

// Returns the class name of a Reference object.
const char* AcpiUtGetReferenceName(const AcpiOperandObject* object)
{
    if (object == nullptr) {
        return "NULL Object";
    }
    if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        return "Not an Operand object";
    }
    if (object->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
        return "Not a Reference object";
    }
    if (object->reference.reference_class > ACPI_REFCLASS_MAX) {
        return "Unknown Reference class";
    }
    return kReferenceClassNames[object->reference.reference_class];
}

// Returns the name of an address space identifier.
const char* AcpiUtGetRegionName(uint8_t space_id)
{
    if (space_id >= ACPI_USER_REGION_BEGIN) {
        return "UserDefinedRegion";
    }
    if (space_id == ACPI_ADR_SPACE_DATA_TABLE) {
        return "DataTable";
    }
    if (space_id == ACPI_ADR_SPACE_FIXED_HARDWARE) {
        return "FunctionalFixedHW";
    }
    if (space_id >= std::size(kRegionNames)) {
        return "InvalidSpaceId";
    }
    return kRegionNames[space_id];
}

// Returns the name of a fixed event.
const char* AcpiUtGetEventName(uint32_t event_id)
{
    if (event_id >= std::size(kEventNames)) {
        return "InvalidEventID";
    }
    return kEventNames[event_id];
}

// Returns the name of a library mutex.
const char* AcpiUtGetMutexName(uint32_t mutex_id)
{
    if (mutex_id >= std::size(kMutexNames)) {
        return "Invalid Mutex ID";
    }
    return kMutexNames[mutex_id];
}

// Returns the meaning of a notify value for an object of the given type.
const char* AcpiUtGetNotifyName(uint32_t notify_value, AcpiObjectType type)
{
    if (notify_value <= kGenericNotifyMax) {
        return kGenericNotifyNames[notify_value];
    }
    if (notify_value <= kReservedNotifyMax) {
        return "Reserved";
    }
    if (notify_value <= kTypedNotifyMax) {
        const uint32_t index = notify_value - kTypedNotifyFirst;
        for (const TypedNotifyNames& entry : kTypedNotifyTables) {
            if (entry.type == type) {
                return entry.names[index];
            }
        }
        return "Target object type does not support notifies";
    }
    if (notify_value <= kDeviceSpecificNotifyMax) {
        return "Device-Specific";
    }
    return "Hardware-Specific";
}

// Returns the name of a parser argument kind.
const char* AcpiUtGetArgumentTypeName(uint32_t arg_type)
{
    if (arg_type >= std::size(kArgumentTypeNames)) {
        return "Unknown ARGP";
    }
    return kArgumentTypeNames[arg_type];
}
