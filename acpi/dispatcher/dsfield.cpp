// Field declarations: buffer-field creators, the names of Field, BankField
// and IndexField elements, and the field-creation record for each element.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Turns field declarations into namespace nodes with field objects attached. Field, BankField and
// IndexField take two steps: AcpiDsInitFieldObjects first enters the element names, then the
// matching AcpiDsCreate function fills one AcpiCreateFieldInfo record and hands it to
// AcpiDsGetFieldNames. That walk carries the running bit position, access settings and connection
// in the record from element to element, and has an object prepared for each named one that lacks
// it. Buffer fields take a path of their own: AcpiDsCreateBufferField attaches an object that
// holds just the AML range of its operands, which a deferred walk evaluates later.
ACPI_MODULE("dsfield", ACPI_DISPATCHER);

namespace {

// Positions in the creation record are 32 bits wide, so sums are formed in 64 bits and compared
// with this before they are narrowed.
constexpr uint64_t kMaxBitPosition = ACPI_UINT32_MAX;

// A four-character segment as a terminated name string.
struct SegmentName {
    char text[ACPI_NAMESEG_SIZE + 1];
};

SegmentName NameOf(const AcpiParseObject* op)
{
    // All five bytes start as zero and the copy fills the first four, so the terminator is in
    // place before the repair runs.
    SegmentName name{};
    const uint32_t segment = AcpiPsGetName(op);
    std::memcpy(name.text, &segment, ACPI_NAMESEG_SIZE);
    // The lookup reads a leading prefix character as a path prefix and would
    // read past these four bytes; a field name is one segment, so repair it.
    AcpiUtRepairName(name.text);
    return name;
}

// Module-level code can have a method node too, so the node alone does not decide. Callers mark
// names as temporary when this is true.
bool InNonModuleMethod(const AcpiWalkState* walk_state)
{
    return walk_state->method_node && !(walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL);
}

bool InLoadOrExecuteMode(const AcpiWalkState* walk_state)
{
    // The mode is a value under a mask, not a set of separate bits, so it is compared for
    // equality.
    const uint32_t mode = walk_state->parse_flags & ACPI_PARSE_MODE_MASK;
    return mode == ACPI_PARSE_LOAD_PASS || mode == ACPI_PARSE_EXECUTE;
}

// Finds the node that a name argument refers to, searching outer scopes as well. A missing
// argument, another kind of op or a null name gives AE_AML_NO_OPERAND. Success therefore proves
// that arg is not null, and callers rely on this when they step to arg->common.next.
ACPI_MUST_CHECK AcpiStatus LookupArgument(AcpiWalkState* walk_state, AcpiParseObject* arg, AcpiObjectType type,
                          AcpiNsNode** node)
{
    if (!arg || arg->common.aml_opcode != AML_INT_NAMEPATH_OP || !arg->common.value.name) {
        return AE_AML_NO_OPERAND;
    }
    const AcpiStatus status = AcpiNsLookup(walk_state->scope_info, arg->common.value.name, type, ACPI_IMODE_EXECUTE,
                                           ACPI_NS_SEARCH_PARENT, walk_state, node);
    if (AcpiFailure(status)) {
        AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, arg->common.value.name, status);
    }
    return status;
}

// Whether a walk of this thread stands in node as a scope (the element name
// found an existing node that some Scope entered).
bool IsRunningScope(const AcpiWalkState* walk_state, const AcpiNsNode* node)
{
    // With a thread, the search starts at the head of its walk list, so scopes opened by calling
    // methods count too. Without one, the given walk is examined alone and its next link is not
    // followed.
    const AcpiWalkState* walk = walk_state->thread ? walk_state->thread->walk_state_list : walk_state;
    for (; walk; walk = walk->next) {
        for (const AcpiGenericState* scope = walk->scope_info; scope; scope = scope->common.next) {
            if (scope->scope.node == node) {
                return true;
            }
        }
        if (!walk_state->thread) {
            break;
        }
    }
    // The root counts as a running scope even when no scope record names it.
    return node == AcpiGbl_RootNode;
}

// Clears a removed node from the element list: a name given twice in one
// field list leads both elements to the same node.
void ForgetNode(AcpiParseObject* first_arg, const AcpiNsNode* node)
{
    // The caller passes the element being prepared, so that element and those after it are
    // cleared; earlier ones are not visited.
    for (AcpiParseObject* arg = first_arg; arg; arg = arg->common.next) {
        if (arg->common.node == node) {
            arg->common.node = nullptr;
        }
    }
}

// Makes the element's field object from the record; a refused element has
// its name taken out again, so no half-made name remains.
ACPI_MUST_CHECK AcpiStatus PrepareFieldObject(AcpiCreateFieldInfo* info, AcpiParseObject* arg, const AcpiWalkState* walk_state)
{
    const AcpiStatus status = AcpiExPrepFieldValue(info);
    if (AcpiSuccess(status)) {
        return status;
    }
    // A name the declaration took over may still be in use by the op that
    // declared it first (a Region whose operands hold this Field): it stays.
    AcpiNsNode* node = info->field_node;
    // The node is removed only if this declaration created it and it has no object, no children
    // and no walk standing in it. Otherwise an op, child or scope record would be left pointing at
    // a deleted node.
    if (!(arg->common.flags & ACPI_PARSEOP_TAKEN_OVER) && !node->object && !node->child &&
        !IsRunningScope(walk_state, node)) {
        AcpiNsRemoveNode(node);
        // The record and the element ops still point at the removed node, so both are cleared
        // before the error goes back.
        info->field_node = nullptr;
        ForgetNode(arg, node);
    }
    // The preparation error is returned whether or not the name was removed.
    return status;
}

// Starts the record of a Field or BankField: the region (looked up from the
// first argument unless the caller knows it) and the argument after it.
ACPI_MUST_CHECK AcpiStatus StartRegionField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state,
                            AcpiCreateFieldInfo* info, AcpiParseObject** next_arg)
{
    AcpiParseObject* arg = op->common.value.arg;
    // A region supplied by the caller saves the lookup, but the first argument is still stepped
    // over. With no arguments at all, next_arg becomes null and the later operand checks report
    // AE_AML_NO_OPERAND.
    if (!region_node) {
        const AcpiStatus status = LookupArgument(walk_state, arg, ACPI_TYPE_REGION, &region_node);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    info->region_node = region_node;
    *next_arg = arg ? arg->common.next : nullptr;
    return AE_OK;
}

// Takes the field flags from their argument and fills the element list; the
// record is complete but for the elements.
ACPI_MUST_CHECK AcpiStatus CreateFieldElements(AcpiCreateFieldInfo* info, AcpiObjectType field_type, AcpiParseObject* flags_arg,
                               AcpiWalkState* walk_state)
{
    if (!flags_arg) {
        return AE_AML_NO_OPERAND;
    }
    // The flags must be in the record before the element walk, because access elements replace
    // only the low four bits and keep the rest.
    info->field_flags = static_cast<uint8_t>(flags_arg->common.value.integer);
    info->field_type = static_cast<uint8_t>(field_type);
    // An empty element list is valid: the walk does nothing and returns AE_OK.
    return AcpiDsGetFieldNames(info, walk_state, flags_arg->common.next);
}

}  // namespace

// Creates the node and object of a buffer field without evaluating its operands. It also runs
// inside the deferred walks of AcpiDsExecuteArguments, where the node already exists and is taken
// from the walk instead of being looked up.
AcpiStatus AcpiDsCreateBufferField(AcpiParseObject* op, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    // CreateField has a length operand between the bit index and the name, so its name is argument
    // 3; the other creators have it at 2.
    AcpiParseObject* name_op = AcpiPsGetArg(op, op->common.aml_opcode == AML_CREATE_FIELD_OP ? 3 : 2);
    if (!name_op) {
        return trace.Status(AE_AML_NO_OPERAND);
    }
    // A deferred walk already knows its node, so the name is checked only when it will be looked
    // up.
    if (!walk_state->deferred_node &&
        (name_op->common.aml_opcode != AML_INT_NAMEPATH_OP || AcpiDsNameHasNoSegment(name_op->common.value.name))) {
        // Cut-off AML can leave another op in the name's place.
        AcpiError(ACPI_HERE, "Declaration of [%s] without a name", AcpiPsGetOpcodeName(op->common.aml_opcode));
        return trace.Status(AE_AML_BAD_NAME);
    }

    AcpiNsNode* node = nullptr;
    if (walk_state->deferred_node) {
        const AcpiStatus status =
            AcpiDsGetDeferredNode(walk_state, op->common.parent, op->common.aml_opcode, &node);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    } else {
        if (!InLoadOrExecuteMode(walk_state)) {
            AcpiError(ACPI_HERE, "Parse execute mode is not set");
            return trace.Status(AE_AML_INTERNAL);
        }
        // The name must be new: unlike the element names in AcpiDsInitFieldObjects, no override
        // flag is given. The scope stack is left as it was, so nothing has to be popped
        // afterwards.
        uint32_t flags = ACPI_NS_ERROR_IF_FOUND | ACPI_NS_DONT_OPEN_SCOPE;
        if (InNonModuleMethod(walk_state)) {
            flags |= ACPI_NS_TEMPORARY;
        }
        const AcpiStatus status = AcpiNsLookup(walk_state->scope_info, name_op->common.value.name, ACPI_TYPE_ANY,
                                               ACPI_IMODE_LOAD_PASS1, flags, walk_state, &node);
        if (AcpiFailure(status)) {
            AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name_op->common.value.name, status);
            return trace.Status(status);
        }
    }

    op->common.node = node;
    // In a deferred walk the object from the first pass is normally still attached. It is kept,
    // since a replacement would lose the state that the evaluation is about to complete.
    if (AcpiNsGetAttachedObject(node)) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* obj_desc = AcpiUtCreateInternalObject(ACPI_TYPE_BUFFER_FIELD);
    if (!obj_desc) {
        return trace.Status(AE_NO_MEMORY);
    }
    // The chained second object records where the operands lie. Only a pointer and a length are
    // stored, so the AML must stay in place until AcpiDsGetBufferFieldArguments has used them.
    AcpiOperandObject* extra = obj_desc->common.next_object;
    extra->extra.aml_start = const_cast<uint8_t*>(op->named.data);
    extra->extra.aml_length = op->named.length;
    // The deferred evaluation needs this link back: it runs in the scope of the node's parent and
    // gives AE_NOT_EXIST when the node is null.
    obj_desc->buffer_field.node = node;
    const AcpiStatus status = AcpiNsAttachObject(node, obj_desc, ACPI_TYPE_BUFFER_FIELD);
    // Drops the creator's reference on success and failure alike. After a successful attach the
    // node's own reference keeps the object alive.
    AcpiUtRemoveReference(obj_desc);
    return trace.Status(status);
}

// Enters the element names of a Field, BankField or IndexField and stores each node in its op. No
// field objects are made here; AcpiDsGetFieldNames does that when it finds the names again.
AcpiStatus AcpiDsInitFieldObjects(AcpiParseObject* op, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    if (!InLoadOrExecuteMode(walk_state)) {
        // The parse-only pass over deferred arguments enters no names, so it ends here
        // successfully.
        if (walk_state->parse_flags & ACPI_PARSE_DEFERRED_OP) {
            return trace.Status(AE_OK);
        }
        AcpiError(ACPI_HERE, "Parse deferred mode is not set");
        return trace.Status(AE_AML_INTERNAL);
    }

    AcpiObjectType type;
    AcpiParseObject* arg;
    // The index skips the fixed arguments: region and flags for Field; region, bank register, bank
    // value and flags for BankField; index register, data register and flags for IndexField.
    switch (op->common.aml_opcode) {
    case AML_FIELD_OP:
        type = ACPI_TYPE_LOCAL_REGION_FIELD;
        arg = AcpiPsGetArg(op, 2);
        break;
    case AML_BANK_FIELD_OP:
        type = ACPI_TYPE_LOCAL_BANK_FIELD;
        arg = AcpiPsGetArg(op, 4);
        break;
    case AML_INDEX_FIELD_OP:
        type = ACPI_TYPE_LOCAL_INDEX_FIELD;
        arg = AcpiPsGetArg(op, 3);
        break;
    default:
        return trace.Status(AE_BAD_PARAMETER);
    }

    uint32_t flags = ACPI_NS_ERROR_IF_FOUND | ACPI_NS_DONT_OPEN_SCOPE | ACPI_NS_OVERRIDE_IF_FOUND;
    if (InNonModuleMethod(walk_state)) {
        flags |= ACPI_NS_TEMPORARY;
    }
    for (; arg; arg = arg->common.next) {
        // Reserved, access and connection elements have no name to enter.
        if (arg->common.aml_opcode != AML_INT_NAMEDFIELD_OP) {
            continue;
        }
        const SegmentName name = NameOf(arg);
        AcpiNsNode* node = nullptr;
        bool existed = false;
        const AcpiStatus status = AcpiNsLookup(walk_state->scope_info, name.text, type, ACPI_IMODE_LOAD_PASS1, flags,
                                               walk_state, &node, &existed);
        // Recorded before the status is examined, so that PrepareFieldObject later knows the node
        // belonged to an earlier declaration and must not be removed.
        if (existed) {
            arg->common.flags |= ACPI_PARSEOP_TAKEN_OVER;
        }
        if (AcpiFailure(status)) {
            AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name.text, status);
            // A duplicate name is reported and skipped, leaving that op without a node from this
            // pass, while the remaining names are still entered. Any other failure ends the
            // declaration.
            if (status != AE_ALREADY_EXISTS) {
                return trace.Status(status);
            }
            continue;
        }
        arg->common.node = node;
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiDsGetFieldNames(AcpiCreateFieldInfo* info, AcpiWalkState* walk_state, AcpiParseObject* arg)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{info});

    info->field_bit_position = 0;
    for (; arg; arg = arg->common.next) {
        switch (arg->common.aml_opcode) {
        case AML_INT_RESERVEDFIELD_OP: {
            // Reserved bits only move the position. At 0xFFFFFFF0, a gap of 0x10 gives
            // 0x100000000, which is refused; a 32-bit sum would have wrapped to 0.
            const uint64_t position = uint64_t{info->field_bit_position} + arg->common.value.size;
            if (position > kMaxBitPosition) {
                AcpiError(ACPI_HERE, "Bit offset within field too large (> 0xFFFFFFFF)");
                return trace.Status(AE_SUPPORT);
            }
            info->field_bit_position = static_cast<uint32_t>(position);
            break;
        }
        case AML_INT_ACCESSFIELD_OP:
        case AML_INT_EXTACCESSFIELD_OP: {
            const uint64_t value = arg->common.value.integer;
            // Applies to the elements that follow, until another access element changes it. With
            // flags 0x51 and value 0x080B03, the flags become 0x53, the attribute 0x0B and the
            // access length 0x08.
            info->field_flags = static_cast<uint8_t>((info->field_flags & ~0x0F) | (value & 0x07));
            info->attribute = static_cast<uint8_t>(value >> 8);
            info->access_length = static_cast<uint8_t>(value >> 16);
            break;
        }
        case AML_INT_CONNECTION_OP: {
            // Each connection starts afresh, so a buffer or node from an earlier one cannot linger
            // beside the new one, and pin numbers count from 0 again.
            info->connection_node = nullptr;
            info->resource_buffer = nullptr;
            info->resource_length = 0;
            info->pin_number_index = 0;
            AcpiParseObject* child = arg->common.value.arg;
            if (child && child->common.aml_opcode == AML_INT_BYTELIST_OP) {
                // The record borrows the descriptor bytes from the op; nothing is copied at this
                // point.
                info->resource_buffer = const_cast<uint8_t*>(child->named.data);
                info->resource_length = static_cast<uint16_t>(child->common.value.size);
            } else if (child && child->common.aml_opcode == AML_INT_NAMEPATH_OP) {
                AcpiNsNode* node = nullptr;
                const AcpiStatus status =
                    AcpiNsLookup(walk_state->scope_info, child->common.value.name, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                                 ACPI_NS_DONT_OPEN_SCOPE, walk_state, &node);
                if (AcpiFailure(status)) {
                    AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, child->common.value.name,
                                                 status);
                    return trace.Status(status);
                }
                info->connection_node = node;
            }
            break;
        }
        case AML_INT_NAMEDFIELD_OP: {
            const SegmentName name = NameOf(arg);
            AcpiNsNode* node = nullptr;
            AcpiStatus status = AcpiNsLookup(walk_state->scope_info, name.text, info->field_type,
                                             ACPI_IMODE_EXECUTE, ACPI_NS_DONT_OPEN_SCOPE, walk_state, &node);
            if (AcpiFailure(status)) {
                AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name.text, status);
                return trace.Status(status);
            }
            arg->common.node = node;
            info->field_node = node;
            info->field_bit_length = arg->common.value.size;
            // A node that already has an object keeps it, as when a name appears twice in the
            // list. The element still takes up its bits and its pin number below.
            if (!AcpiNsGetAttachedObject(node)) {
                status = PrepareFieldObject(info, arg, walk_state);
                if (AcpiFailure(status)) {
                    return trace.Status(status);
                }
            }
            // Advanced only after preparation, which needs the field's starting bit. An 8-bit
            // field at 0, a 4-bit gap and another field put the last one at bit 12.
            const uint64_t position = uint64_t{info->field_bit_position} + arg->common.value.size;
            if (position > kMaxBitPosition) {
                AcpiError(ACPI_HERE, "Field [%4.4s] bit offset too large (> 0xFFFFFFFF)", name.text);
                return trace.Status(AE_SUPPORT);
            }
            info->field_bit_position = static_cast<uint32_t>(position);
            // Only named elements use up a pin number; reserved gaps do not.
            info->pin_number_index++;
            break;
        }
        default:
            AcpiError(ACPI_HERE, "Invalid opcode in field list: 0x%X", arg->common.aml_opcode);
            return trace.Status(AE_AML_BAD_OPCODE);
        }
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiDsCreateField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiCreateFieldInfo info{};
    AcpiParseObject* arg = nullptr;
    AcpiStatus status = StartRegionField(op, region_node, walk_state, &info, &arg);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = CreateFieldElements(&info, ACPI_TYPE_LOCAL_REGION_FIELD, arg, walk_state);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    auto* region = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(info.region_node));
    // The first Field over such a region allocates its zeroed buffer, and later ones find the
    // pointer set and reuse it. A region of length 0 keeps a null pointer without an error.
    if (region && region->region.space_id == ACPI_ADR_SPACE_PLATFORM_COMM && !region->region.pointer) {
        region->region.pointer = region->region.length ? ACPI_ALLOCATE_ZEROED(region->region.length) : nullptr;
        if (region->region.length && !region->region.pointer) {
            return trace.Status(AE_NO_MEMORY);
        }
    }
    return trace.Status(status);
}

AcpiStatus AcpiDsCreateBankField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiCreateFieldInfo info{};
    AcpiParseObject* arg = nullptr;
    AcpiStatus status = StartRegionField(op, region_node, walk_state, &info, &arg);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The bank register is the argument after the region. StartRegionField may have returned null
    // for it, which the lookup turns into AE_AML_NO_OPERAND.
    status = LookupArgument(walk_state, arg, ACPI_TYPE_ANY, &info.register_node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The BankField op itself, so that field preparation finds its AML.
    info.data_register_node = reinterpret_cast<AcpiNsNode*>(op);
    // Skip the bank value; its operand is evaluated separately.
    arg = arg->common.next ? arg->common.next->common.next : nullptr;
    return trace.Status(CreateFieldElements(&info, ACPI_TYPE_LOCAL_BANK_FIELD, arg, walk_state));
}

// An IndexField goes through an index and a data register instead of a region, so the node
// parameter is ignored and the record's region stays null.
AcpiStatus AcpiDsCreateIndexField(AcpiParseObject* op, AcpiNsNode*, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    AcpiParseObject* arg = op->common.value.arg;
    AcpiCreateFieldInfo info{};
    AcpiStatus status = LookupArgument(walk_state, arg, ACPI_TYPE_ANY, &info.register_node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    arg = arg->common.next;
    // Both registers are looked up before any element is touched, so a missing one leaves no field
    // objects behind.
    status = LookupArgument(walk_state, arg, ACPI_TYPE_ANY, &info.data_register_node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    return trace.Status(CreateFieldElements(&info, ACPI_TYPE_LOCAL_INDEX_FIELD, arg->common.next, walk_state));
}
