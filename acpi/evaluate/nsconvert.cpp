// Converters behind the repairs of returned objects: between Integer,
// String and Buffer, Strings to Unicode Buffers, empty results to resource
// templates, and name Strings to references.  A new object belongs to the
// caller; the original is left alone.
#include <algorithm>
#include <cstring>

#include "acpi/evaluate/predefined.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsconvert", ACPI_NAMESPACE);

namespace {

constexpr uint32_t kMaxBufferToInteger = 8;  // bytes of a 64-bit value
constexpr uint8_t kEndTagDescriptor[] = {0x79, 0x00};  // small End Tag, no checksum

bool IsType(const AcpiOperandObject* object, AcpiObjectType type)
{
    return object && object->common.type == type;
}

// A Buffer of these bytes, or null when it cannot be allocated.
AcpiOperandObject* NewBuffer(const uint8_t* bytes, uint32_t length)
{
    AcpiOperandObject* buffer = AcpiUtCreateBufferObject(length);
    if (buffer && length) {
        std::memcpy(buffer->buffer.pointer, bytes, length);
    }
    return buffer;
}

// An empty Buffer of `size` bytes, refused above the interpreter's object size.
ACPI_MUST_CHECK AcpiStatus SizedBuffer(uint64_t size, AcpiOperandObject** buffer)
{
    const AcpiStatus status = AcpiExCheckResultSize("Buffer", size);
    if (AcpiFailure(status)) {
        return status;
    }
    *buffer = AcpiUtCreateBufferObject(static_cast<AcpiSize>(size));
    return *buffer ? AE_OK : AE_NO_MEMORY;
}

// A Named Object reference to the node, holding the node's object.
AcpiOperandObject* NamedReference(AcpiNsNode* node)
{
    AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    if (!reference) {
        return nullptr;
    }
    reference->reference.reference_class = ACPI_REFCLASS_NAME;
    reference->reference.node = node;
    reference->reference.resolved = true;
    auto* attached = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (attached && AcpiGetDescriptorType(attached) == ACPI_DESC_TYPE_OPERAND) {
        AcpiUtAddReference(attached);
        reference->reference.object = attached;
    }
    return reference;
}

}  // namespace

// A String by its number text (its overflow is the failure), or a Buffer of
// at most 8 bytes read little-endian.
AcpiStatus AcpiNsConvertToInteger(AcpiOperandObject* original_object, AcpiOperandObject** return_object)
{
    uint64_t value = 0;
    if (IsType(original_object, ACPI_TYPE_STRING)) {
        const AcpiStatus status = AcpiUtStrtoul64(original_object->string.pointer, &value);
        if (AcpiFailure(status)) {
            return status;
        }
    } else if (IsType(original_object, ACPI_TYPE_BUFFER)) {
        const uint32_t length = original_object->buffer.length;
        if (length > kMaxBufferToInteger) {
            return AE_AML_OPERAND_TYPE;
        }
        for (uint32_t index = 0; index < length; index++) {
            value |= static_cast<uint64_t>(original_object->buffer.pointer[index]) << (index * 8);
        }
    } else {
        return AE_AML_OPERAND_TYPE;
    }

    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(value);
    if (!integer) {
        return AE_NO_MEMORY;
    }
    *return_object = integer;
    return AE_OK;
}

// An Integer as hexadecimal text (0 as the empty String), or a Buffer's
// bytes up to its first zero.
AcpiStatus AcpiNsConvertToString(AcpiOperandObject* original_object, AcpiOperandObject** return_object)
{
    if (IsType(original_object, ACPI_TYPE_INTEGER)) {
        // Zero is more likely "no string" than the text 0000000000000000.
        if (original_object->integer.value == 0) {
            AcpiOperandObject* empty = AcpiUtCreateStringObject(0);
            if (!empty) {
                return AE_NO_MEMORY;
            }
            *return_object = empty;
            return AE_OK;
        }
        AcpiOperandObject* text = nullptr;
        const AcpiStatus status = AcpiExConvertToString(original_object, &text, ACPI_IMPLICIT_CONVERT_HEX);
        if (AcpiFailure(status)) {
            return status;
        }
        *return_object = text;
        return AE_OK;
    }
    if (!IsType(original_object, ACPI_TYPE_BUFFER)) {
        return AE_AML_OPERAND_TYPE;
    }

    const uint8_t* bytes = original_object->buffer.pointer;
    const uint32_t size = original_object->buffer.length;
    const uint32_t length = size ? static_cast<uint32_t>(std::find(bytes, bytes + size, 0) - bytes) : 0;
    const AcpiStatus status = AcpiExCheckResultSize("String", length);
    if (AcpiFailure(status)) {
        return status;
    }
    AcpiOperandObject* text = AcpiUtCreateStringObject(length);
    if (!text) {
        return AE_NO_MEMORY;
    }
    if (length) {
        std::memcpy(text->string.pointer, bytes, length);
    }
    *return_object = text;
    return AE_OK;
}

// A String's characters without the terminator, a Package of Integers as
// 32-bit little-endian values, or an Integer's bytes.
AcpiStatus AcpiNsConvertToBuffer(AcpiOperandObject* original_object, AcpiOperandObject** return_object)
{
    if (IsType(original_object, ACPI_TYPE_INTEGER)) {
        AcpiOperandObject* buffer = nullptr;
        const AcpiStatus status = AcpiExConvertToBuffer(original_object, &buffer);
        if (AcpiFailure(status)) {
            return status;
        }
        *return_object = buffer;
        return AE_OK;
    }

    if (IsType(original_object, ACPI_TYPE_STRING)) {
        const uint32_t length = original_object->string.length;
        AcpiOperandObject* buffer = nullptr;
        if (const AcpiStatus status = SizedBuffer(length, &buffer); AcpiFailure(status)) {
            return status;
        }
        if (length) {
            std::memcpy(buffer->buffer.pointer, original_object->string.pointer, length);
        }
        *return_object = buffer;
        return AE_OK;
    }

    if (!IsType(original_object, ACPI_TYPE_PACKAGE)) {
        return AE_AML_OPERAND_TYPE;
    }
    // Every element must be an Integer before anything is allocated.
    const uint32_t count = original_object->package.count;
    AcpiOperandObject** elements = original_object->package.elements;
    for (uint32_t index = 0; index < count; index++) {
        if (!IsType(elements[index], ACPI_TYPE_INTEGER)) {
            return AE_AML_OPERAND_TYPE;
        }
    }
    const uint64_t size = uint64_t{count} * sizeof(uint32_t);
    AcpiOperandObject* buffer = nullptr;
    if (const AcpiStatus status = SizedBuffer(size, &buffer); AcpiFailure(status)) {
        return status;
    }
    uint8_t* out = buffer->buffer.pointer;
    for (uint32_t index = 0; index < count; index++) {
        const uint64_t value = elements[index]->integer.value;
        for (uint32_t byte = 0; byte < sizeof(uint32_t); byte++) {
            *out++ = static_cast<uint8_t>(value >> (byte * 8));
        }
    }
    *return_object = buffer;
    return AE_OK;
}

// A String becomes 16-bit characters with a 16-bit terminator; a Buffer is
// taken as Unicode already if it could hold one character.
AcpiStatus AcpiNsConvertToUnicode(AcpiNsNode* /*scope*/, AcpiOperandObject* original_object,
                                  AcpiOperandObject** return_object)
{
    if (!original_object) {
        return AE_OK;
    }
    if (IsType(original_object, ACPI_TYPE_BUFFER)) {
        return original_object->buffer.length < 2 ? AE_AML_OPERAND_VALUE : AE_OK;
    }
    if (!IsType(original_object, ACPI_TYPE_STRING)) {
        return AE_AML_OPERAND_TYPE;
    }

    const uint32_t length = original_object->string.length;
    const uint64_t size = uint64_t{length} * 2 + 2;
    AcpiOperandObject* buffer = nullptr;
    if (const AcpiStatus status = SizedBuffer(size, &buffer); AcpiFailure(status)) {
        return status;
    }
    // Each character widens as a signed byte: 0x80 and above get 0xFF above them.
    uint8_t* out = buffer->buffer.pointer;
    for (uint32_t index = 0; index < length; index++) {
        const auto unit = static_cast<uint16_t>(static_cast<int8_t>(original_object->string.pointer[index]));
        *out++ = static_cast<uint8_t>(unit);
        *out++ = static_cast<uint8_t>(unit >> 8);
    }
    *return_object = buffer;  // the last two bytes, zeroed at allocation, end the text
    return AE_OK;
}

// No result, an Integer 0 or an empty Buffer stands for an empty resource
// template: a lone End Tag.  A non-empty Buffer is taken as it is.
AcpiStatus AcpiNsConvertToResource(AcpiNsNode* /*scope*/, AcpiOperandObject* original_object,
                                   AcpiOperandObject** return_object)
{
    if (original_object) {
        if (IsType(original_object, ACPI_TYPE_INTEGER)) {
            if (original_object->integer.value != 0) {
                return AE_AML_OPERAND_TYPE;
            }
        } else if (IsType(original_object, ACPI_TYPE_BUFFER)) {
            if (original_object->buffer.length != 0) {
                return AE_OK;
            }
        } else {
            return AE_AML_OPERAND_TYPE;
        }
    }
    AcpiOperandObject* buffer = NewBuffer(kEndTagDescriptor, sizeof(kEndTagDescriptor));
    if (!buffer) {
        return AE_NO_MEMORY;
    }
    *return_object = buffer;
    return AE_OK;
}

// A String naming an object, looked up from scope and the scopes around it,
// becomes a Named Object reference to it.
AcpiStatus AcpiNsConvertToReference(AcpiNsNode* scope, AcpiOperandObject* original_object,
                                    AcpiOperandObject** return_object)
{
    if (!IsType(original_object, ACPI_TYPE_STRING)) {
        return AE_AML_OPERAND_TYPE;
    }
    char* internal_name = nullptr;
    AcpiStatus status = AcpiNsInternalizeName(original_object->string.pointer, &internal_name);
    if (AcpiFailure(status)) {
        return status;
    }

    // The caller's interpreter lock holds the namespace still.
    AcpiNsNode* node = nullptr;
    status = AcpiNsLookupFromNode(scope, internal_name, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                                  ACPI_NS_SEARCH_PARENT | ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node);
    AcpiOperandObject* reference = nullptr;
    if (AcpiFailure(status)) {
        AcpiGenericState scope_state{};
        scope_state.scope.descriptor_type = ACPI_DESC_TYPE_STATE_WSCOPE;
        scope_state.scope.node = scope;
        AcpiUtPrefixedNamespaceError(ACPI_HERE, &scope_state, internal_name, status);
    } else {
        reference = NamedReference(node);
        status = reference ? AE_OK : AE_NO_MEMORY;
    }
    ACPI_FREE(internal_name);
    if (AcpiFailure(status)) {
        return status;
    }
    *return_object = reference;
    return AE_OK;
}
