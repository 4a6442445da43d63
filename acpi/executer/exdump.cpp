// Object dumps: operand objects printed field by field from per-type tables,
// and the text a store to the Debug object prints.  Output only; nothing is changed.
#include <cstddef>
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Prints objects in two independent ways. The descriptor and operand dumps pick a table of rows by
// object type, and DumpRows walks it, reading raw memory at each row's offset. The Debug-object
// output instead recurses: AcpiExDoDebugObject prints simple values itself, calls itself for
// package elements and hands references to PrintReference, which may call back with what they lead
// to. A level limit and a shared object count end that recursion even when packages contain
// themselves. Each way has its own switch, and operand pointers may really be nodes, so the
// descriptor type is tested before fields are read.
ACPI_MODULE("exdump", ACPI_EXECUTER);

namespace {

// Sets how many bytes a row reads and how they are printed. kNode differs from kPointer in that it
// follows the pointer to fetch the name, so it suits only fields that hold a node or null.
enum class FieldKind : uint8_t { kUint8, kUint16, kUint32, kUint64, kPointer, kNode };

// One printed line. The kind has to match the real width of the member at the offset: nothing
// checks it, and a wider kind would print bytes of the neighbouring member.
struct DumpRow {
    FieldKind kind;
    size_t offset;
    const char* label;
};

// offsetof makes a renamed or removed member a compile error here, but a member whose type changes
// still compiles, so its kind must be changed by hand.
#define ROW(kind, member, label) DumpRow{FieldKind::kind, offsetof(AcpiOperandObject, member), label}

// Printed for every operand object by AcpiExDumpObjectDescriptor, ahead of the rows of its type;
// AcpiExDumpOperand leaves these out.
const DumpRow kCommonRows[] = {
    ROW(kUint8, common.type, "Type"),
    ROW(kUint16, common.reference_count, "Reference Count"),
    ROW(kUint8, common.flags, "Flags"),
    ROW(kPointer, common.next_object, "Next Object"),
};
const DumpRow kIntegerRows[] = {ROW(kUint64, integer.value, "Value")};
const DumpRow kStringRows[] = {ROW(kUint32, string.length, "Length"), ROW(kPointer, string.pointer, "Pointer")};
const DumpRow kBufferRows[] = {
    ROW(kUint32, buffer.length, "Length"), ROW(kPointer, buffer.pointer, "Pointer"),
    ROW(kNode, buffer.node, "Parent Node"),
};
const DumpRow kPackageRows[] = {
    ROW(kUint32, package.count, "Element Count"), ROW(kPointer, package.elements, "Element List"),
    ROW(kNode, package.node, "Parent Node"),
};
const DumpRow kEventRows[] = {ROW(kPointer, event.os_semaphore, "OsSemaphore")};
const DumpRow kMethodRows[] = {
    ROW(kUint8, method.info_flags, "Info Flags"), ROW(kUint8, method.param_count, "Parameter Count"),
    ROW(kUint8, method.sync_level, "Sync Level"), ROW(kPointer, method.mutex, "Mutex"),
    ROW(kUint8, method.owner_id, "Owner Id"),     ROW(kUint8, method.thread_count, "Thread Count"),
    ROW(kUint32, method.aml_length, "Aml Length"), ROW(kPointer, method.aml_start, "Aml Start"),
};
const DumpRow kMutexRows[] = {
    ROW(kUint8, mutex.sync_level, "Sync Level"),        ROW(kUint8, mutex.original_sync_level, "Original Sync Level"),
    ROW(kPointer, mutex.owner_thread, "Owner Thread"), ROW(kUint16, mutex.acquisition_depth, "Acquire Depth"),
    ROW(kPointer, mutex.os_mutex, "OsMutex"),
};
const DumpRow kRegionRows[] = {
    ROW(kUint8, region.space_id, "Space Id"), ROW(kUint32, region.length, "Length"),
    ROW(kUint64, region.address, "Address"),  ROW(kPointer, region.handler, "Handler"),
    ROW(kNode, region.node, "Parent Node"),
};
const DumpRow kPowerRows[] = {
    ROW(kUint32, power_resource.system_level, "System Level"),
    ROW(kUint32, power_resource.resource_order, "Resource Order"),
};
const DumpRow kProcessorRows[] = {
    ROW(kUint8, processor.proc_id, "Processor ID"), ROW(kUint8, processor.length, "Length"),
    ROW(kUint64, processor.address, "Address"),
};
// Shared by four field types, so it may list only members that belong to their common part.
const DumpRow kFieldRows[] = {
    ROW(kUint8, common_field.field_flags, "Field Flags"),
    ROW(kUint8, common_field.access_byte_width, "Access Byte Width"),
    ROW(kUint32, common_field.bit_length, "Bit Length"),
    ROW(kUint8, common_field.start_field_bit_offset, "Field Bit Offset"),
    ROW(kUint32, common_field.base_byte_offset, "Base Byte Offset"),
    ROW(kNode, common_field.node, "Parent Node"),
};
const DumpRow kReferenceRows[] = {
    ROW(kUint8, reference.reference_class, "Class"), ROW(kUint8, reference.target_type, "Target Type"),
    ROW(kUint32, reference.value, "Value"),          ROW(kPointer, reference.object, "Object Desc"),
    ROW(kNode, reference.node, "Node"),
};

#undef ROW

// A view of one of the arrays above, which have static storage, so it can be copied and returned
// freely.
struct DumpTable {
    const DumpRow* rows;
    size_t count;
};

// The count comes from the array's type, so a row added to a table is printed without any other
// change.
template <size_t N>
constexpr DumpTable Table(const DumpRow (&rows)[N])
{
    return DumpTable{rows, N};
}

DumpTable TableFor(uint8_t type)
{
    switch (type) {
    case ACPI_TYPE_INTEGER: return Table(kIntegerRows);
    case ACPI_TYPE_STRING: return Table(kStringRows);
    case ACPI_TYPE_BUFFER: return Table(kBufferRows);
    case ACPI_TYPE_PACKAGE: return Table(kPackageRows);
    case ACPI_TYPE_EVENT: return Table(kEventRows);
    case ACPI_TYPE_METHOD: return Table(kMethodRows);
    case ACPI_TYPE_MUTEX: return Table(kMutexRows);
    case ACPI_TYPE_REGION: return Table(kRegionRows);
    case ACPI_TYPE_POWER: return Table(kPowerRows);
    case ACPI_TYPE_PROCESSOR: return Table(kProcessorRows);
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD: return Table(kFieldRows);
    case ACPI_TYPE_LOCAL_REFERENCE: return Table(kReferenceRows);
    // A type without a table gets an empty one, for which DumpRows prints nothing. A new object
    // type therefore needs both an array and a case here before its own fields show up.
    default: return DumpTable{nullptr, 0};
    }
}

// The object must be an operand object of the type the table was written for, because the offsets
// are applied without any check.
void DumpRows(const AcpiOperandObject* obj_desc, const DumpTable& table)
{
    const auto* base = reinterpret_cast<const uint8_t*>(obj_desc);
    for (size_t i = 0; i < table.count; i++) {
        const DumpRow& row = table.rows[i];
        const uint8_t* field = base + row.offset;
        AcpiOsPrintf("%20s : ", row.label);
        switch (row.kind) {
        case FieldKind::kUint8: AcpiOsPrintf("%2.2X\n", *field); break;
        case FieldKind::kUint16: {
            uint16_t value;
            // Copying the bytes reads the value without treating the address as a pointer to this
            // type, so alignment and aliasing rules are kept. The wider kinds do the same.
            std::memcpy(&value, field, sizeof(value));
            AcpiOsPrintf("%4.4X\n", value);
            break;
        }
        case FieldKind::kUint32: {
            uint32_t value;
            std::memcpy(&value, field, sizeof(value));
            AcpiOsPrintf("%8.8X\n", value);
            break;
        }
        case FieldKind::kUint64: {
            uint64_t value;
            std::memcpy(&value, field, sizeof(value));
            // Printed as two 32-bit halves, high one first: 0x100000002 comes out as
            // 0000000100000002.
            AcpiOsPrintf("%8.8X%8.8X\n", static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
            break;
        }
        case FieldKind::kPointer: {
            const void* value;
            std::memcpy(&value, field, sizeof(value));
            AcpiOsPrintf("%p\n", value);
            break;
        }
        case FieldKind::kNode: {
            AcpiNsNode* node;
            std::memcpy(&node, field, sizeof(node));
            // A null node shows as dashes, since there is no name to fetch.
            AcpiOsPrintf("%p [%4.4s]\n", static_cast<void*>(node), node ? AcpiUtGetNodeName(node) : "----");
            break;
        }
        }
    }
}

// Governs the operand dumps only; output of the Debug object depends on DebugObjectEnabled
// instead.
bool DumpsEnabled()
{
    return AcpiUtDebugEnabled(ACPI_LV_EXEC, kThisModule.component);
}

// Debug-object output: each nesting step indents by this many columns.
constexpr uint32_t kDebugIndent = 4;
// A package can reach itself through a Named Object or Index element, and
// printing would then never end; no real table nests anywhere near this deep.
constexpr uint32_t kMaxDebugLevel = 32 * kDebugIndent;
// Packages that name themselves several times fan out at every level, so
// depth alone does not bound the work: one store prints at most this many objects.
constexpr uint32_t kMaxDebugObjects = 4096;
// Kept outside the recursion so that all branches of a nested package draw on the same allowance;
// a count passed down by value would start anew in every branch.
uint32_t debug_objects_left = 0;  // of the store being printed; the interpreter lock serializes stores
// Longer buffers show only their first bytes.
constexpr uint32_t kMaxDebugBufferDump = 256;
// The timer column keeps the low 26 bits of the microsecond count.
constexpr uint64_t kDebugTimerMask = 0x03FFFFFF;

// Either the global setting or the debug level bit is enough.
bool DebugObjectEnabled()
{
    return AcpiGbl_EnableAmlDebugObject || (AcpiDbgLevel & ACPI_LV_DEBUG_OBJECT);
}

// The length test makes this match a lone line feed only. A longer string that merely starts with
// one is printed in quotes like any other.
bool IsLineFeedString(const AcpiOperandObject* object)
{
    return AcpiIsOperandObject(object) &&
           object->common.type == ACPI_TYPE_STRING && object->string.length == 1 && object->string.pointer &&
           object->string.pointer[0] == '\n';
}

void PrintDebugHeader(uint32_t level)
{
    if (AcpiGbl_DisplayDebugTimer) {
        // The OS timer counts 100 ns.
        const auto microseconds = static_cast<uint32_t>((AcpiOsGetTimer() / 10) & kDebugTimerMask);
        // The masked count starts over about every 67 seconds. A timer value of 12345678 gives
        // 1234567 microseconds, printed as 0x0012D687. The level serves as a minimum width for a
        // single blank, so level 0 still prints one space and level 4 prints four.
        AcpiOsPrintf("ACPI Debug: T=0x%8.8X %*s", microseconds, static_cast<int>(level), " ");
        return;
    }
    AcpiOsPrintf("ACPI Debug: %*s", static_cast<int>(level), " ");
}

// What an Index (or other) reference's Object Desc holds, when it is not a node.
void PrintReferencedElement(const AcpiOperandObject* reference_desc, uint32_t level)
{
    const AcpiObjectReference& reference = reference_desc->reference;
    auto* target = static_cast<AcpiOperandObject*>(reference.object);
    // For an Index reference the object is the container and the value picks the element in it.
    // The container is validated first because its type decides how the value is used.
    if (!AcpiUtValidInternalObject(target)) {
        AcpiOsPrintf("%p, Invalid Internal Object!\n", static_cast<void*>(target));
        return;
    }
    uint8_t byte = 0;
    switch (target->common.type) {
    case ACPI_TYPE_BUFFER:
        // The byte may be printed only after this call succeeds; on failure the variable holds
        // just its initial zero, which would look like real data.
        if (!AcpiExGetIndexedByte(reference_desc, &byte)) {
            AcpiOsPrintf("Buffer[%u] is beyond the end of the buffer\n", reference.value);
            return;
        }
        AcpiOsPrintf("Buffer[%u] = 0x%2.2X\n", reference.value, byte);
        return;
    case ACPI_TYPE_STRING:
        if (!AcpiExGetIndexedByte(reference_desc, &byte)) {
            AcpiOsPrintf("String[%u] is beyond the end of the string\n", reference.value);
            return;
        }
        // Shown as a character and in hex, so that an unprintable byte can still be identified.
        AcpiOsPrintf("String[%u] = \"%c\" (0x%2.2X)\n", reference.value, byte, byte);
        return;
    case ACPI_TYPE_PACKAGE: {
        AcpiOsPrintf("Package[%u] = ", reference.value);
        // The index is compared with the package's present count before the element list is
        // touched. An index out of range and an empty slot both end up as null and give the same
        // message.
        AcpiOperandObject* element =
            reference.value < target->package.count ? target->package.elements[reference.value] : nullptr;
        if (!element) {
            AcpiOsPrintf("[Uninitialized Package Element]\n");
            return;
        }
        // Index 0 at a deeper level suppresses the header, so the element continues the line begun
        // with "Package[n] = ".
        AcpiExDoDebugObject(element, level + kDebugIndent, 0);
        return;
    }
    default:
        AcpiOsPrintf("Unknown Reference object type %X\n", target->common.type);
        return;
    }
}

void PrintReference(const AcpiOperandObject* source_desc, uint32_t level)
{
    const AcpiObjectReference& reference = source_desc->reference;
    AcpiOsPrintf("[%s] ", AcpiUtGetReferenceName(source_desc));
    // An Index reference goes on below to show what it refers to, while a table reference ends
    // here, having nothing but its number to show.
    if (reference.reference_class == ACPI_REFCLASS_INDEX) {
        AcpiOsPrintf("0x%X\n", reference.value);
    } else if (reference.reference_class == ACPI_REFCLASS_TABLE) {
        AcpiOsPrintf("Table Index 0x%X\n", reference.value);
        return;
    }
    AcpiOsPrintf("  ");

    if (reference.node) {
        // The node field is tested before its name and type are read, so a stale or foreign
        // pointer is reported by address only.
        if (AcpiGetDescriptorType(reference.node) != ACPI_DESC_TYPE_NAMED) {
            AcpiOsPrintf(" %p - Not a valid namespace node\n", static_cast<void*>(reference.node));
            return;
        }
        AcpiOsPrintf("Node %p [%4.4s] ", static_cast<void*>(reference.node), AcpiUtGetNodeName(reference.node));
        switch (reference.node->type) {
        // Their objects hold only notify handlers: nothing worth printing.
        case ACPI_TYPE_DEVICE: AcpiOsPrintf("Device\n"); return;
        case ACPI_TYPE_THERMAL: AcpiOsPrintf("Thermal Zone\n"); return;
        default:
            // Passes the attached object, so the node's value is printed rather than its name. A
            // node with nothing attached arrives as null and prints as a null object.
            AcpiExDoDebugObject(static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(reference.node)),
                                level + kDebugIndent, 0);
            return;
        }
    }
    if (!reference.object) {
        return;
    }
    // Here the object field itself holds a node. It is passed on as such, and the callee
    // recognizes the descriptor type and prints the node's type and address, not its value.
    if (AcpiGetDescriptorType(reference.object) == ACPI_DESC_TYPE_NAMED) {
        AcpiExDoDebugObject(static_cast<AcpiOperandObject*>(reference.object), level + kDebugIndent, 0);
        return;
    }
    PrintReferencedElement(source_desc, level);
}

}  // namespace

void AcpiExDumpObjectDescriptor(AcpiOperandObject* obj_desc, uint32_t flags)
{
    // Non-zero flags: asked for explicitly (the debugger), print regardless of the masks.
    if (!flags && !DumpsEnabled()) {
        return;
    }
    if (!obj_desc) {
        AcpiOsPrintf("Null Object Descriptor\n");
        return;
    }
    // Nodes travel in operand pointers, and their layout differs from that of an operand object,
    // so they must be sorted out before the rows are applied.
    if (AcpiGetDescriptorType(obj_desc) == ACPI_DESC_TYPE_NAMED) {
        auto* node = reinterpret_cast<AcpiNsNode*>(obj_desc);
        AcpiOsPrintf("%20s : %4.4s\n", "Name", AcpiUtGetNodeName(node));
        AcpiOsPrintf("%20s : %2.2X [%s]\n", "Type", node->type, AcpiUtGetTypeName(node->type));
        return;
    }
    if (AcpiGetDescriptorType(obj_desc) != ACPI_DESC_TYPE_OPERAND) {
        AcpiOsPrintf("%p is not an ACPI operand object: [%s]\n", static_cast<void*>(obj_desc),
                     AcpiUtGetDescriptorName(obj_desc));
        return;
    }
    AcpiOsPrintf("%20s : %s\n", "Object Type", AcpiUtGetObjectTypeName(obj_desc));
    DumpRows(obj_desc, Table(kCommonRows));
    // The type byte is meaningful only after the descriptor check above, which is why the table is
    // chosen last.
    DumpRows(obj_desc, TableFor(obj_desc->common.type));
}

void AcpiExDumpOperand(AcpiOperandObject* obj_desc, uint32_t depth)
{
    if (!DumpsEnabled()) {
        return;
    }
    // Pads with depth blanks; a depth of 0 prints nothing.
    AcpiOsPrintf("%*s", static_cast<int>(depth), "");
    if (!obj_desc) {
        AcpiOsPrintf("Null Object Descriptor\n");
        return;
    }
    if (AcpiGetDescriptorType(obj_desc) == ACPI_DESC_TYPE_NAMED) {
        AcpiOsPrintf("%p Namespace Node: [%4.4s]\n", static_cast<void*>(obj_desc),
                     AcpiUtGetNodeName(reinterpret_cast<AcpiNsNode*>(obj_desc)));
        return;
    }
    AcpiOsPrintf("%p %s\n", static_cast<void*>(obj_desc), AcpiUtGetObjectTypeName(obj_desc));
    // The heading is printed for other descriptors too, but their fields are not, since the row
    // offsets fit operand objects alone.
    if (AcpiGetDescriptorType(obj_desc) == ACPI_DESC_TYPE_OPERAND) {
        DumpRows(obj_desc, TableFor(obj_desc->common.type));
    }
}

void AcpiExDumpOperands(AcpiOperandObject** operands, const char* opcode_name, uint32_t num_operands)
{
    if (!DumpsEnabled()) {
        return;
    }
    AcpiOsPrintf("**** Start operand dump for opcode [%s], %u operands\n", opcode_name ? opcode_name : "UNKNOWN",
                 num_operands);
    for (uint32_t i = 0; i < num_operands; i++) {
        AcpiExDumpOperand(operands[i], 0);
    }
    AcpiOsPrintf("**** End operand dump for [%s]\n", opcode_name ? opcode_name : "UNKNOWN");
}

// Prints a value stored to the Debug object: a header line at the top
// level and for package elements, then the value by type.  Package elements
// are printed at level + 4 with their index + 1, referenced objects at
// level + 4 with index 0 (no header of their own).
void AcpiExDoDebugObject(AcpiOperandObject* source_desc, uint32_t level, uint32_t index)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{source_desc});

    if (!DebugObjectEnabled()) {
        return;
    }
    // Only the outermost call has both values at zero: elements carry an index of at least 1 and
    // everything nested has a level of at least 4. The allowance is thus renewed once per store
    // and not during recursion.
    if (level == 0 && index == 0) {
        debug_objects_left = kMaxDebugObjects;
    }
    if (debug_objects_left == 0) {
        return;
    }
    // The call that uses up the last unit prints the notice in place of its object. So 4095 calls
    // are treated normally, the 4096th reports the cut, and later ones return silently above,
    // which keeps the notice from repeating.
    if (--debug_objects_left == 0) {
        PrintDebugHeader(level);
        AcpiOsPrintf("[Too many objects, the rest not shown]\n");
        return;
    }
    // Store ("\n", Debug) prints just an empty line.
    if (IsLineFeedString(source_desc)) {
        AcpiOsPrintf("\n");
        return;
    }
    // A referenced object, with a deeper level and index 0, continues the line its reference
    // started, so a header would break that line up.
    if (level == 0 || index > 0) {
        PrintDebugHeader(level);
    }
    // The index arrives one higher than the element's position so that 0 can mean "not an
    // element"; the first element is printed as (00).
    if (index > 0) {
        AcpiOsPrintf("(%.2u) ", index - 1);
    }
    // The limit is 128 columns, so levels 0 to 128 are printed and level 132 is refused. Testing
    // after the header keeps the notice on a properly labelled line.
    if (level > kMaxDebugLevel) {
        AcpiOsPrintf("[Nesting too deep, not shown]\n");
        return;
    }
    if (!source_desc) {
        AcpiOsPrintf("[Null Object]\n");
        return;
    }
    if (AcpiGetDescriptorType(source_desc) == ACPI_DESC_TYPE_NAMED) {
        auto* node = reinterpret_cast<AcpiNsNode*>(source_desc);
        AcpiOsPrintf("%s  (Node %p)\n", AcpiUtGetTypeName(node->type), static_cast<void*>(node));
        return;
    }
    if (AcpiGetDescriptorType(source_desc) != ACPI_DESC_TYPE_OPERAND) {
        return;
    }
    // Integers and strings are recognizable from their printed value; the other types get their
    // name first.
    if (source_desc->common.type != ACPI_TYPE_INTEGER && source_desc->common.type != ACPI_TYPE_STRING) {
        AcpiOsPrintf("%s  ", AcpiUtGetObjectTypeName(source_desc));
    }
    if (!AcpiUtValidInternalObject(source_desc)) {
        AcpiOsPrintf("%p, Invalid Internal Object!\n", static_cast<void*>(source_desc));
        return;
    }

    switch (source_desc->common.type) {
    case ACPI_TYPE_INTEGER: {
        const uint64_t value = source_desc->integer.value;
        // With 32-bit integers only the low half counts: a stored 0xFFFFFFFF00000005 prints as
        // 0x00000005.
        if (AcpiGbl_IntegerBitWidth == 32) {
            AcpiOsPrintf("0x%8.8X\n", static_cast<uint32_t>(value));
            return;
        }
        AcpiOsPrintf("0x%8.8X%8.8X\n", static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
        return;
    }
    case ACPI_TYPE_STRING:
        AcpiOsPrintf("\"%s\"\n", source_desc->string.pointer ? source_desc->string.pointer : "");
        return;
    case ACPI_TYPE_BUFFER: {
        AcpiOsPrintf("[0x%.2X]\n", source_desc->buffer.length);
        // The full length is printed above even when the data is cut: a buffer of 300 bytes shows
        // [0x12C] followed by its first 256 bytes.
        const uint32_t shown = source_desc->buffer.length < kMaxDebugBufferDump ? source_desc->buffer.length
                                                                                 : kMaxDebugBufferDump;
        // An empty Buffer has no data at all; the dump would call that a null pointer.
        if (shown > 0) {
            AcpiUtDumpBuffer(source_desc->buffer.pointer, shown, DB_BYTE_DISPLAY, 0);
        }
        return;
    }
    case ACPI_TYPE_PACKAGE:
        AcpiOsPrintf("(Contains 0x%.2X Elements):\n", source_desc->package.count);
        for (uint32_t i = 0; i < source_desc->package.count; i++) {
            // Null elements are passed on as well, so each gets its own numbered line and the
            // positions stay right. Once the allowance is used up the remaining calls return at
            // once.
            AcpiExDoDebugObject(source_desc->package.elements[i], level + kDebugIndent, i + 1);
        }
        return;
    case ACPI_TYPE_LOCAL_REFERENCE:
        PrintReference(source_desc, level);
        return;
    default:
        // Types without a printable value are identified by the name printed earlier and the
        // address here.
        AcpiOsPrintf("(Descriptor %p)\n", static_cast<void*>(source_desc));
        return;
    }
}
