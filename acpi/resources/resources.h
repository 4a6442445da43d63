// Resource templates as callers outside the interpreter ask for them.
#pragma once

#include <cstdint>

#include "acpi/include/external.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"

// The identity at the start of a long vendor descriptor's data: a subtype
// byte, then a 16-byte UUID.
struct AcpiVendorUuid {
    uint8_t subtype;
    uint8_t data[16];
};
static_assert(sizeof(AcpiVendorUuid) == 17);

// Finds the first long vendor descriptor (type 0x84) that starts with `uuid`
// in the template the device's method `name` returns (a Buffer, "_CRS" say),
// and places the whole descriptor, header included, into ret_buffer.
// AE_NOT_EXIST when the template has none.
ACPI_MUST_CHECK AcpiStatus AcpiGetVendorResource(AcpiHandle device_handle, const char* name, const AcpiVendorUuid* uuid,
                                 AcpiBuffer* ret_buffer);
