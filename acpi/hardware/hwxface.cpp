// Public hardware calls: generic registers, bit registers and the sleep-type
// data of the firmware's \_Sx_ packages.
#include "acpi/evaluate/evaluate.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Passes register accesses on to the hardware layer and finds the sleep type values for a sleep
// state. The bit register calls refuse reduced hardware, while generic reads and writes work from
// the address they are given and have no such check. AcpiGetSleepTypeData evaluates the firmware's
// package for the state, and DecodeSleepPackage copies the two values out before the result buffer
// is freed.
ACPI_MODULE("hwxface", ACPI_HARDWARE);

AcpiStatus AcpiRead(uint64_t* value, const AcpiGenericAddress* reg)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(AcpiHwRead(value, reg));
}

AcpiStatus AcpiWrite(uint64_t value, const AcpiGenericAddress* reg)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(AcpiHwWrite(value, reg));
}

AcpiStatus AcpiReadBitRegister(uint32_t register_id, uint32_t* value)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{register_id});
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    return trace.Status(AcpiHwReadBitRegister(register_id, value));
}

AcpiStatus AcpiWriteBitRegister(uint32_t register_id, uint32_t value)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{register_id});
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    return trace.Status(AcpiHwWriteBitRegister(register_id, value));
}

namespace {

// Frees a caller buffer that the evaluation allocated with AcpiOsAllocate.
struct AllocatedResult {
    // ACPI_ALLOCATE_BUFFER makes the evaluation allocate the result, so its size need not be known
    // beforehand.
    AcpiBuffer buffer{ACPI_ALLOCATE_BUFFER, nullptr};
    ~AllocatedResult() { AcpiOsFree(buffer.pointer); }
};

// The package is either {SLP_TYPa, SLP_TYPb} or one integer holding both in its two low bytes.
ACPI_MUST_CHECK AcpiStatus DecodeSleepPackage(const AcpiObject* object, uint8_t* sleep_type_a, uint8_t* sleep_type_b)
{
    if (object->type != ACPI_TYPE_PACKAGE) {
        AcpiError(ACPI_HERE, "Sleep State return object is not a Package");
        return AE_AML_OPERAND_TYPE;
    }
    const uint32_t count = object->package.count;
    const AcpiObject* elements = object->package.elements;
    if (count == 0) {
        AcpiError(ACPI_HERE, "Sleep State return package does not have at least one element");
        return AE_AML_NO_OPERAND;
    }
    // Only the first two elements are checked and used; further ones are ignored. The outputs are
    // written only after all checks have passed.
    if (elements[0].type != ACPI_TYPE_INTEGER || (count >= 2 && elements[1].type != ACPI_TYPE_INTEGER)) {
        AcpiError(ACPI_HERE, "Sleep State return package elements are not both Integers");
        return AE_AML_OPERAND_TYPE;
    }
    *sleep_type_a = static_cast<uint8_t>(elements[0].integer.value);
    *sleep_type_b = static_cast<uint8_t>(count >= 2 ? elements[1].integer.value : elements[0].integer.value >> 8);
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiGetSleepTypeData(uint8_t sleep_state, uint8_t* sleep_type_a, uint8_t* sleep_type_b)
{
    AcpiTraceScope trace(kThisModule);
    if (sleep_state >= ACPI_S_STATE_COUNT || sleep_type_a == nullptr || sleep_type_b == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    char path[] = "\\_S0_";
    // Index 3 is the digit, after the backslash, the underscore and the S: state 5 gives \_S5_.
    // The formula works for single-digit states only.
    path[3] = static_cast<char>('0' + sleep_state);

    // Its destructor releases the buffer on every return below, so no path needs a free of its
    // own.
    AllocatedResult result;
    AcpiStatus status = AcpiEvaluateObject(nullptr, path, nullptr, &result.buffer);
    if (AcpiFailure(status)) {
        // A missing package is returned without a message, since firmware need not define every
        // sleep state.
        if (status != AE_NOT_FOUND) {
            AcpiException(ACPI_HERE, status, "While evaluating Sleep State [%s]", path + 1);
        }
        return trace.Status(status);
    }
    if (result.buffer.pointer == nullptr) {
        AcpiError(ACPI_HERE, "No Sleep State object returned from [%s]", path + 1);
        return trace.Status(AE_AML_NO_RETURN_VALUE);
    }
    status = DecodeSleepPackage(static_cast<const AcpiObject*>(result.buffer.pointer), sleep_type_a, sleep_type_b);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "While evaluating Sleep State [%s]", path + 1);
    }
    return trace.Status(status);
}
