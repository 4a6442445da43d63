// Running a definition block's body as one module-level pseudo-method.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsparse", ACPI_NAMESPACE);

// Executes the whole table below start_node in one pass: declarations enter
// the namespace and module-level code runs in the order of the bytes.
AcpiStatus AcpiNsExecuteTable(uint32_t table_index, AcpiNsNode* start_node)
{
    AcpiTraceScope trace(kThisModule);

    if (!start_node) {
        return trace.Status(AE_NO_NAMESPACE);
    }
    AcpiTableHeader* table = nullptr;
    AcpiStatus status = AcpiGetTableByIndex(table_index, &table);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (table->length < sizeof(AcpiTableHeader)) {
        return trace.Status(AE_BAD_HEADER);
    }
    uint8_t owner_id = 0;
    status = AcpiTbGetOwnerId(table_index, &owner_id);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    OperandRef method(AcpiUtCreateInternalObject(ACPI_TYPE_METHOD));
    if (!method) {
        return trace.Status(AE_NO_MEMORY);
    }
    auto* info = static_cast<AcpiEvaluateInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiEvaluateInfo)));
    if (!info) {
        return trace.Status(AE_NO_MEMORY);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "%s: Create table pseudo-method for [%4.4s] @%p, method %p\n",
                     "AcpiNsExecuteTable", table->signature, static_cast<void*>(table),
                     static_cast<void*>(method.Get()));

    method->method.aml_start = reinterpret_cast<uint8_t*>(table) + sizeof(AcpiTableHeader);
    method->method.aml_length = table->length - static_cast<uint32_t>(sizeof(AcpiTableHeader));
    method->method.info_flags = ACPI_METHOD_MODULE_LEVEL;
    method->method.owner_id = owner_id;

    info->pass_number = ACPI_IMODE_EXECUTE;
    info->node = start_node;
    info->obj_desc = method.Get();
    info->node_flags = start_node->flags;
    info->full_pathname = AcpiNsGetNormalizedPathname(start_node, true);
    if (!info->full_pathname) {
        ACPI_FREE(info);
        return trace.Status(AE_NO_MEMORY);
    }

    ACPI_DEBUG_PRINT_RAW(ACPI_LV_EVALUATION, "%-26s:  (Definition Block level)\n", "Module-level evaluation");
    status = AcpiPsExecuteTable(info);
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_EVALUATION, "%-26s:  (Definition Block level)\n", "Module-level complete");

    // A Return in module-level code hands back a value that nobody takes.
    if (info->return_object) {
        AcpiUtRemoveReference(info->return_object);
    }
    ACPI_FREE(info->full_pathname);
    ACPI_FREE(info);
    return trace.Status(status);
}

// Parses a table into the namespace; this system always does it by executing it.
AcpiStatus AcpiNsParseTable(uint32_t table_index, AcpiNsNode* start_node)
{
    AcpiTraceScope trace(kThisModule);
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "%s: **** Start table execution pass\n", "AcpiNsParseTable");
    return trace.Status(AcpiNsExecuteTable(table_index, start_node));
}
