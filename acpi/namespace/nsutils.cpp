// Name-segment rules: which characters a name may hold and how a bad one is repaired.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsutils", ACPI_NAMESPACE);

AcpiNsNode* AcpiGbl_RootNode = nullptr;
bool AcpiGbl_EnableInterpreterSlack = false;

namespace {

// "\___", the root's name, which holds a backslash on purpose.
constexpr char kRootName[ACPI_NAMESEG_SIZE] = {'\\', '_', '_', '_'};

// No valid name contains it, so a repaired name never collides with a real one.
constexpr char kRepairCharacter = '*';

}  // namespace

// True for A-Z, 0-9 and '_' anywhere, and for '!' as the last character only.
bool AcpiUtValidNameChar(char character, uint32_t position)
{
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9') || character == '_') {
        return true;
    }
    return character == '!' && position == ACPI_NAMESEG_SIZE - 1;
}

// True when all four characters are valid for their positions.
bool AcpiUtValidNameseg(const char* name)
{
    for (uint32_t position = 0; position < ACPI_NAMESEG_SIZE; position++) {
        if (!AcpiUtValidNameChar(name[position], position)) {
            return false;
        }
    }
    return true;
}

// Replaces every invalid character of a four-character name with '*' and warns once.
void AcpiUtRepairName(char* name)
{
    if (std::memcmp(name, kRootName, ACPI_NAMESEG_SIZE) == 0) {
        return;
    }

    uint32_t original_name;
    std::memcpy(&original_name, name, sizeof(original_name));

    bool found_bad_character = false;
    for (uint32_t position = 0; position < ACPI_NAMESEG_SIZE; position++) {
        if (AcpiUtValidNameChar(name[position], position)) {
            continue;
        }
        name[position] = kRepairCharacter;
        found_bad_character = true;
    }
    if (!found_bad_character) {
        return;
    }

    if (!AcpiGbl_EnableInterpreterSlack) {
        AcpiWarning(ACPI_HERE, "Invalid character(s) in name (0x%.8X), repaired: [%4.4s]", original_name, name);
        return;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Invalid character(s) in name (0x%.8X), repaired: [%4.4s]\n", original_name, name);
}

AcpiNsNode AcpiGbl_RootNodeStruct = {
    nullptr, ACPI_DESC_TYPE_NAMED, ACPI_TYPE_DEVICE, 0, 0, {ACPI_ROOT_NAME}, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

// Scope properties per type code.  ORDER: follows the object type codes 0x00 to 0x1E.
constexpr uint8_t kNsNormal = 0x00;
constexpr uint8_t kNsNewScope = 0x01;
constexpr uint8_t kNsLocal = 0x02;

constexpr uint8_t kScopeProperties[] = {
    kNsNormal,                 // 00 Any
    kNsNormal,                 // 01 Integer
    kNsNormal,                 // 02 String
    kNsNormal,                 // 03 Buffer
    kNsNormal,                 // 04 Package
    kNsNormal,                 // 05 FieldUnit
    kNsNewScope,               // 06 Device
    kNsNormal,                 // 07 Event
    kNsNewScope,               // 08 Method
    kNsNormal,                 // 09 Mutex
    kNsNormal,                 // 0A Region
    kNsNewScope,               // 0B Power
    kNsNewScope,               // 0C Processor
    kNsNewScope,               // 0D Thermal
    kNsNormal,                 // 0E BufferField
    kNsNormal,                 // 0F DdbHandle
    kNsNormal,                 // 10 DebugObject
    kNsNormal,                 // 11 RegionField
    kNsNormal,                 // 12 BankField
    kNsNormal,                 // 13 IndexField
    kNsNormal,                 // 14 Reference
    kNsNormal,                 // 15 Alias
    kNsNormal,                 // 16 MethodAlias
    kNsNormal,                 // 17 Notify
    kNsNormal,                 // 18 AddrHandler
    kNsNewScope | kNsLocal,    // 19 ResourceDesc
    kNsNewScope | kNsLocal,    // 1A ResourceFld
    kNsNewScope,               // 1B Scope
    kNsNormal,                 // 1C Extra
    kNsNormal,                 // 1D Data
    kNsNormal,                 // 1E Invalid
};
static_assert(sizeof(kScopeProperties) == ACPI_TYPE_INVALID + 1);

uint8_t ScopeProperties(AcpiObjectType type)
{
    if (type > ACPI_TYPE_LOCAL_MAX) {
        AcpiWarning(ACPI_HERE, "Invalid Object Type 0x%X", type);
        return kNsNormal;
    }
    return kScopeProperties[type];
}

char UpperCase(char character)
{
    if (character >= 'a' && character <= 'z') {
        return static_cast<char>(character - 'a' + 'A');
    }
    return character;
}

}  // namespace

// Returns the node's type code; a null node warns and gives Untyped.
AcpiObjectType AcpiNsGetType(AcpiNsNode* node)
{
    AcpiTraceScope trace(kThisModule);

    if (!node) {
        AcpiWarning(ACPI_HERE, "Null Node parameter");
        return static_cast<AcpiObjectType>(trace.Value(ACPI_TYPE_ANY));
    }
    return static_cast<AcpiObjectType>(trace.Value(node->type));
}

// 1 when an object of this type opens a scope of its own.
uint32_t AcpiNsOpensScope(AcpiObjectType type)
{
    return ScopeProperties(type) & kNsNewScope ? 1 : 0;
}

// 1 when a name of this type is searched only in its own scope.
uint32_t AcpiNsLocal(AcpiObjectType type)
{
    return ScopeProperties(type) & kNsLocal ? 1 : 0;
}

// Maps a public handle to its node: null and the root handle mean the root,
// anything that is not a namespace node gives null.
AcpiNsNode* AcpiNsValidateHandle(AcpiHandle handle)
{
    if (!handle || handle == ACPI_ROOT_OBJECT) {
        return AcpiGbl_RootNode;
    }
    if (AcpiGetDescriptorType(handle) != ACPI_DESC_TYPE_NAMED) {
        return nullptr;
    }
    return static_cast<AcpiNsNode*>(handle);
}

// Counts the prefix, carets and segments of an external path and the bytes its internal form needs.
void AcpiNsGetInternalNameLength(AcpiNsNameInfo* info)
{
    const char* next_external_char = info->external_name;
    info->num_carats = 0;
    info->num_segments = 0;
    info->fully_qualified = false;

    // Several leading backslashes count as one.
    if (*next_external_char == '\\') {
        info->fully_qualified = true;
        while (*next_external_char == '\\') {
            next_external_char++;
        }
    } else {
        while (*next_external_char == '^') {
            info->num_carats++;
            next_external_char++;
        }
    }

    if (*next_external_char) {
        info->num_segments = 1;
        for (const char* character = next_external_char; *character; character++) {
            if (*character == '.') {
                info->num_segments++;
            }
        }
    }

    // Room for the segments, a dual/multi prefix with its count, the terminator and the carets.
    info->length = ACPI_NAMESEG_SIZE * info->num_segments + 4 + info->num_carats;
    info->next_external_char = next_external_char;
}

// Writes the internal form of the path described by info into info->internal_name.
AcpiStatus AcpiNsBuildInternalName(AcpiNsNameInfo* info)
{
    AcpiTraceScope trace(kThisModule);

    const uint32_t num_segments = info->num_segments;
    char* result = info->internal_name;
    const char* external_name = info->next_external_char;

    if (info->fully_qualified) {
        *result++ = static_cast<char>(AML_NS_ROOT_PREFIX);
    } else {
        for (uint32_t i = 0; i < info->num_carats; i++) {
            *result++ = static_cast<char>(AML_NS_PARENT_PREFIX);
        }
    }
    if (num_segments == 2) {
        *result++ = static_cast<char>(AML_NS_DUAL_NAME_PREFIX);
    } else if (num_segments > 2) {
        *result++ = static_cast<char>(AML_NS_MULTI_NAME_PREFIX);
        *result++ = static_cast<char>(num_segments);
    }

    for (uint32_t segment = 0; segment < num_segments; segment++) {
        for (uint32_t i = 0; i < ACPI_NAMESEG_SIZE; i++) {
            if (*external_name == '\0' || *external_name == '.') {
                result[i] = '_';
                continue;
            }
            result[i] = UpperCase(*external_name);
            external_name++;
        }
        // A segment of more than four characters cannot be a name.
        if (*external_name != '\0' && *external_name != '.') {
            return trace.Status(AE_BAD_PATHNAME);
        }
        if (*external_name == '.') {
            external_name++;
        }
        result += ACPI_NAMESEG_SIZE;
    }
    *result = '\0';
    return trace.Status(AE_OK);
}

// Converts external path text into a newly allocated internal name string.
AcpiStatus AcpiNsInternalizeName(const char* external_name, char** converted_name)
{
    AcpiTraceScope trace(kThisModule);

    if (!external_name || *external_name == '\0' || !converted_name) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    AcpiNsNameInfo info{};
    info.external_name = external_name;
    AcpiNsGetInternalNameLength(&info);

    char* internal_name = static_cast<char*>(ACPI_ALLOCATE_ZEROED(info.length));
    if (!internal_name) {
        return trace.Status(AE_NO_MEMORY);
    }
    info.internal_name = internal_name;
    const AcpiStatus status = AcpiNsBuildInternalName(&info);
    if (AcpiFailure(status)) {
        ACPI_FREE(internal_name);
        return trace.Status(status);
    }
    *converted_name = internal_name;
    return trace.Status(AE_OK);
}

// Converts an internal name string of at most internal_name_length bytes into newly allocated path text.
AcpiStatus AcpiNsExternalizeName(uint32_t internal_name_length, const char* internal_name,
                                 uint32_t* converted_name_length, char** converted_name)
{
    AcpiTraceScope trace(kThisModule);

    if (internal_name_length == 0 || !internal_name || !converted_name) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    uint32_t prefix_length = 0;
    if (internal_name[0] == static_cast<char>(AML_NS_ROOT_PREFIX)) {
        prefix_length = 1;
    } else {
        while (prefix_length < internal_name_length &&
               internal_name[prefix_length] == static_cast<char>(AML_NS_PARENT_PREFIX)) {
            prefix_length++;
        }
    }

    uint32_t names_index = prefix_length;
    uint32_t names_count = 0;
    if (prefix_length < internal_name_length) {
        switch (static_cast<uint8_t>(internal_name[prefix_length])) {
        case AML_NS_MULTI_NAME_PREFIX:
            if (prefix_length + 1 >= internal_name_length) {
                AcpiError(ACPI_HERE, "Invalid internal name");
                return trace.Status(AE_BAD_PATHNAME);
            }
            names_count = static_cast<uint8_t>(internal_name[prefix_length + 1]);
            names_index = prefix_length + 2;
            break;
        case AML_NS_DUAL_NAME_PREFIX:
            names_count = 2;
            names_index = prefix_length + 1;
            break;
        case 0:
            names_index = prefix_length + 1;
            break;
        case AML_NS_ROOT_PREFIX:
        case AML_NS_PARENT_PREFIX:
            // A prefix after the leading ones is no segment ("\\", "^\").
            AcpiError(ACPI_HERE, "Invalid internal name");
            return trace.Status(AE_BAD_PATHNAME);
        default:
            names_count = 1;
            break;
        }
    }

    // Prefix, four characters and a separator per segment (one separator fewer), terminator.
    const uint64_t required_length =
        uint64_t{prefix_length} + uint64_t{ACPI_NAMESEG_SIZE + 1} * names_count + (names_count == 0 ? 1 : 0);
    // The segments must lie within the limit; the text may well be longer than the internal form.
    const uint64_t segments_end = uint64_t{names_index} + uint64_t{ACPI_NAMESEG_SIZE} * names_count;
    if (segments_end > internal_name_length) {
        AcpiError(ACPI_HERE, "Invalid internal name");
        return trace.Status(AE_BAD_PATHNAME);
    }

    char* result = static_cast<char*>(ACPI_ALLOCATE_ZEROED(static_cast<AcpiSize>(required_length)));
    if (!result) {
        return trace.Status(AE_NO_MEMORY);
    }
    uint32_t length = 0;
    for (uint32_t i = 0; i < prefix_length; i++) {
        result[length++] = internal_name[i];
    }
    for (uint32_t segment = 0; segment < names_count; segment++) {
        if (segment > 0) {
            result[length++] = '.';
        }
        std::memcpy(&result[length], &internal_name[names_index], ACPI_NAMESEG_SIZE);
        AcpiUtRepairName(&result[length]);
        length += ACPI_NAMESEG_SIZE;
        names_index += ACPI_NAMESEG_SIZE;
    }

    if (converted_name_length) {
        *converted_name_length = static_cast<uint32_t>(required_length);
    }
    *converted_name = result;
    return trace.Status(AE_OK);
}

// Finds the node of an external path relative to prefix_node (null: the root); the caller holds the namespace lock.
AcpiStatus AcpiNsGetNodeUnlocked(AcpiNsNode* prefix_node, const char* pathname, uint32_t flags,
                                 AcpiNsNode** return_node)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{pathname});

    if (!return_node) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!pathname) {
        *return_node = prefix_node ? prefix_node : AcpiGbl_RootNode;
        return trace.Status(AE_OK);
    }
    if (pathname[0] == '\\' && pathname[1] == '\0') {
        *return_node = AcpiGbl_RootNode;
        return trace.Status(AE_OK);
    }

    char* internal_path = nullptr;
    AcpiStatus status = AcpiNsInternalizeName(pathname, &internal_path);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiNsLookupFromNode(prefix_node, internal_path, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                                  flags | ACPI_NS_DONT_OPEN_SCOPE, nullptr, return_node);
    if (AcpiFailure(status)) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "%s, %s\n", pathname, AcpiFormatException(status));
    }
    ACPI_FREE(internal_path);
    return trace.Status(status);
}

// AcpiNsGetNodeUnlocked under the namespace lock.
AcpiStatus AcpiNsGetNode(AcpiNsNode* prefix_node, const char* pathname, uint32_t flags,
                         AcpiNsNode** return_node)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{pathname});

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    return trace.Status(AcpiNsGetNodeUnlocked(prefix_node, pathname, flags, return_node));
}

// Prints the optional message and the node's full path.
void AcpiNsPrintNodePathname(AcpiNsNode* node, const char* message)
{
    if (!node) {
        AcpiOsPrintf("[NULL NAME]");
        return;
    }
    char* path = AcpiNsGetExternalPathname(node);
    if (!path) {
        return;
    }
    if (message) {
        AcpiOsPrintf("%s ", message);
    }
    AcpiOsPrintf("%s", path);
    ACPI_FREE(path);
}

// Deletes the whole namespace and the root's caller data, and unpublishes the root.
void AcpiNsTerminate()
{
    AcpiTraceScope trace(kThisModule);

    AcpiNsDeleteNamespaceSubtree(AcpiGbl_RootNode);

    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return;
    }
    if (AcpiGbl_RootNode) {
        // The static root is not freed; this runs its caller-data handlers.
        AcpiNsDeleteNode(AcpiGbl_RootNode);
        AcpiGbl_RootNode = nullptr;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Namespace freed\n");
}

// Resolves a public handle under the namespace lock that `lock` holds;
// a failed lock or a handle that is no node is refused.
AcpiStatus AcpiNsValidateHandleLocked(const MutexGuard& lock, AcpiHandle handle, AcpiNsNode** node)
{
    if (AcpiFailure(lock.Status())) {
        return lock.Status();
    }
    *node = AcpiNsValidateHandle(handle);
    return *node ? AE_OK : AE_BAD_PARAMETER;
}

// The object type of a node; the root handle answers Untyped without taking the lock.
AcpiStatus AcpiGetType(AcpiHandle handle, AcpiObjectType* return_type)
{
    if (!return_type) {
        return AE_BAD_PARAMETER;
    }
    if (handle == ACPI_ROOT_OBJECT) {
        *return_type = ACPI_TYPE_ANY;
        return AE_OK;
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsValidateHandleLocked(lock, handle, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    *return_type = node->type;
    return AE_OK;
}

// The node that contains this one; the root has none.
AcpiStatus AcpiGetParent(AcpiHandle handle, AcpiHandle* return_handle)
{
    if (!return_handle) {
        return AE_BAD_PARAMETER;
    }
    if (handle == ACPI_ROOT_OBJECT) {
        return AE_NULL_ENTRY;
    }
    MutexGuard lock(ACPI_MTX_Namespace);
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsValidateHandleLocked(lock, handle, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    if (!node->parent) {
        return AE_NULL_ENTRY;
    }
    *return_handle = node->parent;
    return AE_OK;
}
