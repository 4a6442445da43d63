// Namespace operations other subsystems call.
#pragma once

#include <cstdint>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"

union AcpiOperandObject;
union AcpiGenericState;
struct AcpiWalkState;
struct AcpiBuffer;
struct AcpiTableHeader;

// The published namespace root; null until root initialization publishes it.
extern AcpiNsNode* AcpiGbl_RootNode;

// Relaxed handling of faulty AML; off by default and never turned on here.
extern bool AcpiGbl_EnableInterpreterSlack;

// Name segments (nsutils).
bool AcpiUtValidNameChar(char character, uint32_t position);
bool AcpiUtValidNameseg(const char* name);
void AcpiUtRepairName(char* name);

// The storage of the root node; published through AcpiGbl_RootNode.
extern AcpiNsNode AcpiGbl_RootNodeStruct;

// The root's name "\___" as one integer.
constexpr AcpiName ACPI_ROOT_NAME = 0x5F5F5F5C;

// Settings read by the namespace; both on by default and never changed here.
extern bool AcpiGbl_CreateOsiMethod;
extern bool AcpiGbl_RuntimeNamespaceOverride;

// Count of lookups, for statistics.
extern uint32_t AcpiGbl_NsLookupCount;

// The _GPE node, the device of the fixed GPE blocks; set by root initialization.
extern AcpiNsNode* AcpiGbl_FadtGpeDevice;

// The mutex object of _GL_ and the semaphore of the global lock; made by root initialization.
extern AcpiOperandObject* AcpiGbl_GlobalLockMutex;
extern AcpiSemaphore AcpiGbl_GlobalLockSemaphore;

// Interpreter modes: how a lookup treats a name that is missing.
using AcpiInterpreterMode = uint32_t;
constexpr AcpiInterpreterMode ACPI_IMODE_LOAD_PASS1 = 1;
constexpr AcpiInterpreterMode ACPI_IMODE_LOAD_PASS2 = 2;
constexpr AcpiInterpreterMode ACPI_IMODE_EXECUTE = 3;

// Lookup flags.
constexpr uint32_t ACPI_NS_NO_UPSEARCH = 0x00;
constexpr uint32_t ACPI_NS_SEARCH_PARENT = 0x01;
constexpr uint32_t ACPI_NS_DONT_OPEN_SCOPE = 0x02;
constexpr uint32_t ACPI_NS_ERROR_IF_FOUND = 0x08;
constexpr uint32_t ACPI_NS_PREFIX_IS_SCOPE = 0x10;
constexpr uint32_t ACPI_NS_TEMPORARY = 0x40;
constexpr uint32_t ACPI_NS_OVERRIDE_IF_FOUND = 0x80;
constexpr uint32_t ACPI_NS_PREFIX_MUST_EXIST = 0x200;

// Walk flags.
constexpr uint32_t ACPI_NS_WALK_NO_UNLOCK = 0x00;
constexpr uint32_t ACPI_NS_WALK_UNLOCK = 0x01;
constexpr uint32_t ACPI_NS_WALK_TEMP_NODES = 0x02;

// Name kinds of AcpiGetName.
constexpr uint32_t ACPI_FULL_PATHNAME = 0;
constexpr uint32_t ACPI_SINGLE_NAME = 1;
constexpr uint32_t ACPI_FULL_PATHNAME_NO_TRAILING = 2;
constexpr uint32_t ACPI_NAME_TYPE_MAX = 2;

// AML name-string prefixes.
constexpr uint8_t AML_NS_ROOT_PREFIX = 0x5C;
constexpr uint8_t AML_NS_PARENT_PREFIX = 0x5E;
constexpr uint8_t AML_NS_DUAL_NAME_PREFIX = 0x2E;
constexpr uint8_t AML_NS_MULTI_NAME_PREFIX = 0x2F;

// Called for each node a walk reaches (depth starts at 1 for the start node's children).
using AcpiWalkCallback = AcpiStatus (*)(AcpiHandle object, uint32_t nesting_level, void* context,
                                        void** return_value);

// What internalizing learns about an external path, and where it writes.
struct AcpiNsNameInfo {
    const char* external_name;       // in: the text
    const char* next_external_char;  // out: first character of the first segment
    char* internal_name;             // the output buffer of AcpiNsBuildInternalName
    uint32_t length;                 // out: bytes the internal string needs
    uint32_t num_segments;
    uint32_t num_carats;
    bool fully_qualified;
};

// Nodes (nsalloc).  The caller holds the namespace lock unless stated.
AcpiNsNode* AcpiNsCreateNode(AcpiName name);
void AcpiNsInstallNode(AcpiWalkState* walk_state, AcpiNsNode* parent, AcpiNsNode* node,
                       AcpiObjectType type);
void AcpiNsDeleteNode(AcpiNsNode* node);
void AcpiNsRemoveNode(AcpiNsNode* node);
void AcpiNsDeleteChildren(AcpiNsNode* parent);
// The first child of parent with this name, or null.
AcpiNsNode* AcpiNsFindChild(const AcpiNsNode* parent, AcpiName name);
void AcpiNsDeleteDescendants(AcpiNsNode* parent);  // the caller holds the namespace lock
// These two take the namespace lock themselves.
void AcpiNsDeleteNamespaceSubtree(AcpiNsNode* parent);
void AcpiNsDeleteNamespaceByOwner(uint8_t owner_id);

// Nodes that a notify job hands to its handlers on another thread, which
// may run while AML deletes the node.  Deleting a held node keeps its memory
// (unlinked, without object, with no parent) until the last hold ends; a
// held node that was deleted or lost its object is "gone" and its handlers
// are not called.  These take their own lock.
void AcpiNsHoldNode(AcpiNsNode* node);
bool AcpiNsHeldNodeGone(AcpiNsNode* node);
void AcpiNsReleaseNode(AcpiNsNode* node);
// Called as a node loses its object or is deleted; true when the node is
// held and its memory must stay.
bool AcpiNsHeldNodeDeleted(AcpiNsNode* node, bool deleting);

// Attached objects and caller data (nsobject).
ACPI_MUST_CHECK AcpiStatus AcpiNsAttachObject(AcpiNsNode* node, void* object, AcpiObjectType type);
void AcpiNsDetachObject(AcpiNsNode* node);
void* AcpiNsGetAttachedObject(AcpiNsNode* node);
AcpiOperandObject* AcpiNsGetSecondaryObject(AcpiOperandObject* object);
ACPI_MUST_CHECK AcpiStatus AcpiNsAttachData(AcpiNsNode* node, AcpiObjectHandler handler, void* data);
ACPI_MUST_CHECK AcpiStatus AcpiNsDetachData(AcpiNsNode* node, AcpiObjectHandler handler);
ACPI_MUST_CHECK AcpiStatus AcpiNsGetAttachedData(AcpiNsNode* node, AcpiObjectHandler handler, void** data);

// Node helpers and name conversion (nsutils).
AcpiObjectType AcpiNsGetType(AcpiNsNode* node);
uint32_t AcpiNsOpensScope(AcpiObjectType type);
uint32_t AcpiNsLocal(AcpiObjectType type);
AcpiNsNode* AcpiNsValidateHandle(AcpiHandle handle);
class MutexGuard;
ACPI_MUST_CHECK AcpiStatus AcpiNsValidateHandleLocked(const MutexGuard& lock, AcpiHandle handle, AcpiNsNode** node);
void AcpiNsGetInternalNameLength(AcpiNsNameInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiNsBuildInternalName(AcpiNsNameInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiNsInternalizeName(const char* external_name, char** converted_name);
ACPI_MUST_CHECK AcpiStatus AcpiNsExternalizeName(uint32_t internal_name_length, const char* internal_name,
                                 uint32_t* converted_name_length, char** converted_name);
ACPI_MUST_CHECK AcpiStatus AcpiNsGetNode(AcpiNsNode* prefix_node, const char* pathname, uint32_t flags,
                         AcpiNsNode** return_node);
ACPI_MUST_CHECK AcpiStatus AcpiNsGetNodeUnlocked(AcpiNsNode* prefix_node, const char* pathname, uint32_t flags,
                                 AcpiNsNode** return_node);
void AcpiNsPrintNodePathname(AcpiNsNode* node, const char* message);
void AcpiNsTerminate();

// Path text (nsnames).
AcpiSize AcpiNsGetPathnameLength(AcpiNsNode* node);
uint32_t AcpiNsBuildNormalizedPath(AcpiNsNode* node, char* full_path, uint32_t path_size,
                                   bool no_trailing);
char* AcpiNsGetNormalizedPathname(AcpiNsNode* node, bool no_trailing);
char* AcpiNsGetExternalPathname(AcpiNsNode* node);
ACPI_MUST_CHECK AcpiStatus AcpiNsHandleToName(AcpiHandle target_handle, AcpiBuffer* buffer);
ACPI_MUST_CHECK AcpiStatus AcpiNsHandleToPathname(AcpiHandle target_handle, AcpiBuffer* buffer, bool no_trailing);
char* AcpiNsBuildPrefixedPathname(AcpiGenericState* prefix_scope, const char* internal_path);
// The same for a scope given as a node (null: no prefix).
char* AcpiNsBuildPrefixedPathnameFromNode(AcpiNsNode* prefix_node, const char* internal_path);
// Reports a failed lookup of internal_path from the scope with the full path meant.
void AcpiUtPrefixedNamespaceError(const char* module, uint32_t line, AcpiGenericState* prefix_scope,
                                  const char* internal_path, AcpiStatus lookup_status);

// The namespace node of a walk-scope state; null for no state.
AcpiNsNode* AcpiNsScopeNode(AcpiGenericState* scope_info);
// Owner ID of the nodes a walk creates; 0 without a walk state.
uint8_t AcpiNsWalkOwnerId(AcpiWalkState* walk_state);

// Lookup (nsaccess, nssearch).
ACPI_MUST_CHECK AcpiStatus AcpiNsRootInitialize();
// `found_existing`, when given, tells whether the last segment met a node
// that was there before (found, taken over or refused as existing) rather
// than making one.
ACPI_MUST_CHECK AcpiStatus AcpiNsLookup(AcpiGenericState* scope_info, const char* pathname, AcpiObjectType type,
                        AcpiInterpreterMode interpreter_mode, uint32_t flags, AcpiWalkState* walk_state,
                        AcpiNsNode** return_node, bool* found_existing = nullptr);
// The same lookup with the starting scope given as a node (null: the root).
ACPI_MUST_CHECK AcpiStatus AcpiNsLookupFromNode(AcpiNsNode* scope_node, const char* pathname, AcpiObjectType type,
                                AcpiInterpreterMode interpreter_mode, uint32_t flags, AcpiWalkState* walk_state,
                                AcpiNsNode** return_node, bool* found_existing = nullptr);
ACPI_MUST_CHECK AcpiStatus AcpiNsSearchOneScope(AcpiName target_name, AcpiNsNode* parent_node, AcpiObjectType type,
                                AcpiNsNode** return_node);
ACPI_MUST_CHECK AcpiStatus AcpiNsSearchAndEnter(AcpiName target_name, AcpiWalkState* walk_state, AcpiNsNode* node,
                                AcpiInterpreterMode interpreter_mode, AcpiObjectType type, uint32_t flags,
                                AcpiNsNode** return_node, bool* found_existing = nullptr);

// Walks (nswalk).
AcpiNsNode* AcpiNsGetNextNode(AcpiNsNode* parent, AcpiNsNode* child);
ACPI_MUST_CHECK AcpiStatus AcpiNsWalkNamespace(AcpiObjectType type, AcpiHandle start_node, uint32_t max_depth, uint32_t flags,
                               AcpiWalkCallback descending_callback, AcpiWalkCallback ascending_callback,
                               void* context, void** return_value);

// Final object initialization (nsinit).
ACPI_MUST_CHECK AcpiStatus AcpiNsInitializeObjects();
// Walk callbacks: complete one object whose arguments were deferred; both always succeed.
ACPI_MUST_CHECK AcpiStatus AcpiNsInitOneObject(AcpiHandle object_handle, uint32_t level, void* context, void** return_value);
ACPI_MUST_CHECK AcpiStatus AcpiNsInitOnePackage(AcpiHandle object_handle, uint32_t level, void* context, void** return_value);

// Public per-node operations; each takes the namespace lock itself.
ACPI_MUST_CHECK AcpiStatus AcpiGetHandle(AcpiHandle parent, const char* pathname, AcpiHandle* return_handle);
ACPI_MUST_CHECK AcpiStatus AcpiGetName(AcpiHandle handle, uint32_t name_type, AcpiBuffer* buffer);
ACPI_MUST_CHECK AcpiStatus AcpiGetType(AcpiHandle handle, AcpiObjectType* return_type);
ACPI_MUST_CHECK AcpiStatus AcpiGetParent(AcpiHandle handle, AcpiHandle* return_handle);
ACPI_MUST_CHECK AcpiStatus AcpiAttachData(AcpiHandle handle, AcpiObjectHandler handler, void* data);
ACPI_MUST_CHECK AcpiStatus AcpiDetachData(AcpiHandle handle, AcpiObjectHandler handler);
ACPI_MUST_CHECK AcpiStatus AcpiGetData(AcpiHandle handle, AcpiObjectHandler handler, void** data);
ACPI_MUST_CHECK AcpiStatus AcpiWalkNamespace(AcpiObjectType type, AcpiHandle start_object, uint32_t max_depth,
                             AcpiWalkCallback descending_callback, AcpiWalkCallback ascending_callback,
                             void* context, void** return_value);
// Installs or replaces one control method from a table image holding one Method.
ACPI_MUST_CHECK AcpiStatus AcpiInstallMethod(const uint8_t* table);

// Table loading (nsload, nsparse).  The table is executed as one
// module-level pseudo-method below start_node; errors in module-level code
// are reported and skipped.
ACPI_MUST_CHECK AcpiStatus AcpiNsLoadTable(uint32_t table_index, AcpiNsNode* start_node);
ACPI_MUST_CHECK AcpiStatus AcpiNsParseTable(uint32_t table_index, AcpiNsNode* start_node);
ACPI_MUST_CHECK AcpiStatus AcpiNsExecuteTable(uint32_t table_index, AcpiNsNode* start_node);
