// Public resource calls: vendor-defined data in a device's resource template.
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/resources/resources.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("rsxface", ACPI_RESOURCES);

namespace {

constexpr uint8_t kVendorLargeType = 0x84;
constexpr uint32_t kLargeHeaderLength = 3;

// What the template walk looks for, and where the match lies.
struct VendorSearch {
    const AcpiVendorUuid* uuid;
    const uint8_t* descriptor;
    uint32_t length;
};

// Walk callback: stops the walk at the first long vendor descriptor whose
// data starts with the wanted subtype and UUID.  The walk has checked that
// the whole descriptor lies inside the template.
ACPI_MUST_CHECK AcpiStatus MatchVendorDescriptor(uint8_t* aml, uint32_t length, uint32_t /*offset*/, uint8_t /*resource_index*/,
                                 void** context)
{
    auto* search = static_cast<VendorSearch*>(*context);
    if (AcpiUtGetResourceType(aml) != kVendorLargeType || length < kLargeHeaderLength + sizeof(AcpiVendorUuid)) {
        return AE_OK;
    }
    const uint8_t* data = aml + kLargeHeaderLength;
    if (data[0] != search->uuid->subtype ||
        std::memcmp(data + 1, search->uuid->data, sizeof(search->uuid->data)) != 0) {
        return AE_OK;
    }
    search->descriptor = aml;
    search->length = length;
    return AE_CTRL_TERMINATE;
}

// Drops the evaluation's reference to the template on every exit.
struct TemplateOwner {
    AcpiOperandObject* object = nullptr;
    ~TemplateOwner()
    {
        if (object) {
            AcpiUtRemoveReference(object);
        }
    }
};

}  // namespace

AcpiStatus AcpiGetVendorResource(AcpiHandle device_handle, const char* name, const AcpiVendorUuid* uuid,
                                 AcpiBuffer* ret_buffer)
{
    AcpiTraceScope trace(kThisModule);
    if (device_handle == nullptr || name == nullptr || uuid == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiStatus status = AcpiUtValidateBuffer(ret_buffer);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiNsNode* node = AcpiNsValidateHandle(device_handle);
    if (node == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    TemplateOwner resource_template;
    status = AcpiUtEvaluateObject(node, name, ACPI_BTYPE_BUFFER, &resource_template.object);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    VendorSearch search{uuid, nullptr, 0};
    void* context = &search;
    status = AcpiUtWalkAmlResources(nullptr, resource_template.object->buffer.pointer,
                                    resource_template.object->buffer.length, MatchVendorDescriptor, &context);
    if (status != AE_CTRL_TERMINATE) {
        // A whole template without a match, or one that is malformed before any match.
        return trace.Status(AcpiFailure(status) ? status : AE_NOT_EXIST);
    }

    status = AcpiUtInitializeBuffer(ret_buffer, search.length);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    std::memcpy(ret_buffer->pointer, search.descriptor, search.length);
    return trace.Status(AE_OK);
}
