// Reserved names (_STA, _HID, _PSS, ...): what each takes and returns, the
// check of a returned object against that, and the repairs of the common
// firmware mistakes.  Everything here runs on the returned object of one
// evaluation, under the interpreter lock the evaluation takes again for it
// (the lock includes the namespace mutex: lookups here use the unlocked forms).
#pragma once

#include <cstdint>

#include "acpi/include/evalinfo.h"
#include "acpi/include/status.h"

struct AcpiNsNode;
union AcpiOperandObject;

// Return-type bits of a table row and of an object.
constexpr uint8_t ACPI_RTYPE_NONE = 0x01;  // may return nothing
constexpr uint8_t ACPI_RTYPE_INTEGER = 0x02;
constexpr uint8_t ACPI_RTYPE_STRING = 0x04;
constexpr uint8_t ACPI_RTYPE_BUFFER = 0x08;
constexpr uint8_t ACPI_RTYPE_PACKAGE = 0x10;
constexpr uint8_t ACPI_RTYPE_REFERENCE = 0x20;
constexpr uint8_t ACPI_RTYPE_ANY = 0x3F;  // not checked

// Argument type codes inside a row's argument descriptor.
constexpr uint8_t ACPI_TYPE_ARG_ANY = 0;
constexpr uint8_t ACPI_TYPE_ARG_INTEGER = 1;
constexpr uint8_t ACPI_TYPE_ARG_STRING = 2;
constexpr uint8_t ACPI_TYPE_ARG_BUFFER = 3;
constexpr uint8_t ACPI_TYPE_ARG_PACKAGE = 4;

// Argument descriptor: bits 0-2 the count, then 3 bits per argument type
// (arguments 1 to 4), bit 15 when the count is a minimum.
constexpr uint16_t ACPI_ARG_COUNT_MASK = 0x0007;
constexpr uint16_t ACPI_ARG_COUNT_IS_MINIMUM = 0x8000;

// Package kinds of a package descriptor.
enum AcpiPackageKind : uint8_t {
    ACPI_PTYPE1_FIXED = 1,
    ACPI_PTYPE1_VAR = 2,
    ACPI_PTYPE1_OPTION = 3,
    ACPI_PTYPE2 = 4,
    ACPI_PTYPE2_COUNT = 5,
    ACPI_PTYPE2_PKG_COUNT = 6,
    ACPI_PTYPE2_FIXED = 7,
    ACPI_PTYPE2_MIN = 8,
    ACPI_PTYPE2_REV_FIXED = 9,
    ACPI_PTYPE2_FIX_VAR = 10,
    ACPI_PTYPE2_VAR_VAR = 11,
    ACPI_PTYPE2_UUID_PAIR = 12,
    ACPI_PTYPE_CUSTOM = 13,
};

// One 7-byte entry of the table: a name entry, or the package descriptor
// that follows a name entry returning a Package.  The bytes of a package
// descriptor are read by kind: `package` for most kinds, `package2` for
// kind 7 (count, then one type byte per element), `package3` for kind 3.
#pragma pack(push, 1)
struct AcpiNameInfo {
    char name[4];
    uint8_t argument_list[2];  // little-endian argument descriptor
    uint8_t expected_btypes;
};
struct AcpiPackageInfo {
    uint8_t type;
    uint8_t object_type1;
    uint8_t count1;
    uint8_t object_type2;
    uint8_t count2;
    uint8_t reserved[2];
};
struct AcpiPackageInfo2 {
    uint8_t type;
    uint8_t count;
    uint8_t object_type[4];
    uint8_t reserved;
};
struct AcpiPackageInfo3 {
    uint8_t type;
    uint8_t count;
    uint8_t object_type[2];
    uint8_t tail_object_type;
    uint8_t reserved[2];
};
#pragma pack(pop)

union AcpiPredefinedInfo {
    AcpiNameInfo info;
    AcpiPackageInfo ret_info;
    AcpiPackageInfo2 ret_info2;
    AcpiPackageInfo3 ret_info3;
};
static_assert(sizeof(AcpiPredefinedInfo) == 7);

// The table of reserved names, ended by an entry whose first byte is 0.
extern const AcpiPredefinedInfo AcpiGbl_PredefinedMethods[];

// Argument descriptor of a name entry.
inline uint16_t AcpiPredefinedArguments(const AcpiPredefinedInfo* entry)
{
    return static_cast<uint16_t>(entry->info.argument_list[0] | (entry->info.argument_list[1] << 8));
}
inline uint32_t AcpiPredefinedArgumentCount(const AcpiPredefinedInfo* entry)
{
    return AcpiPredefinedArguments(entry) & ACPI_ARG_COUNT_MASK;
}
// Type code (ACPI_TYPE_ARG_*) of argument `index`, counted from 0.
inline uint8_t AcpiPredefinedArgumentType(const AcpiPredefinedInfo* entry, uint32_t index)
{
    return static_cast<uint8_t>((AcpiPredefinedArguments(entry) >> (3 + 3 * index)) & 0x7);
}

// Table lookups (nspredef).  A name not starting with '_' has no entry.
const AcpiPredefinedInfo* AcpiUtMatchPredefinedMethod(const char* name);
// The entry after `entry`, stepping over its package descriptor.
const AcpiPredefinedInfo* AcpiUtGetNextPredefinedMethod(const AcpiPredefinedInfo* entry);
// "Integer/String" and the like, or "NONE"; buffer holds at least 48 bytes.
void AcpiUtGetExpectedReturnTypes(char* buffer, uint32_t expected_btypes);
constexpr uint32_t ACPI_EXPECTED_TYPES_TEXT = 48;

// Return-value checks (nspredef, nsprepkg).  `slot` holds the object and
// may be given a repaired one.  package_index is -1 for the returned object.
constexpr uint32_t ACPI_NOT_PACKAGE_ELEMENT = 0xFFFFFFFF;
constexpr uint32_t ACPI_ALL_PACKAGE_ELEMENTS = 0xFFFFFFFE;
ACPI_MUST_CHECK AcpiStatus AcpiNsCheckReturnValue(AcpiNsNode* node, AcpiEvaluateInfo* info, uint32_t user_param_count,
                                  AcpiStatus return_status, AcpiOperandObject** return_object_ptr);
// An object's own return-type bit: ACPI_RTYPE_NONE for no object, 0 for
// types no row accepts.
uint32_t AcpiNsReturnTypeBit(const AcpiOperandObject* object);
ACPI_MUST_CHECK AcpiStatus AcpiNsCheckObjectType(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr,
                                 uint32_t expected_btypes, uint32_t package_index);
ACPI_MUST_CHECK AcpiStatus AcpiNsCheckPackage(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr);
// The sub-packages of a list, each checked by the kind of the descriptor.
ACPI_MUST_CHECK AcpiStatus AcpiNsCheckPackageList(AcpiEvaluateInfo* info, const AcpiPredefinedInfo* package,
                                  AcpiOperandObject** elements, uint32_t count);
// count1 elements against type1, then count2 against type2; the first is
// named start_index in messages.
ACPI_MUST_CHECK AcpiStatus AcpiNsCheckPackageElements(AcpiEvaluateInfo* info, AcpiOperandObject** elements, uint8_t type1,
                                      uint32_t count1, uint8_t type2, uint32_t count2, uint32_t start_index);

// Return flags of the request.
constexpr uint32_t ACPI_OBJECT_REPAIRED = 0x01;
constexpr uint32_t ACPI_OBJECT_WRAPPED = 0x02;

// Repairs (nsrepair, nsrepair2).
ACPI_MUST_CHECK AcpiStatus AcpiNsSimpleRepair(AcpiEvaluateInfo* info, uint32_t expected_btypes, uint32_t package_index,
                              AcpiOperandObject** return_object_ptr);
// Fills an empty package element with a default the expected bits allow.
ACPI_MUST_CHECK AcpiStatus AcpiNsRepairNullElement(AcpiEvaluateInfo* info, uint32_t expected_btypes, uint32_t package_index,
                                   AcpiOperandObject** return_object_ptr);
void AcpiNsRemoveNullElements(AcpiEvaluateInfo* info, uint8_t package_type, AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiNsWrapWithPackage(AcpiEvaluateInfo* info, AcpiOperandObject* original_object,
                                 AcpiOperandObject** obj_desc_ptr);
ACPI_MUST_CHECK AcpiStatus AcpiNsComplexRepairs(AcpiEvaluateInfo* info, AcpiNsNode* node, AcpiStatus validate_status,
                                AcpiOperandObject** return_object_ptr);
// Slots (nsrepair).  Every reference to a package counts once on each of
// its elements, so an element holds as many references as its package
// gave it.  package is the package the slot belongs to, or null for the
// returned object itself (one reference, the evaluation's).
// Puts new_object into the slot in place of the object there, which is
// released; new_object takes over the references the package gave the old one.
void AcpiNsReplaceObject(AcpiOperandObject* package, AcpiOperandObject** slot, AcpiOperandObject* new_object);
// Drops the references the package gave an element taken out of it.
void AcpiNsReleaseElement(AcpiOperandObject* package, AcpiOperandObject* element);

// Converters (nsconvert).  Success without a new object leaves the object
// as it is; a new object belongs to the caller.
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToInteger(AcpiOperandObject* original_object, AcpiOperandObject** return_object);
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToString(AcpiOperandObject* original_object, AcpiOperandObject** return_object);
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToBuffer(AcpiOperandObject* original_object, AcpiOperandObject** return_object);
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToUnicode(AcpiNsNode* scope, AcpiOperandObject* original_object,
                                  AcpiOperandObject** return_object);
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToResource(AcpiNsNode* scope, AcpiOperandObject* original_object,
                                   AcpiOperandObject** return_object);
ACPI_MUST_CHECK AcpiStatus AcpiNsConvertToReference(AcpiNsNode* scope, AcpiOperandObject* original_object,
                                    AcpiOperandObject** return_object);
