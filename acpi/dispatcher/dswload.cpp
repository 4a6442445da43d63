// Declaration handlers of the parse-only walk that evaluates deferred
// arguments, and the initialization of a table's objects after its load.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dswload", ACPI_DISPATCHER);

bool AcpiGbl_AutoSerializeMethods = true;

namespace {

// What one table brought into the namespace.
struct InitWalkInfo {
    uint32_t object_count;
    uint32_t device_count;
    uint32_t op_region_count;
    uint32_t method_count;
    uint32_t serial_method_count;
    uint32_t non_serial_method_count;
    uint32_t serialized_method_count;  // serialized by the scan
    uint32_t table_index;
    uint8_t owner_id;
};

}  // namespace

// Gives the deferred node to the declaration right below the walk's root,
// the one whose operands are evaluated.  One that firmware nests among those
// operands is refused: it would build its own kind of object into the other's.
AcpiStatus AcpiDsGetDeferredNode(AcpiWalkState* walk_state, const AcpiParseObject* parent, uint16_t opcode,
                                 AcpiNsNode** node)
{
    if (parent && parent->common.aml_opcode == AML_INT_EVAL_SUBTREE_OP) {
        *node = walk_state->deferred_node;
        return AE_OK;
    }
    AcpiError(ACPI_HERE, "Declaration of [%s] among the operands of [%4.4s]", AcpiPsGetOpcodeName(opcode),
              AcpiUtGetNodeName(walk_state->deferred_node));
    return AE_AML_BAD_OPCODE;
}

// Begin handler of a deferred-argument parse: the declaration at the top is
// the one being evaluated, so it takes the deferred node without any lookup.
AcpiStatus AcpiDsLoad1BeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op)
{
    AcpiParseObject* op = walk_state->op;
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    if (op) {
        if (!(walk_state->op_info->flags & AML_NAMED) || op->common.node) {
            if (out_op) {
                *out_op = op;
            }
            return trace.Status(AE_OK);
        }
    } else {
        const char* name_string = nullptr;
        const AcpiStatus status = AcpiPsGetNextNamestring(&walk_state->parser_state, &name_string);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiDsGetDeferredNode(
        walk_state, op ? op->common.parent : AcpiPsGetParentScope(&walk_state->parser_state), walk_state->opcode,
        &node);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (!op) {
        op = AcpiPsAllocOp(walk_state->opcode, walk_state->aml);
        if (!op) {
            return trace.Status(AE_NO_MEMORY);
        }
        AcpiPsAppendArg(AcpiPsGetParentScope(&walk_state->parser_state), op);
    }
    op->common.node = node;
    if (node) {
        AcpiPsSetName(op, node->name.integer);
    }
    if (out_op) {
        *out_op = op;
    }
    return trace.Status(AE_OK);
}

// End handler of a deferred-argument parse.  The objects already exist
// (fields, regions and data objects were made when they were declared), so
// nothing is created or replaced here.
AcpiStatus AcpiDsLoad1EndOp(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state->op});
    return trace.Status(AE_OK);
}

// Walk callback: counts one node of the table and prepares it for use
// (serialization scan of methods, region initialization).  Never fails.
AcpiStatus AcpiDsInitOneObject(AcpiHandle object_handle, uint32_t /*level*/, void* context, void** /*return_value*/)
{
    auto* info = static_cast<InitWalkInfo*>(context);
    auto* node = static_cast<AcpiNsNode*>(object_handle);
    if (node->owner_id != info->owner_id) {
        return AE_OK;
    }
    info->object_count++;

    switch (AcpiNsGetType(node)) {
    case ACPI_TYPE_REGION: {
        const AcpiStatus status = AcpiDsInitializeRegion(node);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "During Region initialization %p [%4.4s]", static_cast<void*>(node),
                          AcpiUtGetNodeName(node));
        }
        info->op_region_count++;
        break;
    }
    case ACPI_TYPE_METHOD: {
        info->method_count++;
        auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        if (!method) {
            break;
        }
        if (method->method.info_flags & ACPI_METHOD_SERIALIZED) {
            info->serial_method_count++;
            break;
        }
        if (AcpiGbl_AutoSerializeMethods) {
            // Best effort: a method that cannot be scanned stays as declared.
            (void)AcpiDsAutoSerializeMethod(node, method);
            if (method->method.info_flags & ACPI_METHOD_SERIALIZED) {
                info->serial_method_count++;
                info->serialized_method_count++;
                break;
            }
        }
        info->non_serial_method_count++;
        break;
    }
    case ACPI_TYPE_DEVICE:
        info->device_count++;
        break;
    default:
        break;
    }
    return AE_OK;
}

// Initializes the objects one table created below start_node.  The caller
// holds the interpreter lock, so the walk runs without unlocking.
AcpiStatus AcpiDsInitializeObjects(uint32_t table_index, AcpiNsNode* start_node)
{
    AcpiTraceScope trace(kThisModule);

    InitWalkInfo info{};
    info.table_index = table_index;
    AcpiStatus status = AcpiTbGetOwnerId(table_index, &info.owner_id);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "**** Starting initialization of namespace objects ****\n");

    status = AcpiNsWalkNamespace(ACPI_TYPE_ANY, start_node, ACPI_UINT32_MAX, ACPI_NS_WALK_NO_UNLOCK,
                                 AcpiDsInitOneObject, nullptr, &info, nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "During WalkNamespace");
    }

    AcpiTableHeader* table = nullptr;
    if (AcpiSuccess(AcpiGetTableByIndex(table_index, &table)) && table) {
        if (table_index == AcpiGbl_DsdtIndex) {
            ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT, "\nACPI table initialization:\n");
        }
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT,
                             "Table [%4.4s: %-8.8s] (id %.2X) - %4u Objects with %3u Devices, %3u Regions, %4u Methods "
                             "(%u/%u/%u Serial/Non/Cvt)\n",
                             table->signature, table->oem_table_id, info.owner_id, info.object_count,
                             info.device_count, info.op_region_count, info.method_count, info.serial_method_count,
                             info.non_serial_method_count, info.serialized_method_count);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "%u Methods, %u Regions\n", info.method_count, info.op_region_count);
    return trace.Status(AE_OK);
}
