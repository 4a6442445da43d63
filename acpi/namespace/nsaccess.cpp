// The namespace root with its predefined objects, name lookup, and installing a single method.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/include/opcodes.h"
#include "acpi/include/osl.h"
#include "acpi/include/table.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsaccess", ACPI_NAMESPACE);

bool AcpiGbl_CreateOsiMethod = true;
uint32_t AcpiGbl_NsLookupCount = 0;
AcpiNsNode* AcpiGbl_FadtGpeDevice = nullptr;
AcpiOperandObject* AcpiGbl_GlobalLockMutex = nullptr;
AcpiSemaphore AcpiGbl_GlobalLockSemaphore = nullptr;

namespace {

// The objects that exist before any table is loaded, created in this order under the root.
// Values are text, as the host's override hook takes and gives them.
const AcpiPredefinedNames kPredefinedNames[] = {
    {"_GPE", ACPI_TYPE_LOCAL_SCOPE, nullptr},
    {"_PR_", ACPI_TYPE_LOCAL_SCOPE, nullptr},
    {"_SB_", ACPI_TYPE_DEVICE, nullptr},
    {"_SI_", ACPI_TYPE_LOCAL_SCOPE, nullptr},
    {"_TZ_", ACPI_TYPE_DEVICE, nullptr},
    {"_REV", ACPI_TYPE_INTEGER, "2"},
    {"_OS_", ACPI_TYPE_STRING, "Microsoft Windows NT"},
    {"_GL_", ACPI_TYPE_MUTEX, "1"},  // the mutex gets the value minus one
    {"_OSI", ACPI_TYPE_METHOD, "1"},
};

// Decimal text of a predefined value; digits only.
uint64_t DecimalValue(const char* text)
{
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
    }
    return value;
}

// Builds the initial object of a predefined row and attaches it to node.
ACPI_MUST_CHECK AcpiStatus AttachPredefinedValue(const AcpiPredefinedNames& row, AcpiNsNode* node)
{
    const char* value = row.value;
    const char* new_value = nullptr;
    if (AcpiFailure(AcpiOsPredefinedOverride(&row, &new_value))) {
        AcpiError(ACPI_HERE, "Could not override predefined %s", row.name);
    }
    if (new_value) {
        value = new_value;
    }

    OperandRef object(AcpiUtCreateInternalObject(row.type));
    if (!object) {
        return AE_NO_MEMORY;
    }

    AcpiStatus status = AE_OK;
    switch (row.type) {
    case ACPI_TYPE_METHOD:
        object->method.param_count = static_cast<uint8_t>(DecimalValue(value));
        object->method.info_flags = ACPI_METHOD_INTERNAL_ONLY;
        object->method.dispatch = AcpiUtOsiImplementation;
        object->method.node = node;
        object->common.flags |= AOPOBJ_DATA_VALID;
        break;
    case ACPI_TYPE_INTEGER:
        object->integer.value = DecimalValue(value);
        break;
    case ACPI_TYPE_STRING:
        // The text is static; the object must never free it.
        object->string.pointer = const_cast<char*>(value);
        object->string.length = static_cast<uint32_t>(std::strlen(value));
        object->common.flags |= AOPOBJ_STATIC_POINTER;
        break;
    case ACPI_TYPE_MUTEX:
        object->mutex.node = node;
        object->mutex.sync_level = static_cast<uint8_t>(DecimalValue(value) - 1);
        status = AcpiOsCreateSemaphore(1, 1, &object->mutex.os_mutex);
        if (AcpiSuccess(status) && std::memcmp(row.name, "_GL_", ACPI_NAMESEG_SIZE) == 0) {
            AcpiGbl_GlobalLockMutex = object.Get();
            status = AcpiOsCreateSemaphore(1, 0, &AcpiGbl_GlobalLockSemaphore);
        }
        break;
    default:
        AcpiError(ACPI_HERE, "Unsupported initial type value 0x%X", row.type);
        return AE_OK;
    }

    if (AcpiSuccess(status)) {
        status = AcpiNsAttachObject(node, object.Get(), object->common.type);
    }
    return status;
}

// Number of bytes of the AML name string at aml (no more than limit), or 0 when it does not fit.
uint32_t NameStringLength(const uint8_t* aml, uint32_t limit)
{
    uint32_t length = 0;
    if (length < limit && aml[length] == AML_NS_ROOT_PREFIX) {
        length++;
    } else {
        while (length < limit && aml[length] == AML_NS_PARENT_PREFIX) {
            length++;
        }
    }
    if (length >= limit) {
        return 0;
    }
    uint32_t segments = 1;
    switch (aml[length]) {
    case 0:
        return length + 1;
    case AML_NS_DUAL_NAME_PREFIX:
        segments = 2;
        length++;
        break;
    case AML_NS_MULTI_NAME_PREFIX:
        if (length + 1 >= limit) {
            return 0;
        }
        segments = aml[length + 1];
        length += 2;
        break;
    default:
        break;
    }
    const uint64_t end = uint64_t{length} + uint64_t{ACPI_NAMESEG_SIZE} * segments;
    return end <= limit ? static_cast<uint32_t>(end) : 0;
}

}  // namespace

// The namespace node of a walk-scope state; null (the root) for no state.
AcpiNsNode* AcpiNsScopeNode(AcpiGenericState* scope_info)
{
    return scope_info ? scope_info->scope.node : nullptr;
}

// Owner ID of the nodes a walk creates; 0 without a walk state.
uint8_t AcpiNsWalkOwnerId(AcpiWalkState* walk_state)
{
    return walk_state ? walk_state->owner_id : 0;
}

// Publishes the root and creates the predefined objects under it.
AcpiStatus AcpiNsRootInitialize()
{
    AcpiTraceScope trace(kThisModule);

    AcpiStatus status = AE_OK;
    {
        MutexGuard lock(ACPI_MTX_Namespace);
        if (AcpiFailure(lock.Status())) {
            return trace.Status(lock.Status());
        }
        if (!AcpiGbl_RootNode) {
            AcpiGbl_RootNodeStruct = AcpiNsNode{};
            AcpiGbl_RootNodeStruct.descriptor_type = ACPI_DESC_TYPE_NAMED;
            AcpiGbl_RootNodeStruct.type = ACPI_TYPE_DEVICE;
            AcpiGbl_RootNodeStruct.name.integer = ACPI_ROOT_NAME;
            AcpiGbl_RootNode = &AcpiGbl_RootNodeStruct;
            ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Entering predefined entries into namespace\n");

            for (const AcpiPredefinedNames& row : kPredefinedNames) {
                if (!AcpiGbl_CreateOsiMethod && std::memcmp(row.name, "_OSI", ACPI_NAMESEG_SIZE) == 0) {
                    continue;
                }
                AcpiName name;
                std::memcpy(&name, row.name, sizeof(name));
                AcpiNsNode* node = AcpiNsCreateNode(name);
                if (!node) {
                    status = AE_NO_MEMORY;
                    break;
                }
                AcpiNsInstallNode(nullptr, AcpiGbl_RootNode, node, row.type);
                if (row.value) {
                    status = AttachPredefinedValue(row, node);
                    if (AcpiFailure(status)) {
                        break;
                    }
                }
            }
        }
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    // The fixed GPE blocks belong to \_GPE.
    status = AcpiNsGetNode(nullptr, "\\_GPE", ACPI_NS_NO_UPSEARCH, &AcpiGbl_FadtGpeDevice);
    return trace.Status(status);
}

// Resolves an internal name string from the scope of a walk-scope state (null: the root).
AcpiStatus AcpiNsLookup(AcpiGenericState* scope_info, const char* pathname, AcpiObjectType type,
                        AcpiInterpreterMode interpreter_mode, uint32_t flags, AcpiWalkState* walk_state,
                        AcpiNsNode** return_node, bool* found_existing)
{
    return AcpiNsLookupFromNode(AcpiNsScopeNode(scope_info), pathname, type, interpreter_mode, flags, walk_state,
                                return_node, found_existing);
}

// Resolves an internal name string from scope_node (null: the root), segment by segment.
AcpiStatus AcpiNsLookupFromNode(AcpiNsNode* scope_node, const char* pathname, AcpiObjectType type,
                                AcpiInterpreterMode interpreter_mode, uint32_t flags, AcpiWalkState* walk_state,
                                AcpiNsNode** return_node, bool* found_existing)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{pathname});

    if (found_existing) {
        *found_existing = false;
    }
    if (!return_node) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    *return_node = nullptr;
    AcpiGbl_NsLookupCount++;
    if (!AcpiGbl_RootNode) {
        return trace.Status(AE_NO_NAMESPACE);
    }

    AcpiNsNode* prefix_node = nullptr;
    if (!scope_node) {
        prefix_node = AcpiGbl_RootNode;
        ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "Null scope prefix, using root node (%p)\n", prefix_node);
    } else {
        prefix_node = scope_node;
        if (AcpiGetDescriptorType(prefix_node) != ACPI_DESC_TYPE_NAMED) {
            AcpiError(ACPI_HERE, "%p is not a namespace node [%s]", prefix_node,
                      AcpiUtGetDescriptorName(prefix_node));
            return trace.Status(AE_AML_INTERNAL);
        }
        if (!(flags & ACPI_NS_PREFIX_IS_SCOPE)) {
            // A name is resolved in the scope that contains the current object.
            while (prefix_node->parent && !AcpiNsOpensScope(prefix_node->type) &&
                   prefix_node->type != ACPI_TYPE_ANY) {
                prefix_node = prefix_node->parent;
            }
        }
    }

    // Search-parent, error-if-found and override apply to the last segment only.
    uint32_t local_flags = flags & ~(ACPI_NS_ERROR_IF_FOUND | ACPI_NS_OVERRIDE_IF_FOUND | ACPI_NS_SEARCH_PARENT);
    bool search_parent = (flags & ACPI_NS_SEARCH_PARENT) != 0;

    uint32_t num_segments = 0;
    AcpiNsNode* this_node = nullptr;
    const uint8_t* path = reinterpret_cast<const uint8_t*>(pathname);
    if (!path) {
        this_node = AcpiGbl_RootNode;
    } else {
        if (*path == AML_NS_ROOT_PREFIX) {
            this_node = AcpiGbl_RootNode;
            search_parent = false;
            path++;
        } else {
            this_node = prefix_node;
            for (; *path == AML_NS_PARENT_PREFIX; path++) {
                search_parent = false;
                this_node = this_node->parent;
                if (!this_node) {
                    char* external_path = nullptr;
                    if (AcpiSuccess(AcpiNsExternalizeName(ACPI_UINT32_MAX, pathname, nullptr, &external_path))) {
                        AcpiError(ACPI_HERE, "%s: Path has too many parent prefixes (^)", external_path);
                        ACPI_FREE(external_path);
                    }
                    return trace.Status(AE_NOT_FOUND);
                }
            }
        }

        switch (*path) {
        case 0:
            // A prefix alone names the node it reaches.
            path++;
            type = this_node->type;
            break;
        case AML_NS_ROOT_PREFIX:
        case AML_NS_PARENT_PREFIX:
            // A prefix after the leading ones ("\\", "^\"): what follows
            // is not a segment, and reading it as one would run past the name.
            AcpiError(ACPI_HERE, "Malformed name: prefix 0x%2.2X inside the path", *path);
            return trace.Status(AE_AML_BAD_NAME);
        case AML_NS_DUAL_NAME_PREFIX:
            search_parent = false;
            num_segments = 2;
            path++;
            break;
        case AML_NS_MULTI_NAME_PREFIX:
            search_parent = false;
            num_segments = path[1];
            path += 2;
            break;
        default:
            num_segments = 1;
            break;
        }
    }

    AcpiNsNode* current_node = this_node;
    while (num_segments > 0) {
        num_segments--;
        const bool last_segment = num_segments == 0;
        AcpiObjectType this_search_type = ACPI_TYPE_ANY;
        uint32_t segment_flags = local_flags;
        AcpiInterpreterMode this_mode = interpreter_mode;
        if (last_segment) {
            this_search_type = type;
            if (search_parent) {
                segment_flags |= ACPI_NS_SEARCH_PARENT;
            }
            segment_flags |= flags & (ACPI_NS_ERROR_IF_FOUND | ACPI_NS_OVERRIDE_IF_FOUND);
        } else if (flags & ACPI_NS_PREFIX_MUST_EXIST) {
            // The scopes on the way must exist; only the last segment may be created.
            this_mode = ACPI_IMODE_EXECUTE;
        }

        AcpiName segment;
        std::memcpy(&segment, path, sizeof(segment));
        const AcpiStatus status = AcpiNsSearchAndEnter(segment, walk_state, current_node, this_mode, this_search_type,
                                                       segment_flags, &this_node,
                                                       last_segment ? found_existing : nullptr);
        if (AcpiFailure(status)) {
            if (status == AE_NOT_FOUND && (flags & ACPI_NS_PREFIX_MUST_EXIST)) {
                AcpiOsPrintf("Firmware Error (ACPI): Object does not exist: %4.4s\n",
                             reinterpret_cast<const char*>(path));
            }
            *return_node = this_node;
            return trace.Status(status);
        }

        if (!last_segment) {
            // An alias on the way leads into its target.
            if (this_node->type == ACPI_TYPE_LOCAL_ALIAS) {
                auto* target = reinterpret_cast<AcpiNsNode*>(this_node->object);
                if (!target) {
                    return trace.Status(AE_NOT_EXIST);
                }
                if (AcpiNsOpensScope(target->type)) {
                    this_node = target;
                }
            }
        } else {
            if (type != ACPI_TYPE_ANY && type != ACPI_TYPE_LOCAL_ALIAS && type != ACPI_TYPE_LOCAL_METHOD_ALIAS &&
                type != ACPI_TYPE_LOCAL_SCOPE && this_node->type != ACPI_TYPE_ANY && this_node->type != type) {
                AcpiWarning(ACPI_HERE, "NsLookup: Type mismatch on %4.4s (%s), searching for (%s)",
                            reinterpret_cast<const char*>(&segment), AcpiUtGetTypeName(this_node->type),
                            AcpiUtGetTypeName(type));
            }
            if (type == ACPI_TYPE_ANY) {
                type = this_node->type;
            }
        }
        path += ACPI_NAMESEG_SIZE;
        current_node = this_node;
    }

    if (!(flags & ACPI_NS_DONT_OPEN_SCOPE) && walk_state && AcpiNsOpensScope(type)) {
        // The declaration's body is looked up in the scope it opens.
        const AcpiStatus status = AcpiDsScopeStackPush(this_node, type, walk_state);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    *return_node = this_node;
    return trace.Status(AE_OK);
}

// Installs, or replaces, the one control method that a DSDT or SSDT image holds.
AcpiStatus AcpiInstallMethod(const uint8_t* table)
{
    AcpiTraceScope trace(kThisModule);

    if (!table) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (std::memcmp(table, "DSDT", ACPI_NAMESEG_SIZE) != 0 && std::memcmp(table, "SSDT", ACPI_NAMESEG_SIZE) != 0) {
        return trace.Status(AE_BAD_HEADER);
    }
    AcpiTableHeader header;
    std::memcpy(&header, table, sizeof(header));
    const uint32_t table_length = header.length;
    constexpr uint32_t kAmlOffset = sizeof(AcpiTableHeader);
    if (table_length <= kAmlOffset + 1 || table[kAmlOffset] != AML_METHOD_OP) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // Package length: bits 6-7 of the lead byte count the bytes that follow it.
    const uint8_t* aml = table + kAmlOffset + 1;
    const uint32_t available = table_length - kAmlOffset - 1;
    const uint32_t length_bytes = static_cast<uint32_t>(aml[0] >> 6) + 1;
    if (length_bytes > available) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    uint32_t package_length = length_bytes == 1 ? aml[0] & 0x3F : aml[0] & 0x0F;
    for (uint32_t i = 1; i < length_bytes; i++) {
        package_length |= static_cast<uint32_t>(aml[i]) << (4 + 8 * (i - 1));
    }
    if (package_length > available || package_length < length_bytes) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // The package runs from its length field to its end: name, flags byte, body.
    const uint8_t* name = aml + length_bytes;
    const uint32_t name_limit = package_length - length_bytes;
    const uint32_t name_length = NameStringLength(name, name_limit);
    if (name_length == 0 || name_length >= name_limit) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const uint8_t method_flags = name[name_length];
    const uint8_t* body = name + name_length + 1;
    const uint32_t body_length = name_limit - name_length - 1;

    // The name string in the table ends at the flags byte; the lookup wants it terminated.
    char* path = static_cast<char*>(ACPI_ALLOCATE_ZEROED(name_length + 1));
    uint8_t* aml_copy = static_cast<uint8_t*>(ACPI_ALLOCATE(body_length ? body_length : 1));
    AcpiOperandObject* method = AcpiUtCreateInternalObject(ACPI_TYPE_METHOD);
    auto release = [&]() {
        if (path) {
            ACPI_FREE(path);
        }
        if (aml_copy) {
            ACPI_FREE(aml_copy);
        }
        if (method) {
            AcpiUtRemoveReference(method);
        }
    };
    if (!path || !aml_copy || !method) {
        release();
        return trace.Status(AE_NO_MEMORY);
    }
    std::memcpy(path, name, name_length);
    std::memcpy(aml_copy, body, body_length);

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        release();
        return trace.Status(lock.Status());
    }

    AcpiNsNode* node = nullptr;
    AcpiStatus status = AcpiNsLookupFromNode(nullptr, path, ACPI_TYPE_METHOD, ACPI_IMODE_LOAD_PASS1,
                                             ACPI_NS_DONT_OPEN_SCOPE | ACPI_NS_ERROR_IF_FOUND, nullptr, &node);
    ACPI_FREE(path);
    path = nullptr;
    if (status == AE_ALREADY_EXISTS && node) {
        // An existing method is replaced; anything else by that name is left alone.
        status = node->type == ACPI_TYPE_METHOD ? AE_OK : AE_TYPE;
    }
    if (AcpiFailure(status)) {
        release();
        return trace.Status(status);
    }

    method->method.aml_start = aml_copy;
    method->method.aml_length = body_length;
    method->method.param_count = method_flags & 0x07;
    if (method_flags & 0x08) {
        method->method.info_flags = ACPI_METHOD_SERIALIZED;
        method->method.sync_level = static_cast<uint8_t>(method_flags >> 4);
    }
    method->method.node = node;

    status = AcpiNsAttachObject(node, method, ACPI_TYPE_METHOD);
    if (AcpiSuccess(status)) {
        // The copy now belongs to the node and goes with its object.
        node->flags |= ANOBJ_ALLOCATED_BUFFER;
        aml_copy = nullptr;
    }
    AcpiUtRemoveReference(method);
    method = nullptr;
    if (aml_copy) {
        ACPI_FREE(aml_copy);
    }
    return trace.Status(status);
}
