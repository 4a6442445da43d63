// 64-bit division, multiplication and shifts for the operators: a zero
// divisor is a status and shift counts never reach undefined behaviour.
#include "acpi/executer/executer.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utmath", ACPI_UTILITIES);

namespace {

constexpr uint32_t kShiftMask = 63;

// Quotient and remainder, each only where the caller asks for it; the
// remainder fits the divisor's width.
template <typename Divisor>
ACPI_MUST_CHECK AcpiStatus DivideInto(uint64_t dividend, Divisor divisor, uint64_t* out_quotient, Divisor* out_remainder)
{
    if (divisor == 0) {
        AcpiError(ACPI_HERE, "Divide by zero");
        return AE_AML_DIVIDE_BY_ZERO;
    }
    if (out_quotient) {
        *out_quotient = dividend / divisor;
    }
    if (out_remainder) {
        *out_remainder = static_cast<Divisor>(dividend % divisor);
    }
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus StoreResult(uint64_t result, uint64_t* out_result)
{
    if (out_result) {
        *out_result = result;
    }
    return AE_OK;
}

}  // namespace

// Divides by a 32-bit divisor; quotient and remainder go where asked.
AcpiStatus AcpiUtShortDivide(uint64_t dividend, uint32_t divisor, uint64_t* out_quotient, uint32_t* out_remainder)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(DivideInto(dividend, divisor, out_quotient, out_remainder));
}

// Divides by a 64-bit divisor; quotient and remainder go where asked.
AcpiStatus AcpiUtDivide(uint64_t in_dividend, uint64_t in_divisor, uint64_t* out_quotient, uint64_t* out_remainder)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(DivideInto(in_dividend, in_divisor, out_quotient, out_remainder));
}

// Multiplies modulo 2^64.
AcpiStatus AcpiUtShortMultiply(uint64_t multiplicand, uint32_t multiplier, uint64_t* out_product)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(StoreResult(multiplicand * multiplier, out_product));
}

// Shifts left by the count modulo 64.
AcpiStatus AcpiUtShortShiftLeft(uint64_t operand, uint32_t count, uint64_t* out_result)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(StoreResult(operand << (count & kShiftMask), out_result));
}

// Shifts right by the count modulo 64.
AcpiStatus AcpiUtShortShiftRight(uint64_t operand, uint32_t count, uint64_t* out_result)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(StoreResult(operand >> (count & kShiftMask), out_result));
}
