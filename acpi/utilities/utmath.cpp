// 64-bit division, multiplication and shifts for the operators: a zero
// divisor is a status and shift counts never reach undefined behaviour.
#include "acpi/executer/executer.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utmath", ACPI_UTILITIES);

namespace {

constexpr uint32_t kShiftMask = 63;

}  // namespace

// Divides by a 32-bit divisor; quotient and remainder go where asked.
AcpiStatus AcpiUtShortDivide(uint64_t dividend, uint32_t divisor, uint64_t* out_quotient, uint32_t* out_remainder)
{
    AcpiTraceScope trace(kThisModule);

    if (divisor == 0) {
        AcpiError(ACPI_HERE, "Divide by zero");
        return trace.Status(AE_AML_DIVIDE_BY_ZERO);
    }
    if (out_quotient) {
        *out_quotient = dividend / divisor;
    }
    if (out_remainder) {
        *out_remainder = static_cast<uint32_t>(dividend % divisor);
    }
    return trace.Status(AE_OK);
}

// Divides by a 64-bit divisor; quotient and remainder go where asked.
AcpiStatus AcpiUtDivide(uint64_t in_dividend, uint64_t in_divisor, uint64_t* out_quotient, uint64_t* out_remainder)
{
    AcpiTraceScope trace(kThisModule);

    if (in_divisor == 0) {
        AcpiError(ACPI_HERE, "Divide by zero");
        return trace.Status(AE_AML_DIVIDE_BY_ZERO);
    }
    if (out_quotient) {
        *out_quotient = in_dividend / in_divisor;
    }
    if (out_remainder) {
        *out_remainder = in_dividend % in_divisor;
    }
    return trace.Status(AE_OK);
}

// Multiplies modulo 2^64.
AcpiStatus AcpiUtShortMultiply(uint64_t multiplicand, uint32_t multiplier, uint64_t* out_product)
{
    AcpiTraceScope trace(kThisModule);

    if (out_product) {
        *out_product = multiplicand * multiplier;
    }
    return trace.Status(AE_OK);
}

// Shifts left by the count modulo 64.
AcpiStatus AcpiUtShortShiftLeft(uint64_t operand, uint32_t count, uint64_t* out_result)
{
    AcpiTraceScope trace(kThisModule);

    if (out_result) {
        *out_result = operand << (count & kShiftMask);
    }
    return trace.Status(AE_OK);
}

// Shifts right by the count modulo 64.
AcpiStatus AcpiUtShortShiftRight(uint64_t operand, uint32_t count, uint64_t* out_result)
{
    AcpiTraceScope trace(kThisModule);

    if (out_result) {
        *out_result = operand >> (count & kShiftMask);
    }
    return trace.Status(AE_OK);
}
