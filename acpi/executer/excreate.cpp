// Creation of the named objects AML declares: Alias, Event, Mutex,
// OperationRegion, Processor, PowerResource and Method.
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Turns the operands of AML declarations into objects hanging from namespace nodes. Apart from
// Alias, every creator hands CreateNamedObject a lambda that fills in the fields of its type,
// while allocation, attachment and reference handling stay in that one place. Alias builds no
// object and links its node straight to another node. Region and Method store pointers into the
// AML stream rather than copies, so those bytes must outlive the objects. Operand slots are read
// by fixed position and must be filled before a creator runs.
ACPI_MODULE("excreate", ACPI_EXECUTER);

namespace {

// The slots are typed as operand objects, but a declaration's name arrives as a namespace node.
// The cast is unchecked, so the index must be one that holds a node.
AcpiNsNode* NodeOperand(AcpiWalkState* walk_state, uint32_t index)
{
    return reinterpret_cast<AcpiNsNode*>(walk_state->operands[index]);
}

// Makes an object of `type`, lets `fill` set it up and attaches it to the
// node; the creator's reference is dropped either way, so a failed fill
// leaves nothing behind.
template <typename Fill>
ACPI_MUST_CHECK AcpiStatus CreateNamedObject(AcpiNsNode* node, AcpiObjectType type, Fill fill)
{
    AcpiOperandObject* obj_desc = AcpiUtCreateInternalObject(type);
    if (!obj_desc) {
        return AE_NO_MEMORY;
    }
    // The object is filled before it is attached, so the node never shows a half-built one. A fill
    // may return early with an error, but must not drop the reference itself, as that happens
    // below on both paths.
    AcpiStatus status = fill(obj_desc);
    if (AcpiSuccess(status)) {
        status = AcpiNsAttachObject(node, obj_desc, type);
    }
    AcpiUtRemoveReference(obj_desc);
    return status;
}

}  // namespace

AcpiStatus AcpiExCreateAlias(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiNsNode* alias_node = NodeOperand(walk_state, 0);
    AcpiNsNode* target_node = NodeOperand(walk_state, 1);
    if (!alias_node || !target_node) {
        return trace.Status(AE_NULL_OBJECT);
    }
    // The target operand must have resolved to a name, never to a value.
    if (AcpiGetDescriptorType(target_node) != ACPI_DESC_TYPE_NAMED) {
        return trace.Status(AE_AML_OPERAND_TYPE);
    }

    // An alias of an alias points at the final target, one level deep.
    if (target_node->type == ACPI_TYPE_LOCAL_ALIAS || target_node->type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
        // An alias node's object field holds a node, as stored below, not an operand object. One
        // step is enough because aliases made here already point past other aliases.
        target_node = reinterpret_cast<AcpiNsNode*>(target_node->object);
        if (!target_node) {
            return trace.Status(AE_NULL_OBJECT);
        }
    }

    alias_node->object = reinterpret_cast<AcpiOperandObject*>(target_node);
    // This has to look at the target after the unwrapping above. With A an alias of method M, an
    // alias of A sees M's type and becomes a method alias too; A's own type would have made it a
    // plain one.
    alias_node->type = static_cast<uint8_t>(target_node->type == ACPI_TYPE_METHOD ? ACPI_TYPE_LOCAL_METHOD_ALIAS
                                                                                   : ACPI_TYPE_LOCAL_ALIAS);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExCreateEvent(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiNsNode* node = NodeOperand(walk_state, 0);
    return trace.Status(CreateNamedObject(node, ACPI_TYPE_EVENT, [](AcpiOperandObject* obj_desc) {
        // No units at the start and practically no upper limit: a wait blocks until a signal
        // arrives, and signals sent before anyone waits add up.
        return AcpiOsCreateSemaphore(ACPI_UINT32_MAX, 0, &obj_desc->event.os_semaphore);
    }));
}

AcpiStatus AcpiExCreateMutex(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiNsNode* node = NodeOperand(walk_state, 0);
    return trace.Status(CreateNamedObject(node, ACPI_TYPE_MUTEX, [&](AcpiOperandObject* obj_desc) {
        // One unit, available at once, so the first acquire succeeds and the next one waits for
        // the release.
        const AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &obj_desc->mutex.os_mutex);
        if (AcpiFailure(status)) {
            return status;
        }
        obj_desc->mutex.node = node;
        // SyncFlags: the level is the low four bits.
        obj_desc->mutex.sync_level = static_cast<uint8_t>(walk_state->operands[1]->integer.value & 0x0F);
        return AE_OK;
    }));
}

AcpiStatus AcpiExCreateRegion(const uint8_t* aml_start, uint32_t aml_length, uint8_t space_id,
                              AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiNsNode* node = walk_state->op->common.node;
    // A region that already has its object is left as it is and reported as success, so running
    // the declaration again neither replaces it nor resets its state.
    if (AcpiNsGetAttachedObject(node)) {
        return trace.Status(AE_OK);
    }

    if (!AcpiIsValidSpaceId(space_id)) {
        // The message does not stop the creation; the region keeps the id it was given.
        AcpiError(ACPI_HERE, "Invalid/unknown Address Space ID: 0x%2.2X", space_id);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "Region Type - %s (0x%X)\n", AcpiUtGetRegionName(space_id), space_id);

    return trace.Status(CreateNamedObject(node, ACPI_TYPE_REGION, [&](AcpiOperandObject* obj_desc) {
        // A region comes with a second object chained behind it, which keeps the AML range and the
        // scope for later use.
        AcpiOperandObject* extra = obj_desc->common.next_object;
        extra->extra.aml_start = const_cast<uint8_t*>(aml_start);
        extra->extra.aml_length = aml_length;
        // Without a scope on the walk's stack, names in the stored AML are tied to the namespace
        // root.
        extra->extra.scope_node =
            walk_state->scope_info ? AcpiNsScopeNode(walk_state->scope_info) : AcpiGbl_RootNode;

        obj_desc->region.space_id = space_id;
        // Address and length are not evaluated here. The zeros are placeholders, and the cleared
        // initialized flag below tells them from real values.
        obj_desc->region.address = 0;
        obj_desc->region.length = 0;
        obj_desc->region.handler = nullptr;
        obj_desc->region.node = node;
        obj_desc->common.flags &= static_cast<uint8_t>(
            ~(AOPOBJ_OBJECT_INITIALIZED | AOPOBJ_REG_CONNECTED | AOPOBJ_SETUP_COMPLETE));
        return AE_OK;
    }));
}

AcpiStatus AcpiExCreateProcessor(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiOperandObject** operands = walk_state->operands;
    AcpiNsNode* node = NodeOperand(walk_state, 0);
    return trace.Status(CreateNamedObject(node, ACPI_TYPE_PROCESSOR, [&](AcpiOperandObject* obj_desc) {
        // The id and the block length are cut to eight bits, so an id of 0x101 is stored as 0x01;
        // the address keeps its full width.
        obj_desc->processor.proc_id = static_cast<uint8_t>(operands[1]->integer.value);
        obj_desc->processor.address = operands[2]->integer.value;
        obj_desc->processor.length = static_cast<uint8_t>(operands[3]->integer.value);
        return AE_OK;
    }));
}

AcpiStatus AcpiExCreatePowerResource(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiOperandObject** operands = walk_state->operands;
    AcpiNsNode* node = NodeOperand(walk_state, 0);
    return trace.Status(CreateNamedObject(node, ACPI_TYPE_POWER, [&](AcpiOperandObject* obj_desc) {
        obj_desc->power_resource.system_level = static_cast<uint32_t>(operands[1]->integer.value);
        obj_desc->power_resource.resource_order = static_cast<uint32_t>(operands[2]->integer.value);
        return AE_OK;
    }));
}

AcpiStatus AcpiExCreateMethod(const uint8_t* aml_start, uint32_t aml_length, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    AcpiOperandObject** operands = walk_state->operands;
    AcpiNsNode* node = NodeOperand(walk_state, 0);
    const AcpiStatus status = CreateNamedObject(node, ACPI_TYPE_METHOD, [&](AcpiOperandObject* obj_desc) {
        obj_desc->method.aml_start = const_cast<uint8_t*>(aml_start);
        obj_desc->method.aml_length = aml_length;
        obj_desc->method.node = node;

        const auto method_flags = static_cast<uint8_t>(operands[1]->integer.value);
        obj_desc->method.param_count = method_flags & AML_METHOD_ARG_COUNT;
        // Flags of 0x2B mean three arguments, serialized, sync level 2. For a method that is not
        // serialized the level bits are ignored and both fields keep the values the object was
        // created with.
        if (method_flags & AML_METHOD_SERIALIZED) {
            obj_desc->method.info_flags = ACPI_METHOD_SERIALIZED;
            obj_desc->method.sync_level = static_cast<uint8_t>((method_flags & AML_METHOD_SYNC_LEVEL) >> 4);
        }
        return AE_OK;
    });
    // The method flags operand is consumed whatever happened.
    AcpiUtRemoveReference(operands[1]);
    // Clearing the slot keeps the released operand from being released again through the array.
    // The release has to follow the creation, since the lambda reads the flags.
    operands[1] = nullptr;
    return trace.Status(status);
}
