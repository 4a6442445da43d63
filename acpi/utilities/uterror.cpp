// Error, warning and information messages of the interpreter.
#include <cstdarg>

#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Turns printf-style calls from the rest of the interpreter into console lines. The error and
// warning calls package their variable arguments and go through Report, which prints a prefix, the
// caller's text and a source suffix in that order. AcpiInfo bypasses it, so its lines carry
// neither status nor source position.
ACPI_MODULE("uterror", ACPI_UTILITIES);

namespace {

constexpr const char* kPrefixError = "ACPI Error: ";
constexpr const char* kPrefixWarning = "ACPI Warning: ";
constexpr const char* kPrefixInfo = "ACPI: ";
constexpr const char* kPrefixBiosError = "Firmware Error (ACPI): ";
constexpr const char* kPrefixBiosWarning = "Firmware Warning (ACPI): ";

// Prints the " (version/module-line)" suffix that ends every report but information.
void PrintSuffix(const char* module, uint32_t line)
{
    AcpiOsPrintf(" (%8.8X/%s-%u)\n", ACPI_CA_VERSION, module, line);
}

// Prints the prefix, with the status name unless the status is AE_OK.
void PrintPrefix(const char* prefix, AcpiStatus status)
{
    // AE_OK doubles as "no status to show", which is what the calls without a status parameter
    // pass.
    if (status == AE_OK) {
        AcpiOsPrintf("%s", prefix);
        return;
    }
    // An undefined status makes AcpiFormatException report through AcpiError first, so that
    // complete line comes out before this prefix. The nesting stops there because AcpiError passes
    // AE_OK and never formats a name.
    AcpiOsPrintf("%s%s, ", prefix, AcpiFormatException(status));
}

// Uses up args, so a caller may only va_end its list afterwards.
void Report(const char* prefix, AcpiStatus status, const char* module, uint32_t line, const char* format,
            va_list args)
{
    PrintPrefix(prefix, status);
    AcpiOsVprintf(format, args);
    PrintSuffix(module, line);
}

}  // namespace

void AcpiError(const char* module, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixError, AE_OK, module, line, format, args);
    va_end(args);
}

void AcpiException(const char* module, uint32_t line, AcpiStatus status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixError, status, module, line, format, args);
    va_end(args);
}

void AcpiWarning(const char* module, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixWarning, AE_OK, module, line, format, args);
    va_end(args);
}

void AcpiInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The prefix is printed separately because format must reach AcpiOsVprintf unchanged, matched
    // to args.
    AcpiOsPrintf("%s", kPrefixInfo);
    AcpiOsVprintf(format, args);
    AcpiOsPrintf("\n");
    va_end(args);
}

void AcpiBiosError(const char* module, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixBiosError, AE_OK, module, line, format, args);
    va_end(args);
}

void AcpiBiosException(const char* module, uint32_t line, AcpiStatus status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixBiosError, status, module, line, format, args);
    va_end(args);
}

void AcpiBiosWarning(const char* module, uint32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(kPrefixBiosWarning, AE_OK, module, line, format, args);
    va_end(args);
}
