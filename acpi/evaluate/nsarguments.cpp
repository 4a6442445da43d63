// Checks of the arguments an evaluation passes, and the messages that name
// the object they concern.  Problems are reported, never failed.
#include <cstdarg>

#include "acpi/evaluate/evaluate.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsarguments", ACPI_NAMESPACE);

namespace {

void PredefinedReport(const char* prefix, const char* module, uint32_t line, const char* pathname,
                      uint8_t node_flags, const char* format, va_list args)
{
    // A node checked once stays quiet, so a repeated evaluation does not repeat its complaints.
    if (node_flags & ANOBJ_EVALUATED) {
        return;
    }
    AcpiOsPrintf("%s%s: ", prefix, pathname ? pathname : "[NULL NAME]");
    AcpiOsVprintf(format, args);
    AcpiOsPrintf(" (%8.8X/%s-%u)\n", ACPI_CA_VERSION, module, line);
}

}  // namespace

void AcpiUtPredefinedWarning(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                             const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PredefinedReport("ACPI Warning: ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

void AcpiUtPredefinedInfo(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                          const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PredefinedReport("ACPI: ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

void AcpiUtPredefinedBiosError(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                               const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PredefinedReport("Firmware Error (ACPI): ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

// Compares the caller's argument count with what the method declares.
// Predefined names are compared with their table row once that table
// exists; until then (predefined is always null) every name is treated
// as an ordinary method.
void AcpiNsCheckArgumentCount(const char* pathname, AcpiNsNode* node, uint32_t user_param_count,
                              const void* /*predefined*/)
{
    if (node->flags & ANOBJ_EVALUATED) {
        return;
    }
    if (node->type != ACPI_TYPE_METHOD) {
        if (user_param_count) {
            AcpiUtPredefinedInfo(ACPI_HERE, pathname, node->flags,
                                 "%u arguments were passed to a non-method ACPI object (%s)", user_param_count,
                                 AcpiUtGetTypeName(node->type));
        }
        return;
    }
    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (!method) {
        return;
    }
    const uint32_t required = method->method.param_count;
    if (user_param_count < required) {
        AcpiUtPredefinedWarning(ACPI_HERE, pathname, node->flags,
                                "Insufficient arguments - Caller passed %u, method requires %u", user_param_count,
                                required);
    } else if (user_param_count > required) {
        AcpiUtPredefinedInfo(ACPI_HERE, pathname, node->flags,
                             "Excess arguments - Caller passed %u, method requires %u", user_param_count, required);
    }
}
