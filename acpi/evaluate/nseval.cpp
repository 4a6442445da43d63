// The core of every evaluation: find the node, run its method or read its
// value, and hand the result back in the evaluation request.
#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nseval", ACPI_NAMESPACE);

namespace {

// Types that name a place in the namespace rather than a value.
bool HoldsNoData(AcpiObjectType type)
{
    switch (type) {
    case ACPI_TYPE_ANY:
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_EVENT:
    case ACPI_TYPE_MUTEX:
    case ACPI_TYPE_REGION:
    case ACPI_TYPE_THERMAL:
    case ACPI_TYPE_LOCAL_SCOPE:
        return true;
    default:
        return false;
    }
}

ACPI_MUST_CHECK AcpiStatus Evaluate(AcpiEvaluateInfo* info)
{
    info->return_object = nullptr;
    info->node_flags = info->node->flags;
    info->obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(info->node));
    info->predefined = AcpiUtMatchPredefinedMethod(info->node->name.ascii);

    uint32_t param_count = 0;
    for (AcpiOperandObject** parameter = info->parameters; parameter && *parameter; parameter++) {
        param_count++;
    }
    if (param_count > ACPI_MAX_EVALUATION_ARGS) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Excess arguments (%u) - using only %u", param_count, ACPI_MAX_EVALUATION_ARGS);
        param_count = ACPI_MAX_EVALUATION_ARGS;
    }
    info->param_count = static_cast<uint16_t>(param_count);
    AcpiNsCheckAcpiCompliance(info->full_pathname, info->node, info->predefined);
    AcpiNsCheckArgumentCount(info->full_pathname, info->node, info->param_count, info->predefined);
    AcpiNsCheckArgumentTypes(info);

    AcpiStatus status = AE_OK;
    const AcpiObjectType type = info->node->type;
    if (HoldsNoData(type)) {
        AcpiError(ACPI_HERE, "%s: This object type [%s] never contains data and cannot be evaluated",
                  info->full_pathname, AcpiUtGetTypeName(type));
        return AE_TYPE;
    }
    if (type == ACPI_TYPE_METHOD) {
        if (!info->obj_desc) {
            AcpiError(ACPI_HERE, "%s: Method has no attached sub-object", info->full_pathname);
            return AE_NULL_OBJECT;
        }
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "**** Execute method [%s] at AML address %p length %X\n",
                         info->full_pathname, static_cast<void*>(info->obj_desc->method.aml_start),
                         info->obj_desc->method.aml_length);
        {
            InterpreterLock locked;
            status = AcpiPsExecuteMethod(info);
        }
    } else {
        // The node's value is the result: the object itself for data
        // objects, a field's contents for fields.
        AcpiNsNode* value = info->node;
        {
            InterpreterLock locked;
            status = AcpiExResolveNodeToValue(&value, nullptr);
        }
        if (AcpiFailure(status)) {
            info->return_object = nullptr;
            return status;
        }
        info->return_object = reinterpret_cast<AcpiOperandObject*>(value);
        status = AE_CTRL_RETURN_VALUE;
    }

    // Warnings and repairs only: the caller gets whatever object is left.
    // A data object's value is the namespace's own object, which AML on
    // another thread may use meanwhile, so repairs happen under the lock.
    {
        InterpreterLock locked;
        // The checks warn and repair by themselves; the evaluation's own status stands.
        (void)AcpiNsCheckReturnValue(info->node, info, info->param_count, status, &info->return_object);
    }

    if (info->return_object && (info->flags & ACPI_IGNORE_RETURN_VALUE)) {
        AcpiUtRemoveReference(info->return_object);
        info->return_object = nullptr;
    }
    if (status == AE_CTRL_RETURN_VALUE) {
        return AE_OK;
    }
    if (AcpiFailure(status) && info->return_object) {
        AcpiUtRemoveReference(info->return_object);
        info->return_object = nullptr;
    }
    return status;
}

}  // namespace

// Runs the method at the request's node (or path below its prefix node), or
// reads the data object there.  Objects that hold no data are refused.
AcpiStatus AcpiNsEvaluate(AcpiEvaluateInfo* info)
{
    AcpiTraceScope trace(kThisModule);

    if (!info) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!info->node) {
        AcpiStatus status =
            AcpiNsGetNode(info->prefix_node, info->relative_pathname, ACPI_NS_NO_UPSEARCH, &info->node);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    if (info->node->type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
        info->node = reinterpret_cast<AcpiNsNode*>(info->node->object);
    }

    info->full_pathname = AcpiNsGetNormalizedPathname(info->node, true);
    if (!info->full_pathname) {
        return trace.Status(AE_NO_MEMORY);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "%s [%p] Value %p\n", info->full_pathname, static_cast<void*>(info->node),
                     static_cast<void*>(info->node->object));

    const AcpiStatus status = Evaluate(info);
    ACPI_FREE(info->full_pathname);
    info->full_pathname = nullptr;
    return trace.Status(status);
}
