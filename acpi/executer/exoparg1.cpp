// Operators with no or one argument: Timer; the time and synchronization
// operators and Load; LNot, Increment, Decrement and the reference and type
// operators; the conversions, Store, CopyObject and CondRefOf.
#include <cassert>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Runs the AML operators that take no argument or one, with one entry point per combination of
// arguments, targets and results. Each switches or tests on walk_state->opcode and reads its
// operands from walk_state->operands. Results without a target leave through AcpiExSetResultObject
// or AcpiExFinishResult, most others through AcpiExStoreResult, while Store hands over its source
// itself. The helpers share one ownership rule: an existing operand object returned as a result
// gets a reference of its own. An opcode outside the group ends in AE_AML_BAD_OPCODE.
ACPI_MODULE("exoparg1", ACPI_EXECUTER);

namespace {

// AML's true has every bit set, so it also behaves as a mask in bitwise operators.
constexpr uint64_t kTrue = ~uint64_t{0};

ACPI_MUST_CHECK AcpiStatus UnknownOpcode(uint16_t opcode)
{
    AcpiError(ACPI_HERE, "Unknown AML opcode 0x%X", opcode);
    return AE_AML_BAD_OPCODE;
}

// An unchecked cast. Nodes and operand objects travel behind the same pointer type, so test with
// AcpiIsNamespaceNode first.
AcpiNsNode* AsNode(void* object)
{
    return static_cast<AcpiNsNode*>(object);
}

// One-based position of the highest or lowest set bit over all 64 bits; 0 for 0.
uint64_t FindSetBit(uint64_t value, bool left)
{
    // Zero is caught here because both builtins are undefined for it. For 0x50, with bits 4 and 6
    // set, the left search gives 64 - 57 = 7 and the right one 1 + 4 = 5.
    if (!value) {
        return 0;
    }
    return left ? 64 - static_cast<uint64_t>(__builtin_clzll(value))
                : 1 + static_cast<uint64_t>(__builtin_ctzll(value));
}

// Reads digits from the lowest nybble up: 0x123 gives 3 + 2 * 10 + 1 * 100 = 123. A nybble above 9
// fails the whole conversion and leaves *result untouched. Nybbles beyond the current integer
// width are not looked at.
ACPI_MUST_CHECK AcpiStatus FromBcd(uint64_t value, uint64_t* result)
{
    uint64_t sum = 0;
    uint64_t power = 1;
    for (uint32_t i = 0; i < AcpiGbl_IntegerNybbleWidth && value; i++, value >>= 4, power *= 10) {
        const uint64_t digit = value & 0xF;
        if (digit > 9) {
            AcpiError(ACPI_HERE, "BCD digit too large (not decimal): 0x%X", static_cast<uint32_t>(digit));
            return AE_AML_NUMERIC_OVERFLOW;
        }
        sum += digit * power;
    }
    *result = sum;
    return AE_OK;
}

// Puts one decimal digit into each nybble, lowest first: 123 builds up as 0x3, 0x23, 0x123.
ACPI_MUST_CHECK AcpiStatus ToBcd(uint64_t value, uint64_t* result)
{
    const uint64_t original = value;
    uint64_t bcd = 0;
    for (uint32_t i = 0; i < AcpiGbl_IntegerNybbleWidth && value; i++, value /= 10) {
        bcd |= (value % 10) << (4 * i);
    }
    // A remainder means more digits than nybbles. With a width of 8, 99999999 still fits and
    // 100000000 does not.
    if (value) {
        AcpiError(ACPI_HERE, "Integer too large to convert to BCD: 0x%8.8X%8.8X", static_cast<uint32_t>(original >> 32),
                  static_cast<uint32_t>(original));
        return AE_AML_NUMERIC_OVERFLOW;
    }
    *result = bcd;
    return AE_OK;
}

// ToInteger, ToHexString, ToDecimalString, ToBuffer: the operand itself
// (with a reference added) when it already has the wanted type.
ACPI_MUST_CHECK AcpiStatus Convert(uint16_t opcode, AcpiOperandObject* operand, AcpiOperandObject** result)
{
    AcpiStatus status = AE_OK;
    switch (opcode) {
    case AML_TO_INTEGER_OP:
        status = AcpiExConvertToInteger(operand, result, ACPI_NO_IMPLICIT_CONVERSION);
        break;
    case AML_TO_HEX_STRING_OP:
        status = AcpiExConvertToString(operand, result, ACPI_EXPLICIT_CONVERT_HEX);
        break;
    case AML_TO_DECIMAL_STRING_OP:
        status = AcpiExConvertToString(operand, result, ACPI_EXPLICIT_CONVERT_DECIMAL);
        break;
    default:
        status = AcpiExConvertToBuffer(operand, result);
        break;
    }
    // The result is released separately from the operand, so an object serving as both needs two
    // references; otherwise it would be released once too often.
    if (AcpiSuccess(status) && *result == operand) {
        AcpiUtAddReference(operand);
    }
    return status;
}

// DerefOf of a String: the object the name stands for, found from the current scope upwards.
ACPI_MUST_CHECK AcpiStatus DerefName(AcpiOperandObject* name, AcpiWalkState* walk_state, AcpiOperandObject** result)
{
    AcpiNsNode* node = nullptr;
    // Unlocked: AML runs with the namespace mutex held (the interpreter lock takes it).
    AcpiNsNode* scope = walk_state->scope_info ? AcpiNsScopeNode(walk_state->scope_info) : nullptr;
    AcpiStatus status = AcpiNsGetNodeUnlocked(scope, name->string.pointer, ACPI_NS_SEARCH_PARENT, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    // The call replaces the node pointer with the value it finds, which is why node is read back
    // as an operand object afterwards.
    status = AcpiExResolveNodeToValue(&node, walk_state);
    if (AcpiSuccess(status)) {
        *result = reinterpret_cast<AcpiOperandObject*>(node);
    }
    return status;
}

// DerefOf of a node reached through a RefOf, Local or Arg.
ACPI_MUST_CHECK AcpiStatus DerefNode(AcpiNsNode* node, AcpiWalkState* walk_state, AcpiOperandObject** result, bool read_fields)
{
    // For these types the node itself is the result, so no reference is added.
    if (node->type == ACPI_TYPE_DEVICE || node->type == ACPI_TYPE_THERMAL) {
        *result = reinterpret_cast<AcpiOperandObject*>(node);
        return AE_OK;
    }
    auto* attached = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    // Nothing attached is not treated as an error: the result is null with AE_OK.
    if (!attached) {
        *result = nullptr;
        return AE_OK;
    }
    // With read_fields set, a field is read now and its value returned. Otherwise the field object
    // itself is handed back with a reference added.
    if (read_fields) {
        switch (attached->common.type) {
        case ACPI_TYPE_BUFFER_FIELD:
        case ACPI_TYPE_LOCAL_REGION_FIELD:
        case ACPI_TYPE_LOCAL_BANK_FIELD:
        case ACPI_TYPE_LOCAL_INDEX_FIELD:
            return AcpiExReadDataFromField(walk_state, attached, result);
        default:
            break;
        }
    }
    AcpiUtAddReference(attached);
    *result = attached;
    return AE_OK;
}

// DerefOf of an Index reference: a byte as a new Integer, or the package element.
ACPI_MUST_CHECK AcpiStatus DerefIndex(AcpiOperandObject* reference, AcpiOperandObject** result)
{
    switch (reference->reference.target_type) {
    case ACPI_TYPE_BUFFER_FIELD: {
        uint8_t value = 0;
        if (!AcpiExGetIndexedByte(reference, &value)) {
            AcpiError(ACPI_HERE, "Index (0x%X) is beyond the end of its Buffer or String", reference->reference.value);
            return AE_AML_BUFFER_LIMIT;
        }
        // The byte is copied into a new Integer, so later writes to the buffer do not show in the
        // result.
        AcpiOperandObject* byte = AcpiUtCreateIntegerObject(value);
        if (!byte) {
            return AE_NO_MEMORY;
        }
        *result = byte;
        return AE_OK;
    }
    case ACPI_TYPE_PACKAGE: {
        // where points to the slot, not to the element, so this finds what the slot holds now,
        // even if it was replaced after the reference was made. An empty slot is an error.
        AcpiOperandObject* element = reference->reference.where ? *reference->reference.where : nullptr;
        if (!element) {
            return AE_AML_UNINITIALIZED_ELEMENT;
        }
        AcpiUtAddReference(element);
        *result = element;
        return AE_OK;
    }
    default:
        AcpiError(ACPI_HERE, "Unknown Index TargetType 0x%X in reference object %p", reference->reference.target_type,
                  static_cast<void*>(reference));
        return AE_AML_OPERAND_TYPE;
    }
}

// Works in two steps: first reduce the operand to a String, a reference or a node, then follow
// that. For a Local holding an Index reference, the first step fetches the reference and the
// second reads the byte or package element.
ACPI_MUST_CHECK AcpiStatus DerefOf(AcpiOperandObject* operand, AcpiWalkState* walk_state, AcpiOperandObject** result)
{
    // A name, Local or Arg first gives what it holds.
    AcpiOperandObject* target = operand;
    AcpiOperandObject* fetched = nullptr;
    if (AcpiIsNamespaceNode(operand)) {
        target = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(AsNode(operand)));
        // A named object qualifies only if it holds a String or a reference; there is nothing to
        // follow in other types.
        if (!AcpiIsOperandObject(target) ||
            (target->common.type != ACPI_TYPE_STRING && target->common.type != ACPI_TYPE_LOCAL_REFERENCE)) {
            return AE_AML_OPERAND_TYPE;
        }
    } else if (!AcpiIsOperandObject(operand)) {
        return AE_AML_OPERAND_TYPE;
    } else if (operand->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
               (operand->reference.reference_class == ACPI_REFCLASS_LOCAL ||
                operand->reference.reference_class == ACPI_REFCLASS_ARG)) {
        // On success fetched carries a reference that this method has to drop. It must last until
        // the end, because target points to the same object.
        const AcpiStatus status = AcpiDsMethodDataGetValue(operand->reference.reference_class,
                                                           operand->reference.value, walk_state, &fetched);
        if (AcpiFailure(status)) {
            return status;
        }
        target = fetched;
    }

    AcpiStatus status = AE_OK;
    if (AcpiIsNamespaceNode(target)) {
        // Taken when a Local or Arg holds a node. A field found this way is returned as an object,
        // whereas the RefOf case below reads its value.
        status = DerefNode(AsNode(target), walk_state, result, false);
    } else if (target->common.type == ACPI_TYPE_STRING) {
        status = DerefName(target, walk_state, result);
    } else if (target->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
        status = AE_AML_OPERAND_TYPE;
    } else {
        switch (target->reference.reference_class) {
        case ACPI_REFCLASS_INDEX:
            status = DerefIndex(target, result);
            break;
        case ACPI_REFCLASS_REFOF:
            if (AcpiIsNamespaceNode(target->reference.object)) {
                status = DerefNode(AsNode(target->reference.object), walk_state, result, true);
            } else {
                // A RefOf the Debug object refers to nothing one could read.
                AcpiError(ACPI_HERE, "A reference to the Debug object cannot be dereferenced");
                status = AE_AML_OPERAND_TYPE;
            }
            break;
        default:
            AcpiError(ACPI_HERE, "Unknown class in reference(%p) - 0x%2.2X", static_cast<void*>(target),
                      target->reference.reference_class);
            status = AE_TYPE;
            break;
        }
    }
    // The cases above set status instead of returning, so this cleanup runs on success and on
    // failure alike.
    if (fetched) {
        AcpiUtRemoveReference(fetched);
    }
    return status;
}

// SizeOf: what the operand stands for, through references, without reading fields.
ACPI_MUST_CHECK AcpiStatus SizeOf(AcpiOperandObject* operand, AcpiWalkState* walk_state, uint64_t* size)
{
    AcpiObjectType type = ACPI_TYPE_ANY;
    AcpiOperandObject* object = nullptr;
    AcpiStatus status = AcpiExResolveMultiple(walk_state, operand, &type, &object);
    if (AcpiFailure(status)) {
        return status;
    }
    switch (type) {
    case ACPI_TYPE_INTEGER:
        *size = AcpiGbl_IntegerByteWidth;
        return AE_OK;
    case ACPI_TYPE_STRING:
        *size = object->string.length;
        return AE_OK;
    case ACPI_TYPE_BUFFER:
        // The length may still depend on arguments whose evaluation was put off, so these are
        // evaluated before it is read. *size is written even on failure; the caller uses it only
        // on success.
        status = AcpiDsGetBufferArguments(object);
        *size = object->buffer.length;
        return status;
    case ACPI_TYPE_PACKAGE:
        // The element count can be pending in the same way as a buffer's length.
        status = AcpiDsGetPackageArguments(object);
        *size = object->package.count;
        return status;
    default:
        AcpiError(ACPI_HERE, "Operand must be Buffer/Integer/String/Package - found type %s",
                  AcpiUtGetTypeName(type));
        return AE_AML_OPERAND_TYPE;
    }
}

// Increment and Decrement: the target's value as an Integer, resolved from a
// second handle on the operand so the target itself stays in its slot.
ACPI_MUST_CHECK AcpiStatus StepTarget(AcpiWalkState* walk_state, AcpiOperandObject** result)
{
    AcpiOperandObject* target = walk_state->operands[0];
    AcpiOperandObject* value = target;
    if (AcpiIsOperandObject(value)) {
        // Resolving may replace the object behind value. The extra reference keeps the original
        // alive, as target is needed again for the store.
        AcpiUtAddReference(value);
    }
    // LNot takes a single Integer operand, so resolving under its opcode yields just the kind of
    // value needed here. The error message below still names the real operator.
    const AcpiStatus status = AcpiExResolveOperands(AML_LOGICAL_NOT_OP, &value, walk_state);
    // Whatever the slot holds now carries a reference only if it is an operand object.
    OperandRef resolved(AcpiIsOperandObject(value) ? value : nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "While resolving operands for [%s]", AcpiPsGetOpcodeName(walk_state->opcode));
        return status;
    }
    assert(resolved);  // an Integer operand always resolves to an Integer object
    // Adding all ones subtracts 1 modulo 2 to the power of 64: 5 becomes 4, and 0 wraps round to
    // all ones.
    const uint64_t step = walk_state->opcode == AML_INCREMENT_OP ? 1 : ~uint64_t{0};
    AcpiOperandObject* stepped = AcpiUtCreateIntegerObject(resolved->integer.value + step);
    // Only the number was needed, so the old value is let go before the store can replace it in
    // the target.
    resolved.Reset();
    if (!stepped) {
        return AE_NO_MEMORY;
    }
    *result = stepped;
    // *result is already set, so after a failed store the new object still reaches
    // AcpiExFinishResult together with the status.
    return AcpiExStore(stepped, target, walk_state);
}

}  // namespace

// Timer: the OS timer in 100-nanosecond units.
AcpiStatus AcpiExOpcode_0A_0T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (walk_state->opcode != AML_TIMER_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    AcpiOperandObject* timer = AcpiUtCreateIntegerObject(AcpiOsGetTimer());
    if (!timer) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiExSetResultObject(walk_state, timer);
    return trace.Status(AE_OK);
}

// One argument, no target, no result: the time and synchronization operators.
AcpiStatus AcpiExOpcode_1A_0T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    switch (walk_state->opcode) {
    case AML_STALL_OP: {
        // Values that do not fit 32 bits are still far too long; the stall rejects them.
        const uint64_t requested = operand[0]->integer.value;
        // Without the cap, 0x100000001 would be cut to 1 by the cast and pass as a very short
        // stall.
        return trace.Status(AcpiExSystemDoStall(
            static_cast<uint32_t>(requested > ACPI_UINT32_MAX ? ACPI_UINT32_MAX : requested)));
    }
    case AML_SLEEP_OP:
        // Sleep is handed the full 64-bit value, so it needs no cap here.
        return trace.Status(AcpiExSystemDoSleep(operand[0]->integer.value));
    case AML_SIGNAL_OP:
        return trace.Status(AcpiExSystemSignalEvent(operand[0]));
    case AML_RESET_OP:
        return trace.Status(AcpiExSystemResetEvent(operand[0]));
    case AML_RELEASE_OP:
        // The walk state supplies the releasing thread, which is compared with the owner of the
        // mutex.
        return trace.Status(AcpiExReleaseMutex(operand[0], walk_state));
    case AML_UNLOAD_OP:
        return trace.Status(AcpiExUnloadTable(operand[0]));
    default:
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
}

// One argument, a target, no result: Load, whose DdbHandle goes to the target.
AcpiStatus AcpiExOpcode_1A_1T_0R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    if (walk_state->opcode != AML_LOAD_OP) {
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    return trace.Status(AcpiExLoadOp(walk_state->operands[0], walk_state->operands[1], walk_state));
}

// One argument, no target, one result: LNot, Increment, Decrement, RefOf,
// DerefOf, SizeOf and ObjectType.
AcpiStatus AcpiExOpcode_1A_0T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject* operand = walk_state->operands[0];
    AcpiOperandObject* result = nullptr;
    AcpiStatus status = AE_OK;
    uint64_t value = 0;
    // The cases only set result and status, and the shared exit after the switch passes both on.
    // An unknown opcode can return at once because nothing has been created yet.
    switch (walk_state->opcode) {
    case AML_LOGICAL_NOT_OP:
        // Any nonzero operand counts as true: 5 gives 0, and only 0 gives all ones.
        result = AcpiUtCreateIntegerObject(operand->integer.value ? 0 : kTrue);
        status = result ? AE_OK : AE_NO_MEMORY;
        break;
    case AML_INCREMENT_OP:
    case AML_DECREMENT_OP:
        status = StepTarget(walk_state, &result);
        break;
    case AML_REF_OF_OP:
        status = AcpiExGetObjectReference(operand, &result, walk_state);
        break;
    case AML_DEREF_OF_OP:
        status = DerefOf(operand, walk_state, &result);
        break;
    case AML_SIZE_OF_OP:
        status = SizeOf(operand, walk_state, &value);
        // The size is valid only on success, so no object is made from it otherwise.
        if (AcpiSuccess(status)) {
            result = AcpiUtCreateIntegerObject(value);
            status = result ? AE_OK : AE_NO_MEMORY;
        }
        break;
    case AML_OBJECT_TYPE_OP: {
        AcpiObjectType type = ACPI_TYPE_ANY;
        // The null last argument asks for the type alone; SizeOf passes a pointer there because it
        // also needs the object's length or count.
        status = AcpiExResolveMultiple(walk_state, operand, &type, nullptr);
        if (AcpiSuccess(status)) {
            result = AcpiUtCreateIntegerObject(type);
            status = result ? AE_OK : AE_NO_MEMORY;
        }
        break;
    }
    default:
        return trace.Status(UnknownOpcode(walk_state->opcode));
    }
    return trace.Status(AcpiExFinishResult(walk_state, result, status));
}

// One argument, a target, one result: Store, CopyObject, the integer bit and
// BCD operators, the conversions and CondRefOf.
AcpiStatus AcpiExOpcode_1A_1T_1R(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject** operand = walk_state->operands;
    const uint16_t opcode = walk_state->opcode;
    AcpiOperandObject* result = nullptr;
    AcpiStatus status = AE_OK;
    // Used by the operators that compute a plain integer. They leave the switch with value and
    // status set and share the code at the end, while the others return from inside the switch.
    uint64_t value = 0;
    switch (opcode) {
    case AML_STORE_OP:
        status = AcpiExStore(operand[0], operand[1], walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // The source itself is the value of the Store; its slot's reference moves to the result.
        if (!walk_state->result_obj) {
            // Moving the pointer and emptying the slot keeps the count right: the object cannot be
            // released once as operand and again as result. If a result is already set, the source
            // stays in its slot.
            walk_state->result_obj = operand[0];
            walk_state->operands[0] = nullptr;
        }
        return trace.Status(AE_OK);
    case AML_COPY_OBJECT_OP:
        // A Device, Method or Thermal zone name stands for itself: nothing to copy.
        if (AcpiIsNamespaceNode(operand[0])) {
            AcpiError(ACPI_HERE, "CopyObject cannot copy [%s] %4.4s", AcpiUtGetObjectTypeName(operand[0]),
                      AsNode(operand[0])->name.ascii);
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        // The target and the operator's value both come from this copy, not from the source
        // operand.
        status = AcpiUtCopyIobjectToIobject(operand[0], &result, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        return trace.Status(AcpiExStoreResult(walk_state, result, operand[1]));
    case AML_COND_REF_OF_OP: {
        // An unresolved name arrives as the root: the answer is false and nothing is stored.
        if (operand[0] == reinterpret_cast<AcpiOperandObject*>(AcpiGbl_RootNode)) {
            result = AcpiUtCreateIntegerObject(0);
            return trace.Status(AcpiExFinishResult(walk_state, result, result ? AE_OK : AE_NO_MEMORY));
        }
        AcpiOperandObject* reference = nullptr;
        status = AcpiExGetObjectReference(operand[0], &reference, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        status = AcpiExStore(reference, operand[1], walk_state);
        // The reference was made only for the store, so it is dropped before the status is looked
        // at, whether or not the store worked.
        AcpiUtRemoveReference(reference);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // Created only after the store, so a failed store does not report true.
        result = AcpiUtCreateIntegerObject(kTrue);
        return trace.Status(AcpiExFinishResult(walk_state, result, result ? AE_OK : AE_NO_MEMORY));
    }
    case AML_BIT_NOT_OP:
        // Inverts all 64 bits, so 0 gives all ones.
        value = ~operand[0]->integer.value;
        break;
    case AML_FIND_SET_LEFT_BIT_OP:
    case AML_FIND_SET_RIGHT_BIT_OP:
        value = FindSetBit(operand[0]->integer.value, opcode == AML_FIND_SET_LEFT_BIT_OP);
        break;
    case AML_FROM_BCD_OP:
        status = FromBcd(operand[0]->integer.value, &value);
        break;
    case AML_TO_BCD_OP:
        status = ToBcd(operand[0]->integer.value, &value);
        break;
    case AML_TO_INTEGER_OP:
    case AML_TO_HEX_STRING_OP:
    case AML_TO_DECIMAL_STRING_OP:
    case AML_TO_BUFFER_OP:
        // If the operand already had the wanted type, result and operand[0] are the same object,
        // and the reference added in Convert covers its second role.
        status = Convert(opcode, operand[0], &result);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        return trace.Status(AcpiExStoreResult(walk_state, result, operand[1]));
    default:
        return trace.Status(UnknownOpcode(opcode));
    }
    // Stops a bad BCD digit or an oversized number before an object is built from a value that was
    // never set.
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    result = AcpiUtCreateIntegerObject(value);
    if (!result) {
        return trace.Status(AE_NO_MEMORY);
    }
    return trace.Status(AcpiExStoreResult(walk_state, result, operand[1]));
}
