// Data objects from parse ops: constants, literals, strings, references,
// Buffers with their own storage, and Name declarations.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Turns parse ops into operand objects. For a Name declaration, AcpiDsCreateNode passes the value
// op to AcpiDsBuildInternalObject, which looks up a name where needed, creates an object of the
// type the opcode table gives and has AcpiDsInitObjectFromOp fill it. Integers, strings and
// references are filled from the op at once, while a Buffer or Package only records its node and
// AML. AcpiDsBuildInternalBufferObj gives a Buffer its storage once the size is known, and
// AcpiDsAbandonDataObject decides what becomes of an object whose build failed.
ACPI_MODULE("dsobject", ACPI_DISPATCHER);

namespace {

// The opcode table's type decides where the value comes from: a constant's opcode implies it, a
// literal carries it in the op. obj_desc must already be an Integer object.
ACPI_MUST_CHECK AcpiStatus InitInteger(AcpiParseObject* op, uint16_t opcode, const AcpiOpcodeInfo* op_info,
                       AcpiOperandObject* obj_desc)
{
    switch (op_info->type) {
    case AML_TYPE_CONSTANT:
        // Stores to a constant are ignored.
        obj_desc->common.flags |= AOPOBJ_AML_CONSTANT;
        switch (opcode) {
        case AML_ZERO_OP:
            obj_desc->integer.value = 0;
            return AE_OK;
        case AML_ONE_OP:
            obj_desc->integer.value = 1;
            return AE_OK;
        case AML_ONES_OP:
            // Ones is all 64 bits set, cut to 0xFFFFFFFF under a 32-bit table. The result of the
            // call is dropped because the cut is expected here, whereas a shortened literal has
            // lost part of its value and is warned about.
            obj_desc->integer.value = ~uint64_t{0};
            (void)AcpiExTruncateFor32bitTable(obj_desc);
            return AE_OK;
        case AML_REVISION_OP:
            obj_desc->integer.value = ACPI_CA_VERSION;
            return AE_OK;
        default:
            AcpiError(ACPI_HERE, "Unknown constant opcode 0x%X", opcode);
            return AE_AML_OPERAND_TYPE;
        }

    case AML_TYPE_LITERAL: {
        // Kept aside because the truncation changes the object in place and the warning shows both
        // values. In a 32-bit table 0x100000002 leaves 2 in the object.
        const uint64_t value = op->common.value.integer;
        obj_desc->integer.value = value;
        if (AcpiExTruncateFor32bitTable(obj_desc)) {
            AcpiWarning(ACPI_HERE, "Truncated 64-bit constant found in 32-bit table: %8.8X%8.8X => %8.8X",
                        static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value),
                        static_cast<uint32_t>(obj_desc->integer.value));
        }
        return AE_OK;
    }

    default:
        AcpiError(ACPI_HERE, "Unknown Integer type 0x%X", op_info->type);
        return AE_AML_OPERAND_TYPE;
    }
}

// Locals and Args are told apart by the opcode table's type, names and Debug by the opcode itself.
// For a Local or Arg, reference.object is the walk's slot node, on which no reference is taken;
// for a name it is the operand object attached to the node.
ACPI_MUST_CHECK AcpiStatus InitReference(AcpiWalkState* walk_state, AcpiParseObject* op, uint16_t opcode,
                         const AcpiOpcodeInfo* op_info, AcpiOperandObject* obj_desc)
{
    AcpiObjectReference& reference = obj_desc->reference;
    AcpiNsNode* slot = nullptr;
    switch (op_info->type) {
    case AML_TYPE_LOCAL_VARIABLE: {
        reference.reference_class = ACPI_REFCLASS_LOCAL;
        // The Local opcodes are consecutive, so the difference is the slot number: AML_LOCAL0 + 3
        // gives 3.
        reference.value = static_cast<uint32_t>(opcode - AML_LOCAL0);
        const AcpiStatus status = AcpiDsMethodDataGetNode(ACPI_REFCLASS_LOCAL, reference.value, walk_state, &slot);
        // If the index was refused, slot is still null, so the failed object holds no stray
        // pointer.
        reference.object = slot;
        return status;
    }
    case AML_TYPE_METHOD_ARGUMENT: {
        reference.reference_class = ACPI_REFCLASS_ARG;
        reference.value = static_cast<uint32_t>(opcode - AML_ARG0);
        const AcpiStatus status = AcpiDsMethodDataGetNode(ACPI_REFCLASS_ARG, reference.value, walk_state, &slot);
        reference.object = slot;
        return status;
    }
    default:
        break;
    }

    switch (opcode) {
    case AML_INT_NAMEPATH_OP: {
        reference.reference_class = ACPI_REFCLASS_NAME;
        reference.node = op->common.node;
        // The node is null for a name in a Package that is not resolved yet, and a known node may
        // have no object; in both cases no object is recorded and the call still succeeds.
        auto* attached = reference.node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(reference.node))
                                        : nullptr;
        // The reference holds the object it was made for.
        if (attached && AcpiGetDescriptorType(attached) == ACPI_DESC_TYPE_OPERAND) {
            // This count comes on top of the node's own, so detaching the object from its node
            // does not free it while the reference exists.
            AcpiUtAddReference(attached);
            reference.object = attached;
        }
        return AE_OK;
    }
    case AML_DEBUG_OP:
        reference.reference_class = ACPI_REFCLASS_DEBUG;
        return AE_OK;
    default:
        AcpiError(ACPI_HERE, "Unimplemented reference type for AML opcode: 0x%4.4X", opcode);
        return AE_AML_OPERAND_TYPE;
    }
}

}  // namespace

// Fills a new object of the op's type from the op.
AcpiStatus AcpiDsInitObjectFromOp(AcpiWalkState* walk_state, AcpiParseObject* op, uint16_t opcode,
                                  AcpiOperandObject** ret_obj_desc)
{
    AcpiTraceScope trace(kThisModule);

    // The object must already exist, and its type picks the branch below. It is filled in place;
    // the caller's pointer is not replaced.
    AcpiOperandObject* obj_desc = *ret_obj_desc;
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(opcode);
    if (op_info->op_class == AML_CLASS_UNKNOWN) {
        return trace.Status(AE_TYPE);
    }

    switch (obj_desc->common.type) {
    case ACPI_TYPE_BUFFER:
        // Built later from the kept AML, in the scope of the Name that holds it.
        obj_desc->buffer.node = reinterpret_cast<AcpiNsNode*>(walk_state->operands[0]);
        // The recorded length matters after a failed build too: AcpiDsAbandonDataObject keeps an
        // object with a nonzero length so that it can be built again.
        obj_desc->buffer.aml_start = const_cast<uint8_t*>(op->named.data);
        obj_desc->buffer.aml_length = op->named.length;
        return trace.Status(AE_OK);

    case ACPI_TYPE_PACKAGE:
        // Slot 0 of the operand stack may hold the Name's node instead of an operand object, hence
        // the cast. AcpiDsAbandonDataObject checks the descriptor type before it treats this
        // pointer as a node.
        obj_desc->package.node = reinterpret_cast<AcpiNsNode*>(walk_state->operands[0]);
        if (op->named.data) {
            obj_desc->package.aml_start = const_cast<uint8_t*>(op->named.data);
            obj_desc->package.aml_length = op->named.length;
        }
        return trace.Status(AE_OK);

    case ACPI_TYPE_INTEGER:
        return trace.Status(InitInteger(op, opcode, op_info, obj_desc));

    case ACPI_TYPE_STRING:
        // The text stays in the AML; the object does not own it.
        obj_desc->string.pointer = const_cast<char*>(op->common.value.string);
        // The terminating zero is not counted: "ABC" gives 3.
        obj_desc->string.length = static_cast<uint32_t>(std::strlen(op->common.value.string));
        // Without this flag, deleting the object would try to free text that lies inside the
        // table.
        obj_desc->common.flags |= AOPOBJ_STATIC_POINTER;
        return trace.Status(AE_OK);

    case ACPI_TYPE_METHOD:
        return trace.Status(AE_OK);

    case ACPI_TYPE_LOCAL_REFERENCE:
        return trace.Status(InitReference(walk_state, op, opcode, op_info, obj_desc));

    default:
        AcpiError(ACPI_HERE, "Unimplemented data type: 0x%X", obj_desc->common.type);
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
}

namespace {

// Elements of either Package form may name objects that are defined later. A null op, as for an op
// without a parent, gives false.
bool IsPackageOp(const AcpiParseObject* op)
{
    return op && (op->common.aml_opcode == AML_PACKAGE_OP || op->common.aml_opcode == AML_VARIABLE_PACKAGE_OP);
}

}  // namespace

// Builds the object one op stands for: a constant, string, reference or
// nested data object.  Inside a Package a name may stay unresolved for now.
AcpiStatus AcpiDsBuildInternalObject(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiOperandObject** obj_desc_ptr)
{
    AcpiTraceScope trace(kThisModule);

    // Decides how an unknown name is treated: outside a Package it is looked up now and a failure
    // ends the build, inside one the name is kept for later.
    const bool in_package = IsPackageOp(op->common.parent);
    if (op->common.aml_opcode == AML_INT_NAMEPATH_OP && !op->common.node && !in_package) {
        AcpiNsNode* node = nullptr;
        // The search climbs through the parent scopes, and the walk's scope stack is left as it
        // was.
        const AcpiStatus status =
            AcpiNsLookup(walk_state->scope_info, op->common.value.name, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                         ACPI_NS_SEARCH_PARENT | ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node);
        if (AcpiFailure(status)) {
            AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, op->common.value.name, status);
            return trace.Status(status);
        }
        // InitReference reads the node from the op, so it has to be stored before the object is
        // filled. Building from the same op again then skips the lookup.
        op->common.node = node;
    }

    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    // The guard owns the creation reference, so a failed initialization releases the object on
    // return. HandOver passes that reference on to the caller.
    OperandRef created(AcpiUtCreateInternalObject(op_info->object_type));
    if (!created) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiOperandObject* obj_desc = created.Get();
    const AcpiStatus status = AcpiDsInitObjectFromOp(walk_state, op, op->common.aml_opcode, &obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    if (in_package && obj_desc->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
        obj_desc->reference.reference_class == ACPI_REFCLASS_NAME) {
        if (op->common.node) {
            obj_desc->reference.resolved = true;
        } else {
            // Resolved later from here: on first use or by namespace initialization.
            obj_desc->reference.resolved = false;
            // Until the reference is resolved, node is the scope where the search starts and not
            // the target. Code that reads node must check resolved first.
            obj_desc->reference.node = AcpiNsScopeNode(walk_state->scope_info);
            obj_desc->reference.aml = op->common.value.name;
        }
    }
    *obj_desc_ptr = created.HandOver();
    return trace.Status(AE_OK);
}

// Gives up a Buffer or Package that could not be built.  One made by the
// builder goes.  A caller's object with AML of its own stays, not data valid,
// for a later try; one without any is taken off the Name that holds it, so
// the name is left empty rather than pointing at a half-made (or freed) object.
void AcpiDsAbandonDataObject(AcpiOperandObject* obj_desc, bool created, AcpiNsNode* node, uint32_t aml_length,
                             AcpiOperandObject** obj_desc_ptr)
{
    // The builder holds the creation reference itself, so it drops it here and clears the caller's
    // pointer, which would otherwise dangle.
    if (created) {
        AcpiUtRemoveReference(obj_desc);
        *obj_desc_ptr = nullptr;
        return;
    }
    // The order of these tests matters: node must be non-null before its descriptor type is read,
    // and known to be a namespace node before its object is asked for. If the node holds some
    // other object by now, that one is left alone.
    if (aml_length || !node || AcpiGetDescriptorType(node) != ACPI_DESC_TYPE_NAMED ||
        AcpiNsGetAttachedObject(node) != obj_desc) {
        return;
    }
    // This drops the name's reference, which may be the last one, so obj_desc must not be used
    // afterwards.
    AcpiNsDetachObject(node);
    *obj_desc_ptr = nullptr;
}

namespace {

// The node and the AML length are passed by value, so they are read before the object can be
// freed.
void AbandonBuffer(AcpiOperandObject* obj_desc, bool created, AcpiOperandObject** obj_desc_ptr)
{
    AcpiDsAbandonDataObject(obj_desc, created, obj_desc->buffer.node, obj_desc->buffer.aml_length, obj_desc_ptr);
}

}  // namespace

// A Buffer of the larger of the size operand and the initializer's length,
// zero filled behind the initializer.
AcpiStatus AcpiDsBuildInternalBufferObj(AcpiWalkState*, AcpiParseObject* op, uint32_t buffer_length,
                                        AcpiOperandObject** obj_desc_ptr)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{buffer_length});

    AcpiOperandObject* obj_desc = *obj_desc_ptr;
    // A null pointer asks for a new object, otherwise the caller's object is completed in place.
    // The failure paths need to know which, as only an object made here is released.
    const bool created = obj_desc == nullptr;
    if (created) {
        obj_desc = AcpiUtCreateInternalObject(ACPI_TYPE_BUFFER);
        if (!obj_desc) {
            return trace.Status(AE_NO_MEMORY);
        }
        *obj_desc_ptr = obj_desc;
    }

    // The size operand comes first and the byte list, if there is one, follows it. A null
    // byte_list means no initializer.
    AcpiParseObject* byte_list = op->common.value.arg ? op->common.value.arg->common.next : nullptr;
    if (byte_list && byte_list->common.aml_opcode != AML_INT_BYTELIST_OP) {
        AcpiError(ACPI_HERE, "Expecting bytelist, found AML opcode 0x%X in op %p", byte_list->common.aml_opcode,
                  static_cast<void*>(op));
        AbandonBuffer(obj_desc, created, obj_desc_ptr);
        return trace.Status(AE_TYPE);
    }
    const uint32_t initializer_length = byte_list ? byte_list->common.value.size : 0;
    // A size of 2 with five initializer bytes gives 5, and a size of 10 gives 10 with five zero
    // bytes at the end. Taking the larger also ensures that the copy below fits the allocation.
    const uint32_t length = buffer_length > initializer_length ? buffer_length : initializer_length;

    // The length comes from the AML, so it is bounded before memory is requested.
    if (length > ACPI_MAX_AML_OBJECT_SIZE) {
        AcpiError(ACPI_HERE, "Buffer of %u bytes refused (limit %u)", length, ACPI_MAX_AML_OBJECT_SIZE);
        AbandonBuffer(obj_desc, created, obj_desc_ptr);
        return trace.Status(AE_NO_MEMORY);
    }

    // Zero length is valid: nothing is allocated, and the object is still marked data valid below.
    if (length == 0) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Buffer defined with zero length in AML, creating\n");
    } else {
        auto* data = static_cast<uint8_t*>(ACPI_ALLOCATE_ZEROED(length));
        if (!data) {
            AbandonBuffer(obj_desc, created, obj_desc_ptr);
            return trace.Status(AE_NO_MEMORY);
        }
        if (initializer_length) {
            std::memcpy(data, byte_list->named.data, initializer_length);
        }
        obj_desc->buffer.pointer = data;
    }
    obj_desc->buffer.length = length;

    // Set only after storage and length are in place, so a failed first build is not taken for a
    // finished one.
    obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    // From here on the op's node field carries the Buffer object, not a namespace node, so readers
    // of this op must not treat it as a node.
    op->common.node = reinterpret_cast<AcpiNsNode*>(obj_desc);
    return trace.Status(AE_OK);
}

// Name(X, value): builds the value and attaches it to the node, unless the
// node already has an object.
AcpiStatus AcpiDsCreateNode(AcpiWalkState* walk_state, AcpiNsNode* node, AcpiParseObject* op)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{op});

    // Running the declaration again keeps the first value, and the value op is not built a second
    // time.
    if (AcpiNsGetAttachedObject(node)) {
        return trace.Status(AE_OK);
    }
    AcpiParseObject* value_op = op->common.value.arg;
    if (!value_op) {
        return trace.Status(AE_OK);
    }
    AcpiOperandObject* obj_desc = nullptr;
    AcpiStatus status = AcpiDsBuildInternalObject(walk_state, value_op, &obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The name takes the type of its value: Name(X, 5) makes X an Integer. This must come before
    // the attach, which is passed node->type.
    node->type = obj_desc->common.type;
    status = AcpiNsAttachObject(node, obj_desc, node->type);
    // Attaching takes a reference of its own, so the creation reference is dropped whether or not
    // it succeeded. On failure this releases the object.
    AcpiUtRemoveReference(obj_desc);
    return trace.Status(status);
}
