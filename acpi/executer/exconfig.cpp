// The dynamic table operators: Load, LoadTable and Unload.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("exconfig", ACPI_EXECUTER);

namespace {

AcpiPhysicalAddress AddressOf(const void* pointer)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(pointer));
}

// Installs a table image made here (the list frees it when uninstalled)
// and loads it below the root; the interpreter lock is given up meanwhile.
ACPI_MUST_CHECK AcpiStatus InstallAndLoad(AcpiTableHeader* table, uint32_t* table_index)
{
    AcpiInfo("Dynamic OEM Table Load:");
    uint32_t index = ACPI_UINT32_MAX;
    AcpiStatus status = AE_OK;
    {
        InterpreterUnlock unlocked;
        status = AcpiTbInstallStandardTable(AddressOf(table), ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL, true, true, &index);
        if (AcpiSuccess(status) && index == ACPI_UINT32_MAX) {
            status = AE_NO_MEMORY;  // the list could not grow
        }
        if (AcpiFailure(status)) {
            AcpiOsFree(table);
        } else {
            status = AcpiTbLoadTable(index, AcpiGbl_RootNode);
        }
    }
    *table_index = index;
    return status;
}

// Completes what a load created; runs without the interpreter lock because
// it may evaluate AML of its own.
void InitializeNewObjects()
{
    InterpreterUnlock unlocked;
    // Objects that fail to initialize report it; the table stays loaded.
    (void)AcpiNsInitializeObjects();
}

// The DdbHandle of a table just loaded, once what the load created is complete.
ACPI_MUST_CHECK AcpiStatus HandleForLoadedTable(uint32_t table_index, AcpiOperandObject** ddb_handle)
{
    const AcpiStatus status = AcpiExAddTable(table_index, ddb_handle);
    if (AcpiSuccess(status)) {
        InitializeNewObjects();
    }
    return status;
}

// The String operand's text, or "" for anything else.
const char* TextOf(const AcpiOperandObject* operand)
{
    if (!operand || operand->common.type != ACPI_TYPE_STRING || !operand->string.pointer) {
        return "";
    }
    return operand->string.pointer;
}

}  // namespace

AcpiStatus AcpiExRegionRead(AcpiOperandObject* obj_desc, uint32_t length, uint8_t* buffer)
{
    for (uint32_t offset = 0; offset < length; offset++) {
        uint64_t value = 0;
        const AcpiStatus status = AcpiEvAddressSpaceDispatch(obj_desc, nullptr, ACPI_READ, offset, 8, &value);
        if (AcpiFailure(status)) {
            return status;
        }
        buffer[offset] = static_cast<uint8_t>(value);
    }
    return AE_OK;
}

// Wraps a table index in a DdbHandle: a Reference of the table class that
// stays valid until the table is unloaded through it.
AcpiStatus AcpiExAddTable(uint32_t table_index, AcpiOperandObject** ddb_handle)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject* handle = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    if (!handle) {
        return trace.Status(AE_NO_MEMORY);
    }
    handle->common.flags |= AOPOBJ_DATA_VALID;
    handle->reference.reference_class = ACPI_REFCLASS_TABLE;
    handle->reference.value = table_index;
    *ddb_handle = handle;
    return trace.Status(AE_OK);
}

// Load(source, target): a table read from a SystemMemory region or taken
// from a buffer is installed, loaded, and its DdbHandle stored into target.
AcpiStatus AcpiExLoadOp(AcpiOperandObject* obj_desc, AcpiOperandObject* target, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);

    AcpiTableHeader* table = nullptr;
    switch (obj_desc->common.type) {
    case ACPI_TYPE_REGION: {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Load table from Region %p\n", static_cast<void*>(obj_desc));
        if (obj_desc->region.space_id != ACPI_ADR_SPACE_SYSTEM_MEMORY) {
            return trace.Status(AE_AML_OPERAND_TYPE);
        }
        if (!(obj_desc->common.flags & AOPOBJ_DATA_VALID)) {
            AcpiStatus status = AcpiDsGetRegionArguments(obj_desc);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        AcpiTableHeader header{};
        AcpiStatus status = AcpiExRegionRead(obj_desc, sizeof(header), reinterpret_cast<uint8_t*>(&header));
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (header.length < sizeof(AcpiTableHeader)) {
            return trace.Status(AE_INVALID_TABLE_LENGTH);
        }
        // A table cannot be longer than the region it is read from; refused
        // before a firmware-given length is allocated.
        if (header.length > obj_desc->region.length) {
            return trace.Status(AE_AML_REGION_LIMIT);
        }
        table = static_cast<AcpiTableHeader*>(AcpiOsAllocate(header.length));
        if (!table) {
            return trace.Status(AE_NO_MEMORY);
        }
        status = AcpiExRegionRead(obj_desc, header.length, reinterpret_cast<uint8_t*>(table));
        if (AcpiFailure(status)) {
            AcpiOsFree(table);
            return trace.Status(status);
        }
        break;
    }
    case ACPI_TYPE_BUFFER: {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Load table from Buffer or Field %p\n", static_cast<void*>(obj_desc));
        if (obj_desc->buffer.length < sizeof(AcpiTableHeader)) {
            return trace.Status(AE_INVALID_TABLE_LENGTH);
        }
        uint32_t length = 0;
        memcpy(&length, obj_desc->buffer.pointer + offsetof(AcpiTableHeader, length), sizeof(length));
        if (length < sizeof(AcpiTableHeader)) {
            return trace.Status(AE_INVALID_TABLE_LENGTH);
        }
        if (length > obj_desc->buffer.length) {
            return trace.Status(AE_AML_BUFFER_LIMIT);
        }
        table = static_cast<AcpiTableHeader*>(AcpiOsAllocate(length));
        if (!table) {
            return trace.Status(AE_NO_MEMORY);
        }
        memcpy(table, obj_desc->buffer.pointer, length);
        break;
    }
    default:
        return trace.Status(AE_AML_OPERAND_TYPE);
    }

    uint32_t table_index = 0;
    AcpiStatus status = InstallAndLoad(table, &table_index);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    AcpiOperandObject* ddb_handle = nullptr;
    status = HandleForLoadedTable(table_index, &ddb_handle);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    status = AcpiExStore(ddb_handle, target, walk_state);
    if (AcpiFailure(status)) {
        // The store's failure is the one to report.
        (void)AcpiExUnloadTable(ddb_handle);
    }
    AcpiUtRemoveReference(ddb_handle);
    return trace.Status(status);
}

// LoadTable(signature, OEM ID, OEM table ID, root path, parameter path,
// parameter data): loads an installed table found by its header fields.
// The result is its DdbHandle, or the Integer 0 when no table matches.
AcpiStatus AcpiExLoadTableOp(AcpiWalkState* walk_state, AcpiOperandObject** return_desc)
{
    AcpiTraceScope trace(kThisModule);

    AcpiOperandObject** operand = walk_state->operands;
    uint32_t table_index = 0;
    AcpiStatus status = AE_OK;
    {
        InterpreterUnlock unlocked;
        status = AcpiTbFindTable(TextOf(operand[0]), TextOf(operand[1]), TextOf(operand[2]), &table_index);
    }
    if (status == AE_NOT_FOUND) {
        AcpiOperandObject* zero = AcpiUtCreateIntegerObject(0);
        if (!zero) {
            return trace.Status(AE_NO_MEMORY);
        }
        *return_desc = zero;
        return trace.Status(AE_OK);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    AcpiNsNode* scope = AcpiNsScopeNode(walk_state->scope_info);
    AcpiNsNode* parent = AcpiGbl_RootNode;
    const char* root_path = TextOf(operand[3]);
    if (*root_path) {
        status = AcpiNsGetNodeUnlocked(scope, root_path, ACPI_NS_SEARCH_PARENT, &parent);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    AcpiNsNode* parameter_node = nullptr;
    const char* parameter_path = TextOf(operand[4]);
    if (*parameter_path) {
        AcpiNsNode* from = (parameter_path[0] == '\\' || parameter_path[0] == '^') ? scope : parent;
        status = AcpiNsGetNodeUnlocked(from, parameter_path, ACPI_NS_SEARCH_PARENT, &parameter_node);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    AcpiInfo("Dynamic OEM Table Load:");
    {
        InterpreterUnlock unlocked;
        status = AcpiTbLoadTable(table_index, parent);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    OperandRef ddb_handle;
    status = HandleForLoadedTable(table_index, ddb_handle.Out());
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    if (parameter_node) {
        status = AcpiExStore(operand[5], reinterpret_cast<AcpiOperandObject*>(parameter_node), walk_state);
        if (AcpiFailure(status)) {
            // The store's failure is the one to report.
            (void)AcpiExUnloadTable(ddb_handle.Get());
            return trace.Status(status);
        }
    }
    *return_desc = ddb_handle.HandOver();
    return trace.Status(AE_OK);
}

namespace {

// Whether node lies in what the table with owner_id created.
bool OwnedByTable(const AcpiNsNode* node, uint8_t owner_id)
{
    for (; node; node = node->parent) {
        if (node->owner_id == owner_id) {
            return true;
        }
    }
    return false;
}

// Whether this thread's AML is running inside the table: a method of it, or
// a scope that is one of its names or lies below one.  Unloading then would
// free nodes the running walks still stand on.
bool TableInUseHere(uint8_t owner_id)
{
    const AcpiThreadState* thread = AcpiGbl_CurrentWalkList;
    for (const AcpiWalkState* walk = thread ? thread->walk_state_list : nullptr; walk; walk = walk->next) {
        if (walk->method_node && walk->method_node != AcpiGbl_RootNode &&
            OwnedByTable(walk->method_node, owner_id)) {
            return true;
        }
        for (const AcpiGenericState* scope = walk->scope_info; scope; scope = scope->common.next) {
            if (OwnedByTable(scope->scope.node, owner_id)) {
                return true;
            }
        }
    }
    return false;
}

// Walk callback: stops at an alias of another table that points into this one.
ACPI_MUST_CHECK AcpiStatus FindAliasIntoTable(AcpiHandle object_handle, uint32_t /*level*/, void* context, void** return_value)
{
    const auto* node = static_cast<const AcpiNsNode*>(object_handle);
    const uint8_t owner_id = *static_cast<const uint8_t*>(context);
    if ((node->type != ACPI_TYPE_LOCAL_ALIAS && node->type != ACPI_TYPE_LOCAL_METHOD_ALIAS) ||
        OwnedByTable(node, owner_id)) {
        return AE_OK;
    }
    const auto* target = reinterpret_cast<const AcpiNsNode*>(node->object);
    if (target && AcpiGetDescriptorType(target) == ACPI_DESC_TYPE_NAMED && OwnedByTable(target, owner_id)) {
        *return_value = const_cast<AcpiNsNode*>(node);
        return AE_CTRL_TERMINATE;
    }
    return AE_OK;
}

// Whether an alias declared elsewhere still leads into the table; it would
// lead to a freed node once the table is gone.
bool AliasedFromOutside(uint8_t owner_id)
{
    void* found = nullptr;
    // A walk that stops early has found nothing more; the answer is in `found`.
    (void)AcpiNsWalkNamespace(ACPI_TYPE_ANY, AcpiGbl_RootNode, ACPI_UINT32_MAX, ACPI_NS_WALK_NO_UNLOCK,
                              FindAliasIntoTable, nullptr, &owner_id, &found);
    return found != nullptr;
}

}  // namespace

// Unload(handle): removes what the table's load created; the handle is
// useless afterwards.
AcpiStatus AcpiExUnloadTable(AcpiOperandObject* ddb_handle)
{
    AcpiTraceScope trace(kThisModule);

    AcpiWarning(ACPI_HERE, "Received request to unload an ACPI table");
    AcpiException(ACPI_HERE, AE_NOT_IMPLEMENTED, "AML Unload operator is not supported");

    if (!ddb_handle || AcpiGetDescriptorType(ddb_handle) != ACPI_DESC_TYPE_OPERAND ||
        ddb_handle->common.type != ACPI_TYPE_LOCAL_REFERENCE ||
        ddb_handle->reference.reference_class != ACPI_REFCLASS_TABLE ||
        !(ddb_handle->common.flags & AOPOBJ_DATA_VALID)) {
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
    const auto table_index = static_cast<uint32_t>(ddb_handle->reference.value);
    uint8_t owner_id = 0;
    if (AcpiSuccess(AcpiTbGetOwnerId(table_index, &owner_id)) && owner_id &&
        (TableInUseHere(owner_id) || AliasedFromOutside(owner_id))) {
        AcpiError(ACPI_HERE, "Table %u is still in use and stays loaded", table_index);
        return trace.Status(AE_ACCESS);
    }
    AcpiStatus status = AE_OK;
    {
        InterpreterUnlock unlocked;
        status = AcpiTbUnloadTable(table_index);
    }
    if (AcpiSuccess(status)) {
        ddb_handle->common.flags &= static_cast<uint8_t>(~AOPOBJ_DATA_VALID);
    }
    return trace.Status(status);
}
