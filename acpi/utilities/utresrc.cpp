// Resource templates: descriptor headers, descriptor validation and the walk
// over a template's descriptors up to its end tag.
#include <cassert>
#include <iterator>

#include "acpi/include/object.h"
#include "acpi/utilities/uttrace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utresrc", ACPI_UTILITIES);

namespace {

// How a descriptor's length field is checked against its minimum.
enum ResourceClass : uint8_t {
    kInvalid,        // no descriptor of this type exists
    kFixed,          // length equals the minimum
    kVariable,       // length is at least the minimum
    kSmallOptional,  // length is the minimum or one less (an optional last byte)
};

constexpr uint8_t kLargeBit = 0x80;
constexpr uint8_t kSmallTypeMask = 0x78;
constexpr uint8_t kSmallLengthMask = 0x07;
constexpr uint8_t kSmallTypeShift = 3;
constexpr uint8_t kLargeIndexBase = 0x70;  // large type 0x80 is index 0x10
constexpr uint8_t kLargeTypeMax = 0x92;
constexpr uint8_t kSmallHeaderLength = 1;
constexpr uint8_t kLargeHeaderLength = 3;
constexpr uint8_t kResourceIndexCount = kLargeTypeMax - kLargeIndexBase + 1;

constexpr uint8_t kEndTagType = 0x78;
constexpr uint8_t kEndTagIndex = kEndTagType >> kSmallTypeShift;
constexpr uint8_t kSerialBusType = 0x8E;
constexpr uint8_t kSerialBusTypeOffset = 5;  // bus-type byte, counted from the descriptor's first byte
constexpr uint8_t kSerialBusTypeMax = 3;

// Indexed by the type index: small types 0 to 0x0F, large types 0x10 to 0x22.  ORDER RESOURCE INDEX
constexpr ResourceClass AcpiGbl_ResourceTypes[] = {
    kInvalid,        // 0x00 reserved
    kInvalid,        // 0x08 reserved
    kInvalid,        // 0x10 reserved
    kInvalid,        // 0x18 reserved
    kSmallOptional,  // 0x20 IRQ
    kFixed,          // 0x28 DMA
    kSmallOptional,  // 0x30 Start Dependent Functions
    kFixed,          // 0x38 End Dependent Functions
    kFixed,          // 0x40 I/O Port
    kFixed,          // 0x48 Fixed Location I/O Port
    kFixed,          // 0x50 Fixed DMA
    kInvalid,        // 0x58 reserved
    kInvalid,        // 0x60 reserved
    kInvalid,        // 0x68 reserved
    kVariable,       // 0x70 Vendor-Defined (small)
    kFixed,          // 0x78 End Tag
    kInvalid,        // 0x80 reserved
    kFixed,          // 0x81 24-Bit Memory Range
    kFixed,          // 0x82 Generic Register
    kInvalid,        // 0x83 reserved
    kVariable,       // 0x84 Vendor-Defined (large)
    kFixed,          // 0x85 32-Bit Memory Range
    kFixed,          // 0x86 32-Bit Fixed Memory Range
    kVariable,       // 0x87 DWord Address Space
    kVariable,       // 0x88 Word Address Space
    kVariable,       // 0x89 Extended Interrupt
    kVariable,       // 0x8A QWord Address Space
    kFixed,          // 0x8B Extended Address Space
    kVariable,       // 0x8C GPIO Connection
    kVariable,       // 0x8D Pin Function
    kVariable,       // 0x8E Generic Serial Bus Connection
    kVariable,       // 0x8F Pin Configuration
    kVariable,       // 0x90 Pin Group
    kVariable,       // 0x91 Pin Group Function
    kVariable,       // 0x92 Pin Group Configuration
};
static_assert(std::size(AcpiGbl_ResourceTypes) == kResourceIndexCount);

// Minimum length field (header not counted) per type index.  ORDER RESOURCE INDEX
constexpr uint8_t AcpiGbl_ResourceAmlSizes[] = {
    0,   // 0x00 reserved
    0,   // 0x08 reserved
    0,   // 0x10 reserved
    0,   // 0x18 reserved
    3,   // 0x20 IRQ
    2,   // 0x28 DMA
    1,   // 0x30 Start Dependent Functions
    0,   // 0x38 End Dependent Functions
    7,   // 0x40 I/O Port
    3,   // 0x48 Fixed Location I/O Port
    5,   // 0x50 Fixed DMA
    0,   // 0x58 reserved
    0,   // 0x60 reserved
    0,   // 0x68 reserved
    0,   // 0x70 Vendor-Defined (small)
    1,   // 0x78 End Tag
    0,   // 0x80 reserved
    9,   // 0x81 24-Bit Memory Range
    12,  // 0x82 Generic Register
    0,   // 0x83 reserved
    0,   // 0x84 Vendor-Defined (large)
    17,  // 0x85 32-Bit Memory Range
    9,   // 0x86 32-Bit Fixed Memory Range
    23,  // 0x87 DWord Address Space
    13,  // 0x88 Word Address Space
    6,   // 0x89 Extended Interrupt
    43,  // 0x8A QWord Address Space
    53,  // 0x8B Extended Address Space
    20,  // 0x8C GPIO Connection
    15,  // 0x8D Pin Function
    9,   // 0x8E Generic Serial Bus Connection
    17,  // 0x8F Pin Configuration
    11,  // 0x90 Pin Group
    14,  // 0x91 Pin Group Function
    17,  // 0x92 Pin Group Configuration
};
static_assert(std::size(AcpiGbl_ResourceAmlSizes) == kResourceIndexCount);

const uint8_t* Bytes(const void* aml)
{
    return static_cast<const uint8_t*>(aml);
}

bool IsLarge(uint8_t first_byte)
{
    return first_byte & kLargeBit;
}

// The type index of a first byte, when the byte names a descriptor that exists.
bool LookUpIndex(uint8_t first_byte, uint8_t* index)
{
    uint8_t candidate = first_byte >> kSmallTypeShift;
    if (IsLarge(first_byte)) {
        if (first_byte > kLargeTypeMax) {
            return false;
        }
        candidate = first_byte - kLargeIndexBase;
    }
    if (AcpiGbl_ResourceTypes[candidate] == kInvalid) {
        return false;
    }
    *index = candidate;
    return true;
}

// The type check; reads the first byte only.
ACPI_MUST_CHECK AcpiStatus CheckType(AcpiWalkState* walk_state, const uint8_t* aml, uint8_t* index)
{
    if (LookUpIndex(aml[0], index)) {
        return AE_OK;
    }
    if (walk_state) {
        AcpiError(ACPI_HERE, "Invalid/unsupported resource descriptor: Type 0x%2.2X", AcpiUtGetResourceType(aml));
    }
    return AE_AML_INVALID_RESOURCE_TYPE;
}

// The length check; reads the header only.
ACPI_MUST_CHECK AcpiStatus CheckLength(AcpiWalkState* walk_state, const uint8_t* aml, uint8_t index)
{
    const uint16_t length = AcpiUtGetResourceLength(aml);
    const uint8_t min_length = AcpiGbl_ResourceAmlSizes[index];
    bool valid = false;
    switch (AcpiGbl_ResourceTypes[index]) {
    case kFixed:
        valid = length == min_length;
        break;
    case kVariable:
        valid = length >= min_length;
        break;
    case kSmallOptional:
        valid = length == min_length || length + 1 == min_length;
        break;
    default:
        assert(false && "CheckType lets no invalid class through");
    }
    if (valid) {
        return AE_OK;
    }
    if (walk_state) {
        AcpiError(ACPI_HERE, "Invalid resource descriptor length: Type 0x%2.2X, Length 0x%4.4X, MinLength 0x%4.4X",
                  AcpiUtGetResourceType(aml), length, min_length);
    }
    return AE_AML_BAD_RESOURCE_LENGTH;
}

// The serial-bus check; reads the bus-type byte, which a serial-bus
// descriptor that passed the length check always has.
ACPI_MUST_CHECK AcpiStatus CheckSerialBus(AcpiWalkState* walk_state, const uint8_t* aml)
{
    if (aml[0] != kSerialBusType) {
        return AE_OK;
    }
    const uint8_t bus_type = aml[kSerialBusTypeOffset];
    if (bus_type >= 1 && bus_type <= kSerialBusTypeMax) {
        return AE_OK;
    }
    if (walk_state) {
        AcpiError(ACPI_HERE, "Invalid/unsupported SerialBus resource descriptor: BusType 0x%2.2X", bus_type);
    }
    return AE_AML_INVALID_RESOURCE_TYPE;
}

}  // namespace

// The descriptor's type: a small one's first byte without its length bits, a large one's first byte.
uint8_t AcpiUtGetResourceType(const void* aml)
{
    const uint8_t first_byte = Bytes(aml)[0];
    return IsLarge(first_byte) ? first_byte : first_byte & kSmallTypeMask;
}

// The descriptor's length field, which does not count its header.
uint16_t AcpiUtGetResourceLength(const void* aml)
{
    const uint8_t* bytes = Bytes(aml);
    if (!IsLarge(bytes[0])) {
        return bytes[0] & kSmallLengthMask;
    }
    return static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
}

// The size of the descriptor's header: 1 for small, 3 for large.
uint8_t AcpiUtGetResourceHeaderLength(const void* aml)
{
    return IsLarge(Bytes(aml)[0]) ? kLargeHeaderLength : kSmallHeaderLength;
}

// The descriptor's whole size, header included.
uint32_t AcpiUtGetDescriptorLength(const void* aml)
{
    return uint32_t{AcpiUtGetResourceHeaderLength(aml)} + AcpiUtGetResourceLength(aml);
}

// Checks type, length and serial-bus type of a descriptor the caller knows to
// be whole; stores the type index on success when asked.
AcpiStatus AcpiUtValidateResource(AcpiWalkState* walk_state, const void* aml, uint8_t* return_index)
{
    AcpiTraceScope trace(kThisModule);

    const uint8_t* descriptor = Bytes(aml);
    uint8_t index = 0;
    AcpiStatus status = CheckType(walk_state, descriptor, &index);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = CheckLength(walk_state, descriptor, index);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = CheckSerialBus(walk_state, descriptor);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (return_index) {
        *return_index = index;
    }
    return trace.Status(AE_OK);
}

// Validates the template descriptor by descriptor, handing each to the
// callback, up to its end tag.  Without a callback the context receives the
// end tag's position.
//
// The template's own bytes bound every read: a descriptor is checked in the
// order type, header, length, size, serial-bus type, and each step reads only
// what the previous steps showed to be inside the template.  A descriptor cut
// off by the end of the template, a lone end-tag byte among them, is never
// handed to the callback: the template counts as ending just before it, and
// the made-up end tag takes its place.
AcpiStatus AcpiUtWalkAmlResources(AcpiWalkState* walk_state, uint8_t* aml, AcpiSize aml_length,
                                  AcpiWalkAmlCallback user_function, void** context)
{
    AcpiTraceScope trace(kThisModule);

    // The smallest template is a bare end tag.
    if (aml_length < 2) {
        return trace.Status(AE_AML_NO_RESOURCE_END_TAG);
    }

    AcpiSize offset = 0;
    while (offset < aml_length) {
        uint8_t* descriptor = aml + offset;
        const AcpiSize available = aml_length - offset;

        uint8_t index = 0;
        AcpiStatus status = CheckType(walk_state, descriptor, &index);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (available < AcpiUtGetResourceHeaderLength(descriptor)) {
            break;
        }
        status = CheckLength(walk_state, descriptor, index);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        const uint32_t length = AcpiUtGetDescriptorLength(descriptor);
        if (available < length) {
            break;
        }
        status = CheckSerialBus(walk_state, descriptor);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }

        // Templates come from Buffer objects, whose 32-bit lengths bound the offset.
        if (user_function) {
            status = user_function(descriptor, length, static_cast<uint32_t>(offset), index, context);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }

        // The checksum byte of the end tag is not examined.
        if (AcpiUtGetResourceType(descriptor) == kEndTagType) {
            if (!user_function && context) {
                *context = descriptor;
            }
            return trace.Status(AE_OK);
        }
        offset += length;
    }

    // Callers that build a list from the descriptors still get their end tag.
    if (user_function) {
        uint8_t end_tag[] = {kEndTagType | 1, 0x00};  // length 1, checksum 0
        const AcpiStatus status =
            user_function(end_tag, sizeof(end_tag), static_cast<uint32_t>(offset), kEndTagIndex, context);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_AML_NO_RESOURCE_END_TAG);
}

// Finds the end tag of a Buffer object's template; an empty buffer is a bare
// end tag at its start.
AcpiStatus AcpiUtGetResourceEndTag(AcpiOperandObject* obj_desc, uint8_t** end_tag)
{
    AcpiTraceScope trace(kThisModule);
    assert(obj_desc && end_tag);

    if (obj_desc->buffer.length == 0) {
        *end_tag = obj_desc->buffer.pointer;
        return trace.Status(AE_OK);
    }
    void* position = nullptr;
    const AcpiStatus status =
        AcpiUtWalkAmlResources(nullptr, obj_desc->buffer.pointer, obj_desc->buffer.length, nullptr, &position);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *end_tag = static_cast<uint8_t*>(position);
    return trace.Status(AE_OK);
}
