// The layout check of a Package returned by a reserved name: element counts
// and element types by the kind of the name's package descriptor.  The
// check looks two levels deep at most (a list and its sub-packages), in
// plain loops, so no nesting or size of a firmware package costs more than
// one visit per element checked.
#include <iterator>

#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsprepkg", ACPI_NAMESPACE);

namespace {

ACPI_MUST_CHECK AcpiStatus PackageTooSmall(const AcpiEvaluateInfo* info, uint32_t found, uint32_t expected)
{
    AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                            "Return Package is too small - found %u elements, expected %u", found, expected);
    return AE_AML_OPERAND_VALUE;
}

ACPI_MUST_CHECK AcpiStatus SubPackageTooSmall(const AcpiEvaluateInfo* info, uint32_t index, uint32_t found, uint32_t expected)
{
    AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                            "Return SubPackage[%u] is too small - found %u elements, expected %u", index, found,
                            expected);
    return AE_AML_OPERAND_VALUE;
}

void LargerThanNeeded(const AcpiEvaluateInfo* info, uint32_t found, uint32_t expected)
{
    ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Return Package is larger than needed - found %u, expected %u\n",
                     info->full_pathname, found, expected);
}

bool IsObjectOfType(const AcpiOperandObject* object, AcpiObjectType type)
{
    return AcpiIsOperandObject(object) && object->common.type == type;
}

// Kinds whose empty elements are dropped before anything is counted.
bool DropsNullElements(uint8_t kind)
{
    return kind == ACPI_PTYPE1_VAR || (kind >= ACPI_PTYPE2 && kind <= ACPI_PTYPE2_FIX_VAR);
}

// Kinds that are nothing but a list of sub-packages.
bool IsSubPackageList(uint8_t kind)
{
    switch (kind) {
    case ACPI_PTYPE2:
    case ACPI_PTYPE2_COUNT:
    case ACPI_PTYPE2_FIXED:
    case ACPI_PTYPE2_MIN:
    case ACPI_PTYPE2_FIX_VAR:
        return true;
    default:
        return false;
    }
}

// Every element against the same bits.
ACPI_MUST_CHECK AcpiStatus CheckEveryElement(AcpiEvaluateInfo* info, AcpiOperandObject** elements, uint32_t count,
                             uint32_t expected_btypes)
{
    for (uint32_t index = 0; index < count; index++) {
        const AcpiStatus status = AcpiNsCheckObjectType(info, &elements[index], expected_btypes, index);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// Two leading elements of their own types, then any number of the tail type.
ACPI_MUST_CHECK AcpiStatus CheckOptionPackage(AcpiEvaluateInfo* info, const AcpiPackageInfo3& layout, AcpiOperandObject** elements,
                              uint32_t count)
{
    if (count < layout.count) {
        return PackageTooSmall(info, count, layout.count);
    }
    for (uint32_t index = 0; index < count; index++) {
        const uint8_t expected =
            index < std::size(layout.object_type) ? layout.object_type[index] : layout.tail_object_type;
        const AcpiStatus status = AcpiNsCheckObjectType(info, &elements[index], expected, index);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// Pairs of a 16-byte UUID Buffer and the object it describes.
ACPI_MUST_CHECK AcpiStatus CheckUuidPairs(AcpiEvaluateInfo* info, const AcpiPackageInfo& layout, AcpiOperandObject** elements,
                          uint32_t count)
{
    constexpr uint32_t kUuidLength = 16;
    if (count % 2) {
        return PackageTooSmall(info, count, count + 1);
    }
    for (uint32_t index = 0; index < count; index += 2) {
        AcpiStatus status = AcpiNsCheckObjectType(info, &elements[index], layout.object_type1, index);
        if (AcpiFailure(status)) {
            return status;
        }
        const AcpiOperandObject* uuid = elements[index];
        if (IsObjectOfType(uuid, ACPI_TYPE_BUFFER) && uuid->buffer.length != kUuidLength) {
            AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags, "Invalid length for UUID Buffer");
            return AE_AML_OPERAND_VALUE;
        }
        status = AcpiNsCheckObjectType(info, &elements[index + 1], layout.object_type2, index + 1);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// _BIX: a version number, then the fixed fields, with one more Integer
// from version 1 on.
ACPI_MUST_CHECK AcpiStatus CheckBixPackage(AcpiEvaluateInfo* info, const AcpiPackageInfo& layout, AcpiOperandObject** elements,
                           uint32_t count)
{
    if (!IsObjectOfType(elements[0], ACPI_TYPE_INTEGER)) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Return Package has invalid object type for version number");
        return AE_AML_OPERAND_TYPE;
    }
    const bool has_extra_field = elements[0]->integer.value != 0;
    const uint32_t fixed_fields = layout.count1 + layout.count2;
    const uint32_t expected = fixed_fields + (has_extra_field ? 1 : 0);
    if (count < expected) {
        return PackageTooSmall(info, count, expected);
    }
    if (count > expected) {
        LargerThanNeeded(info, count, expected);
    }
    AcpiStatus status = AcpiNsCheckPackageElements(info, elements, layout.object_type1, layout.count1,
                                                   layout.object_type2, layout.count2, 0);
    if (AcpiFailure(status) || !has_extra_field) {
        return status;
    }
    return AcpiNsCheckPackageElements(info, elements + fixed_fields, ACPI_RTYPE_INTEGER, 1, 0, 0, fixed_fields);
}

// A sub-package led by its own element count; a count of 0 is taken to
// mean the whole sub-package and written back.
ACPI_MUST_CHECK AcpiStatus CheckCountedSubPackage(AcpiEvaluateInfo* info, const AcpiPackageInfo& layout, uint32_t index,
                                  AcpiOperandObject* sub_package)
{
    const uint32_t found = sub_package->package.count;
    AcpiOperandObject** elements = sub_package->package.elements;
    // Without elements there is no count to read; its slot is the list's end.
    if (found == 0) {
        return SubPackageTooSmall(info, index, found, layout.count1 ? layout.count1 : 1);
    }
    const AcpiStatus status = AcpiNsCheckObjectType(info, elements, ACPI_RTYPE_INTEGER, 0);
    if (AcpiFailure(status)) {
        return status;
    }
    uint64_t listed = elements[0]->integer.value;
    if (found < listed) {
        return SubPackageTooSmall(info, index, found, static_cast<uint32_t>(listed));
    }
    if (found < layout.count1) {
        return SubPackageTooSmall(info, index, found, layout.count1);
    }
    if (listed == 0) {
        listed = found;
        elements[0]->integer.value = listed;
    }
    return AcpiNsCheckPackageElements(info, elements + 1, layout.object_type1, static_cast<uint32_t>(listed - 1),
                                      0, 0, 1);
}

// The fields of one sub-package that is known to be a Package.
ACPI_MUST_CHECK AcpiStatus CheckSubPackage(AcpiEvaluateInfo* info, const AcpiPredefinedInfo* package, uint32_t index,
                           AcpiOperandObject* sub_package)
{
    const AcpiPackageInfo& layout = package->ret_info;
    const uint32_t found = sub_package->package.count;
    AcpiOperandObject** elements = sub_package->package.elements;

    switch (layout.type) {
    case ACPI_PTYPE2:
    case ACPI_PTYPE2_PKG_COUNT:
    case ACPI_PTYPE2_REV_FIXED: {
        const uint32_t expected = layout.count1 + layout.count2;
        if (found < expected) {
            return SubPackageTooSmall(info, index, found, expected);
        }
        return AcpiNsCheckPackageElements(info, elements, layout.object_type1, layout.count1, layout.object_type2,
                                          layout.count2, 0);
    }
    case ACPI_PTYPE2_FIX_VAR: {
        const uint32_t expected = layout.count1 + layout.count2;
        if (found < expected) {
            return SubPackageTooSmall(info, index, found, expected);
        }
        return AcpiNsCheckPackageElements(info, elements, layout.object_type1, layout.count1, layout.object_type2,
                                          found - layout.count1, 0);
    }
    case ACPI_PTYPE2_MIN:
        if (found < layout.count1) {
            return SubPackageTooSmall(info, index, found, layout.count1);
        }
        return AcpiNsCheckPackageElements(info, elements, layout.object_type1, found, 0, 0, 0);
    case ACPI_PTYPE2_FIXED: {
        const AcpiPackageInfo2& fixed = package->ret_info2;
        if (found < fixed.count) {
            return SubPackageTooSmall(info, index, found, fixed.count);
        }
        for (uint32_t field = 0; field < fixed.count && field < std::size(fixed.object_type); field++) {
            const AcpiStatus status = AcpiNsCheckObjectType(info, &elements[field], fixed.object_type[field], field);
            if (AcpiFailure(status)) {
                return status;
            }
        }
        return AE_OK;
    }
    case ACPI_PTYPE2_COUNT:
        return CheckCountedSubPackage(info, layout, index, sub_package);
    case ACPI_PTYPE2_VAR_VAR:
        return AE_OK;  // the layout varies too much to check
    default:
        AcpiError(ACPI_HERE, "Invalid Package type: %X", layout.type);
        return AE_AML_INTERNAL;
    }
}

}  // namespace

// Checks a returned Package against the package descriptor that follows the
// name's row; kinds of lists of sub-packages accept one lone sub-package,
// which is wrapped into a list.
AcpiStatus AcpiNsCheckPackage(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    AcpiTraceScope trace(kThisModule);

    // A name returning a Package has its descriptor right behind its row.
    const AcpiPredefinedInfo* package = info->predefined + 1;
    const uint8_t kind = package->ret_info.type;
    AcpiOperandObject* return_object = *return_object_ptr;

    if (DropsNullElements(kind)) {
        AcpiNsRemoveNullElements(info, kind, return_object);
    }
    uint32_t count = return_object->package.count;
    AcpiOperandObject** elements = return_object->package.elements;
    if (count == 0) {
        if (kind == ACPI_PTYPE1_VAR) {
            return trace.Status(AE_OK);
        }
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Return Package has no elements (empty)");
        return trace.Status(AE_AML_OPERAND_VALUE);
    }

    const AcpiPackageInfo& layout = package->ret_info;
    switch (kind) {
    case ACPI_PTYPE1_FIXED: {
        const uint32_t expected = layout.count1 + layout.count2;
        if (count < expected) {
            return trace.Status(PackageTooSmall(info, count, expected));
        }
        if (count > expected) {
            LargerThanNeeded(info, count, expected);
        }
        return trace.Status(AcpiNsCheckPackageElements(info, elements, layout.object_type1, layout.count1,
                                                       layout.object_type2, layout.count2, 0));
    }
    case ACPI_PTYPE1_VAR:
        return trace.Status(CheckEveryElement(info, elements, count, layout.object_type1));
    case ACPI_PTYPE1_OPTION:
        return trace.Status(CheckOptionPackage(info, package->ret_info3, elements, count));
    case ACPI_PTYPE2_PKG_COUNT: {
        AcpiStatus status = AcpiNsCheckObjectType(info, elements, ACPI_RTYPE_INTEGER, 0);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        const uint64_t listed = elements[0]->integer.value;
        if (listed >= count) {
            return trace.Status(PackageTooSmall(info, count, static_cast<uint32_t>(listed)));
        }
        return trace.Status(AcpiNsCheckPackageList(info, package, elements + 1, static_cast<uint32_t>(listed)));
    }
    case ACPI_PTYPE2_REV_FIXED: {
        AcpiStatus status = AcpiNsCheckObjectType(info, elements, ACPI_RTYPE_INTEGER, 0);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        return trace.Status(AcpiNsCheckPackageList(info, package, elements + 1, count - 1));
    }
    case ACPI_PTYPE2_VAR_VAR:
        return trace.Status(AE_OK);  // the layout varies too much to check
    case ACPI_PTYPE2_UUID_PAIR:
        return trace.Status(CheckUuidPairs(info, layout, elements, count));
    case ACPI_PTYPE_CUSTOM:
        return trace.Status(CheckBixPackage(info, layout, elements, count));
    default:
        break;
    }
    if (!IsSubPackageList(kind)) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Invalid internal return type in table entry: %X", kind);
        return trace.Status(AE_AML_INTERNAL);
    }

    // A single sub-package where a list of them belongs.
    if (!IsObjectOfType(elements[0], ACPI_TYPE_PACKAGE)) {
        const AcpiStatus status = AcpiNsWrapWithPackage(info, return_object, return_object_ptr);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        info->return_flags |= ACPI_OBJECT_REPAIRED | ACPI_OBJECT_WRAPPED;
        return_object = *return_object_ptr;
        count = 1;
        elements = return_object->package.elements;
    }
    return trace.Status(AcpiNsCheckPackageList(info, package, elements, count));
}

// Checks that each of count elements is a Package (the simple repair may
// wrap one that is not), then its fields by the descriptor's kind.
AcpiStatus AcpiNsCheckPackageList(AcpiEvaluateInfo* info, const AcpiPredefinedInfo* package,
                                  AcpiOperandObject** elements, uint32_t count)
{
    for (uint32_t index = 0; index < count; index++) {
        info->parent_package = elements[index];
        AcpiStatus status = AcpiNsCheckObjectType(info, &elements[index], ACPI_RTYPE_PACKAGE, index);
        if (AcpiFailure(status)) {
            return status;
        }
        // The element may have been wrapped: its fields are those of the new package.
        AcpiOperandObject* sub_package = elements[index];
        info->parent_package = sub_package;
        status = CheckSubPackage(info, package, index, sub_package);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

AcpiStatus AcpiNsCheckPackageElements(AcpiEvaluateInfo* info, AcpiOperandObject** elements, uint8_t type1,
                                      uint32_t count1, uint8_t type2, uint32_t count2, uint32_t start_index)
{
    for (uint32_t index = 0; index < count1; index++) {
        const AcpiStatus status = AcpiNsCheckObjectType(info, &elements[index], type1, start_index + index);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    for (uint32_t index = 0; index < count2; index++) {
        const AcpiStatus status =
            AcpiNsCheckObjectType(info, &elements[count1 + index], type2, start_index + count1 + index);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}
