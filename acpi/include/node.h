// The namespace node: one named object of the ACPI namespace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/types.h"

union AcpiOperandObject;
struct AcpiNsChildIndex;

// Node flags.
constexpr uint8_t ANOBJ_TEMPORARY = 0x02;
constexpr uint8_t ANOBJ_METHOD_ARG = 0x04;
constexpr uint8_t ANOBJ_METHOD_LOCAL = 0x08;
constexpr uint8_t ANOBJ_EVALUATED = 0x20;
constexpr uint8_t ANOBJ_ALLOCATED_BUFFER = 0x40;

struct AcpiNsNode {
    AcpiOperandObject* object;  // head of the attached-object chain
    uint8_t descriptor_type;    // always ACPI_DESC_TYPE_NAMED
    uint8_t type;
    uint8_t flags;
    uint8_t owner_id;
    union {
        AcpiName integer;
        char ascii[ACPI_NAMESEG_SIZE];
    } name;
    AcpiNsNode* parent;
    AcpiNsNode* child;
    AcpiNsNode* peer;
    // The sibling before this one (null for the first child), so a node
    // leaves its list without a walk along it.
    AcpiNsNode* previous_peer;
    // Children by name and the list's tail, kept once a scope is wide
    // (nsalloc); the list above stays the order of record.
    AcpiNsChildIndex* child_index;
};

static_assert(offsetof(AcpiNsNode, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));
static_assert(offsetof(AcpiNsNode, type) == offsetof(AcpiDescriptorHeader, type));
