// The evaluation request: the per-evaluation record that the evaluation
// interface fills and hands to the method executor.
#pragma once

#include <cstdint>

struct AcpiNsNode;
union AcpiOperandObject;
union AcpiPredefinedInfo;

// Request flags.
constexpr uint8_t ACPI_IGNORE_RETURN_VALUE = 0x01;

struct AcpiEvaluateInfo {
    AcpiNsNode* prefix_node;        // start of a relative path, or none
    const char* relative_pathname;
    AcpiOperandObject** parameters;        // null-terminated, may be null
    AcpiNsNode* node;               // the resolved node
    AcpiOperandObject* obj_desc;           // the node's attached object
    char* full_pathname;                   // allocated for the evaluation
    const AcpiPredefinedInfo* predefined;  // row of the predefined-name table, or none
    AcpiOperandObject* return_object;
    AcpiOperandObject* parent_package;     // return-value checks
    uint32_t return_flags;
    uint32_t return_btype;
    uint16_t param_count;
    uint8_t pass_number;                   // interpreter mode of a table walk
    uint8_t node_flags;
    uint8_t flags;                         // ACPI_IGNORE_RETURN_VALUE
};
