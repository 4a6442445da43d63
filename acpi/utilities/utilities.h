// Utilities other subsystems call: messages, status and type names.
#pragma once

#include <atomic>
#include <cstdint>

#include "acpi/include/module.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"

struct AcpiNsNode;
union AcpiOperandObject;

// Library version printed in the message suffix.
constexpr uint32_t ACPI_CA_VERSION = 0x20190703;

// Debug-print masks.
extern uint32_t AcpiDbgLevel;
extern uint32_t AcpiDbgLayer;

// Messages (uterror).  Use ACPI_HERE for the first two arguments.
void AcpiError(const char* module, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AcpiException(const char* module, uint32_t line, AcpiStatus status, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AcpiWarning(const char* module, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AcpiInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AcpiBiosError(const char* module, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AcpiBiosException(const char* module, uint32_t line, AcpiStatus status, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AcpiBiosWarning(const char* module, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Status names (utexcep).
const char* AcpiUtValidateException(AcpiStatus status);
const char* AcpiFormatException(AcpiStatus status);

// Decoding tables (utdecode).
const char* AcpiUtGetTypeName(AcpiObjectType type);
bool AcpiUtValidObjectType(AcpiObjectType type);
const char* AcpiUtGetObjectTypeName(const void* object);
const char* AcpiUtGetNodeName(void* object);
const char* AcpiUtGetDescriptorName(const void* object);
const char* AcpiUtGetReferenceName(const AcpiOperandObject* object);
const char* AcpiUtGetRegionName(uint8_t space_id);
const char* AcpiUtGetEventName(uint32_t event_id);
const char* AcpiUtGetMutexName(uint32_t mutex_id);
const char* AcpiUtGetNotifyName(uint32_t notify_value, AcpiObjectType type);
const char* AcpiUtGetArgumentTypeName(uint32_t arg_type);

// Caller buffers (utcopy).
struct AcpiBuffer;
ACPI_MUST_CHECK AcpiStatus AcpiUtValidateBuffer(const AcpiBuffer* buffer);
ACPI_MUST_CHECK AcpiStatus AcpiUtInitializeBuffer(AcpiBuffer* buffer, AcpiSize required_length);

// Debug output, function tracing and the text helpers (utdebug).
#include "acpi/utilities/uttrace.h"

// Library mutexes (utmutex).  ORDER: the mutex-name table follows these numbers,
// and a thread takes them in increasing and gives them back in decreasing number.
constexpr uint32_t ACPI_MTX_Interpreter = 0;
constexpr uint32_t ACPI_MTX_Namespace = 1;
constexpr uint32_t ACPI_MTX_Tables = 2;
constexpr uint32_t ACPI_MTX_Events = 3;
constexpr uint32_t ACPI_MTX_Caches = 4;
constexpr uint32_t ACPI_MTX_Memory = 5;
constexpr uint32_t ACPI_MAX_MUTEX = 5;
constexpr uint32_t ACPI_NUM_MUTEX = ACPI_MAX_MUTEX + 1;

// Thread ID of a library mutex that nobody holds.
constexpr AcpiThreadId ACPI_MUTEX_NOT_ACQUIRED = ~AcpiThreadId{0};

struct AcpiMutexInfo {
    AcpiMutex mutex;         // binary semaphore; null before creation
    uint32_t use_count;      // successful acquisitions, never decremented
    // Owner, or ACPI_MUTEX_NOT_ACQUIRED.  Any thread reads it to ask "do I
    // hold this one?", so it is atomic; only the answer about itself counts.
    std::atomic<AcpiThreadId> thread_id;
};

// Readers share the lock; the first reader shuts writers out, the last lets them in.
struct AcpiRwLock {
    AcpiMutex writer_mutex;
    AcpiMutex reader_mutex;
    uint32_t num_readers;
};

extern AcpiMutexInfo AcpiGbl_MutexInfo[ACPI_NUM_MUTEX];
extern AcpiSpinlock AcpiGbl_GpeLock;
extern AcpiSpinlock AcpiGbl_HardwareLock;
extern AcpiSpinlock AcpiGbl_ReferenceCountLock;
extern AcpiMutex AcpiGbl_OsiMutex;
extern AcpiRwLock AcpiGbl_NamespaceRwLock;

ACPI_MUST_CHECK AcpiStatus AcpiUtMutexInitialize();
void AcpiUtMutexTerminate();
ACPI_MUST_CHECK AcpiStatus AcpiUtAcquireMutex(uint32_t mutex_id);
ACPI_MUST_CHECK AcpiStatus AcpiUtReleaseMutex(uint32_t mutex_id);
ACPI_MUST_CHECK AcpiStatus AcpiUtCreateRwLock(AcpiRwLock* lock);
void AcpiUtDeleteRwLock(AcpiRwLock* lock);
ACPI_MUST_CHECK AcpiStatus AcpiUtAcquireReadLock(AcpiRwLock* lock);
ACPI_MUST_CHECK AcpiStatus AcpiUtReleaseReadLock(AcpiRwLock* lock);
ACPI_MUST_CHECK AcpiStatus AcpiUtAcquireWriteLock(AcpiRwLock* lock);
ACPI_MUST_CHECK AcpiStatus AcpiUtReleaseWriteLock(AcpiRwLock* lock);

// Holds a library mutex for one scope.  Test Status() before touching what
// the mutex guards; the destructor releases only a mutex that was taken:
//
//     MutexGuard lock(ACPI_MTX_Namespace);
//     if (AcpiFailure(lock.Status())) {
//         return trace.Status(lock.Status());
//     }
class MutexGuard {
public:
    explicit MutexGuard(uint32_t mutex_id) noexcept
        : mutex_id_(mutex_id), status_(AcpiUtAcquireMutex(mutex_id)), held_(AcpiSuccess(status_))
    {
    }
    ~MutexGuard()
    {
        if (held_) {
            // A refused release has printed its error; a destructor has nobody to return it to.
            (void)AcpiUtReleaseMutex(mutex_id_);
        }
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

    // Status of the acquisition (or of the last Acquire).
    [[nodiscard]] AcpiStatus Status() const { return status_; }

    // Gives the mutex back early, e.g. around a call that must run without it.
    AcpiStatus Release()
    {
        if (!held_) {
            return AE_NOT_ACQUIRED;
        }
        const AcpiStatus status = AcpiUtReleaseMutex(mutex_id_);
        if (AcpiSuccess(status)) {
            held_ = false;
        }
        return status;
    }
    // Takes it again after Release.
    [[nodiscard]] AcpiStatus Acquire()
    {
        if (held_) {
            return AE_ALREADY_ACQUIRED;
        }
        status_ = AcpiUtAcquireMutex(mutex_id_);
        held_ = AcpiSuccess(status_);
        return status_;
    }

private:
    uint32_t mutex_id_;
    AcpiStatus status_;
    bool held_;
};

// Holds an OS spin lock (reference counts, GPE and hardware state) for one scope.
class SpinLockGuard {
public:
    explicit SpinLockGuard(AcpiSpinlock lock) noexcept;
    ~SpinLockGuard();
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    AcpiSpinlock lock_;
    AcpiCpuFlags flags_;
};

// Owner IDs (utownerid): 0 is no owner, 1 to 255 tag a table load or a method invocation.
using AcpiOwnerId = uint8_t;
constexpr uint32_t ACPI_NUM_OWNERID_MASKS = 8;
extern uint32_t AcpiGbl_OwnerIdMask[ACPI_NUM_OWNERID_MASKS];
extern uint8_t AcpiGbl_LastOwnerIdIndex;
extern uint8_t AcpiGbl_NextOwnerIdOffset;
ACPI_MUST_CHECK AcpiStatus AcpiUtAllocateOwnerId(AcpiOwnerId* owner_id);
void AcpiUtReleaseOwnerId(AcpiOwnerId* owner_id);

// The _OSI interface list (utosi).
constexpr uint8_t ACPI_OSI_INVALID = 0x01;
constexpr uint8_t ACPI_OSI_DYNAMIC = 0x02;
constexpr uint8_t ACPI_OSI_FEATURE = 0x04;
constexpr uint8_t ACPI_OSI_DEFAULT_INVALID = 0x08;
constexpr uint8_t ACPI_OSI_OPTIONAL_FEATURE = ACPI_OSI_FEATURE | ACPI_OSI_DEFAULT_INVALID | ACPI_OSI_INVALID;

// Actions of AcpiUpdateInterfaces.
constexpr uint8_t ACPI_VENDOR_STRINGS = 0x01;
constexpr uint8_t ACPI_FEATURE_STRINGS = 0x02;
constexpr uint8_t ACPI_ENABLE_INTERFACES = 0x00;
constexpr uint8_t ACPI_DISABLE_INTERFACES = 0x04;

// Answers of _OSI and the "supported" argument of the interface handler.
constexpr uint64_t ACPI_OSI_SUPPORTED = ~uint64_t{0};
constexpr uint64_t ACPI_OSI_NOT_SUPPORTED = 0;

struct AcpiInterfaceInfo {
    const char* name;  // compared exactly; owned by the record when dynamic
    AcpiInterfaceInfo* next;
    uint8_t flags;
    uint8_t value;  // rank of an operating-system version string, 0 for features
};

// The host's say on every query: interface name and 0 or 0xFFFFFFFF; non-zero makes it supported.
using AcpiInterfaceHandler = uint32_t (*)(const char* interface_name, uint32_t supported);

extern AcpiInterfaceInfo* AcpiGbl_SupportedInterfaces;
extern uint8_t AcpiGbl_OsiData;
extern AcpiInterfaceHandler AcpiGbl_InterfaceHandler;

ACPI_MUST_CHECK AcpiStatus AcpiUtInitializeInterfaces();
ACPI_MUST_CHECK AcpiStatus AcpiUtInterfaceTerminate();
// The caller of these four holds AcpiGbl_OsiMutex.
ACPI_MUST_CHECK AcpiStatus AcpiUtInstallInterface(const char* interface_name);
ACPI_MUST_CHECK AcpiStatus AcpiUtRemoveInterface(const char* interface_name);
ACPI_MUST_CHECK AcpiStatus AcpiUtUpdateInterfaces(uint8_t action);
AcpiInterfaceInfo* AcpiUtGetInterface(const char* interface_name);
// What _OSI answers for this string: ACPI_OSI_SUPPORTED or ACPI_OSI_NOT_SUPPORTED.
ACPI_MUST_CHECK AcpiStatus AcpiUtQueryInterface(const char* interface_name, uint64_t* answer);
struct AcpiWalkState;
ACPI_MUST_CHECK AcpiStatus AcpiUtOsiImplementation(AcpiWalkState* walk_state);

ACPI_MUST_CHECK AcpiStatus AcpiInstallInterface(const char* interface_name);
ACPI_MUST_CHECK AcpiStatus AcpiRemoveInterface(const char* interface_name);
ACPI_MUST_CHECK AcpiStatus AcpiInstallInterfaceHandler(AcpiInterfaceHandler handler);
ACPI_MUST_CHECK AcpiStatus AcpiUpdateInterfaces(uint8_t action);

// Object caches and allocation tracking (utcache, uttrack).
// One cache, or a statistics list: the tracking list ("Acpi-Global") and the
// namespace node counts.
struct AcpiMemoryList {
    const char* list_name;
    void* list_head;  // cache: first free object; global list: first tracked block
    uint16_t object_size;
    uint16_t max_depth;
    uint16_t current_depth;
    uint32_t total_allocated;
    uint32_t total_freed;
    uint32_t max_occupied;
    uint32_t total_size;
    uint32_t current_total_size;
    uint32_t requests;
    uint32_t hits;
};
using AcpiObjectCache = AcpiMemoryList;

constexpr uint16_t ACPI_MAX_CACHE_DEPTH = 96;

// Header in front of every tracked block; the caller gets the address just past it.
constexpr uint8_t ACPI_MEM_MALLOC = 0;
constexpr uint8_t ACPI_MEM_CALLOC = 1;
struct alignas(16) AcpiDebugMemHeader {
    AcpiDebugMemHeader* previous;
    AcpiDebugMemHeader* next;  // toward lower addresses
    uint32_t size;             // as the caller asked
    uint32_t component;
    uint32_t line;
    char module[16];  // cut to 15 characters
    uint8_t alloc_type;
};

extern AcpiObjectCache* AcpiGbl_NamespaceCache;
extern AcpiObjectCache* AcpiGbl_StateCache;
extern AcpiObjectCache* AcpiGbl_PsNodeCache;
extern AcpiObjectCache* AcpiGbl_PsNodeExtCache;
extern AcpiObjectCache* AcpiGbl_OperandCache;
extern AcpiMemoryList* AcpiGbl_GlobalList;
extern AcpiMemoryList* AcpiGbl_NsNodeList;
extern bool AcpiGbl_DisableMemTracking;
extern bool AcpiGbl_DisplayFinalMemStats;
extern bool AcpiGbl_VerboseLeakDump;

ACPI_MUST_CHECK AcpiStatus AcpiOsCreateCache(const char* cache_name, uint16_t object_size, uint16_t max_depth,
                             AcpiObjectCache** return_cache);
void* AcpiOsAcquireObject(AcpiObjectCache* cache);
ACPI_MUST_CHECK AcpiStatus AcpiOsReleaseObject(AcpiObjectCache* cache, void* object);
ACPI_MUST_CHECK AcpiStatus AcpiOsPurgeCache(AcpiObjectCache* cache);
ACPI_MUST_CHECK AcpiStatus AcpiOsDeleteCache(AcpiObjectCache* cache);
ACPI_MUST_CHECK AcpiStatus AcpiUtCreateCaches();
ACPI_MUST_CHECK AcpiStatus AcpiUtDeleteCaches();
ACPI_MUST_CHECK AcpiStatus AcpiUtCreateList(const char* list_name, uint16_t object_size, AcpiMemoryList** return_list);
void AcpiUtDisplayMemoryStatistics();

// Zeroed memory straight from the OS layer, untracked.
void* AcpiOsAllocateZeroed(AcpiSize size);
void* AcpiUtAllocateAndTrack(AcpiSize size, uint32_t component, const char* module, uint32_t line);
void* AcpiUtAllocateZeroedAndTrack(AcpiSize size, uint32_t component, const char* module, uint32_t line);
void AcpiUtFreeAndTrack(void* memory, uint32_t component, const char* module, uint32_t line);
void AcpiUtDumpAllocations(uint32_t component, const char* module);

// Library code allocates through these, so every block carries its module and line.
#define ACPI_ALLOCATE(size) AcpiUtAllocateAndTrack((size), kThisModule.component, kThisModule.name, __LINE__)
#define ACPI_ALLOCATE_ZEROED(size) \
    AcpiUtAllocateZeroedAndTrack((size), kThisModule.component, kThisModule.name, __LINE__)
#define ACPI_FREE(memory) AcpiUtFreeAndTrack((memory), kThisModule.component, kThisModule.name, __LINE__)

// Operand objects (utobject, utdelete, utcopy).
AcpiOperandObject* AcpiUtCreateInternalObjectDbg(const char* module, uint32_t line, uint32_t component,
                                                 AcpiObjectType type);
AcpiOperandObject* AcpiUtAllocateObjectDescDbg(const char* module, uint32_t line, uint32_t component);
#define AcpiUtCreateInternalObject(type) \
    AcpiUtCreateInternalObjectDbg(kThisModule.name, __LINE__, kThisModule.component, (type))
#define AcpiUtAllocateObjectDesc() AcpiUtAllocateObjectDescDbg(kThisModule.name, __LINE__, kThisModule.component)
AcpiOperandObject* AcpiUtCreateIntegerObject(uint64_t value);
AcpiOperandObject* AcpiUtCreateStringObject(AcpiSize string_size);
AcpiOperandObject* AcpiUtCreateBufferObject(AcpiSize buffer_size);
AcpiOperandObject* AcpiUtCreatePackageObject(uint32_t count);
bool AcpiUtValidInternalObject(const void* object);
void AcpiUtDeleteObjectDesc(AcpiOperandObject* object);

// Reference counting: actions of AcpiUtUpdateObjectReference.
constexpr uint16_t REF_INCREMENT = 1;
constexpr uint16_t REF_DECREMENT = 2;
// Counts above this only warn; there is no hard limit.
constexpr uint16_t ACPI_MAX_REFERENCE_COUNT = 0x4000;
void AcpiUtAddReference(AcpiOperandObject* object);
void AcpiUtRemoveReference(AcpiOperandObject* object);
ACPI_MUST_CHECK AcpiStatus AcpiUtUpdateObjectReference(AcpiOperandObject* object, uint16_t action);
void AcpiUtDeleteInternalObjectList(AcpiOperandObject** object_list);

// Owns one reference to an operand object across a function's exits: adopts
// the reference it is given, drops it on destruction unless it was handed on.
//
//     OperandRef result(AcpiUtCreateIntegerObject(value));
//     if (!result) { return trace.Status(AE_NO_MEMORY); }
//     ...                              // any early return drops it
//     *out = result.HandOver();        // the caller owns it now
class OperandRef {
public:
    OperandRef() noexcept = default;
    explicit OperandRef(AcpiOperandObject* object) noexcept : object_(object) {}
    ~OperandRef() { Reset(); }
    OperandRef(const OperandRef&) = delete;
    OperandRef& operator=(const OperandRef&) = delete;
    OperandRef(OperandRef&& other) noexcept : object_(other.HandOver()) {}
    OperandRef& operator=(OperandRef&& other) noexcept
    {
        if (this != &other) {
            Reset(other.HandOver());
        }
        return *this;
    }

    [[nodiscard]] AcpiOperandObject* Get() const { return object_; }
    AcpiOperandObject* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives the reference to the caller; this owner holds nothing after.
    [[nodiscard]] AcpiOperandObject* HandOver()
    {
        AcpiOperandObject* object = object_;
        object_ = nullptr;
        return object;
    }
    // Drops the reference held (if any) and adopts `object`.
    void Reset(AcpiOperandObject* object = nullptr)
    {
        if (object_) {
            AcpiUtRemoveReference(object_);
        }
        object_ = object;
    }
    // For a call that returns a new reference through an output parameter.
    [[nodiscard]] AcpiOperandObject** Out()
    {
        Reset();
        return &object_;
    }

private:
    AcpiOperandObject* object_ = nullptr;
};

// Package tree walks.  A level of the walk starts like a generic state.
constexpr uint8_t ACPI_COPY_TYPE_SIMPLE = 0;
constexpr uint8_t ACPI_COPY_TYPE_PACKAGE = 1;
struct AcpiPkgState {
    AcpiPkgState* next;
    uint8_t descriptor_type;  // ACPI_DESC_TYPE_STATE_PACKAGE
    uint8_t flags;
    uint16_t value;
    uint16_t state;
    uint32_t index;                     // slot being visited
    AcpiOperandObject* source_object;   // the package walked at this level
    void* dest_object;                  // what the callback fills for it
    AcpiWalkState* walk_state;
    void* this_target_obj;  // set by a "package" callback: the target of the nested level
    uint32_t num_packages;
};
using AcpiPkgCallback = AcpiStatus (*)(uint8_t object_type, AcpiOperandObject* source_object,
                                       AcpiPkgState* state, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiUtWalkPackageTree(AcpiOperandObject* source_object, void* target_object,
                                 AcpiPkgCallback walk_callback, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiUtGetObjectSize(AcpiOperandObject* internal_object, AcpiSize* obj_length);
ACPI_MUST_CHECK AcpiStatus AcpiUtCopyIobjectToIobject(AcpiOperandObject* source_desc, AcpiOperandObject** dest_desc,
                                      AcpiWalkState* walk_state);

// External objects (utcopy).
union AcpiObject;
ACPI_MUST_CHECK AcpiStatus AcpiUtCopyIobjectToEobject(AcpiOperandObject* internal_object, AcpiBuffer* ret_buffer);
ACPI_MUST_CHECK AcpiStatus AcpiUtCopyIsimpleToEsimple(AcpiOperandObject* internal_object, AcpiObject* external_object,
                                      uint8_t* data_space, AcpiSize* buffer_space_used);
ACPI_MUST_CHECK AcpiStatus AcpiUtCopyIelementToEelement(uint8_t object_type, AcpiOperandObject* source_object,
                                        AcpiPkgState* state, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiUtCopyEobjectToIobject(const AcpiObject* external_object, AcpiOperandObject** internal_object);

// Resource templates (utresrc).  A descriptor is small when bit 7 of its
// first byte is clear (1-byte header, length in bits 0 to 2), large otherwise
// (3-byte header, 16-bit length).  The single-descriptor calls trust the
// caller that the descriptor is whole; the walk bounds every read by the
// template's length.  Messages only when a walk state is given.
using AcpiWalkAmlCallback = AcpiStatus (*)(uint8_t* aml, uint32_t length, uint32_t offset, uint8_t resource_index,
                                           void** context);
uint8_t AcpiUtGetResourceType(const void* aml);
uint16_t AcpiUtGetResourceLength(const void* aml);
uint8_t AcpiUtGetResourceHeaderLength(const void* aml);
uint32_t AcpiUtGetDescriptorLength(const void* aml);
ACPI_MUST_CHECK AcpiStatus AcpiUtValidateResource(AcpiWalkState* walk_state, const void* aml, uint8_t* return_index);
ACPI_MUST_CHECK AcpiStatus AcpiUtWalkAmlResources(AcpiWalkState* walk_state, uint8_t* aml, AcpiSize aml_length,
                                  AcpiWalkAmlCallback user_function, void** context);
// The End Tag's position inside a Buffer object; an empty buffer is a bare end tag at its start.
ACPI_MUST_CHECK AcpiStatus AcpiUtGetResourceEndTag(AcpiOperandObject* obj_desc, uint8_t** end_tag);

// Address ranges of SystemMemory and SystemIO regions (utaddress), so that a
// host can ask whether a range it wants to use conflicts with firmware's
// regions.  No lock of their own: AML changes them under the interpreter
// lock, namespace deletion under the namespace mutex.
constexpr uint32_t ACPI_ADDRESS_RANGE_MAX = 2;  // index is the space ID: SystemMemory, SystemIO
struct AcpiAddressRange {
    AcpiAddressRange* next;
    AcpiAddressRange* previous;  // lets a range leave its list at once
    AcpiNsNode* region_node;
    uint64_t start_address;
    uint64_t end_address;  // inclusive
    // The region object the range was evaluated for: a copy of the region
    // names the same node but never takes the original's range away.
    const AcpiOperandObject* region;
};
extern AcpiAddressRange* AcpiGbl_AddressRangeList[ACPI_ADDRESS_RANGE_MAX];

// Records [address, address + length - 1] for the region at region_node; other
// spaces and empty regions are not recorded.
[[nodiscard]] AcpiStatus AcpiUtAddAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length,
                                               AcpiNsNode* region_node);
// Drops the region's range; with `region` only a range evaluated for that object.
void AcpiUtRemoveAddressRange(uint8_t space_id, AcpiNsNode* region_node, const AcpiOperandObject* region = nullptr);
// The number of recorded regions that overlap the range, each reported when warn is set.
uint32_t AcpiUtCheckAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length, bool warn);
void AcpiUtDeleteAddressLists();
// The same check under the namespace mutex; 0 when the mutex cannot be had.
uint32_t AcpiCheckAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length, bool warn);

// Public information calls (utxface).
ACPI_MUST_CHECK AcpiStatus AcpiSubsystemStatus();

// The record AcpiGetSystemInfo puts in the caller's buffer.
struct AcpiSystemInfo {
    uint32_t acpi_ca_version;
    uint32_t flags;
    uint32_t timer_resolution;  // bits of the PM timer: 24 or 32
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t debug_level;
    uint32_t debug_layer;
};
static_assert(sizeof(AcpiSystemInfo) == 28);
ACPI_MUST_CHECK AcpiStatus AcpiGetSystemInfo(AcpiBuffer* out_buffer);

// The host's say in device initialization (object, step), which start-up's
// flags skip in this program; one handler may be installed.
using AcpiInitHandler = AcpiStatus (*)(AcpiHandle object, uint32_t function);
extern AcpiInitHandler AcpiGbl_InitHandler;
ACPI_MUST_CHECK AcpiStatus AcpiInstallInitializationHandler(AcpiInitHandler handler);

// Gives the free records of the state, operand and parse-op caches back; the
// namespace cache keeps its nodes.
ACPI_MUST_CHECK AcpiStatus AcpiPurgeCachedObjects();

// Interpreter statistics (utxface): events seen and methods started.
constexpr uint32_t ACPI_STATISTICS_FIXED_EVENTS = 5;  // one per fixed event (ACPI_EVENT_*)
struct AcpiStatistics {
    uint32_t sci_count;
    uint32_t gpe_count;
    uint32_t fixed_event_count[ACPI_STATISTICS_FIXED_EVENTS];
    uint32_t method_count;
};
ACPI_MUST_CHECK AcpiStatus AcpiGetStatistics(AcpiStatistics* statistics);
