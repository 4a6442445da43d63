// Helpers of the start-up self tests: the _OSI check and the GPE blocks
// installed on devices.
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hsexec", ACPI_TOOLS);

namespace {

// Where the device blocks' registers would be; they reach only the memory stubs.
constexpr uint64_t kGpeBlockAddress = 0x76540000;

// Reports a result other than the expected one; the caller goes on either way.
void Expect(AcpiStatus status, AcpiStatus expected, const char* operation, int line = __builtin_LINE())
{
    if (status != expected) {
        AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status), operation, kThisModule.name,
                     line);
    }
}

// Frees what an evaluation allocated for its caller, on every exit.
struct AllocatedResult {
    AcpiBuffer buffer{ACPI_ALLOCATE_BUFFER, nullptr};
    ~AllocatedResult() { AcpiOsFree(buffer.pointer); }
};

// The device at path when the firmware has one there; anything else is no block device.
AcpiHandle FindDevice(AcpiHandle scope, const char* path)
{
    AcpiHandle device = nullptr;
    AcpiObjectType type = ACPI_TYPE_ANY;
    if (AcpiFailure(AcpiGetHandle(scope, path, &device)) || AcpiFailure(AcpiGetType(device, &type)) ||
        type != ACPI_TYPE_DEVICE) {
        return nullptr;
    }
    return device;
}

uint32_t High32(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

uint32_t Low32(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

AcpiStatus ExecuteOSI(const char* osi_string, uint64_t expected_result)
{
    AcpiObject argument{};
    argument.string.type = ACPI_TYPE_STRING;
    argument.string.length = static_cast<uint32_t>(strlen(osi_string));
    argument.string.pointer = const_cast<char*>(osi_string);
    AcpiObjectList arguments{1, &argument};

    AllocatedResult result;
    const AcpiStatus status = AcpiEvaluateObject(nullptr, "\\_OSI", &arguments, &result.buffer);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Could not execute _OSI method, %s\n", AcpiFormatException(status));
        return status;
    }
    if (result.buffer.length < sizeof(AcpiObject)) {
        AcpiOsPrintf("Return value from _OSI method too small, %.8X\n", static_cast<uint32_t>(result.buffer.length));
        return AE_ERROR;
    }
    const auto* object = static_cast<const AcpiObject*>(result.buffer.pointer);
    if (object->type != ACPI_TYPE_INTEGER) {
        AcpiOsPrintf("Invalid return type from _OSI method, %.2X\n", object->type);
        return AE_ERROR;
    }
    const uint64_t value = object->integer.value;
    if (value != expected_result) {
        AcpiOsPrintf("Invalid return value from _OSI, expected %8.8X%8.8X found %8.8X%8.8X\n", High32(expected_result),
                     Low32(expected_result), High32(value), Low32(value));
        return AE_ERROR;
    }
    // The query raised the firmware's OS rank; the self tests must not leave it raised.
    AcpiGbl_OsiData = 0;
    return AE_OK;
}

void AfInstallGpeBlock()
{
    AcpiHandle gpe_scope = nullptr;
    AcpiStatus status = AcpiGetHandle(nullptr, "\\_GPE", &gpe_scope);
    Expect(status, AE_OK, "AcpiGetHandle");
    if (AcpiFailure(status)) {
        return;
    }

    const AcpiGenericAddress block_address{ACPI_ADR_SPACE_SYSTEM_MEMORY, 0, 0, 0, kGpeBlockAddress};

    if (AcpiHandle gpe2 = FindDevice(gpe_scope, "\\GPE2")) {
        Expect(AcpiInstallGpeBlock(gpe2, &block_address, 7, 8), AE_OK, "AcpiInstallGpeBlock");
        Expect(AcpiInstallGpeHandler(gpe2, 8, ACPI_GPE_LEVEL_TRIGGERED, HsGpeHandler, nullptr), AE_OK,
               "AcpiInstallGpeHandler");
        Expect(AcpiEnableGpe(gpe2, 8), AE_OK, "AcpiEnableGpe");

        // The index runs over every block: the FADT's first, this one last.
        AcpiHandle owner = nullptr;
        Expect(AcpiGetGpeDevice(48, &owner), AE_OK, "AcpiGetGpeDevice");
        Expect(AcpiGetGpeDevice(66, &owner), AE_OK, "AcpiGetGpeDevice");
        Expect(AcpiGetGpeDevice(AcpiCurrentGpeCount - 1, &owner), AE_OK, "AcpiGetGpeDevice");
        Expect(AcpiGetGpeDevice(AcpiCurrentGpeCount, &owner), AE_NOT_EXIST, "AcpiGetGpeDevice");

        Expect(AcpiRemoveGpeHandler(gpe2, 8, HsGpeHandler), AE_OK, "AcpiRemoveGpeHandler");
    }

    if (AcpiHandle gpe3 = FindDevice(gpe_scope, "\\GPE3")) {
        Expect(AcpiInstallGpeBlock(gpe3, &block_address, 8, 11), AE_OK, "AcpiInstallGpeBlock");
    }
}
