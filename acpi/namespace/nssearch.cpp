// Search of one name segment: in one scope, in the enclosing scopes, and creation when missing.
#include <cstring>

#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Resolves one four-character name segment to a namespace node. AcpiNsSearchAndEnter first repairs
// the name, then looks among the children of the given scope. On a miss it climbs through the
// enclosing scopes if the flags ask for it, and outside execute mode it creates the node when that
// fails too. A hit in the starting scope can instead be cleared for reuse or refused as a
// duplicate, depending on the flags. The functions walk and change the tree without taking the
// namespace lock themselves.
ACPI_MODULE("nssearch", ACPI_NAMESPACE);

// Gates ACPI_NS_OVERRIDE_IF_FOUND. While false, a found name keeps its contents and only
// ACPI_NS_ERROR_IF_FOUND can still turn the hit into an error.
bool AcpiGbl_RuntimeNamespaceOverride = true;

namespace {

// Searches each scope above node, up to and including the root.
ACPI_MUST_CHECK AcpiStatus SearchParentTree(AcpiName target_name, AcpiNsNode* node, AcpiObjectType type,
                            AcpiNsNode** return_node)
{
    AcpiNsNode* parent_node = node->parent;
    char name[ACPI_NAMESEG_SIZE];
    std::memcpy(name, &target_name, sizeof(name));

    if (!parent_node) {
        ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "[%4.4s] has no parent\n", name);
        return AE_NOT_FOUND;
    }
    // The scope property table marks only the ResourceDesc and ResourceFld types as local.
    if (AcpiNsLocal(type)) {
        ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "[%4.4s] type [%s] must be local to this scope (no parent search)\n",
                         name, AcpiUtGetTypeName(type));
        return AE_NOT_FOUND;
    }

    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Searching parent [%4.4s] for [%4.4s]\n", AcpiUtGetNodeName(parent_node),
                     name);
    // The caller has already searched node itself, so the climb starts one level up and the
    // nearest match wins: from \_SB_.PCI0 it tries \_SB_ and then the root. A miss leaves
    // return_node unwritten.
    for (; parent_node; parent_node = parent_node->parent) {
        if (AcpiSuccess(AcpiNsSearchOneScope(target_name, parent_node, ACPI_TYPE_ANY, return_node))) {
            return AE_OK;
        }
    }
    return AE_NOT_FOUND;
}

}  // namespace

// Finds the child of parent_node with this name; a MethodAlias yields the method's node.
AcpiStatus AcpiNsSearchOneScope(AcpiName target_name, AcpiNsNode* parent_node, AcpiObjectType type,
                                AcpiNsNode** return_node)
{
    if (AcpiNsNode* node = AcpiNsFindChild(parent_node, target_name)) {
        // The object field of a method alias holds the target node, not an operand object, hence
        // the cast. If that field is null, the search still returns AE_OK but with a null node, so
        // callers must check the pointer as well as the status.
        if (node->type == ACPI_TYPE_LOCAL_METHOD_ALIAS) {
            node = reinterpret_cast<AcpiNsNode*>(node->object);
        }
        ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Name [%4.4s] (%s) %p found in scope [%4.4s] %p\n",
                         reinterpret_cast<const char*>(&target_name), AcpiUtGetTypeName(node ? node->type : 0),
                         node, AcpiUtGetNodeName(parent_node), parent_node);
        *return_node = node;
        return AE_OK;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Name [%4.4s] (%s) not found in search in scope [%4.4s] %p first child %p\n",
                     reinterpret_cast<const char*>(&target_name), AcpiUtGetTypeName(type),
                     AcpiUtGetNodeName(parent_node), parent_node, parent_node->child);
    return AE_NOT_FOUND;
}

// Finds one segment in node's scope (and, when asked, the enclosing ones), creating it when the mode allows.
AcpiStatus AcpiNsSearchAndEnter(AcpiName target_name, AcpiWalkState* walk_state, AcpiNsNode* node,
                                AcpiInterpreterMode interpreter_mode, AcpiObjectType type, uint32_t flags,
                                AcpiNsNode** return_node, bool* found_existing)
{
    AcpiTraceScope trace(kThisModule);

    if (!node || !target_name || !return_node) {
        AcpiError(ACPI_HERE, "Null parameter: Node %p Name 0x%X ReturnNode %p", node, target_name, return_node);
        return trace.Status(AE_BAD_PARAMETER);
    }

    // The repair works on characters, so the name goes through a byte array and back. Both search
    // and creation use the repaired value, so "AB-C" is stored as "AB*C" and a later lookup of
    // "AB-C" finds it.
    char name[ACPI_NAMESEG_SIZE];
    std::memcpy(name, &target_name, sizeof(name));
    AcpiUtRepairName(name);
    std::memcpy(&target_name, name, sizeof(target_name));

    *return_node = nullptr;
    AcpiStatus status = AcpiNsSearchOneScope(target_name, node, type, return_node);
    if (status != AE_NOT_FOUND) {
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        // This flag is only ever set to true here, never cleared, so the caller must preset it to
        // false to tell a hit from a new node.
        if (found_existing) {
            *found_existing = true;
        }
        AcpiNsNode* found = *return_node;
        // Override is tested before ACPI_NS_ERROR_IF_FOUND and wins when both flags are set.
        if ((flags & ACPI_NS_OVERRIDE_IF_FOUND) && AcpiGbl_RuntimeNamespaceOverride && found) {
            ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Namespace override: %4.4s pass %u type %X Owner %X\n", name,
                             interpreter_mode, found->type, AcpiNsWalkOwnerId(walk_state));
            // All that stood below the name goes, not just its children, or
            // what stood below those would be lost to every later walk.
            AcpiNsDeleteDescendants(found);
            // The declaration attaches its own object; the type stays until then.
            const uint8_t found_type = found->type;
            // Detaching resets the type to ACPI_TYPE_ANY, which is why it was saved above. Caller
            // data attached to the node survives the detach.
            AcpiNsDetachObject(found);
            found->type = found_type;
            found->owner_id = AcpiNsWalkOwnerId(walk_state);
            return trace.Status(AE_OK);
        }
        if (flags & ACPI_NS_ERROR_IF_FOUND) {
            return trace.Status(AE_ALREADY_EXISTS);
        }
        return trace.Status(AE_OK);
    }

    // In load pass 1 a name must enter its own scope even when an enclosing scope already holds
    // the same name, so the climb is skipped.
    if (interpreter_mode != ACPI_IMODE_LOAD_PASS1 && (flags & ACPI_NS_SEARCH_PARENT)) {
        status = SearchParentTree(target_name, node, type, return_node);
        if (AcpiSuccess(status)) {
            if (found_existing) {
                *found_existing = true;
            }
            return trace.Status(status);
        }
    }

    // Execute mode never creates nodes; a miss leaves *return_node null.
    if (interpreter_mode == ACPI_IMODE_EXECUTE) {
        ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "%4.4s Not found in %p [Not adding]\n", name, node);
        return trace.Status(AE_NOT_FOUND);
    }

    AcpiNsNode* new_node = AcpiNsCreateNode(target_name);
    if (!new_node) {
        return trace.Status(AE_NO_MEMORY);
    }
    if (flags & ACPI_NS_TEMPORARY) {
        new_node->flags |= ANOBJ_TEMPORARY;
    }
    AcpiNsInstallNode(walk_state, node, new_node, type);
    *return_node = new_node;
    return trace.Status(AE_OK);
}
