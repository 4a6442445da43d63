// Final initialization of the data objects once all tables are loaded.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsinit", ACPI_NAMESPACE);

namespace {

struct InitWalkInfo {
    uint32_t object_count;
    uint32_t method_count;
    uint32_t op_region_count;
    uint32_t field_count;
    uint32_t buffer_count;
    uint32_t package_count;
    uint32_t field_init;
    uint32_t package_init;
};

// Evaluates the deferred arguments of a bank field, or of a package (which
// also resolves its named elements and marks it valid).
ACPI_MUST_CHECK AcpiStatus CompleteDeferredObject(AcpiOperandObject* object)
{
    if (object->common.type == ACPI_TYPE_LOCAL_BANK_FIELD) {
        return AcpiDsGetBankFieldArguments(object);
    }
    return AcpiDsGetPackageArguments(object);
}

}  // namespace

// Counts one node and completes its object if its arguments were deferred.
AcpiStatus AcpiNsInitOneObject(AcpiHandle object_handle, uint32_t /*level*/, void* context, void** /*return_value*/)
{
    auto* node = static_cast<AcpiNsNode*>(object_handle);
    auto* info = static_cast<InitWalkInfo*>(context);

    info->object_count++;
    const AcpiObjectType type = AcpiNsGetType(node);
    auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (!object || AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        return AE_OK;
    }
    switch (type) {
    case ACPI_TYPE_METHOD:
        info->method_count++;
        return AE_OK;
    case ACPI_TYPE_REGION:
        info->op_region_count++;
        break;
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
        info->field_count++;
        break;
    case ACPI_TYPE_BUFFER:
        info->buffer_count++;
        break;
    case ACPI_TYPE_PACKAGE:
        info->package_count++;
        break;
    default:
        return AE_OK;
    }
    if (object->common.flags & AOPOBJ_DATA_VALID) {
        return AE_OK;
    }

    AcpiStatus status = AE_OK;
    {
        MutexGuard interpreter(ACPI_MTX_Interpreter);
        status = interpreter.Status();
        if (AcpiSuccess(status)) {
            switch (type) {
            case ACPI_TYPE_LOCAL_BANK_FIELD:
                info->field_init++;
                status = CompleteDeferredObject(object);
                break;
            case ACPI_TYPE_PACKAGE:
                info->package_init++;
                status = CompleteDeferredObject(object);
                break;
            default:
                // Regions, buffer fields and buffers are complete once loaded.
                status = AE_TYPE;
                AcpiException(ACPI_HERE, status, "Opcode is not deferred [%4.4s] (%s)", AcpiUtGetNodeName(node),
                              AcpiUtGetTypeName(type));
                break;
            }
        }
    }
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not execute arguments for [%4.4s] (%s)", AcpiUtGetNodeName(node),
                      AcpiUtGetTypeName(type));
    }
    return AE_OK;
}

// Completes one package whose elements were deferred.
AcpiStatus AcpiNsInitOnePackage(AcpiHandle object_handle, uint32_t /*level*/, void* /*context*/,
                                void** /*return_value*/)
{
    auto* node = static_cast<AcpiNsNode*>(object_handle);
    auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (!object || AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND ||
        object->common.type != ACPI_TYPE_PACKAGE || (object->common.flags & AOPOBJ_DATA_VALID)) {
        return AE_OK;
    }
    (void)AcpiDsGetPackageArguments(object);  // left incomplete, the package is retried where it is used
    return AE_OK;
}

// Completes the data objects whose arguments were deferred while the tables loaded.
AcpiStatus AcpiNsInitializeObjects()
{
    AcpiTraceScope trace(kThisModule);

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "[Init] Completing Initialization of ACPI Objects\n");
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "**** Starting initialization of namespace objects ****\n");
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT, "Final data object initialization: ");

    InitWalkInfo info{};
    const AcpiStatus status = AcpiWalkNamespace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX,
                                                AcpiNsInitOneObject, nullptr, &info, nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "During WalkNamespace");
    }

    ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT, "Namespace contains %u (0x%X) objects\n", info.object_count,
                         info.object_count);
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "%u Control Methods found\n%u Op Regions found\n", info.method_count,
                     info.op_region_count);
    return trace.Status(AE_OK);
}
