// Evaluations the interpreter makes of its own, with the type of the
// result checked: device status and numeric objects.
#include "acpi/evaluate/evaluate.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Runs a named object below a device node and hands back its value only if the type is one the
// caller asked for. AcpiUtEvaluateObject does the evaluation, the type test and the error
// messages; the numeric and status helpers call it with the Integer bit, copy the number out and
// drop the reference they were given. An object returned through return_desc therefore belongs to
// the caller, while on failure nothing is stored there.
ACPI_MODULE("uteval", ACPI_UTILITIES);

namespace {

// Types outside these four map to 0, which matches no mask, so such a result fails whatever the
// caller expected.
uint32_t BtypeOf(const AcpiOperandObject* object)
{
    switch (object->common.type) {
    case ACPI_TYPE_INTEGER:
        return ACPI_BTYPE_INTEGER;
    case ACPI_TYPE_STRING:
        return ACPI_BTYPE_STRING;
    case ACPI_TYPE_BUFFER:
        return ACPI_BTYPE_BUFFER;
    case ACPI_TYPE_PACKAGE:
        return ACPI_BTYPE_PACKAGE;
    default:
        return 0;
    }
}

}  // namespace

// Builds one message line from several prints, so the newline comes only with the last. With a
// path, the name shown is that of the node found below prefix_node; if the lookup fails, a note is
// printed and the prefix node's own name is used.
void AcpiUtMethodError(const char* module, uint32_t line, const char* message, AcpiNsNode* prefix_node,
                       const char* path, AcpiStatus method_status)
{
    AcpiOsPrintf("ACPI Error: ");
    AcpiNsNode* node = prefix_node;
    if (path) {
        AcpiNsNode* found = nullptr;
        if (AcpiSuccess(AcpiNsGetNode(prefix_node, path, ACPI_NS_NO_UPSEARCH, &found))) {
            node = found;
        } else {
            AcpiOsPrintf("[Could not get node by pathname]");
        }
    }
    // The pathname is allocated for this message and freed once printed; a null one prints as
    // [NULL NAME].
    char* full_path = node ? AcpiNsGetExternalPathname(node) : nullptr;
    AcpiOsPrintf("%s %s due to previous error (%s)", message, full_path ? full_path : "[NULL NAME]",
                 AcpiFormatException(method_status));
    if (full_path) {
        ACPI_FREE(full_path);
    }
    AcpiOsPrintf(" (%8.8X/%s-%u)\n", ACPI_CA_VERSION, module, line);
}

// Evaluates path below prefix_node and checks that the result has one of
// the expected types (no bits: any result, or none, is fine).
AcpiStatus AcpiUtEvaluateObject(AcpiNsNode* prefix_node, const char* path, uint32_t expected_return_btypes,
                                AcpiOperandObject** return_desc)
{
    AcpiTraceScope trace(kThisModule);

    auto* info = static_cast<AcpiEvaluateInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiEvaluateInfo)));
    if (!info) {
        return trace.Status(AE_NO_MEMORY);
    }
    info->prefix_node = prefix_node;
    info->relative_pathname = path;

    AcpiStatus status = AcpiNsEvaluate(info);
    // The result pointer must be read before the request block holding it is freed.
    AcpiOperandObject* result = info->return_object;
    ACPI_FREE(info);

    if (AcpiFailure(status)) {
        // A missing object is left to a debug message, since callers may treat it as normal, as
        // AcpiUtExecute_STA does.
        if (status == AE_NOT_FOUND) {
            ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "[%4.4s.%s] was not found\n", AcpiUtGetNodeName(prefix_node), path);
        } else {
            AcpiUtMethodError(ACPI_HERE, "Method execution failed", prefix_node, path, status);
        }
        return trace.Status(status);
    }
    if (!result) {
        // When no type was expected this is success, and return_desc stays unwritten.
        if (expected_return_btypes) {
            AcpiUtMethodError(ACPI_HERE, "No object was returned from", prefix_node, path, AE_NOT_EXIST);
            return trace.Status(AE_NOT_EXIST);
        }
        return trace.Status(AE_OK);
    }
    if (AcpiGetDescriptorType(result) == ACPI_DESC_TYPE_NAMED) {
        // A node as the value of a name (a Device, say) is no data.
        AcpiUtMethodError(ACPI_HERE, "Return object type is incorrect", prefix_node, path, AE_TYPE);
        return trace.Status(AE_TYPE);
    }
    // From here the reference is held, so the early returns below release the object; only
    // HandOver passes it to the caller.
    OperandRef held(result);
    // Slack mode accepts and drops an unrequested result. Without slack, an empty mask goes on to
    // the test below, where 0 matches nothing and gives AE_TYPE.
    if (AcpiGbl_EnableInterpreterSlack && !expected_return_btypes) {
        return trace.Status(AE_OK);
    }
    // For example, a String result against ACPI_BTYPE_INTEGER shares no bit and ends in AE_TYPE.
    if (!(expected_return_btypes & BtypeOf(result))) {
        AcpiUtMethodError(ACPI_HERE, "Return object type is incorrect", prefix_node, path, AE_TYPE);
        AcpiError(ACPI_HERE, "Type returned from %s was incorrect: %s, expected Btypes: 0x%X", path,
                  AcpiUtGetObjectTypeName(result), expected_return_btypes);
        return trace.Status(AE_TYPE);
    }
    *return_desc = held.HandOver();
    return trace.Status(AE_OK);
}

// Evaluates a numeric object (_ADR, _UID as a number and the like) below a device.
AcpiStatus AcpiUtEvaluateNumericObject(const char* object_name, AcpiNsNode* device_node, uint64_t* value)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* result = nullptr;
    AcpiStatus status = AcpiUtEvaluateObject(device_node, object_name, ACPI_BTYPE_INTEGER, &result);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *value = result->integer.value;
    // Success with the Integer bit guarantees a non-null Integer; its value is copied before the
    // reference goes.
    AcpiUtRemoveReference(result);
    return trace.Status(AE_OK);
}

// The device's status flags; a device without _STA is present and working.
AcpiStatus AcpiUtExecute_STA(AcpiNsNode* device_node, uint32_t* flags)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* result = nullptr;
    AcpiStatus status = AcpiUtEvaluateObject(device_node, "_STA", ACPI_BTYPE_INTEGER, &result);
    // Only absence counts as present, with every flag bit set; other failures go back to the
    // caller with flags untouched.
    if (status == AE_NOT_FOUND) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "_STA on %4.4s was not found, assuming device is present\n",
                         AcpiUtGetNodeName(device_node));
        *flags = ACPI_UINT32_MAX;
        return trace.Status(AE_OK);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *flags = static_cast<uint32_t>(result->integer.value);
    AcpiUtRemoveReference(result);
    return trace.Status(AE_OK);
}
