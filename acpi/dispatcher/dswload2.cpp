// Declaration handlers of execute-mode walks: the names that tables and
// methods declare as they run, and the objects attached to them.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Enters the names that AML declares into the namespace and gives their nodes the objects that go
// with them. The work is split around an op's arguments: AcpiDsLoad2BeginOp finds or creates the
// node and keeps it in op->common.node, then AcpiDsLoad2EndOp puts that node in operand slot 0 and
// picks the helper for the op's type. Both use the scope stack of the walk state: a scope entered
// by the begin handler is left by the end handler. The execution pass evaluates region, bank field
// and buffer field operands only after the end handler has succeeded.
ACPI_MODULE("dswload2", ACPI_DISPATCHER);

namespace {

// Space ID of a DataTableRegion, which has no SpaceID operand.
constexpr uint8_t kDataTableSpace = 0x7E;

// Checks the target of a Scope operator; integers, strings and buffers are
// turned into untyped scopes because real firmware scopes them.
ACPI_MUST_CHECK AcpiStatus CheckScopeTarget(AcpiWalkState* walk_state, AcpiNsNode* node)
{
    switch (node->type) {
    case ACPI_TYPE_ANY:
    case ACPI_TYPE_LOCAL_SCOPE:
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        return AE_OK;
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
        AcpiWarning(ACPI_HERE, "Type override - [%4.4s] had invalid type (%s) for Scope operator, changed to type ANY",
                    AcpiUtGetNodeName(node), AcpiUtGetTypeName(node->type));
        // The override stays on the node, so a later Scope on the same name takes the
        // ACPI_TYPE_ANY case and gives no second warning.
        node->type = ACPI_TYPE_ANY;
        // The begin handler enters the target's scope before this check, so the top record belongs
        // to this node and must show the same new type.
        if (walk_state->scope_info) {
            walk_state->scope_info->common.value = ACPI_TYPE_ANY;
        }
        return AE_OK;
    case ACPI_TYPE_METHOD:
        // The root may carry the method type while module-level code runs, and Scope(\) must still
        // work there. A Scope on any other method node falls through to the error.
        if (node == AcpiGbl_RootNode && (walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL)) {
            return AE_OK;
        }
        break;
    default:
        break;
    }
    AcpiError(ACPI_HERE, "Invalid type (%s) for target of Scope operator [%4.4s] (Cannot override)",
              AcpiUtGetTypeName(node->type), AcpiUtGetNodeName(node));
    return AE_AML_OPERAND_TYPE;
}

// Creates the executor object of Processor, PowerResource, Mutex, Event or Alias.
ACPI_MUST_CHECK AcpiStatus CreateNamedSimple(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    // The end handler has already set slot 0 to the node and num_operands to 1, so the arguments
    // land from slot 1 on.
    AcpiStatus status = AcpiDsCreateOperands(walk_state, op->common.value.arg);
    if (AcpiFailure(status)) {
        return status;
    }
    switch (op->common.aml_opcode) {
    case AML_PROCESSOR_OP:
        status = AcpiExCreateProcessor(walk_state);
        break;
    case AML_POWER_RESOURCE_OP:
        status = AcpiExCreatePowerResource(walk_state);
        break;
    case AML_MUTEX_OP:
        status = AcpiExCreateMutex(walk_state);
        break;
    case AML_EVENT_OP:
        status = AcpiExCreateEvent(walk_state);
        break;
    case AML_ALIAS_OP:
        // A null target name stands for Zero, an object: there is nothing to alias.
        if (walk_state->num_operands < 2 || !walk_state->operands[1] ||
            AcpiGetDescriptorType(walk_state->operands[1]) != ACPI_DESC_TYPE_NAMED) {
            AcpiError(ACPI_HERE, "Alias target is not a named object");
            status = AE_AML_OPERAND_TYPE;
            break;
        }
        status = AcpiExCreateAlias(walk_state);
        break;
    default:
        break;
    }
    // Operand 0 is the node, which holds no reference.
    for (uint32_t index = 1; index < walk_state->num_operands; index++) {
        if (walk_state->operands[index]) {
            AcpiUtRemoveReference(walk_state->operands[index]);
            walk_state->operands[index] = nullptr;
        }
    }
    return status;
}

// Regions, Names and Methods.
ACPI_MUST_CHECK AcpiStatus CreateNamedComplex(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiNsNode* node)
{
    AcpiParseObject* arg = op->common.value.arg;
    switch (op->common.aml_opcode) {
    case AML_REGION_OP:
    case AML_DATA_REGION_OP: {
        // Only a walk that runs a method creates the region object here. Other walks go straight
        // on to the checks below.
        if (walk_state->method_node) {
            uint8_t space_id = kDataTableSpace;
            if (op->common.aml_opcode == AML_REGION_OP) {
                // Only the low byte of the first argument counts: 0x180 would become 0x80. A
                // region without arguments gets space 0.
                space_id = arg ? static_cast<uint8_t>(arg->common.value.integer) : 0;
            }
            // The region gets the raw AML span of its arguments, not their values. Address and
            // length are worked out later, when AcpiDsExecEndOp calls AcpiDsEvalRegionOperands
            // after this handler returns.
            AcpiStatus status = AcpiExCreateRegion(op->named.data, op->named.length, space_id, walk_state);
            if (AcpiFailure(status)) {
                return status;
            }
        }
        if (walk_state->deferred_node) {
            // Evaluating the region's own arguments: it was initialized when declared.
            return AE_OK;
        }
        // A region declared before its space has a handler is normal; _REG
        // runs once the handler is installed.
        const AcpiStatus status = AcpiDsInitializeRegion(node);
        if (AcpiFailure(status)) {
            ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Region [%4.4s] not initialized yet, %s\n", AcpiUtGetNodeName(node),
                             AcpiFormatException(status));
        }
        return AE_OK;
    }
    case AML_NAME_OP:
        return AcpiDsCreateNode(walk_state, node, op);
    case AML_METHOD_OP: {
        // A node that already has its method object keeps it, so meeting the declaration again
        // neither replaces nor duplicates it.
        if (AcpiNsGetAttachedObject(node)) {
            return AE_OK;
        }
        AcpiStatus status = AcpiDsCreateOperands(walk_state, arg);
        if (AcpiFailure(status)) {
            return status;
        }
        // The body is passed on as a pointer and a length into the AML and is not executed here;
        // the operand slots hold only the declaration's arguments.
        status = AcpiExCreateMethod(op->named.data, op->named.length, walk_state);
        for (uint32_t index = 1; index < walk_state->num_operands; index++) {
            if (walk_state->operands[index]) {
                AcpiUtRemoveReference(walk_state->operands[index]);
                walk_state->operands[index] = nullptr;
            }
        }
        return status;
    }
    default:
        return AE_OK;
    }
}

// Field, BankField and IndexField: the elements, then the field objects.
ACPI_MUST_CHECK AcpiStatus CreateNamedField(AcpiWalkState* walk_state, AcpiParseObject* op)
{
    // In a method walk the elements are prepared first, and a failure there returns before a field
    // object is built.
    if (walk_state->method_node) {
        AcpiStatus status = AcpiDsInitFieldObjects(op, walk_state);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    AcpiParseObject* arg = op->common.value.arg;
    // The first argument names what the field is built on. Its node was stored in that argument op
    // earlier; it is null when there is no argument.
    AcpiNsNode* first_node = arg ? arg->common.node : nullptr;
    switch (op->common.aml_opcode) {
    case AML_FIELD_OP:
        return AcpiDsCreateField(op, first_node, walk_state);
    case AML_BANK_FIELD_OP:
        return AcpiDsCreateBankField(op, first_node, walk_state);
    case AML_INDEX_FIELD_OP:
        return AcpiDsCreateIndexField(op, first_node, walk_state);
    default:
        return AE_OK;
    }
}

}  // namespace

// True for a null name, alone or after root and parent prefixes: such a
// name reaches an existing scope and can never declare anything.
bool AcpiDsNameHasNoSegment(const char* name_string)
{
    if (!name_string) {
        return true;
    }
    // Steps over the prefixes only: "^^" ends at the terminator and gives true, while "^ABCD"
    // stops at A and gives false.
    while (*name_string == AML_ROOT_PREFIX || *name_string == AML_PARENT_PREFIX) {
        name_string++;
    }
    return *name_string == 0;
}

// Begin handler for declarations: enters a new name (creating its op when
// none exists yet) or finds the node of an existing declaration.
AcpiStatus AcpiDsLoad2BeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state->op});

    AcpiParseObject* op = walk_state->op;
    // One byte longer than a name segment and zeroed, so the four bytes copied in below always end
    // as a string.
    char name_segment[ACPI_NAMESEG_SIZE + 1] = {};
    const char* name_string = nullptr;

    if (op) {
        AcpiGenericState* control = walk_state->control_state;
        // The two begin handlers call each other, but not without end: AcpiDsExecBeginOp changes
        // the state to ACPI_CONTROL_PREDICATE_EXECUTING before it comes back here, so this test
        // then fails.
        if (control && control->common.state == ACPI_CONTROL_CONDITIONAL_EXECUTING) {
            // The body of a module-level If or While runs like method code.
            return trace.Status(AcpiDsExecBeginOp(walk_state, out_op));
        }
        const uint16_t flags = walk_state->op_info->flags;
        // Only ops flagged AML_NAMED go on, and they must also be AML_NSOPCODE or a name path.
        // Everything else leaves with success and its node untouched.
        if ((!(flags & AML_NSOPCODE) && walk_state->opcode != AML_INT_NAMEPATH_OP) || !(flags & AML_NAMED)) {
            return trace.Status(AE_OK);
        }
        if (walk_state->opcode == AML_INT_NAMEPATH_OP) {
            name_string = op->common.value.name;
            if (!name_string) {
                return trace.Status(AE_OK);
            }
        } else {
            // An op that exists already holds its name as a 32-bit integer. Copying the bytes
            // gives back the characters in memory order, and the lookup below then sees a single
            // segment without any path.
            const uint32_t name = AcpiPsGetName(op);
            memcpy(name_segment, &name, ACPI_NAMESEG_SIZE);
            name_string = name_segment;
        }
    } else {
        // Without an op the name is still in the AML stream. Reading it here also moves the parser
        // past it, towards the arguments.
        AcpiStatus status = AcpiPsGetNextNamestring(&walk_state->parser_state, &name_string);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    const AcpiObjectType object_type = walk_state->op_info->object_type;
    AcpiNsNode* node = nullptr;
    AcpiStatus status = AE_OK;

    switch (walk_state->opcode) {
    // The field operators leave node null, since they declare their elements and not a name of
    // their own. CreateNamedField deals with those at the end of the op.
    case AML_FIELD_OP:
    case AML_BANK_FIELD_OP:
    case AML_INDEX_FIELD_OP:
        break;

    case AML_INT_NAMEPATH_OP:
        // ACPI_IMODE_EXECUTE only finds names and never enters one, and the search may climb
        // through the parent scopes.
        status = AcpiNsLookup(walk_state->scope_info, name_string, object_type, ACPI_IMODE_EXECUTE,
                              ACPI_NS_SEARCH_PARENT, walk_state, &node);
        break;

    case AML_SCOPE_OP:
        if (op && op->common.node == AcpiGbl_RootNode) {
            node = op->common.node;
            // No lookup is made for the root, so its scope is pushed by hand. In the other branch
            // AcpiNsLookup does that through walk_state. Either way the end handler has one scope
            // to pop.
            status = AcpiDsScopeStackPush(node, object_type, walk_state);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        } else {
            status = AcpiNsLookup(walk_state->scope_info, name_string, object_type, ACPI_IMODE_EXECUTE,
                                  ACPI_NS_SEARCH_PARENT, walk_state, &node);
            if (AcpiFailure(status)) {
                AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name_string, status);
                return trace.Status(status);
            }
        }
        status = CheckScopeTarget(walk_state, node);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        break;

    default:
        // The node is known from an earlier step, so a lookup is needless and could fail on the
        // name itself. The scope must still be entered to match the pop in AcpiDsLoad2EndOp.
        if (op && op->common.node) {
            node = op->common.node;
            if (AcpiNsOpensScope(object_type)) {
                status = AcpiDsScopeStackPush(node, object_type, walk_state);
            }
            return trace.Status(status);
        }
        // This walk evaluates the arguments of something declared before, so entering the name
        // again would collide with its own node. The parent comes from the parser's scope when the
        // op is not built yet; a declaration nested deeper is refused.
        if (walk_state->deferred_node) {
            status = AcpiDsGetDeferredNode(
                walk_state, op ? op->common.parent : AcpiPsGetParentScope(&walk_state->parser_state),
                walk_state->opcode, &node);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
            break;
        }
        if (AcpiDsNameHasNoSegment(name_string)) {
            // The lookup would hand back the enclosing scope (or the root),
            // and the declaration would take over a node it did not create.
            AcpiError(ACPI_HERE, "Declaration of [%s] without a name", AcpiPsGetOpcodeName(walk_state->opcode));
            return trace.Status(AE_AML_BAD_NAME);
        }
        {
            // Upward search is off, or a name of the same spelling in an outer scope would be
            // taken for the new one. A method walk in the execute pass adds ACPI_NS_ERROR_IF_FOUND
            // and ACPI_NS_TEMPORARY, so a second declaration fails and the node lasts no longer
            // than the method. Module-level code in that pass adds only the first, and its names
            // stay.
            uint32_t flags = ACPI_NS_NO_UPSEARCH;
            if (walk_state->pass_number == ACPI_IMODE_EXECUTE) {
                flags |= ACPI_NS_ERROR_IF_FOUND;
                if (!(walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL)) {
                    flags |= ACPI_NS_TEMPORARY;
                }
            }
            // For a path such as ABCD.EFGH only the last segment may be new; ABCD has to exist
            // already.
            if (walk_state->op_info->flags & AML_NAMED) {
                flags |= ACPI_NS_PREFIX_MUST_EXIST;
            }
            // Unlike the name path and Scope lookups above, this load mode may create the node.
            status = AcpiNsLookup(walk_state->scope_info, name_string, object_type, ACPI_IMODE_LOAD_PASS2, flags,
                                  walk_state, &node);
            if (AcpiSuccess(status) && (flags & ACPI_NS_TEMPORARY)) {
                ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "***New Node [%4.4s] %p is temporary\n",
                                 AcpiUtGetNodeName(node), static_cast<void*>(node));
            }
        }
        break;
    }

    if (AcpiFailure(status)) {
        AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, name_string, status);
        return trace.Status(status);
    }

    // The op is built only after the lookup has succeeded, so a bad name leaves none to free. Only
    // this branch writes out_op, which is why AcpiDsExecBeginOp may pass null when the op exists.
    if (!op) {
        op = AcpiPsAllocOp(walk_state->opcode, walk_state->aml);
        if (!op) {
            return trace.Status(AE_NO_MEMORY);
        }
        if (node) {
            AcpiPsSetName(op, node->name.integer);
        }
        *out_op = op;
    }
    // This link is what AcpiDsLoad2EndOp later reads to find the node; for the field operators it
    // is null.
    op->common.node = node;
    return trace.Status(AE_OK);
}

// End handler for declarations: attaches the declared object to its node.
AcpiStatus AcpiDsLoad2EndOp(AcpiWalkState* walk_state)
{
    AcpiParseObject* op = walk_state->op;
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    // Ops that attach no object leave before the operand slots and the scope stack are touched.
    if (!(op_info->flags & AML_NSOBJECT)) {
        return trace.Status(AE_OK);
    }

    AcpiNsNode* node = op->common.node;
    // The node travels in a slot typed for operand objects, where the create routines look for it.
    // It is not a counted reference.
    walk_state->operands[0] = reinterpret_cast<AcpiOperandObject*>(node);
    walk_state->num_operands = 1;

    AcpiStatus status = AE_OK;
    // A method call is left out because it declares nothing and so has no scope of its own to
    // leave.
    if (AcpiNsOpensScope(op_info->object_type) && op_info->type != AML_TYPE_METHOD_CALL) {
        ACPI_DEBUG_PRINT(ACPI_LV_DISPATCH, "Ending scope Op=%p State=%p\n", static_cast<void*>(op),
                         static_cast<void*>(walk_state));
        // The scope is left before the object is created, so the create routines run with the
        // enclosing scope on top.
        status = AcpiDsScopeStackPop(walk_state);
    }

    if (AcpiSuccess(status)) {
        switch (op_info->type) {
        case AML_TYPE_CREATE_FIELD:
            status = AcpiDsCreateBufferField(op, walk_state);
            break;
        case AML_TYPE_NAMED_FIELD:
            status = CreateNamedField(walk_state, op);
            break;
        case AML_TYPE_NAMED_SIMPLE:
            status = CreateNamedSimple(walk_state, op);
            break;
        case AML_TYPE_NAMED_COMPLEX:
            status = CreateNamedComplex(walk_state, op, node);
            break;
        // Types without a case here, such as AML_TYPE_NAMED_NO_OBJ, need nothing beyond their
        // node.
        default:
            break;
        }
    }

    // Slot 0 must not keep the node: AcpiDsExecEndOp may go on to evaluate region or field
    // operands in the same slots, and operand cleanup there is meant for objects.
    walk_state->operands[0] = nullptr;
    walk_state->num_operands = 0;
    return trace.Status(status);
}
