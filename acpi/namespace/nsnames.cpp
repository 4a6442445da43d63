// Path text of nodes: full paths, single names, prefixed paths for messages.
#include <cstring>

#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsnames", ACPI_NAMESPACE);

namespace {

// Removes the trailing underscores of every segment of a path text in place,
// e.g. "\_SB_.PCI0.AB_C" becomes "\_SB.PCI0.ABC".  Prefix characters stay.
void NormalizePathname(char* path)
{
    const char* source = path;
    char* destination = path;

    if (*source == '\\') {
        *destination++ = *source++;
    }
    while (*source == '^') {
        *destination++ = *source++;
    }
    while (*source) {
        // The first character of a segment always stays; underscores after it go.
        for (uint32_t i = 0; i < ACPI_NAMESEG_SIZE && *source && *source != '.'; i++) {
            if (i == 0 || *source != '_') {
                *destination++ = *source;
            }
            source++;
        }
        if (*source == '.') {
            *destination++ = *source++;
        }
    }
    *destination = '\0';
}

}  // namespace

// Writes the node's path into full_path while it fits and returns the length the whole path needs.
uint32_t AcpiNsBuildNormalizedPath(AcpiNsNode* node, char* full_path, uint32_t path_size, bool no_trailing)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    if (!full_path) {
        path_size = 0;
    }
    uint32_t length = 0;
    auto store = [&](char character) {
        if (length < path_size) {
            full_path[length] = character;
        }
        length++;
    };

    if (!node) {
        store('\0');
        return static_cast<uint32_t>(trace.Value(length));
    }

    for (AcpiNsNode* next = node; next && next != AcpiGbl_RootNode && next->parent; next = next->parent) {
        if (next != node) {
            store('.');
        }
        char name[ACPI_NAMESEG_SIZE];
        std::memcpy(name, next->name.ascii, ACPI_NAMESEG_SIZE);
        AcpiUtRepairName(name);
        int last = ACPI_NAMESEG_SIZE - 1;
        if (no_trailing) {
            while (last >= 0 && name[last] == '_') {
                last--;
            }
        }
        for (int i = last; i >= 0; i--) {
            store(name[i]);
        }
    }
    store('\\');

    // Stored last to first; turn it round only when all of it, terminator included, fits.
    if (length < path_size) {
        for (uint32_t left = 0, right = length - 1; left < right; left++, right--) {
            const char character = full_path[left];
            full_path[left] = full_path[right];
            full_path[right] = character;
        }
    }
    store('\0');
    return static_cast<uint32_t>(trace.Value(length));
}

// Bytes the node's full path needs, terminator included; 0 for anything that is not a node.
AcpiSize AcpiNsGetPathnameLength(AcpiNsNode* node)
{
    if (!node || AcpiGetDescriptorType(node) != ACPI_DESC_TYPE_NAMED) {
        AcpiError(ACPI_HERE, "Invalid/cached reference target node: %p, descriptor type %d", node,
                  node ? AcpiGetDescriptorType(node) : 0);
        return 0;
    }
    return AcpiNsBuildNormalizedPath(node, nullptr, 0, false);
}

// Returns the node's path in a new block of exactly the needed size, or null.
char* AcpiNsGetNormalizedPathname(AcpiNsNode* node, bool no_trailing)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{node});

    const uint32_t size = AcpiNsBuildNormalizedPath(node, nullptr, 0, no_trailing);
    char* path = static_cast<char*>(ACPI_ALLOCATE_ZEROED(size));
    if (!path) {
        AcpiError(ACPI_HERE, "Could not allocate %u bytes", size);
        return trace.Pointer<char>(nullptr);
    }
    AcpiNsBuildNormalizedPath(node, path, size, no_trailing);
    return trace.Pointer(path);
}

// The full path with every segment's trailing underscores kept.
char* AcpiNsGetExternalPathname(AcpiNsNode* node)
{
    return AcpiNsGetNormalizedPathname(node, false);
}

// Puts the node's four (repaired) name characters and a terminator into the caller's buffer.
AcpiStatus AcpiNsHandleToName(AcpiHandle target_handle, AcpiBuffer* buffer)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{target_handle});

    AcpiNsNode* node = AcpiNsValidateHandle(target_handle);
    if (!node) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const AcpiStatus status = AcpiUtInitializeBuffer(buffer, ACPI_NAMESEG_SIZE + 1);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    char* name = static_cast<char*>(buffer->pointer);
    std::memcpy(name, AcpiUtGetNodeName(node), ACPI_NAMESEG_SIZE);
    name[ACPI_NAMESEG_SIZE] = '\0';
    return trace.Status(AE_OK);
}

// Puts the node's full path into the caller's buffer.
AcpiStatus AcpiNsHandleToPathname(AcpiHandle target_handle, AcpiBuffer* buffer, bool no_trailing)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{target_handle});

    AcpiNsNode* node = AcpiNsValidateHandle(target_handle);
    if (!node) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const uint32_t required_size = AcpiNsBuildNormalizedPath(node, nullptr, 0, no_trailing);
    if (required_size == 0) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const AcpiStatus status = AcpiUtInitializeBuffer(buffer, required_size);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiNsBuildNormalizedPath(node, static_cast<char*>(buffer->pointer), required_size, no_trailing);
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "%s [%X]\n", static_cast<char*>(buffer->pointer), required_size);
    return trace.Status(AE_OK);
}

// Message text for a name looked up from a scope: the scope's path joined with the name.
char* AcpiNsBuildPrefixedPathnameFromNode(AcpiNsNode* prefix_node, const char* internal_path)
{
    AcpiTraceScope trace(kThisModule);

    char* prefix_path = nullptr;
    if (prefix_node) {
        prefix_path = AcpiNsGetNormalizedPathname(prefix_node, true);
    }

    char* external_path = nullptr;
    AcpiStatus status = AcpiNsExternalizeName(ACPI_UINT32_MAX, internal_path, nullptr, &external_path);
    if (AcpiFailure(status)) {
        if (prefix_path) {
            ACPI_FREE(prefix_path);
        }
        return trace.Pointer<char>(nullptr);
    }

    const bool joined = prefix_path && external_path[0] != '\\' && external_path[0] != '^';
    AcpiSize prefix_length = joined ? std::strlen(prefix_path) : 0;
    const AcpiSize length = prefix_length + 1 + std::strlen(external_path) + 1;
    char* full_path = static_cast<char*>(ACPI_ALLOCATE_ZEROED(length));
    if (full_path) {
        if (joined) {
            std::memcpy(full_path, prefix_path, prefix_length);
            // The root's path is "\" and needs no separator.
            if (prefix_length > 1) {
                full_path[prefix_length++] = '.';
            }
        }
        std::strcpy(&full_path[prefix_length], external_path);
        NormalizePathname(&full_path[prefix_length]);
    }

    ACPI_FREE(external_path);
    if (prefix_path) {
        ACPI_FREE(prefix_path);
    }
    return trace.Pointer(full_path);
}

// The same for a scope given as a walk-scope state.
char* AcpiNsBuildPrefixedPathname(AcpiGenericState* prefix_scope, const char* internal_path)
{
    return AcpiNsBuildPrefixedPathnameFromNode(AcpiNsScopeNode(prefix_scope), internal_path);
}

// Reports a failed lookup with the full path that was meant.
void AcpiUtPrefixedNamespaceError(const char* module, uint32_t line, AcpiGenericState* prefix_scope,
                                  const char* internal_path, AcpiStatus lookup_status)
{
    const char* message = "Failure resolving symbol";
    const char* prefix = "ACPI Error: ";
    if (lookup_status == AE_NOT_FOUND) {
        prefix = "Firmware Error (ACPI): ";
        message = "Could not resolve symbol";
    } else if (lookup_status == AE_ALREADY_EXISTS) {
        prefix = "Firmware Error (ACPI): ";
        message = "Failure creating named object";
    }

    char* full_path = AcpiNsBuildPrefixedPathname(prefix_scope, internal_path);
    AcpiOsPrintf("%s%s [%s], %s", prefix, message, full_path ? full_path : "Could not get pathname",
                 AcpiFormatException(lookup_status));
    if (full_path) {
        ACPI_FREE(full_path);
    }
    AcpiOsPrintf(" (%8.8X/%s-%u)\n", ACPI_CA_VERSION, module, line);
}

// Full path (kinds 0 and 2) or single name (kind 1) of a node into the caller's buffer.
AcpiStatus AcpiGetName(AcpiHandle handle, uint32_t name_type, AcpiBuffer* buffer)
{
    AcpiTraceScope trace(kThisModule);

    if (name_type > ACPI_NAME_TYPE_MAX) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiStatus status = AcpiUtValidateBuffer(buffer);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    if (name_type == ACPI_SINGLE_NAME) {
        return trace.Status(AcpiNsHandleToName(handle, buffer));
    }
    return trace.Status(AcpiNsHandleToPathname(handle, buffer, name_type == ACPI_FULL_PATHNAME_NO_TRAILING));
}

// Finds the node of a path, absolute or relative to parent, without searching enclosing scopes.
AcpiStatus AcpiGetHandle(AcpiHandle parent, const char* pathname, AcpiHandle* return_handle)
{
    AcpiTraceScope trace(kThisModule);

    if (!return_handle || !pathname) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    AcpiNsNode* prefix_node = nullptr;
    if (parent) {
        MutexGuard lock(ACPI_MTX_Namespace);
        if (AcpiFailure(lock.Status())) {
            return trace.Status(lock.Status());
        }
        prefix_node = AcpiNsValidateHandle(parent);
        if (!prefix_node) {
            return trace.Status(AE_BAD_PARAMETER);
        }
    }

    if (pathname[0] == '\\') {
        if (pathname[1] == '\0') {
            if (!AcpiGbl_RootNode) {
                return trace.Status(AE_NO_NAMESPACE);
            }
            *return_handle = AcpiGbl_RootNode;
            return trace.Status(AE_OK);
        }
    } else if (!prefix_node) {
        // A relative path needs a scope to start from.
        return trace.Status(AE_BAD_PARAMETER);
    }

    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsGetNode(prefix_node, pathname, ACPI_NS_NO_UPSEARCH, &node);
    if (AcpiSuccess(status)) {
        *return_handle = node;
    }
    return trace.Status(status);
}
