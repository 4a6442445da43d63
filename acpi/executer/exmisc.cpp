// What several operator families share: integer arithmetic, the logical
// and comparison operators, Concatenate and ConcatenateResTemplate, and RefOf.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Computes the results of arithmetic, comparison, joining and reference operators, and hands
// results to the walk state. Comparisons and concatenations share one path: the second operand is
// converted to the type of the first, both are viewed as integers or runs of bytes, and
// temporaries are released before the return, while the operands stay the caller's. The result
// helpers work the other way: they take over the caller's reference to the value and either keep
// it in walk_state->result_obj or release it.
ACPI_MODULE("exmisc", ACPI_EXECUTER);

namespace {

// Releases a temporary made from an operand, never the operand itself.
void ReleaseTemporary(AcpiOperandObject* temporary, AcpiOperandObject* operand)
{
    // A conversion may hand back the operand itself, and releasing that would take away a
    // reference the caller still counts on. Null is allowed, so failed paths can call this too.
    if (temporary && temporary != operand) {
        AcpiUtRemoveReference(temporary);
    }
}

// Converts the second operand of a comparison or Concatenate to the type of the first.
ACPI_MUST_CHECK AcpiStatus ConvertToTypeOf(AcpiObjectType type, AcpiOperandObject* operand, AcpiOperandObject** converted)
{
    // A type outside these three gives AE_TYPE and leaves the output unset, so callers start it at
    // null.
    switch (type) {
    case ACPI_TYPE_INTEGER:
        return AcpiExConvertToInteger(operand, converted, ACPI_IMPLICIT_CONVERSION);
    case ACPI_TYPE_STRING:
        return AcpiExConvertToString(operand, converted, ACPI_IMPLICIT_CONVERT_HEX);
    case ACPI_TYPE_BUFFER:
        return AcpiExConvertToBuffer(operand, converted);
    default:
        return AE_TYPE;
    }
}

bool IsComputationalData(const void* object)
{
    // The descriptor check must come first: an operand may be something other than an operand
    // object, and then common.type means nothing.
    if (!AcpiIsOperandObject(object)) {
        return false;
    }
    const AcpiObjectType type = static_cast<const AcpiOperandObject*>(object)->common.type;
    return type == ACPI_TYPE_INTEGER || type == ACPI_TYPE_STRING || type == ACPI_TYPE_BUFFER;
}

// "[<type> Object]" for an operand Concatenate cannot take as data.
ACPI_MUST_CHECK AcpiStatus TypeNameText(const void* object, AcpiOperandObject** text_desc)
{
    const char* type_name = AcpiUtGetObjectTypeName(object);
    // The length leaves out the terminator: "Device" has 6 characters and the frame 9, so "[Device
    // Object]" needs 15. The string object must have room for one byte more, which snprintf fills
    // with the terminator.
    const size_t length = std::strlen(type_name) + std::strlen("[ Object]");
    AcpiOperandObject* text = AcpiUtCreateStringObject(length);
    if (!text) {
        return AE_NO_MEMORY;
    }
    std::snprintf(text->string.pointer, length + 1, "[%s Object]", type_name);
    *text_desc = text;
    return AE_OK;
}

// Bytes and length of a String or Buffer, as compared or concatenated.
struct ByteRun {
    // Borrowed from the object, so a run must not be used after the object is released or its
    // bytes are replaced.
    const uint8_t* bytes;
    uint32_t length;
};

ByteRun BytesOf(const AcpiOperandObject* object)
{
    // The caller must have made sure of the type: anything that is not a String is read as a
    // Buffer.
    if (object->common.type == ACPI_TYPE_STRING) {
        return {reinterpret_cast<const uint8_t*>(object->string.pointer), object->string.length};
    }
    return {object->buffer.pointer, object->buffer.length};
}

// A new String or Buffer holding the parts one after the other.
ACPI_MUST_CHECK AcpiStatus JoinBytes(AcpiObjectType type, std::initializer_list<ByteRun> parts, AcpiOperandObject** result)
{
    // Summed in 64 bits so that the lengths cannot wrap before the size check sees them.
    uint64_t length = 0;
    for (const ByteRun& part : parts) {
        length += part.length;
    }
    AcpiStatus status = AcpiExCheckResultSize(type == ACPI_TYPE_STRING ? "String" : "Buffer", length);
    if (AcpiFailure(status)) {
        return status;
    }
    AcpiOperandObject* joined = type == ACPI_TYPE_STRING ? AcpiUtCreateStringObject(length)
                                                         : AcpiUtCreateBufferObject(length);
    if (!joined) {
        return AE_NO_MEMORY;
    }
    auto* out = type == ACPI_TYPE_STRING ? reinterpret_cast<uint8_t*>(joined->string.pointer)
                                         : joined->buffer.pointer;
    for (const ByteRun& part : parts) {
        // An empty part may have no bytes pointer at all, and memcpy must not be given null even
        // for a length of zero.
        if (part.length) {
            std::memcpy(out, part.bytes, part.length);
            out += part.length;
        }
    }
    *result = joined;
    return AE_OK;
}

}  // namespace

void AcpiExSetResultObject(AcpiWalkState* walk_state, AcpiOperandObject* value)
{
    // The first result wins: when one is already set, the new value is released. Either way the
    // caller's reference is used up, and it must not touch the value afterwards.
    if (walk_state->result_obj) {
        AcpiUtRemoveReference(value);
        return;
    }
    walk_state->result_obj = value;
}

AcpiStatus AcpiExFinishResult(AcpiWalkState* walk_state, AcpiOperandObject* value, AcpiStatus status)
{
    // A failed operator leaves no result behind: the value is released and the slot emptied. The
    // status comes back as it was passed in, so callers can return this call directly.
    if (AcpiFailure(status)) {
        if (value) {
            AcpiUtRemoveReference(value);
        }
        walk_state->result_obj = nullptr;
        return status;
    }
    if (value) {
        AcpiExSetResultObject(walk_state, value);
    }
    return status;
}

AcpiStatus AcpiExStoreResult(AcpiWalkState* walk_state, AcpiOperandObject* value, AcpiOperandObject* target)
{
    // The store runs first, as an argument, and its status decides whether the value becomes the
    // result or is released.
    return AcpiExFinishResult(walk_state, value, AcpiExStore(value, target, walk_state));
}

// The 64-bit result of an integer arithmetic or bit operator; 0 for an opcode it does not know.
uint64_t AcpiExDoMathOp(uint16_t opcode, uint64_t integer0, uint64_t integer1)
{
    // Arithmetic is unsigned and wraps at 64 bits, so 0 - 1 gives all ones. Nothing is cut to the
    // table's integer width here; the complements, too, set the upper half.
    switch (opcode) {
    case AML_ADD_OP:
        return integer0 + integer1;
    case AML_SUBTRACT_OP:
        return integer0 - integer1;
    case AML_MULTIPLY_OP:
        return integer0 * integer1;
    case AML_BIT_AND_OP:
        return integer0 & integer1;
    case AML_BIT_NAND_OP:
        return ~(integer0 & integer1);
    case AML_BIT_OR_OP:
        return integer0 | integer1;
    case AML_BIT_NOR_OP:
        return ~(integer0 | integer1);
    case AML_BIT_XOR_OP:
        return integer0 ^ integer1;
    case AML_SHIFT_LEFT_OP:
        // The limit is the table's integer width: with 32-bit integers a shift by 32 gives 0,
        // although a 64-bit value could hold the result. With 64-bit integers the same test keeps
        // the shift from being undefined.
        return integer1 >= AcpiGbl_IntegerBitWidth ? 0 : integer0 << integer1;
    case AML_SHIFT_RIGHT_OP:
        return integer1 >= AcpiGbl_IntegerBitWidth ? 0 : integer0 >> integer1;
    default:
        return 0;
    }
}

// LAnd and LOr of two integers.
AcpiStatus AcpiExDoLogicalNumericOp(uint16_t opcode, uint64_t integer0, uint64_t integer1, bool* logical_result)
{
    AcpiTraceScope trace(kThisModule);

    switch (opcode) {
    case AML_LOGICAL_AND_OP:
        *logical_result = integer0 && integer1;
        return trace.Status(AE_OK);
    case AML_LOGICAL_OR_OP:
        *logical_result = integer0 || integer1;
        return trace.Status(AE_OK);
    default:
        AcpiError(ACPI_HERE, "Invalid numeric logical opcode: %X", opcode);
        return trace.Status(AE_AML_INTERNAL);
    }
}

// LEqual, LGreater and LLess; the first operand's type decides how the second is converted.
AcpiStatus AcpiExDoLogicalOp(uint16_t opcode, AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                             bool* logical_result)
{
    AcpiTraceScope trace(kThisModule);

    if (!IsComputationalData(operand0)) {
        AcpiError(ACPI_HERE, "Invalid object type for logical operator: %X",
                  AcpiIsOperandObject(operand0) ? operand0->common.type : 0);
        return trace.Status(AE_AML_INTERNAL);
    }
    AcpiOperandObject* converted = nullptr;
    // The conversion may make a new object, so from here on each path has to pass the release
    // below.
    const AcpiStatus status = ConvertToTypeOf(operand0->common.type, operand1, &converted);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    int order = 0;  // <0, 0, >0 as operand0 is less, equal, greater
    bool same_length = true;
    if (operand0->common.type == ACPI_TYPE_INTEGER) {
        const uint64_t left = operand0->integer.value;
        const uint64_t right = converted->integer.value;
        order = left < right ? -1 : left > right ? 1 : 0;
    } else {
        const ByteRun left = BytesOf(operand0);
        const ByteRun right = BytesOf(converted);
        const uint32_t common = left.length < right.length ? left.length : right.length;
        // Bytes compare as unsigned values over the shorter length, and length matters only on a
        // tie. "AB" against "ABC" ties over two bytes and is less; "B" against "ABC" is greater at
        // the first byte.
        order = common ? std::memcmp(left.bytes, right.bytes, common) : 0;
        if (order == 0 && left.length != right.length) {
            order = left.length > right.length ? 1 : -1;
        }
        same_length = left.length == right.length;
    }
    // Released before the opcode is looked at, so an invalid opcode leaks nothing; the order is
    // already worked out and needs no bytes.
    ReleaseTemporary(converted, operand1);

    switch (opcode) {
    case AML_LOGICAL_EQUAL_OP:
        *logical_result = order == 0 && same_length;
        return trace.Status(AE_OK);
    case AML_LOGICAL_GREATER_OP:
        *logical_result = order > 0;
        return trace.Status(AE_OK);
    case AML_LOGICAL_LESS_OP:
        *logical_result = order < 0;
        return trace.Status(AE_OK);
    default:
        AcpiError(ACPI_HERE, "Invalid comparison opcode: %X", opcode);
        return trace.Status(AE_AML_INTERNAL);
    }
}

// Concatenate: the first operand's type is the result's; anything that is
// not data is first replaced by the text naming its type.
AcpiStatus AcpiExDoConcatenate(AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                               AcpiOperandObject** actual_return_desc, AcpiWalkState* /*walk_state*/)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* first = operand0;
    AcpiOperandObject* second = operand1;
    AcpiStatus status = AE_OK;
    // With String "AB" first and a Device second, the device becomes "[Device Object]" and the
    // result is "AB[Device Object]". When the first operand is not data, its text makes the result
    // a String.
    if (!IsComputationalData(operand0)) {
        status = TypeNameText(operand0, &first);
    }
    if (AcpiSuccess(status) && !IsComputationalData(operand1)) {
        status = TypeNameText(operand1, &second);
    }
    AcpiOperandObject* converted = nullptr;
    if (AcpiSuccess(status)) {
        status = ConvertToTypeOf(first->common.type, second, &converted);
    }
    if (AcpiSuccess(status)) {
        switch (first->common.type) {
        case ACPI_TYPE_INTEGER: {
            // Each value least significant byte first, in the width of the table.
            AcpiOperandObject* buffer = AcpiUtCreateBufferObject(size_t{AcpiGbl_IntegerByteWidth} * 2);
            if (!buffer) {
                status = AE_NO_MEMORY;
                break;
            }
            // With 4-byte integers, 0x1234 and 1 give the bytes 34 12 00 00 01 00 00 00.
            for (uint32_t i = 0; i < AcpiGbl_IntegerByteWidth; i++) {
                buffer->buffer.pointer[i] = static_cast<uint8_t>(first->integer.value >> (8 * i));
                buffer->buffer.pointer[AcpiGbl_IntegerByteWidth + i] =
                    static_cast<uint8_t>(converted->integer.value >> (8 * i));
            }
            *actual_return_desc = buffer;
            break;
        }
        default:
            status = JoinBytes(first->common.type, {BytesOf(first), BytesOf(converted)}, actual_return_desc);
            break;
        }
    }
    // Each pointer is compared with what it was made from. A type text that needed no conversion
    // is both converted and second; the first call passes over it and the last one releases it,
    // once. After a failure the pointers are still null or the operands themselves, so the same
    // three calls serve.
    ReleaseTemporary(converted, second);
    ReleaseTemporary(first, operand0);
    ReleaseTemporary(second, operand1);
    return trace.Status(status);
}

// ConcatenateResTemplate: both templates up to their end tags, then one end
// tag whose zero checksum says the result carries none.
AcpiStatus AcpiExConcatTemplate(AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                                AcpiOperandObject** actual_return_desc, AcpiWalkState* /*walk_state*/)
{
    AcpiTraceScope trace(kThisModule);

    uint8_t* end_tag = nullptr;
    AcpiStatus status = AcpiUtGetResourceEndTag(operand0, &end_tag);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The run stops just before the end tag, and has to be worked out before the next search
    // overwrites end_tag. A template holding nothing but its end tag gives an empty run.
    const ByteRun first{operand0->buffer.pointer,
                        static_cast<uint32_t>(end_tag - operand0->buffer.pointer)};
    status = AcpiUtGetResourceEndTag(operand1, &end_tag);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    const ByteRun second{operand1->buffer.pointer,
                         static_cast<uint32_t>(end_tag - operand1->buffer.pointer)};

    constexpr uint8_t kEndTag[] = {0x79, 0x00};  // small End Tag, length 1, checksum 0
    // Runs of 8 and 3 bytes make a result of 13 with the new end tag. JoinBytes copies them, so
    // the result shares nothing with the operands.
    return trace.Status(JoinBytes(ACPI_TYPE_BUFFER, {first, second, {kEndTag, sizeof(kEndTag)}}, actual_return_desc));
}

bool AcpiExGetIndexedByte(const AcpiOperandObject* reference, uint8_t* byte)
{
    const auto* target = static_cast<const AcpiOperandObject*>(reference->reference.object);
    if (!AcpiIsOperandObject(target) ||
        (target->common.type != ACPI_TYPE_BUFFER && target->common.type != ACPI_TYPE_STRING)) {
        return false;
    }
    const ByteRun run = BytesOf(target);
    // The index is tested against the length at the time of use, since the container may have
    // changed after the reference was made. An index equal to the length is refused, so a String's
    // terminator is out of reach.
    if (!run.bytes || reference->reference.value >= run.length) {
        return false;
    }
    *byte = run.bytes[reference->reference.value];
    return true;
}

// RefOf: a reference to a named object, a Local's or Arg's own slot, or the Debug object.
AcpiStatus AcpiExGetObjectReference(AcpiOperandObject* obj_desc, AcpiOperandObject** return_desc,
                                    AcpiWalkState* /*walk_state*/)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});

    void* referenced = nullptr;
    // Despite its type the argument may be a namespace node, so the descriptor kind is settled
    // before a field is read.
    switch (AcpiGetDescriptorType(obj_desc)) {
    case ACPI_DESC_TYPE_OPERAND:
        if (obj_desc->common.type != ACPI_TYPE_LOCAL_REFERENCE) {
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        switch (obj_desc->reference.reference_class) {
        case ACPI_REFCLASS_LOCAL:
        case ACPI_REFCLASS_ARG:
            referenced = obj_desc->reference.object;  // the method's own slot
            break;
        // The Debug object has nothing to point at, so its reference carries a null target.
        case ACPI_REFCLASS_DEBUG:
            break;
        default:
            AcpiError(ACPI_HERE, "Invalid Reference Class 0x%2.2X", obj_desc->reference.reference_class);
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        break;
    case ACPI_DESC_TYPE_NAMED:
        referenced = obj_desc;
        break;
    default:
        AcpiError(ACPI_HERE, "Invalid descriptor type 0x%X", AcpiGetDescriptorType(obj_desc));
        return trace.Status(AE_TYPE);
    }

    AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    if (!reference) {
        return trace.Status(AE_NO_MEMORY);
    }
    reference->reference.reference_class = ACPI_REFCLASS_REFOF;
    reference->reference.object = referenced;
    // Object and node hold the same pointer, seen as two types. No reference is added to the
    // target here; the caller receives the new reference object.
    reference->reference.node = static_cast<AcpiNsNode*>(referenced);
    *return_desc = reference;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Object %p Type [%s], returning Reference %p\n", static_cast<void*>(obj_desc),
                     AcpiUtGetObjectTypeName(obj_desc), static_cast<void*>(reference));
    return trace.Status(AE_OK);
}
