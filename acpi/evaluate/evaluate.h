// The object evaluation interface: how callers outside the interpreter ask
// for the value of a namespace object, and the typed evaluations the
// interpreter makes of its own (device status, hardware IDs).
#pragma once

#include <cstdint>

#include "acpi/include/evalinfo.h"
#include "acpi/include/external.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"
#include "acpi/namespace/namespace.h"

struct AcpiNsNode;
union AcpiOperandObject;

// Evaluates the object at path (absolute, or relative to handle) with the
// given arguments; the result is placed into return_buffer as external objects.
ACPI_MUST_CHECK AcpiStatus AcpiEvaluateObject(AcpiHandle handle, const char* path, AcpiObjectList* arguments,
                              AcpiBuffer* return_buffer);
// The same, and the result must have return_type (ACPI_TYPE_ANY accepts any).
ACPI_MUST_CHECK AcpiStatus AcpiEvaluateObjectTyped(AcpiHandle handle, const char* path, AcpiObjectList* arguments,
                                   AcpiBuffer* return_buffer, AcpiObjectType return_type);

// Calls callback for every present or functioning Device, optionally only
// those whose _HID or one of whose _CID equals hardware_id.
ACPI_MUST_CHECK AcpiStatus AcpiGetDevices(const char* hardware_id, AcpiWalkCallback callback, void* context,
                          void** return_value);

// Most arguments a method is ever given.
constexpr uint32_t ACPI_MAX_EVALUATION_ARGS = 7;

// The core of every evaluation (nseval): runs a method or reads a data
// object; a result is left in info->return_object for the caller to release.
ACPI_MUST_CHECK AcpiStatus AcpiNsEvaluate(AcpiEvaluateInfo* info);

// Argument checks of one evaluation (nsarguments); warnings only, and none
// for a node checked already.  predefined is the node's row of the
// predefined-name table, or null.
// Whether the object's definition fits its reserved name.
void AcpiNsCheckAcpiCompliance(const char* pathname, AcpiNsNode* node, const AcpiPredefinedInfo* predefined);
void AcpiNsCheckArgumentCount(const char* pathname, AcpiNsNode* node, uint32_t user_param_count,
                              const AcpiPredefinedInfo* predefined);
// The passed arguments against the types the reserved name takes.
void AcpiNsCheckArgumentTypes(AcpiEvaluateInfo* info);

// Messages about one named object: "ACPI Warning: <path>: ...", "ACPI: <path>: "
// and "Firmware Error (ACPI): <path>: ".  Nothing is printed for a node
// whose flags say it was checked already (ANOBJ_EVALUATED).
void AcpiUtPredefinedWarning(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                             const char* format, ...) __attribute__((format(printf, 5, 6)));
void AcpiUtPredefinedInfo(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                          const char* format, ...) __attribute__((format(printf, 5, 6)));
void AcpiUtPredefinedBiosError(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                               const char* format, ...) __attribute__((format(printf, 5, 6)));

// Expected-type bits of the typed evaluations.
constexpr uint32_t ACPI_BTYPE_INTEGER = 0x01;
constexpr uint32_t ACPI_BTYPE_STRING = 0x02;
constexpr uint32_t ACPI_BTYPE_BUFFER = 0x04;
constexpr uint32_t ACPI_BTYPE_PACKAGE = 0x08;

// Device status bits of _STA.
constexpr uint32_t ACPI_STA_DEVICE_PRESENT = 0x01;
constexpr uint32_t ACPI_STA_DEVICE_FUNCTIONING = 0x08;

// Typed evaluations (uteval).  A returned object belongs to the caller.
ACPI_MUST_CHECK AcpiStatus AcpiUtEvaluateObject(AcpiNsNode* prefix_node, const char* path, uint32_t expected_return_btypes,
                                AcpiOperandObject** return_desc);
ACPI_MUST_CHECK AcpiStatus AcpiUtEvaluateNumericObject(const char* object_name, AcpiNsNode* device_node, uint64_t* value);
// A missing _STA counts as all bits set.
ACPI_MUST_CHECK AcpiStatus AcpiUtExecute_STA(AcpiNsNode* device_node, uint32_t* flags);
// Prints "ACPI Error: <message> <path> due to previous error (<status>)".
void AcpiUtMethodError(const char* module, uint32_t line, const char* message, AcpiNsNode* prefix_node,
                       const char* path, AcpiStatus method_status);

// One ID: length in bytes including the terminator, and the text, which
// lies in the same block right behind the record.
struct AcpiPnpDeviceId {
    uint32_t length;
    char* string;
};
static_assert(sizeof(AcpiPnpDeviceId) == 16);

// A list of IDs in one block: this header, count records, then their texts.
struct AcpiPnpDeviceIdList {
    uint32_t count;
    uint32_t list_size;  // bytes of the whole block
    AcpiPnpDeviceId* Ids() { return reinterpret_cast<AcpiPnpDeviceId*>(this + 1); }
};
static_assert(sizeof(AcpiPnpDeviceIdList) == 8);

// Hardware IDs of a device (utids).  The records are tracked allocations
// that the caller frees with ACPI_FREE.
ACPI_MUST_CHECK AcpiStatus AcpiUtExecute_HID(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id);
ACPI_MUST_CHECK AcpiStatus AcpiUtExecute_UID(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id);
ACPI_MUST_CHECK AcpiStatus AcpiUtExecute_CLS(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id);
ACPI_MUST_CHECK AcpiStatus AcpiUtExecute_CID(AcpiNsNode* device_node, AcpiPnpDeviceIdList** return_cid_list);
