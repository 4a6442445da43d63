// The one depth-first namespace walk, iterative, and its public form.
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nswalk", ACPI_NAMESPACE);

// The first child of parent (child null), or the next peer of child.
AcpiNsNode* AcpiNsGetNextNode(AcpiNsNode* parent, AcpiNsNode* child)
{
    if (!child) {
        return parent->child;
    }
    return child->peer;
}

// Visits the descendants of start_node depth first, calling the descending callback on the way
// down and the ascending one on the way back; it keeps only the current node, its parent and the level.
AcpiStatus AcpiNsWalkNamespace(AcpiObjectType type, AcpiHandle start_node, uint32_t max_depth, uint32_t flags,
                               AcpiWalkCallback descending_callback, AcpiWalkCallback ascending_callback,
                               void* context, void** return_value)
{
    AcpiTraceScope trace(kThisModule);

    AcpiNsNode* start = static_cast<AcpiNsNode*>(start_node);
    if (start_node == ACPI_ROOT_OBJECT) {
        start = AcpiGbl_RootNode;
    }
    if (!start || !start->child) {
        return trace.Status(AE_OK);
    }

    AcpiNsNode* parent_node = start;
    AcpiNsNode* child_node = AcpiNsGetNextNode(parent_node, nullptr);
    uint32_t level = 1;
    bool previously_visited = false;

    while (level > 0 && child_node) {
        AcpiStatus status = AE_OK;

        // Nodes of a running method may vanish while the lock is let go.
        if ((child_node->flags & ANOBJ_TEMPORARY) && !(flags & ACPI_NS_WALK_TEMP_NODES)) {
            status = AE_CTRL_DEPTH;
        } else if (type == ACPI_TYPE_ANY || child_node->type == type) {
            AcpiWalkCallback callback = previously_visited ? ascending_callback : descending_callback;
            if (callback) {
                if (flags & ACPI_NS_WALK_UNLOCK) {
                    const AcpiStatus unlock_status = AcpiUtReleaseMutex(ACPI_MTX_Namespace);
                    if (AcpiFailure(unlock_status)) {
                        return trace.Status(unlock_status);
                    }
                }
                status = callback(child_node, level, context, return_value);
                if (flags & ACPI_NS_WALK_UNLOCK) {
                    const AcpiStatus lock_status = AcpiUtAcquireMutex(ACPI_MTX_Namespace);
                    if (AcpiFailure(lock_status)) {
                        return trace.Status(lock_status);
                    }
                }
            }
            switch (status) {
            case AE_OK:
            case AE_CTRL_DEPTH:
                break;
            case AE_CTRL_TERMINATE:
                return trace.Status(AE_OK);
            default:
                return trace.Status(status);
            }
        }

        // Down into the children, unless the depth or the callback says no.
        if (!previously_visited && level < max_depth && status != AE_CTRL_DEPTH && child_node->child) {
            level++;
            parent_node = child_node;
            child_node = AcpiNsGetNextNode(parent_node, nullptr);
            continue;
        }

        // No children to enter: visit this node again on the way back.
        if (!previously_visited) {
            previously_visited = true;
            continue;
        }

        child_node = AcpiNsGetNextNode(parent_node, child_node);
        if (child_node) {
            previously_visited = false;
            continue;
        }

        // Siblings exhausted: back to the parent, which gets its return visit.
        level--;
        child_node = parent_node;
        parent_node = parent_node->parent;
        previously_visited = true;
    }
    return trace.Status(AE_OK);
}

// The walk for callers outside the library: callbacks run without the namespace lock,
// and the reader lock keeps tables from being unloaded meanwhile.
AcpiStatus AcpiWalkNamespace(AcpiObjectType type, AcpiHandle start_object, uint32_t max_depth,
                             AcpiWalkCallback descending_callback, AcpiWalkCallback ascending_callback,
                             void* context, void** return_value)
{
    AcpiTraceScope trace(kThisModule);

    if (type > ACPI_TYPE_LOCAL_MAX || max_depth == 0 || (!descending_callback && !ascending_callback)) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    AcpiStatus status = AcpiUtAcquireReadLock(&AcpiGbl_NamespaceRwLock);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    {
        MutexGuard lock(ACPI_MTX_Namespace);
        status = lock.Status();
        if (AcpiSuccess(status)) {
            AcpiNsNode* start_node = AcpiNsValidateHandle(start_object);
            if (!start_node) {
                status = AE_BAD_PARAMETER;
            } else {
                status = AcpiNsWalkNamespace(type, start_node, max_depth, ACPI_NS_WALK_UNLOCK,
                                             descending_callback, ascending_callback, context, return_value);
            }
        }
    }
    (void)AcpiUtReleaseReadLock(&AcpiGbl_NamespaceRwLock);  // the walk's status is the one that matters
    return trace.Status(status);
}
