// The _OSI interface list: which operating-system versions and features the
// firmware is told are supported, and the answer to its queries.
#include <cstring>

#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/utilities/utilities.h"

// Keeps the linked list of names that _OSI queries are checked against and that the host can
// extend, prune or switch on and off. Initialization chains the static records together; names
// added later are allocated and pushed at the head, and a flag tells the two kinds apart on
// removal. The host's entry points run the list functions with the _OSI semaphore held, because
// those functions take no lock themselves. A firmware query goes from AcpiUtOsiImplementation to
// AcpiUtQueryInterface, which reads the list under the lock and then consults the installed
// handler, if there is one.
ACPI_MODULE("utosi", ACPI_UTILITIES);

namespace {

// Ranks of the operating-system version strings; a firmware query raises
// AcpiGbl_OsiData to the highest rank it asked about.
constexpr uint8_t kWin2000 = 0x01;
constexpr uint8_t kWinXp = 0x02;
constexpr uint8_t kWinXpSp1 = 0x03;
constexpr uint8_t kWinServer2003 = 0x04;
constexpr uint8_t kWinXpSp2 = 0x05;
constexpr uint8_t kWinServer2003Sp1 = 0x06;
constexpr uint8_t kWinVista = 0x07;
constexpr uint8_t kWinServer2008 = 0x08;
constexpr uint8_t kWinVistaSp1 = 0x09;
constexpr uint8_t kWinVistaSp2 = 0x0A;
constexpr uint8_t kWin7 = 0x0B;
constexpr uint8_t kWin8 = 0x0C;
constexpr uint8_t kWin8_1 = 0x0C;  // reported with the same rank as 8
constexpr uint8_t kWin10 = 0x0D;
constexpr uint8_t kWin10Rs1 = 0x0E;
constexpr uint8_t kWin10Rs2 = 0x0F;
constexpr uint8_t kWin10Rs3 = 0x10;
constexpr uint8_t kWin10Rs4 = 0x11;
constexpr uint8_t kWin10Rs5 = 0x12;

// The list lives in these records from initialization on; terminating the list
// restores their flags, so they are only ever relinked, never freed.
AcpiInterfaceInfo DefaultInterfaces[] = {
    {"Windows 2000", nullptr, 0, kWin2000},
    {"Windows 2001", nullptr, 0, kWinXp},
    {"Windows 2001 SP1", nullptr, 0, kWinXpSp1},
    {"Windows 2001.1", nullptr, 0, kWinServer2003},
    {"Windows 2001 SP2", nullptr, 0, kWinXpSp2},
    {"Windows 2001.1 SP1", nullptr, 0, kWinServer2003Sp1},
    {"Windows 2006", nullptr, 0, kWinVista},
    {"Windows 2006.1", nullptr, 0, kWinServer2008},
    {"Windows 2006 SP1", nullptr, 0, kWinVistaSp1},
    {"Windows 2006 SP2", nullptr, 0, kWinVistaSp2},
    {"Windows 2009", nullptr, 0, kWin7},
    {"Windows 2012", nullptr, 0, kWin8},
    {"Windows 2013", nullptr, 0, kWin8_1},
    {"Windows 2015", nullptr, 0, kWin10},
    {"Windows 2016", nullptr, 0, kWin10Rs1},
    {"Windows 2017", nullptr, 0, kWin10Rs2},
    {"Windows 2017.2", nullptr, 0, kWin10Rs3},
    {"Windows 2018", nullptr, 0, kWin10Rs4},
    {"Windows 2018.2", nullptr, 0, kWin10Rs5},
    {"Extended Address Space Descriptor", nullptr, ACPI_OSI_FEATURE, 0},
    // Optional features, not supported unless the host enables them.
    {"Module Device", nullptr, ACPI_OSI_OPTIONAL_FEATURE, 0},
    {"Processor Device", nullptr, ACPI_OSI_OPTIONAL_FEATURE, 0},
    {"3.0 Thermal Model", nullptr, ACPI_OSI_OPTIONAL_FEATURE, 0},
    {"3.0 _SCP Extensions", nullptr, ACPI_OSI_OPTIONAL_FEATURE, 0},
    {"Processor Aggregator Device", nullptr, ACPI_OSI_OPTIONAL_FEATURE, 0},
};
constexpr size_t kDefaultInterfaceCount = sizeof(DefaultInterfaces) / sizeof(DefaultInterfaces[0]);
// 19 version strings, one plain feature and five optional ones; the number has to change together
// with the table.
static_assert(kDefaultInterfaceCount == 25);

// Holds the _OSI semaphore for one scope.
class OsiLock {
public:
    // The wait has no time limit but can still fail, so a user must look at Status() before
    // touching the list.
    OsiLock() : status_(AcpiOsWaitSemaphore(AcpiGbl_OsiMutex, 1, ACPI_WAIT_FOREVER)) {}
    // A failed wait took no unit, and signalling after it would let two holders in at once.
    ~OsiLock()
    {
        if (AcpiSuccess(status_)) {
            (void)AcpiOsSignalSemaphore(AcpiGbl_OsiMutex, 1);  // cannot fail: the lock holds the live semaphore
        }
    }
    // A copy would give the semaphore back a second time.
    OsiLock(const OsiLock&) = delete;
    OsiLock& operator=(const OsiLock&) = delete;

    AcpiStatus Status() const { return status_; }

private:
    AcpiStatus status_;
};


// Meant for records made by AcpiUtInstallInterface, which allocates both the name and the record.
// The names of static records are string literals and must not come here.
void FreeDynamicRecord(AcpiInterfaceInfo* record)
{
    ACPI_FREE(const_cast<char*>(record->name));
    ACPI_FREE(record);
}

bool IsValidName(const char* interface_name)
{
    return interface_name != nullptr && interface_name[0] != '\0';
}

// The other flags stay as they are, so a record keeps its dynamic, feature and default marks.
void SetInvalid(AcpiInterfaceInfo* record, bool invalid)
{
    if (invalid) {
        record->flags |= ACPI_OSI_INVALID;
    } else {
        record->flags &= static_cast<uint8_t>(~ACPI_OSI_INVALID);
    }
}

// Runs `action` while holding the interface list's lock.
template <typename Action>
ACPI_MUST_CHECK AcpiStatus WithOsiLock(Action action)
{
    // If the semaphore cannot be had, the action does not run and the caller gets the status of
    // the wait. The action must not take this lock again, as it would wait for the unit already
    // held.
    OsiLock lock;
    if (AcpiFailure(lock.Status())) {
        return lock.Status();
    }
    return action();
}

// Chains the table in order and makes it the whole list, overwriting the old head, so it has to
// run before any interface is installed.
ACPI_MUST_CHECK AcpiStatus LinkDefaultInterfaces()
{
    for (size_t i = 0; i + 1 < kDefaultInterfaceCount; i++) {
        DefaultInterfaces[i].next = &DefaultInterfaces[i + 1];
    }
    DefaultInterfaces[kDefaultInterfaceCount - 1].next = nullptr;
    AcpiGbl_SupportedInterfaces = &DefaultInterfaces[0];
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus UnlinkAllInterfaces()
{
    while (AcpiGbl_SupportedInterfaces != nullptr) {
        AcpiInterfaceInfo* record = AcpiGbl_SupportedInterfaces;
        // The head moves on before the record is dealt with, because a dynamic record is freed on
        // the spot and its next pointer goes with it.
        AcpiGbl_SupportedInterfaces = record->next;
        if (record->flags & ACPI_OSI_DYNAMIC) {
            FreeDynamicRecord(record);
            continue;
        }
        // A static record goes back to its default state for the next initialization.
        SetInvalid(record, record->flags & ACPI_OSI_DEFAULT_INVALID);
    }
    return AE_OK;
}

}  // namespace

// Null before initialization and after termination, when a lookup finds no name at all.
AcpiInterfaceInfo* AcpiGbl_SupportedInterfaces = nullptr;
uint8_t AcpiGbl_OsiData = 0;
// While this is null the list alone decides a query. It is read and written under the _OSI lock.
AcpiInterfaceHandler AcpiGbl_InterfaceHandler = nullptr;

AcpiStatus AcpiUtInitializeInterfaces()
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithOsiLock(LinkDefaultInterfaces));
}

AcpiStatus AcpiUtInterfaceTerminate()
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithOsiLock(UnlinkAllInterfaces));
}

// The caller holds the _OSI lock and has checked the name: it must not be null, since strlen reads
// it, and must not be listed yet, since duplicates are not searched for here. The name is copied,
// so the caller's string need not outlive the call.
AcpiStatus AcpiUtInstallInterface(const char* interface_name)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{interface_name});

    auto* record = static_cast<AcpiInterfaceInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiInterfaceInfo)));
    if (record == nullptr) {
        return trace.Status(AE_NO_MEMORY);
    }
    const size_t name_size = strlen(interface_name) + 1;
    auto* name = static_cast<char*>(ACPI_ALLOCATE_ZEROED(name_size));
    if (name == nullptr) {
        // Nothing is linked until both allocations have succeeded, so a failure leaves the list as
        // it was.
        ACPI_FREE(record);
        return trace.Status(AE_NO_MEMORY);
    }
    memcpy(name, interface_name, name_size);

    record->name = name;
    // The value stays 0 from the zeroed allocation, so a query for an installed name does not
    // raise AcpiGbl_OsiData.
    record->flags = ACPI_OSI_DYNAMIC;
    record->next = AcpiGbl_SupportedInterfaces;
    AcpiGbl_SupportedInterfaces = record;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiUtRemoveInterface(const char* interface_name)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{interface_name});

    // Points at the pointer that leads to the current record, either the list head or the previous
    // record's next field, so unlinking the first record needs no special case.
    AcpiInterfaceInfo** link = &AcpiGbl_SupportedInterfaces;
    for (AcpiInterfaceInfo* record = *link; record != nullptr; link = &record->next, record = *link) {
        if (strcmp(record->name, interface_name) != 0) {
            continue;
        }
        // A dynamic record is removed even when it is switched off at the moment.
        if (record->flags & ACPI_OSI_DYNAMIC) {
            *link = record->next;
            FreeDynamicRecord(record);
            return trace.Status(AE_OK);
        }
        // Static records stay listed and are only switched off.
        if (record->flags & ACPI_OSI_INVALID) {
            // A static name that is already off gets the same answer as a name that was never
            // listed.
            return trace.Status(AE_NOT_EXIST);
        }
        record->flags |= ACPI_OSI_INVALID;
        return trace.Status(AE_OK);
    }
    return trace.Status(AE_NOT_EXIST);
}

// Runs with the _OSI lock held. The action combines a choice of groups with the disable bit;
// without ACPI_DISABLE_INTERFACES the chosen records are switched on. Switching features on
// includes the optional ones that start out disabled.
AcpiStatus AcpiUtUpdateInterfaces(uint8_t action)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{action});

    for (AcpiInterfaceInfo* record = AcpiGbl_SupportedInterfaces; record != nullptr; record = record->next) {
        const bool is_feature = (record->flags & ACPI_OSI_FEATURE) != 0;
        // Whatever is not marked as a feature counts as a vendor string, names installed by the
        // host included.
        const bool selected = is_feature ? (action & ACPI_FEATURE_STRINGS) : (action & ACPI_VENDOR_STRINGS);
        if (!selected) {
            continue;
        }
        SetInvalid(record, action & ACPI_DISABLE_INTERFACES);
    }
    return trace.Status(AE_OK);
}

// Matches the exact name, case included, and returns the record even when it is switched off, so
// callers test ACPI_OSI_INVALID themselves. The pointer should be used only while the lock is
// held, because a dynamic record can be freed afterwards.
AcpiInterfaceInfo* AcpiUtGetInterface(const char* interface_name)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{interface_name});

    for (AcpiInterfaceInfo* record = AcpiGbl_SupportedInterfaces; record != nullptr; record = record->next) {
        if (strcmp(record->name, interface_name) == 0) {
            return trace.Pointer(record);
        }
    }
    return trace.Pointer<AcpiInterfaceInfo>(nullptr);
}

// The answer is written only on success; when the lock cannot be taken it keeps the caller's
// value.
AcpiStatus AcpiUtQueryInterface(const char* interface_name, uint64_t* answer)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceString{interface_name});

    bool supported = false;
    AcpiInterfaceHandler handler = nullptr;
    {
        OsiLock lock;
        if (AcpiFailure(lock.Status())) {
            return trace.Status(lock.Status());
        }
        const AcpiInterfaceInfo* record = AcpiUtGetInterface(interface_name);
        if (record != nullptr && !(record->flags & ACPI_OSI_INVALID)) {
            supported = true;
            // The rank only goes up: a query for "Windows 2009" (0x0B) followed by one for
            // "Windows 2001" (0x02) leaves 0x0B. Features carry 0 and so change nothing.
            if (record->value > AcpiGbl_OsiData) {
                AcpiGbl_OsiData = record->value;
            }
        }
        // Taking a copy under the lock means the null test and the call below use the same
        // handler, even if another one is being installed meanwhile.
        handler = AcpiGbl_InterfaceHandler;
    }

    // The host is asked outside the lock; it can add support, never take it away.
    if (handler != nullptr && handler(interface_name, supported ? ACPI_UINT32_MAX : 0) != 0) {
        supported = true;
    }

    ACPI_DEBUG_PRINT_RAW(ACPI_LV_INFO, "ACPI: BIOS _OSI(\"%s\") is %ssupported\n", interface_name,
                         supported ? "" : "not ");
    *answer = supported ? ACPI_OSI_SUPPORTED : ACPI_OSI_NOT_SUPPORTED;
    return trace.Status(AE_OK);
}

// The body of the predefined _OSI method: Arg0 names an interface, the
// answer (all ones or 0) becomes the method's return value.
AcpiStatus AcpiUtOsiImplementation(AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{walk_state});

    AcpiOperandObject* string_desc = walk_state->arguments[0].object;
    // The argument comes from firmware code and can be missing or of another type, so it is
    // checked before its string pointer is read.
    if (!string_desc || AcpiGetDescriptorType(string_desc) != ACPI_DESC_TYPE_OPERAND ||
        string_desc->common.type != ACPI_TYPE_STRING) {
        return trace.Status(AE_TYPE);
    }
    // Allocated ahead of the query, so that running out of memory here leaves AcpiGbl_OsiData
    // unchanged.
    AcpiOperandObject* return_desc = AcpiUtCreateIntegerObject(0);
    if (!return_desc) {
        return trace.Status(AE_NO_MEMORY);
    }
    uint64_t answer = ACPI_OSI_NOT_SUPPORTED;
    const AcpiStatus status = AcpiUtQueryInterface(string_desc->string.pointer, &answer);
    if (AcpiFailure(status)) {
        AcpiUtRemoveReference(return_desc);
        return trace.Status(status);
    }
    return_desc->integer.value = answer;
    // The object's one reference passes to the walk state; on the failure path above it is dropped
    // instead.
    walk_state->return_desc = return_desc;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiInstallInterface(const char* interface_name)
{
    AcpiTraceScope trace(kThisModule);

    if (!IsValidName(interface_name)) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Search and insertion share one hold of the lock, so two callers cannot both find the name
    // absent and add it twice.
    return trace.Status(WithOsiLock([interface_name] {
        AcpiInterfaceInfo* record = AcpiUtGetInterface(interface_name);
        if (record == nullptr) {
            return AcpiUtInstallInterface(interface_name);
        }
        // A name that was removed or disabled is switched back on.
        if (record->flags & ACPI_OSI_INVALID) {
            SetInvalid(record, false);
            return AE_OK;
        }
        return AE_ALREADY_EXISTS;
    }));
}

AcpiStatus AcpiRemoveInterface(const char* interface_name)
{
    AcpiTraceScope trace(kThisModule);

    if (!IsValidName(interface_name)) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    return trace.Status(WithOsiLock([interface_name] { return AcpiUtRemoveInterface(interface_name); }));
}

AcpiStatus AcpiInstallInterfaceHandler(AcpiInterfaceHandler handler)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithOsiLock([handler] {
        // One handler cannot directly replace another: the old one has to be cleared first by
        // passing null, which succeeds even when none is installed.
        if (handler != nullptr && AcpiGbl_InterfaceHandler != nullptr) {
            return AE_ALREADY_EXISTS;
        }
        AcpiGbl_InterfaceHandler = handler;
        return AE_OK;
    }));
}

// Affects the records listed at the time of the call; a name newly installed later starts out
// enabled.
AcpiStatus AcpiUpdateInterfaces(uint8_t action)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithOsiLock([action] { return AcpiUtUpdateInterfaces(action); }));
}
