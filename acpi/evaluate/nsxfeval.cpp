// Public evaluation of namespace objects.
#include "acpi/evaluate/evaluate.h"

#include "acpi/include/module.h"

ACPI_MODULE("nsxfeval", ACPI_NAMESPACE);

// Placeholder until the evaluation interface lands: every evaluation fails with AE_NOT_IMPLEMENTED.
AcpiStatus AcpiEvaluateObject(AcpiHandle /*handle*/, const char* /*path*/, AcpiObjectList* /*arguments*/,
                              AcpiBuffer* return_buffer)
{
    if (return_buffer) {
        return_buffer->length = 0;
    }
    return AE_NOT_IMPLEMENTED;
}
