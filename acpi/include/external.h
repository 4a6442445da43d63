// External objects and caller buffers: the self-contained form in which
// values cross between the interpreter and its callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/types.h"

// One external object.  The variants overlay one another; every object of a
// returned block takes 24 bytes, the stride of package element arrays.
union AcpiObject {
    AcpiObjectType type;
    struct {
        AcpiObjectType type;
        uint64_t value;
    } integer;
    struct {
        AcpiObjectType type;
        uint32_t length;  // characters, terminator not counted
        char* pointer;    // the text is followed by a zero byte
    } string;
    struct {
        AcpiObjectType type;
        uint32_t length;
        uint8_t* pointer;
    } buffer;
    struct {
        AcpiObjectType type;
        uint32_t count;
        AcpiObject* elements;
    } package;
    struct {
        AcpiObjectType type;
        AcpiObjectType actual_type;  // type of the referenced node
        AcpiHandle handle;
    } reference;
    struct {
        AcpiObjectType type;
        uint32_t proc_id;
        uint64_t pblk_address;
        uint32_t pblk_length;
    } processor;
    struct {
        AcpiObjectType type;
        uint32_t system_level;
        uint32_t resource_order;
    } power_resource;
};

static_assert(sizeof(AcpiObject) == 24);
static_assert(offsetof(AcpiObject, integer.value) == 8);
static_assert(offsetof(AcpiObject, string.length) == 4);
static_assert(offsetof(AcpiObject, string.pointer) == 8);
static_assert(offsetof(AcpiObject, package.elements) == 8);
static_assert(offsetof(AcpiObject, reference.handle) == 8);
static_assert(offsetof(AcpiObject, processor.pblk_address) == 8);
static_assert(offsetof(AcpiObject, processor.pblk_length) == 16);

// Arguments handed to a method: count objects, 24 bytes apart.
struct AcpiObjectList {
    uint32_t count;
    AcpiObject* pointer;
};

// A caller's result buffer.  On input the length selects the placement (see
// the constants below); on output it holds the bytes of the result.
struct AcpiBuffer {
    AcpiSize length;
    void* pointer;
};

// Only report the needed length.
constexpr AcpiSize ACPI_NO_BUFFER = 0;
// Allocate for the caller with AcpiOsAllocate; the caller frees with AcpiOsFree.
constexpr AcpiSize ACPI_ALLOCATE_BUFFER = ~AcpiSize{0};
// Allocate from the library's tracked allocator.
constexpr AcpiSize ACPI_ALLOCATE_LOCAL_BUFFER = ~AcpiSize{0} - 1;
