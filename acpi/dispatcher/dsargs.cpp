// Deferred operands: the address and length of regions, the buffer and index
// of buffer fields, bank values and the contents of named Buffers and
// Packages, evaluated later by a short private walk over just their AML.

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dsargs", ACPI_DISPATCHER);

namespace {

// Runs one walk over the declaration's AML below a fresh "[EvalSubTree]" root.
ACPI_MUST_CHECK AcpiStatus RunDeferredWalk(AcpiNsNode* node, AcpiNsNode* scope_node, uint32_t aml_length,
                           const uint8_t* aml_start, uint8_t pass_number)
{
    AcpiParseObject* root_op = AcpiPsAllocOp(AML_INT_EVAL_SUBTREE_OP, aml_start);
    if (!root_op) {
        return AE_NO_MEMORY;
    }
    root_op->common.node = scope_node;

    AcpiWalkState* walk_state = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
    if (!walk_state) {
        AcpiPsDeleteParseTree(root_op);
        return AE_NO_MEMORY;
    }
    AcpiStatus status =
        AcpiDsInitAmlWalk(walk_state, root_op, nullptr, aml_start, aml_length, nullptr, pass_number);
    if (AcpiFailure(status)) {
        AcpiDsDeleteWalkState(walk_state);
        AcpiPsDeleteParseTree(root_op);
        return status;
    }
    walk_state->deferred_node = node;
    if (pass_number == ACPI_IMODE_LOAD_PASS1) {
        // The tree is kept so that the declaration op survives the walk.
        walk_state->parse_flags = ACPI_PARSE_DEFERRED_OP;
    }

    status = AcpiPsParseAml(walk_state);
    AcpiPsDeleteParseTree(root_op);
    return status;
}

AcpiOperandObject* ExtraOf(AcpiOperandObject* obj_desc)
{
    return AcpiNsGetSecondaryObject(obj_desc);
}

}  // namespace

AcpiStatus AcpiDsExecuteArguments(AcpiNsNode* node, AcpiNsNode* scope_node, uint32_t aml_length,
                                  const uint8_t* aml_start)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{aml_start});

    AcpiStatus status = RunDeferredWalk(node, scope_node, aml_length, aml_start, ACPI_IMODE_LOAD_PASS1);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = RunDeferredWalk(node, scope_node, aml_length, aml_start, ACPI_IMODE_EXECUTE);
    return trace.Status(status);
}

AcpiStatus AcpiDsGetBufferFieldArguments(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* extra = ExtraOf(obj_desc);
    AcpiNsNode* node = obj_desc->buffer_field.node;
    if (!extra || !node) {
        return trace.Status(AE_NOT_EXIST);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[%4.4s] BufferField Arg Init\n", AcpiUtGetNodeName(node));
    return trace.Status(AcpiDsExecuteArguments(node, node->parent, extra->extra.aml_length, extra->extra.aml_start));
}

AcpiStatus AcpiDsGetBankFieldArguments(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* extra = ExtraOf(obj_desc);
    AcpiNsNode* node = obj_desc->bank_field.node;
    if (!extra || !node) {
        return trace.Status(AE_NOT_EXIST);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[%4.4s] BankField Arg Init\n", AcpiUtGetNodeName(node));
    return trace.Status(AcpiDsExecuteArguments(node, node->parent, extra->extra.aml_length, extra->extra.aml_start));
}

AcpiStatus AcpiDsGetBufferArguments(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        return trace.Status(AE_OK);
    }
    AcpiNsNode* node = obj_desc->buffer.node;
    if (!node) {
        AcpiError(ACPI_HERE, "No pointer back to namespace node in buffer object %p", static_cast<void*>(obj_desc));
        return trace.Status(AE_AML_INTERNAL);
    }
    return trace.Status(AcpiDsExecuteArguments(node, node, obj_desc->buffer.aml_length, obj_desc->buffer.aml_start));
}

AcpiStatus AcpiDsGetPackageArguments(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    // Resolving its elements already: an element that names the package itself comes back here.
    if (obj_desc->common.flags & (AOPOBJ_DATA_VALID | AOPOBJ_RESOLVING_ELEMENTS)) {
        return trace.Status(AE_OK);
    }
    AcpiNsNode* node = obj_desc->package.node;
    if (!node) {
        AcpiError(ACPI_HERE, "No pointer back to namespace node in package %p", static_cast<void*>(obj_desc));
        return trace.Status(AE_AML_INTERNAL);
    }
    AcpiStatus status =
        AcpiDsExecuteArguments(node, node, obj_desc->package.aml_length, obj_desc->package.aml_start);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // A package built by module-level code kept its named elements for later:
    // the first use resolves them, as namespace initialization would.
    obj_desc->common.flags |= AOPOBJ_RESOLVING_ELEMENTS;
    status = AcpiUtWalkPackageTree(obj_desc, nullptr, AcpiDsInitPackageElement, nullptr);
    obj_desc->common.flags &= static_cast<uint8_t>(~AOPOBJ_RESOLVING_ELEMENTS);
    if (AcpiSuccess(status)) {
        obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    }
    return trace.Status(status);
}

AcpiStatus AcpiDsGetRegionArguments(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* extra = ExtraOf(obj_desc);
    if (!extra) {
        return trace.Status(AE_NOT_EXIST);
    }
    AcpiNsNode* node = obj_desc->region.node;
    ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[%4.4s] OpRegion Arg Init at AML %p\n", AcpiUtGetNodeName(node),
                     static_cast<void*>(extra->extra.aml_start));
    const AcpiStatus status =
        AcpiDsExecuteArguments(node, extra->extra.scope_node, extra->extra.aml_length, extra->extra.aml_start);
    // The walk's region operands recorded the address range; adding it here as
    // well would leave a second record that the region's removal never takes.
    return trace.Status(status);
}
