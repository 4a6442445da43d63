// Each source file names its module once; messages and traces take the
// module name from here and the line from the call site.
#pragma once

#include <cstdint>

// Component bits of AcpiDbgLayer.
constexpr uint32_t ACPI_UTILITIES = 0x00000001;
constexpr uint32_t ACPI_HARDWARE = 0x00000002;
constexpr uint32_t ACPI_EVENTS = 0x00000004;
constexpr uint32_t ACPI_TABLES = 0x00000008;
constexpr uint32_t ACPI_NAMESPACE = 0x00000010;
constexpr uint32_t ACPI_PARSER = 0x00000020;
constexpr uint32_t ACPI_DISPATCHER = 0x00000040;
constexpr uint32_t ACPI_EXECUTER = 0x00000080;
constexpr uint32_t ACPI_RESOURCES = 0x00000100;
constexpr uint32_t ACPI_CA_DEBUGGER = 0x00000200;
constexpr uint32_t ACPI_OS_SERVICES = 0x00000400;
constexpr uint32_t ACPI_CA_DISASSEMBLER = 0x00000800;
constexpr uint32_t ACPI_TOOLS = 0x00002000;

struct AcpiModule {
    const char* name;    // lower-case module name printed in messages
    uint32_t component;  // component bit tested against AcpiDbgLayer
};

// Place once near the top of a .cpp file, after the includes.
#define ACPI_MODULE(module_name, component_bit) \
    [[maybe_unused]] static constexpr AcpiModule kThisModule{module_name, component_bit}

// Module name and line of the call site, for the message functions.
#define ACPI_HERE kThisModule.name, static_cast<uint32_t>(__LINE__)
