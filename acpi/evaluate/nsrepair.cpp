// Repairs any reserved name's result may need: the converter a name asks
// for, a conversion to an expected type, a default for an empty package
// element, empty elements dropped, a lone object wrapped into a Package.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsrepair", ACPI_NAMESPACE);

namespace {

using AcpiObjectConverter = AcpiStatus (*)(AcpiNsNode* scope, AcpiOperandObject* original_object,
                                           AcpiOperandObject** return_object);

// A name whose result of the given kinds goes through its own converter.
struct AcpiSimpleRepairInfo {
    char name[ACPI_NAMESEG_SIZE + 1];
    uint32_t unexpected_btypes;  // object bits for which the converter runs
    uint32_t package_index;      // slot it applies to; ACPI_NOT_PACKAGE_ELEMENT or ACPI_ALL_PACKAGE_ELEMENTS
    AcpiObjectConverter object_converter;
};

constexpr uint32_t kResourceBtypes = ACPI_RTYPE_NONE | ACPI_RTYPE_INTEGER | ACPI_RTYPE_STRING | ACPI_RTYPE_BUFFER;

constexpr AcpiSimpleRepairInfo AcpiObjectRepairInfo[] = {
    {"_CRS", kResourceBtypes, ACPI_NOT_PACKAGE_ELEMENT, AcpiNsConvertToResource},
    {"_DMA", kResourceBtypes, ACPI_NOT_PACKAGE_ELEMENT, AcpiNsConvertToResource},
    {"_PRS", kResourceBtypes, ACPI_NOT_PACKAGE_ELEMENT, AcpiNsConvertToResource},
    {"_DEP", ACPI_RTYPE_STRING, ACPI_ALL_PACKAGE_ELEMENTS, AcpiNsConvertToReference},
    {"_MLS", ACPI_RTYPE_STRING, 1, AcpiNsConvertToUnicode},  // the description of each language
    {"_STR", ACPI_RTYPE_STRING | ACPI_RTYPE_BUFFER, ACPI_NOT_PACKAGE_ELEMENT, AcpiNsConvertToUnicode},
};

const AcpiSimpleRepairInfo* MatchSimpleRepair(const AcpiNsNode* node, uint32_t return_btype, uint32_t package_index)
{
    if (!node) {
        return nullptr;
    }
    for (const AcpiSimpleRepairInfo& row : AcpiObjectRepairInfo) {
        if (std::memcmp(node->name.ascii, row.name, ACPI_NAMESEG_SIZE) != 0) {
            continue;
        }
        if (!(return_btype & row.unexpected_btypes)) {
            return nullptr;
        }
        if (row.package_index != ACPI_ALL_PACKAGE_ELEMENTS && row.package_index != package_index) {
            return nullptr;
        }
        return &row;
    }
    return nullptr;
}

// References the package gives the element in one of its slots.  A list
// entry is checked as its own parent package (its slot's package is not
// known then); every reference it has came from the list.
uint16_t PackageHold(const AcpiOperandObject* package, const AcpiOperandObject* element)
{
    if (!package) {
        return 1;
    }
    if (!element) {
        return package->common.reference_count;
    }
    if (package == element) {
        return element->common.reference_count;
    }
    return std::min(package->common.reference_count, element->common.reference_count);
}

// The slot's package while an element is checked; none for the returned object.
AcpiOperandObject* SlotPackage(const AcpiEvaluateInfo* info, uint32_t package_index)
{
    return package_index == ACPI_NOT_PACKAGE_ELEMENT ? nullptr : info->parent_package;
}

// Installs a converted object in the slot and says so.
ACPI_MUST_CHECK AcpiStatus InstallRepair(AcpiEvaluateInfo* info, uint32_t package_index, AcpiOperandObject** return_object_ptr,
                         AcpiOperandObject* new_object)
{
    AcpiOperandObject* old_object = *return_object_ptr;
    if (package_index != ACPI_NOT_PACKAGE_ELEMENT) {
        ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Converted %s to expected %s at Package index %u\n",
                         info->full_pathname, AcpiUtGetObjectTypeName(old_object),
                         AcpiUtGetObjectTypeName(new_object), package_index);
    } else {
        ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Converted %s to expected %s\n", info->full_pathname,
                         AcpiUtGetObjectTypeName(old_object), AcpiUtGetObjectTypeName(new_object));
    }
    AcpiNsReplaceObject(SlotPackage(info, package_index), return_object_ptr, new_object);
    info->return_flags |= ACPI_OBJECT_REPAIRED;
    return AE_OK;
}

// The conversions to the expected types, in the order Integer, String, Buffer.
struct AcpiTypeConversion {
    uint32_t btype;
    AcpiStatus (*convert)(AcpiOperandObject* original_object, AcpiOperandObject** return_object);
};
constexpr AcpiTypeConversion kConversions[] = {
    {ACPI_RTYPE_INTEGER, AcpiNsConvertToInteger},
    {ACPI_RTYPE_STRING, AcpiNsConvertToString},
    {ACPI_RTYPE_BUFFER, AcpiNsConvertToBuffer},
};

}  // namespace

void AcpiNsReleaseElement(AcpiOperandObject* package, AcpiOperandObject* element)
{
    if (!element) {
        return;
    }
    for (uint16_t hold = PackageHold(package, element); hold; hold--) {
        AcpiUtRemoveReference(element);
    }
}

void AcpiNsReplaceObject(AcpiOperandObject* package, AcpiOperandObject** slot, AcpiOperandObject* new_object)
{
    AcpiOperandObject* old_object = *slot;
    if (package) {
        new_object->common.reference_count = PackageHold(package, old_object);
    }
    AcpiNsReleaseElement(package, old_object);
    *slot = new_object;
}

// Makes the object in the slot one of the expected types where a safe
// conversion exists.  The object's own return-type bit is info->return_btype.
AcpiStatus AcpiNsSimpleRepair(AcpiEvaluateInfo* info, uint32_t expected_btypes, uint32_t package_index,
                              AcpiOperandObject** return_object_ptr)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* return_object = *return_object_ptr;
    AcpiOperandObject* new_object = nullptr;

    // Names whose own converter comes first.
    if (const AcpiSimpleRepairInfo* row = MatchSimpleRepair(info->node, info->return_btype, package_index)) {
        if (!return_object) {
            AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, 0, "Missing expected return value");
        }
        const AcpiStatus status = row->object_converter(info->node, return_object, &new_object);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "During return object analysis");
            return trace.Status(status);
        }
        if (new_object) {
            return trace.Status(InstallRepair(info, package_index, return_object_ptr, new_object));
        }
    }

    if (info->return_btype & expected_btypes) {
        return trace.Status(AE_OK);
    }

    if (!return_object) {
        if (package_index != ACPI_NOT_PACKAGE_ELEMENT) {
            return trace.Status(AcpiNsRepairNullElement(info, expected_btypes, package_index, return_object_ptr));
        }
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags, "Missing expected return value");
        return trace.Status(AE_AML_NO_RETURN_VALUE);
    }

    for (const AcpiTypeConversion& conversion : kConversions) {
        if (!(expected_btypes & conversion.btype)) {
            continue;
        }
        new_object = nullptr;
        if (AcpiSuccess(conversion.convert(return_object, &new_object)) && new_object) {
            return trace.Status(InstallRepair(info, package_index, return_object_ptr, new_object));
        }
    }

    // A lone object where a Package belongs becomes the Package's only element.
    if (expected_btypes & ACPI_RTYPE_PACKAGE) {
        AcpiOperandObject* package = SlotPackage(info, package_index);
        const uint16_t hold = PackageHold(package, return_object);
        const AcpiStatus status = AcpiNsWrapWithPackage(info, return_object, &new_object);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // The element keeps its references: the new package gives it the ones the slot's package gave.
        if (package) {
            new_object->common.reference_count = hold;
        }
        *return_object_ptr = new_object;
        return trace.Status(AE_OK);
    }
    return trace.Status(AE_AML_OPERAND_TYPE);
}

// Fills an empty element with the first default the expected bits allow:
// Integer 0, an empty String, an empty Buffer.
AcpiStatus AcpiNsRepairNullElement(AcpiEvaluateInfo* info, uint32_t expected_btypes, uint32_t /*package_index*/,
                                   AcpiOperandObject** return_object_ptr)
{
    AcpiTraceScope trace(kThisModule);

    if (*return_object_ptr) {
        return trace.Status(AE_OK);
    }
    AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags, "Found unexpected NULL package element");

    AcpiOperandObject* new_object = nullptr;
    if (expected_btypes & ACPI_RTYPE_INTEGER) {
        new_object = AcpiUtCreateIntegerObject(0);
    } else if (expected_btypes & ACPI_RTYPE_STRING) {
        new_object = AcpiUtCreateStringObject(0);
    } else if (expected_btypes & ACPI_RTYPE_BUFFER) {
        new_object = AcpiUtCreateBufferObject(0);
    }
    if (!new_object) {
        return trace.Status(AE_AML_NO_RETURN_VALUE);
    }
    AcpiNsReplaceObject(info->parent_package, return_object_ptr, new_object);
    info->return_flags |= ACPI_OBJECT_REPAIRED;
    return trace.Status(AE_OK);
}

// Closes up the empty slots of a package of a kind whose elements all
// count, in one pass.
void AcpiNsRemoveNullElements(AcpiEvaluateInfo* info, uint8_t package_type, AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule);

    const bool drops_nulls =
        package_type == ACPI_PTYPE1_VAR || (package_type >= ACPI_PTYPE2 && package_type <= ACPI_PTYPE2_FIX_VAR);
    if (!drops_nulls || !obj_desc || obj_desc->common.type != ACPI_TYPE_PACKAGE) {
        return;
    }

    const uint32_t count = obj_desc->package.count;
    AcpiOperandObject** elements = obj_desc->package.elements;
    uint32_t kept = 0;
    for (uint32_t index = 0; index < count; index++) {
        if (elements[index]) {
            elements[kept++] = elements[index];
        }
    }
    if (kept == count) {
        return;
    }
    // The slots behind the last element, the terminating one included, stay empty.
    std::fill(elements + kept, elements + count, nullptr);
    obj_desc->package.count = kept;
    ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Found and removed %u NULL elements\n", info->full_pathname, count - kept);
}

// A new one-element Package whose element is the original object itself:
// the reference the caller's slot held is now the Package's.
AcpiStatus AcpiNsWrapWithPackage(AcpiEvaluateInfo* info, AcpiOperandObject* original_object,
                                 AcpiOperandObject** obj_desc_ptr)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* package = AcpiUtCreatePackageObject(1);
    if (!package) {
        return trace.Status(AE_NO_MEMORY);
    }
    package->package.elements[0] = original_object;
    *obj_desc_ptr = package;
    info->return_flags |= ACPI_OBJECT_REPAIRED | ACPI_OBJECT_WRAPPED;
    return trace.Status(AE_OK);
}
