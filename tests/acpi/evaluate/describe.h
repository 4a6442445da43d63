// Data objects written out as short texts, alike for the interpreter's own
// objects and for what a caller gets back, so that the direct repair tests
// and the ones through the public interface expect the same strings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "acpi/include/types.h"

namespace zgtest {

// "Integer 0xF", "String \"PNP\"", "Buffer {79 00}" or "Package {...}" with
// element(index) giving each element's text; nothing for any other type.
// Both kinds of object name these data members alike.
template <typename Object, typename ElementText>
std::optional<std::string> DescribeData(AcpiObjectType type, const Object& object, ElementText element)
{
    char text[32];
    switch (type) {
    case ACPI_TYPE_INTEGER:
        std::snprintf(text, sizeof(text), "Integer 0x%llX", static_cast<unsigned long long>(object.integer.value));
        return text;
    case ACPI_TYPE_STRING:
        return "String \"" + std::string(object.string.pointer, object.string.length) + "\"";
    case ACPI_TYPE_BUFFER: {
        std::string out = "Buffer {";
        for (uint32_t index = 0; index < object.buffer.length; index++) {
            std::snprintf(text, sizeof(text), "%s%02X", index ? " " : "", object.buffer.pointer[index]);
            out += text;
        }
        return out + "}";
    }
    case ACPI_TYPE_PACKAGE: {
        std::string out = "Package {";
        for (uint32_t index = 0; index < object.package.count; index++) {
            out += (index ? ", " : "") + element(index);
        }
        return out + "}";
    }
    default:
        return std::nullopt;
    }
}

}  // namespace zgtest
