// String to 64-bit integer: the two converters AML uses, which never fail,
// and the general one for name repair and the host, which reports overflow.
#include "acpi/executer/executer.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utstrtoul64", ACPI_UTILITIES);

namespace {

constexpr uint64_t kMax32 = ACPI_UINT32_MAX;
constexpr uint64_t kMax64 = ~uint64_t{0};

bool IsBlank(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

// The value of a digit in the base, or -1 when the character is not one.
int DigitValue(char character, uint32_t base)
{
    int value = -1;
    if (character >= '0' && character <= '9') {
        value = character - '0';
    } else if (character >= 'A' && character <= 'F') {
        value = character - 'A' + 10;
    } else if (character >= 'a' && character <= 'f') {
        value = character - 'a' + 10;
    }
    return value < static_cast<int>(base) ? value : -1;
}

bool HasHexPrefix(const char* string)
{
    return string[0] == '0' && (string[1] == 'x' || string[1] == 'X');
}

ACPI_MUST_CHECK AcpiStatus OverflowStatus(uint32_t base)
{
    switch (base) {
    case 16:
        return AE_HEX_OVERFLOW;
    case 8:
        return AE_OCTAL_OVERFLOW;
    default:
        return AE_DECIMAL_OVERFLOW;
    }
}

const char* SkipBlanks(const char* string)
{
    while (IsBlank(*string)) {
        string++;
    }
    return string;
}

// Accumulates the digits after any prefix.  On overflow the value before the
// offending digit stays in *value and the base's overflow status is returned.
ACPI_MUST_CHECK AcpiStatus Accumulate(const char* string, uint32_t base, uint32_t bit_width, uint64_t* value)
{
    const uint64_t limit = bit_width == 32 ? kMax32 : kMax64;
    while (*string == '0') {
        string++;
    }
    uint64_t result = 0;
    for (; *string; string++) {
        const int digit = DigitValue(*string, base);
        if (digit < 0) {
            break;
        }
        if (result == 0) {
            result = static_cast<uint64_t>(digit);
            continue;
        }
        if (result > kMax64 / base || result * base > limit) {
            *value = result;
            return OverflowStatus(base);
        }
        const uint64_t product = result * base;
        if (static_cast<uint64_t>(digit) > limit - product) {
            *value = result;
            return OverflowStatus(base);
        }
        result = product + static_cast<uint64_t>(digit);
    }
    *value = result;
    return AE_OK;
}

}  // namespace

// Implicit conversion: always hexadecimal, an optional "0x" is skipped,
// overflow ends the number.
uint64_t AcpiUtImplicitStrtoul64(const char* string)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{string});

    if (!string) {
        return trace.Value(0);
    }
    string = SkipBlanks(string);
    if (HasHexPrefix(string)) {
        string += 2;
    }
    uint64_t value = 0;
    // This form stops quietly at the first bad digit or at overflow and keeps what it has.
    (void)Accumulate(string, 16, AcpiGbl_IntegerBitWidth, &value);
    return trace.Value(value);
}

// ToInteger: "0x" selects hexadecimal, anything else is decimal; overflow
// ends the number.
uint64_t AcpiUtExplicitStrtoul64(const char* string)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{string});

    if (!string) {
        return trace.Value(0);
    }
    string = SkipBlanks(string);
    uint32_t base = 10;
    if (HasHexPrefix(string)) {
        base = 16;
        string += 2;
    }
    uint64_t value = 0;
    // This form stops quietly at the first bad digit or at overflow and keeps what it has.
    (void)Accumulate(string, base, AcpiGbl_IntegerBitWidth, &value);
    return trace.Value(value);
}

// General conversion with C-like prefixes ("0x" hexadecimal, a leading zero
// octal), always 64 bits wide whatever the DSDT says.  On overflow the value
// accumulated so far comes back with the status.
AcpiStatus AcpiUtStrtoul64(const char* string, uint64_t* return_value)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{string});

    if (!return_value) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    *return_value = 0;
    if (!string) {
        return trace.Status(AE_OK);
    }
    string = SkipBlanks(string);
    uint32_t base = 10;
    if (HasHexPrefix(string)) {
        base = 16;
        string += 2;
    } else if (*string == '0') {
        base = 8;
    }
    // The width is a parameter here rather than a swap of the global setting,
    // so a conversion can never leave AML with the wrong width.
    return trace.Status(Accumulate(string, base, 64, return_value));
}
