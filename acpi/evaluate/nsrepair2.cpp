// Repairs of particular reserved names whose firmware mistakes are well
// known: hardware-ID texts, short _FDE buffers, reversed _PRT fields,
// invalid _CST entries and lists that must be sorted.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsrepair2", ACPI_NAMESPACE);

namespace {

using AcpiRepairFunction = AcpiStatus (*)(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr);

struct AcpiRepairInfo {
    char name[ACPI_NAMESEG_SIZE + 1];
    AcpiRepairFunction repair_function;
};

enum class SortOrder : uint8_t { Ascending, Descending };

// _FDE and _GTM: five 32-bit fields, which firmware sometimes gives as bytes.
constexpr uint32_t kFdeFieldCount = 5;
constexpr uint32_t kFdeDwordBufferSize = kFdeFieldCount * sizeof(uint32_t);

bool IsType(const AcpiOperandObject* object, AcpiObjectType type)
{
    return object && object->common.type == type;
}

bool IsIntegerZero(const AcpiOperandObject* object)
{
    return IsType(object, ACPI_TYPE_INTEGER) && object->integer.value == 0;
}

// Sorts the sub-packages from start_index by their Integer at sort_index.
// Every sub-package must be a Package of at least expected_count elements
// with an Integer there; a list found in order is left alone.  Equal values
// keep their order.
ACPI_MUST_CHECK AcpiStatus CheckSortedList(AcpiEvaluateInfo* info, AcpiOperandObject* return_object, uint32_t start_index,
                           uint32_t expected_count, uint32_t sort_index, SortOrder order, const char* sort_key_name)
{
    if (!IsType(return_object, ACPI_TYPE_PACKAGE)) {
        return AE_AML_OPERAND_TYPE;
    }
    const uint32_t count = return_object->package.count;
    if (count == 0 || start_index >= count) {
        return AE_AML_PACKAGE_LIMIT;
    }

    AcpiOperandObject** first = return_object->package.elements + start_index;
    AcpiOperandObject** last = return_object->package.elements + count;
    // The value before is kept at 32 bits: a wider one decides by its low half.
    uint32_t previous_value = order == SortOrder::Ascending ? 0 : ACPI_UINT32_MAX;
    bool in_order = true;
    for (AcpiOperandObject** entry = first; entry != last; entry++) {
        if (!IsType(*entry, ACPI_TYPE_PACKAGE)) {
            return AE_AML_OPERAND_TYPE;
        }
        if ((*entry)->package.count < expected_count) {
            return AE_AML_PACKAGE_LIMIT;
        }
        const AcpiOperandObject* key = (*entry)->package.elements[sort_index];
        if (!IsType(key, ACPI_TYPE_INTEGER)) {
            return AE_AML_OPERAND_TYPE;
        }
        const uint64_t value = key->integer.value;
        if (order == SortOrder::Ascending ? value < previous_value : value > previous_value) {
            in_order = false;
        }
        previous_value = static_cast<uint32_t>(value);
    }
    if (in_order) {
        return AE_OK;
    }

    // Stable, so the same order as adjacent swaps of strictly unordered neighbours.
    auto key = [sort_index](const AcpiOperandObject* entry) {
        return entry->package.elements[sort_index]->integer.value;
    };
    if (order == SortOrder::Ascending) {
        std::stable_sort(first, last, [&key](auto* a, auto* b) { return key(a) < key(b); });
    } else {
        std::stable_sort(first, last, [&key](auto* a, auto* b) { return key(a) > key(b); });
    }
    info->return_flags |= ACPI_OBJECT_REPAIRED;
    ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Repaired unsorted list - now sorted by %s\n", info->full_pathname,
                     sort_key_name);
    return AE_OK;
}

// A hardware-ID String in the slot (of package, or the returned object when
// null) is replaced by its upper-case form without a leading asterisk.
ACPI_MUST_CHECK AcpiStatus RepairIdString(AcpiEvaluateInfo* info, AcpiOperandObject* package, AcpiOperandObject** slot)
{
    const AcpiOperandObject* id = *slot;
    if (!IsType(id, ACPI_TYPE_STRING)) {
        return AE_OK;
    }
    if (id->string.length == 0) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Invalid zero-length _HID or _CID string");
        // Left for the driver to judge.
        info->return_flags |= ACPI_OBJECT_REPAIRED;
        return AE_OK;
    }

    const char* source = id->string.pointer;
    uint32_t length = id->string.length;
    if (source[0] == '*') {
        source++;
        length--;
        ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s: Removed invalid leading asterisk\n", info->full_pathname);
    }
    AcpiOperandObject* repaired = AcpiUtCreateStringObject(length);
    if (!repaired) {
        return AE_NO_MEMORY;
    }
    for (uint32_t index = 0; index < length; index++) {
        repaired->string.pointer[index] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[index])));
    }
    AcpiNsReplaceObject(package, slot, repaired);
    info->return_flags |= ACPI_OBJECT_REPAIRED;
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus RepairHid(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    return RepairIdString(info, nullptr, return_object_ptr);
}

// One ID or a Package of them; Integer IDs need nothing.
ACPI_MUST_CHECK AcpiStatus RepairCid(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    AcpiOperandObject* return_object = *return_object_ptr;
    if (IsType(return_object, ACPI_TYPE_STRING)) {
        return RepairIdString(info, nullptr, return_object_ptr);
    }
    if (!IsType(return_object, ACPI_TYPE_PACKAGE)) {
        return AE_OK;
    }
    AcpiOperandObject** elements = return_object->package.elements;
    for (uint32_t index = 0; index < return_object->package.count; index++) {
        const AcpiStatus status = RepairIdString(info, return_object, &elements[index]);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// _FDE and _GTM: a Buffer of five bytes becomes one of five 32-bit values.
ACPI_MUST_CHECK AcpiStatus RepairFde(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    const AcpiOperandObject* return_object = *return_object_ptr;
    if (!IsType(return_object, ACPI_TYPE_BUFFER)) {
        return AE_AML_OPERAND_TYPE;
    }
    const uint32_t length = return_object->buffer.length;
    if (length >= kFdeDwordBufferSize) {
        return AE_OK;
    }
    if (length != kFdeFieldCount) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Incorrect return buffer length %u, expected %u", length, kFdeDwordBufferSize);
        return AE_AML_OPERAND_TYPE;
    }

    AcpiOperandObject* dwords = AcpiUtCreateBufferObject(kFdeDwordBufferSize);
    if (!dwords) {
        return AE_NO_MEMORY;
    }
    // Little-endian: each byte is the low byte of its field, the rest stays zero.
    for (uint32_t index = 0; index < kFdeFieldCount; index++) {
        dwords->buffer.pointer[index * sizeof(uint32_t)] = return_object->buffer.pointer[index];
    }
    ACPI_DEBUG_PRINT(ACPI_LV_REPAIR, "%s Expanded Byte Buffer to expected DWord Buffer\n", info->full_pathname);
    AcpiNsReplaceObject(nullptr, return_object_ptr, dwords);
    info->return_flags |= ACPI_OBJECT_REPAIRED;
    return AE_OK;
}

// A routing entry whose SourceIndex is not an Integer has it swapped with
// the SourceName before it.
ACPI_MUST_CHECK AcpiStatus RepairPrt(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    constexpr uint32_t kSourceName = 2;
    constexpr uint32_t kSourceIndex = 3;

    const AcpiOperandObject* return_object = *return_object_ptr;
    if (!IsType(return_object, ACPI_TYPE_PACKAGE)) {
        return AE_OK;
    }
    for (uint32_t index = 0; index < return_object->package.count; index++) {
        const AcpiOperandObject* entry = return_object->package.elements[index];
        if (!IsType(entry, ACPI_TYPE_PACKAGE) || entry->package.count <= kSourceIndex) {
            continue;
        }
        AcpiOperandObject** fields = entry->package.elements;
        if (IsType(fields[kSourceIndex], ACPI_TYPE_INTEGER)) {
            continue;
        }
        std::swap(fields[kSourceName], fields[kSourceIndex]);
        info->return_flags |= ACPI_OBJECT_REPAIRED;
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "PRT[%X]: Fixed reversed SourceName and SourceIndex", index);
    }
    return AE_OK;
}

// _CST: entries with no fields or of C-state type 0 are dropped in one
// pass (the warnings name each entry by its place in the firmware's list),
// the count is set to what is left, and the entries are sorted by type.
ACPI_MUST_CHECK AcpiStatus RepairCst(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    constexpr uint32_t kCstType = 1;
    constexpr uint32_t kCstEntrySize = 4;  // register, type, latency, power

    AcpiOperandObject* return_object = *return_object_ptr;
    if (IsType(return_object, ACPI_TYPE_PACKAGE) && return_object->package.count != 0) {
        const uint32_t count = return_object->package.count;
        AcpiOperandObject** elements = return_object->package.elements;
        uint32_t kept = 1;  // the count element stays first
        for (uint32_t index = 1; index < count; index++) {
            AcpiOperandObject* entry = elements[index];
            bool removing = false;
            if (IsType(entry, ACPI_TYPE_PACKAGE)) {
                if (entry->package.count == 0) {
                    AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                            "SubPackage[%u] - removing entry due to zero count", index - 1);
                    removing = true;
                } else if (entry->package.count > kCstType && IsIntegerZero(entry->package.elements[kCstType])) {
                    AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                            "SubPackage[%u] - removing entry due to invalid Type(0)", index - 1);
                    removing = true;
                }
            }
            if (removing) {
                AcpiNsReleaseElement(return_object, entry);
                continue;
            }
            elements[kept++] = entry;
        }
        std::fill(elements + kept, elements + count, nullptr);
        return_object->package.count = kept;
        if (IsType(elements[0], ACPI_TYPE_INTEGER)) {
            elements[0]->integer.value = kept - 1;
        }
    }
    return CheckSortedList(info, return_object, 1, kCstEntrySize, kCstType, SortOrder::Ascending, "C-State Type");
}

ACPI_MUST_CHECK AcpiStatus RepairAlr(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    return CheckSortedList(info, *return_object_ptr, 0, 2, 1, SortOrder::Ascending, "AmbientIlluminance");
}

// _PSS: highest frequency first; power that rises as frequency falls is
// only reported.
ACPI_MUST_CHECK AcpiStatus RepairPss(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    constexpr uint32_t kPssPower = 1;

    AcpiOperandObject* return_object = *return_object_ptr;
    const AcpiStatus status = CheckSortedList(info, return_object, 0, 6, 0, SortOrder::Descending, "CpuFrequency");
    if (AcpiFailure(status)) {
        return status;
    }
    // Every entry is a Package of six elements now.
    AcpiOperandObject** elements = return_object->package.elements;
    for (uint32_t index = 1; index < return_object->package.count; index++) {
        const AcpiOperandObject* previous = elements[index - 1]->package.elements[kPssPower];
        const AcpiOperandObject* power = elements[index]->package.elements[kPssPower];
        if (IsType(previous, ACPI_TYPE_INTEGER) && IsType(power, ACPI_TYPE_INTEGER) &&
            power->integer.value > previous->integer.value) {
            AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                    "SubPackage[%u,%u] - suspicious power dissipation values", index - 1, index);
        }
    }
    return AE_OK;
}

// _TSS is sorted only where no _PSS sits beside it: with one, the throttling
// states follow the performance states as they are.
ACPI_MUST_CHECK AcpiStatus RepairTss(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr)
{
    // From the _TSS node itself: "^" is then its own scope, not the one above.
    AcpiNsNode* pss = nullptr;
    if (AcpiSuccess(AcpiNsGetNodeUnlocked(info->node, "^_PSS", ACPI_NS_PREFIX_IS_SCOPE, &pss))) {
        return AE_OK;
    }
    return CheckSortedList(info, *return_object_ptr, 0, 5, 1, SortOrder::Descending, "PowerDissipation");
}

constexpr AcpiRepairInfo AcpiNsRepairableNames[] = {
    {"_ALR", RepairAlr},
    {"_CID", RepairCid},
    {"_CST", RepairCst},
    {"_FDE", RepairFde},
    {"_GTM", RepairFde},  // same layout as _FDE
    {"_HID", RepairHid},
    {"_PRT", RepairPrt},
    {"_PSS", RepairPss},
    {"_TSS", RepairTss},
};

const AcpiRepairInfo* MatchComplexRepair(const AcpiNsNode* node)
{
    for (const AcpiRepairInfo& row : AcpiNsRepairableNames) {
        if (std::memcmp(node->name.ascii, row.name, ACPI_NAMESEG_SIZE) == 0) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// Runs the name's own repair, whose status replaces the one so far; other
// names keep theirs.
AcpiStatus AcpiNsComplexRepairs(AcpiEvaluateInfo* info, AcpiNsNode* node, AcpiStatus validate_status,
                                AcpiOperandObject** return_object_ptr)
{
    AcpiTraceScope trace(kThisModule);

    const AcpiRepairInfo* row = node ? MatchComplexRepair(node) : nullptr;
    if (!row) {
        return trace.Status(validate_status);
    }
    return trace.Status(row->repair_function(info, return_object_ptr));
}
