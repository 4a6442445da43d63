// Hardware, unique, class and compatible IDs of a device as text records.
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utids", ACPI_UTILITIES);

namespace {

// An ID record with room for text_size bytes of text right behind it.
AcpiPnpDeviceId* AllocateId(uint32_t text_size)
{
    auto* id = static_cast<AcpiPnpDeviceId*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiPnpDeviceId) + text_size));
    if (id) {
        id->string = reinterpret_cast<char*>(id + 1);
    }
    return id;
}

// Bytes of the text an Integer or String ID becomes, terminator included.
uint32_t IdTextSize(const AcpiOperandObject* object, uint32_t integer_text_size)
{
    return object->common.type == ACPI_TYPE_INTEGER ? integer_text_size : object->string.length + 1;
}

// Writes an Integer (as EISA ID or decimal) or a String ID into text;
// returns the record length.
uint32_t WriteIdText(const AcpiOperandObject* object, bool integer_is_eisa, char* text)
{
    if (object->common.type == ACPI_TYPE_INTEGER) {
        if (integer_is_eisa) {
            AcpiExEisaIdToString(text, object->integer.value);
            return ACPI_EISAID_STRING_SIZE;
        }
        AcpiExIntegerToString(text, object->integer.value);
        return static_cast<uint32_t>(strlen(text)) + 1;
    }
    memcpy(text, object->string.pointer, object->string.length);
    text[object->string.length] = '\0';
    return object->string.length + 1;
}

// _HID and _UID: an Integer or a String, one record.
ACPI_MUST_CHECK AcpiStatus ExecuteSingleId(AcpiNsNode* device_node, const char* name, bool integer_is_eisa,
                           uint32_t integer_text_size, AcpiPnpDeviceId** return_id)
{
    OperandRef object;
    AcpiStatus status =
        AcpiUtEvaluateObject(device_node, name, ACPI_BTYPE_INTEGER | ACPI_BTYPE_STRING, object.Out());
    if (AcpiFailure(status)) {
        return status;
    }
    AcpiPnpDeviceId* id = AllocateId(IdTextSize(object.Get(), integer_text_size));
    if (!id) {
        return AE_NO_MEMORY;
    }
    id->length = WriteIdText(object.Get(), integer_is_eisa, id->string);
    *return_id = id;
    return AE_OK;
}

}  // namespace

// The device's hardware ID; a numeric one becomes its seven-character EISA text.
AcpiStatus AcpiUtExecute_HID(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(ExecuteSingleId(device_node, "_HID", true, ACPI_EISAID_STRING_SIZE, return_id));
}

// The device's unique ID; a numeric one becomes its decimal text.
AcpiStatus AcpiUtExecute_UID(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(ExecuteSingleId(device_node, "_UID", false, ACPI_INTEGER_TEXT_SIZE, return_id));
}

// The device's PCI class as six hexadecimal digits from the first three
// elements of the _CLS package.
AcpiStatus AcpiUtExecute_CLS(AcpiNsNode* device_node, AcpiPnpDeviceId** return_id)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* object = nullptr;
    AcpiStatus status = AcpiUtEvaluateObject(device_node, "_CLS", ACPI_BTYPE_PACKAGE, &object);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    uint8_t class_code[3] = {};
    for (uint32_t index = 0; index < 3 && index < object->package.count; index++) {
        const AcpiOperandObject* element = object->package.elements[index];
        if (element && element->common.type == ACPI_TYPE_INTEGER) {
            class_code[index] = static_cast<uint8_t>(element->integer.value);
        }
    }
    AcpiUtRemoveReference(object);

    AcpiPnpDeviceId* id = AllocateId(ACPI_PCICLS_STRING_SIZE);
    if (!id) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiExPciClsToString(id->string, class_code);
    id->length = ACPI_PCICLS_STRING_SIZE;
    *return_id = id;
    return trace.Status(AE_OK);
}

// The device's compatible IDs: one value or a package of them, each an
// Integer (EISA text) or a String, as one list block.
AcpiStatus AcpiUtExecute_CID(AcpiNsNode* device_node, AcpiPnpDeviceIdList** return_cid_list)
{
    AcpiTraceScope trace(kThisModule);

    OperandRef held;
    AcpiStatus status = AcpiUtEvaluateObject(device_node, "_CID",
                                             ACPI_BTYPE_INTEGER | ACPI_BTYPE_STRING | ACPI_BTYPE_PACKAGE, held.Out());
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    AcpiOperandObject* object = held.Get();
    AcpiOperandObject** elements = &object;
    uint32_t count = 1;
    if (object->common.type == ACPI_TYPE_PACKAGE) {
        elements = object->package.elements;
        count = object->package.count;
    }

    AcpiSize text_bytes = 0;
    for (uint32_t index = 0; index < count; index++) {
        const AcpiOperandObject* element = elements[index];
        if (!element ||
            (element->common.type != ACPI_TYPE_INTEGER && element->common.type != ACPI_TYPE_STRING)) {
            return trace.Status(AE_TYPE);
        }
        text_bytes += IdTextSize(element, ACPI_EISAID_STRING_SIZE);
    }

    const AcpiSize list_size = sizeof(AcpiPnpDeviceIdList) + count * sizeof(AcpiPnpDeviceId) + text_bytes;
    auto* list = static_cast<AcpiPnpDeviceIdList*>(ACPI_ALLOCATE_ZEROED(list_size));
    if (!list) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiPnpDeviceId* ids = list->Ids();
    char* text = reinterpret_cast<char*>(ids + count);
    for (uint32_t index = 0; index < count; index++) {
        ids[index].string = text;
        ids[index].length = WriteIdText(elements[index], true, text);
        text += ids[index].length;
    }
    list->count = count;
    list->list_size = static_cast<uint32_t>(list_size);
    *return_cid_list = list;
    return trace.Status(AE_OK);
}
