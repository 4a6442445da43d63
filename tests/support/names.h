// Four-character namespace names as the namespace stores them.
#pragma once

#include <cstring>

#include "acpi/include/types.h"

namespace zgtest {

inline AcpiName NameOf(const char* name)
{
    AcpiName value;
    std::memcpy(&value, name, sizeof(value));
    return value;
}

}  // namespace zgtest
