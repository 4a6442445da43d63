// Field reads and writes: Buffer Fields, Region Fields, Bank Fields and Index Fields.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exfield", ACPI_EXECUTER);

// Reads a field into a new Integer or Buffer.
AcpiStatus AcpiExReadDataFromField(AcpiWalkState* /*walk_state*/, AcpiOperandObject* obj_desc,
                                   AcpiOperandObject** /*ret_buffer_desc*/)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    // Placeholder: field access is not built yet; every field read fails with AE_NOT_IMPLEMENTED until it is.
    AcpiError(ACPI_HERE, "Field read of [%s] %p is not implemented", AcpiUtGetObjectTypeName(obj_desc),
              static_cast<void*>(obj_desc));
    return trace.Status(AE_NOT_IMPLEMENTED);
}

// Writes a value to a field.
AcpiStatus AcpiExWriteDataToField(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                                  AcpiOperandObject** /*result_desc*/)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    // Placeholder: field access is not built yet; every field write fails with AE_NOT_IMPLEMENTED, touching nothing.
    AcpiError(ACPI_HERE, "Field write to [%s] %p is not implemented", AcpiUtGetObjectTypeName(obj_desc),
              static_cast<void*>(obj_desc));
    return trace.Status(AE_NOT_IMPLEMENTED);
}
