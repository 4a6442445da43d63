// The object evaluation interface: how callers outside the interpreter ask
// for the value of a namespace object.
#pragma once

#include "acpi/include/external.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"

// Evaluates the object at path (absolute, or relative to handle) with the
// given arguments; the result is placed into return_buffer as external objects.
AcpiStatus AcpiEvaluateObject(AcpiHandle handle, const char* path, AcpiObjectList* arguments,
                              AcpiBuffer* return_buffer);
