// Packages from parse ops, with their element count rules, and the
// resolution of named references among their elements.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("dspkginit", ACPI_DISPATCHER);

bool AcpiGbl_IgnorePackageResolutionErrors = false;

namespace {

bool IsPackageOp(const AcpiParseObject* op)
{
    return op && (op->common.aml_opcode == AML_PACKAGE_OP || op->common.aml_opcode == AML_VARIABLE_PACKAGE_OP);
}

// A method name among the elements: the execution pass made it a placeholder
// that keeps the method's node and took a reference on the method object.
bool IsMethodPlaceholder(const AcpiParseObject* arg)
{
    return arg->common.aml_opcode == AML_INT_RETURN_VALUE_OP && arg->common.node &&
           AcpiGetDescriptorType(arg->common.node) == ACPI_DESC_TYPE_NAMED &&
           arg->common.node->type == ACPI_TYPE_METHOD;
}

// Gives back the method reference a method placeholder holds.
void DropMethodReference(AcpiNsNode* method_node)
{
    if (auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(method_node))) {
        AcpiUtRemoveReference(method);
    }
}

// Releases what the placeholders from arg on hold, for elements that will
// not be built: a nested object, or a reference on a named method.
void ReleasePlaceholders(AcpiParseObject* arg)
{
    for (; arg; arg = arg->common.next) {
        if (arg->common.aml_opcode != AML_INT_RETURN_VALUE_OP || !arg->common.node) {
            continue;
        }
        if (IsMethodPlaceholder(arg)) {
            DropMethodReference(arg->common.node);
        } else if (AcpiGetDescriptorType(arg->common.node) == ACPI_DESC_TYPE_OPERAND) {
            AcpiUtRemoveReference(reinterpret_cast<AcpiOperandObject*>(arg->common.node));
        }
        arg->common.node = nullptr;
    }
}

void AbandonPackage(AcpiOperandObject* obj_desc, bool existing, AcpiOperandObject** obj_desc_ptr)
{
    AcpiDsAbandonDataObject(obj_desc, !existing, obj_desc->package.node, obj_desc->package.aml_length, obj_desc_ptr);
}

// Drops an element that cannot be resolved; its slot becomes empty.
void DropElement(AcpiOperandObject** element_ptr)
{
    AcpiUtRemoveReference(*element_ptr);
    *element_ptr = nullptr;
}

void ReportUnresolved(const AcpiOperandObject* element, AcpiStatus status)
{
    if (AcpiGbl_IgnorePackageResolutionErrors) {
        return;
    }
    char* external_name = nullptr;
    if (AcpiFailure(AcpiNsExternalizeName(ACPI_UINT32_MAX, element->reference.aml, nullptr, &external_name))) {
        external_name = nullptr;
    }
    AcpiException(ACPI_HERE, status, "While resolving a named reference package element - %s",
                  external_name ? external_name : "(unknown)");
    if (external_name) {
        ACPI_FREE(external_name);
    }
}

void ResolvePackageElement(AcpiOperandObject** element_ptr)
{
    AcpiOperandObject* element = *element_ptr;
    if (element->reference.resolved) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "%s: Package element is already resolved\n", __func__);
        return;
    }

    AcpiNsNode* scope_node = element->reference.node;
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsLookupFromNode(scope_node, element->reference.aml, ACPI_TYPE_ANY,
                                                   ACPI_IMODE_EXECUTE, ACPI_NS_SEARCH_PARENT | ACPI_NS_DONT_OPEN_SCOPE,
                                                   nullptr, &node);
    if (AcpiFailure(status)) {
        ReportUnresolved(element, status);
        DropElement(element_ptr);
        return;
    }
    if (node->type == ACPI_TYPE_ANY) {
        AcpiError(ACPI_HERE, "Could not resolve named package element [%4.4s] in [%4.4s]", AcpiUtGetNodeName(node),
                  AcpiUtGetNodeName(scope_node));
        DropElement(element_ptr);
        return;
    }
    if (node->type == ACPI_TYPE_LOCAL_ALIAS || node->type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
        // An alias whose target was refused points nowhere.
        AcpiNsNode* target = reinterpret_cast<AcpiNsNode*>(node->object);
        if (!target) {
            AcpiError(ACPI_HERE, "Could not resolve named package element [%4.4s] in [%4.4s]",
                      AcpiUtGetNodeName(node), AcpiUtGetNodeName(scope_node));
            DropElement(element_ptr);
            return;
        }
        node = target;
    }
    element->reference.resolved = true;
    element->reference.node = node;
    element->reference.aml = nullptr;

    // A package whose elements are being resolved (this one, or one that
    // holds it) stays named: taken in, it would contain itself and never be freed.
    const auto* named = static_cast<const AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (AcpiIsOperandObject(named) && named->common.type == ACPI_TYPE_PACKAGE &&
        (named->common.flags & AOPOBJ_RESOLVING_ELEMENTS)) {
        return;
    }

    const AcpiObjectType type = node->type;
    AcpiNsNode* value = node;
    if (AcpiFailure(AcpiExResolveNodeToValue(&value, nullptr))) {
        return;
    }
    switch (type) {
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_THERMAL:
    case ACPI_TYPE_METHOD:
        // These stand for themselves; the resolution handed back the node.
        return;
    case ACPI_TYPE_MUTEX:
    case ACPI_TYPE_POWER:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_EVENT:
    case ACPI_TYPE_REGION:
        AcpiUtRemoveReference(reinterpret_cast<AcpiOperandObject*>(value));
        return;
    default:
        // Data: the element becomes the named object itself, shared.
        AcpiUtRemoveReference(element);
        *element_ptr = reinterpret_cast<AcpiOperandObject*>(value);
        return;
    }
}

// Stands for "no op above" in a remembered answer, which null cannot.
AcpiParseObject NoEnclosingOp{};

// The nearest op above a Package op that is not a Package, or null.  Every
// Package on the way remembers it: nested packages are built innermost
// first, so each outer one finds it waiting instead of climbing the whole
// nest again.
AcpiParseObject* EnclosingNonPackage(AcpiParseObject* op)
{
    AcpiParseObject* parent = op->named.package_parent;
    if (!parent) {
        parent = op->common.parent;
        while (IsPackageOp(parent) && !parent->named.package_parent) {
            parent = parent->common.parent;
        }
        if (IsPackageOp(parent)) {
            parent = parent->named.package_parent;
        } else if (!parent) {
            parent = &NoEnclosingOp;
        }
        for (AcpiParseObject* on_way = op; IsPackageOp(on_way) && !on_way->named.package_parent;
             on_way = on_way->common.parent) {
            on_way->named.package_parent = parent;
        }
    }
    return parent == &NoEnclosingOp ? nullptr : parent;
}

}  // namespace

// Gives back what an unfinished Package op holds for its elements: the
// statement it stood in was given up before the package was built.
void AcpiDsReleasePackageElements(AcpiParseObject* op)
{
    if (IsPackageOp(op)) {
        ReleasePlaceholders(op->common.value.arg);
    }
}

AcpiStatus AcpiDsInitPackageElement(uint8_t, AcpiOperandObject* source_object, AcpiPkgState* state, void* context)
{
    // Under the package tree walk the slot is the one being visited; called
    // directly, the caller names it.
    auto** element_ptr = state ? &state->source_object->package.elements[state->index]
                               : static_cast<AcpiOperandObject**>(context);
    if (!source_object) {
        return AE_OK;
    }
    if (source_object->common.type == ACPI_TYPE_PACKAGE) {
        source_object->common.flags |= AOPOBJ_DATA_VALID;
        return AE_OK;
    }
    if (source_object->common.type == ACPI_TYPE_LOCAL_REFERENCE &&
        source_object->reference.reference_class == ACPI_REFCLASS_NAME && element_ptr) {
        ResolvePackageElement(element_ptr);
    }
    return AE_OK;
}

// Builds a Package of element_count slots from the op's element list:
// surplus elements are dropped, missing ones stay empty.
AcpiStatus AcpiDsBuildInternalPackageObj(AcpiWalkState* walk_state, AcpiParseObject* op, uint32_t element_count,
                                         AcpiOperandObject** obj_desc_ptr)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{element_count});

    AcpiParseObject* parent = EnclosingNonPackage(op);

    AcpiOperandObject* obj_desc = *obj_desc_ptr;
    const bool existing = obj_desc != nullptr;
    if (!obj_desc) {
        obj_desc = AcpiUtCreateInternalObject(ACPI_TYPE_PACKAGE);
        if (!obj_desc) {
            return trace.Status(AE_NO_MEMORY);
        }
        obj_desc->package.node = parent ? parent->common.node : nullptr;
        *obj_desc_ptr = obj_desc;
    }
    if (obj_desc->common.flags & AOPOBJ_DATA_VALID) {
        return trace.Status(AE_OK);
    }

    // A VarPackage count comes from AML at run time; refuse absurd ones before allocating.
    if (element_count >= ACPI_MAX_AML_OBJECT_SIZE / sizeof(AcpiOperandObject*)) {
        AcpiError(ACPI_HERE, "Package of %u elements refused", element_count);
        AbandonPackage(obj_desc, existing, obj_desc_ptr);
        return trace.Status(AE_NO_MEMORY);
    }
    if (!obj_desc->package.elements) {
        obj_desc->package.elements = static_cast<AcpiOperandObject**>(
            ACPI_ALLOCATE_ZEROED((static_cast<AcpiSize>(element_count) + 1) * sizeof(AcpiOperandObject*)));
        if (!obj_desc->package.elements) {
            AbandonPackage(obj_desc, existing, obj_desc_ptr);
            return trace.Status(AE_NO_MEMORY);
        }
        obj_desc->package.count = element_count;
    }
    element_count = obj_desc->package.count;

    const bool module_level = (walk_state->parse_flags & ACPI_PARSE_MODULE_LEVEL) != 0;
    if (module_level) {
        obj_desc->package.aml_start = const_cast<uint8_t*>(walk_state->parser_state.aml);
        obj_desc->package.aml_length = 0;
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "%s: Deferring resolution of Package elements\n", __func__);
    }

    // Elements not reached give back what they hold.
    auto Abandon = [&](AcpiParseObject* rest, AcpiStatus status) {
        ReleasePlaceholders(rest);
        AbandonPackage(obj_desc, existing, obj_desc_ptr);
        return status;
    };

    // The first argument is the element count; the elements follow it.
    AcpiParseObject* arg = op->common.value.arg ? op->common.value.arg->common.next : nullptr;
    uint32_t index = 0;
    for (; arg && index < element_count; arg = arg->common.next, index++) {
        AcpiOperandObject** slot = &obj_desc->package.elements[index];
        if (arg->common.aml_opcode == AML_INT_RETURN_VALUE_OP) {
            if (!arg->common.node) {
                AcpiException(ACPI_HERE, AE_SUPPORT, "Expressions within package elements are not supported");
                AcpiOperandObject* value = nullptr;
                if (AcpiSuccess(AcpiDsResultPop(&value, walk_state)) && value) {
                    AcpiUtRemoveReference(value);
                }
                return trace.Status(Abandon(arg->common.next, AE_SUPPORT));
            }
            if (IsMethodPlaceholder(arg)) {
                // A method named in a package is a reference to it, not a call.
                AcpiNsNode* method_node = arg->common.node;
                arg->common.aml_opcode = AML_INT_NAMEPATH_OP;
                const AcpiStatus status = AcpiDsBuildInternalObject(walk_state, arg, slot);
                // The element holds a reference of its own.
                DropMethodReference(method_node);
                if (AcpiFailure(status)) {
                    return trace.Status(Abandon(arg->common.next, status));
                }
            } else {
                *slot = reinterpret_cast<AcpiOperandObject*>(arg->common.node);
                arg->common.node = nullptr;
            }
        } else {
            const AcpiStatus status = AcpiDsBuildInternalObject(walk_state, arg, slot);
            if (status == AE_NOT_FOUND) {
                AcpiError(ACPI_HERE, "%-48s", "****DS namepath not found");
            } else if (AcpiFailure(status)) {
                return trace.Status(Abandon(arg->common.next, status));
            }
            if (*slot && !module_level) {
                (void)AcpiDsInitPackageElement(0, *slot, nullptr, slot);  // resolving one slot cannot fail
            }
        }

        if (existing && *slot) {
            while ((*slot)->common.reference_count < obj_desc->common.reference_count) {
                AcpiUtAddReference(*slot);
            }
        }
    }
    // Surplus elements are counted for the message and what they hold goes.
    ReleasePlaceholders(arg);
    for (; arg; arg = arg->common.next) {
        index++;
    }

    if (index > element_count) {
        AcpiInfo("Actual Package length (%u) is larger than NumElements field (%u), truncated", index,
                 element_count);
    } else if (index < element_count) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO,
                         "%s: Package List length (%u) smaller than NumElements count (%u), padded with null "
                         "elements\n",
                         __func__, index, element_count);
    }

    if (!module_level) {
        obj_desc->common.flags |= AOPOBJ_DATA_VALID;
    }
    op->common.node = reinterpret_cast<AcpiNsNode*>(obj_desc);
    return trace.Status(AE_OK);
}
