// Start-up self tests run against the loaded namespace: the interpreter's
// public calls exercised once each, every result checked against the one
// expected.  A mismatch is reported and the next step still runs.
#include <array>
#include <cstdint>
#include <iterator>
#include <span>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/resources/resources.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

// Drives the interpreter's public interface through a fixed sequence and prints a line for a
// status that differs from the expected one; values that come back are mostly ignored.
// HsMiscellaneousTests sets the order, with the root handle passed to the helpers that need it.
// The interface and GPE checks are tables of rows, a function pointer plus its arguments and
// source line, run by short loops. Rows build on the state left by earlier rows, so moving one can
// change what a later one should return. Steps that need a firmware object skip quietly when it is
// absent, and reduced hardware ends the sequence early.
ACPI_MODULE("hstests", ACPI_TOOLS);

namespace {

// "OEM9": a header and a small method, never installed; \_CFG gets its address.
constexpr size_t kOem9Length = 48;
constexpr size_t kChecksumOffset = 9;

// Runs at compile time, so the image, checksum included, is constant data and a wrong length stops
// the build.
constexpr std::array<uint8_t, kOem9Length> BuildOem9Image()
{
    constexpr uint8_t kHeader[] = {'O', 'E', 'M', '9', kOem9Length, 0, 0, 0, 1, 0, 'V', 'a', 'n', 't', 'a', 0,
                                   'M', 'a', 'n', 'y', 0, 0, 0, 0, 1, 0, 0, 0,
                                   'V', 'N', 'T', 'A', 0x24, 0x04, 0x03, 0x20};
    constexpr uint8_t kAml[] = {0x14, 0x0B, 0x5F, 0x54, 0x39, 0x37, 0x00, 0x70, 0x0A, 0x04, 0x60, 0xA4};
    // Ties the hand-written bytes to the real header layout: 36 header bytes plus 12 of AML make
    // the 48 that the length byte also states.
    static_assert(sizeof(kHeader) == sizeof(AcpiTableHeader));
    static_assert(sizeof(kHeader) + sizeof(kAml) == kOem9Length);

    std::array<uint8_t, kOem9Length> image{};
    size_t at = 0;
    for (uint8_t byte : kHeader) {
        image[at++] = byte;
    }
    for (uint8_t byte : kAml) {
        image[at++] = byte;
    }
    // The checksum byte is still 0 here, so the sum covers the other bytes alone.
    uint8_t sum = 0;
    for (uint8_t byte : image) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    // Makes the whole image sum to 0 modulo 256, as ACPI tables require. These bytes add up to
    // 0x23, so 0xDD is stored; a sum of 0 would give 0x100, which the cast turns back into 0.
    image[kChecksumOffset] = static_cast<uint8_t>(0x100 - sum);
    return image;
}
// A byte array alone is only byte-aligned; the alignas is what lets HsGetOem9Table view it as a
// header. Static storage keeps the address valid after it has been handed to AML.
alignas(AcpiTableHeader) constexpr std::array<uint8_t, kOem9Length> Oem9Image = BuildOem9Image();

// Takes the line explicitly because table rows share one call site inside a loop, where the loop's
// own line would not tell which row failed.
void ExpectAt(AcpiStatus status, AcpiStatus expected, const char* operation, int line)
{
    if (status != expected) {
        AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status), operation, kThisModule.name,
                     line);
    }
}

// Reports a result other than the expected one, with the line of the call.
void Expect(AcpiStatus status, AcpiStatus expected, const char* operation, int line = __builtin_LINE())
{
    ExpectAt(status, expected, operation, line);
}

// Evaluates a test object of the firmware's, when it has one; what comes back is not wanted.
void EvaluateIfPresent(const char* path, AcpiObject* argument)
{
    AcpiHandle object = nullptr;
    // A lookup failure of whatever kind counts as absent and is not reported.
    if (AcpiFailure(AcpiGetHandle(nullptr, path, &object))) {
        return;
    }
    // The list points at the caller's object, so that object and the data it refers to must live
    // until the evaluation returns.
    AcpiObjectList arguments{1, argument};
    // The call is the test; what it answers is printed by the method itself.
    (void)AcpiEvaluateObject(object, nullptr, &arguments, nullptr);
}

// Status, enable, control and PM2 bits: one of each register kind.
constexpr uint32_t kBitRegisters[] = {
    ACPI_BITREG_WAKE_STATUS,
    ACPI_BITREG_GLOBAL_LOCK_ENABLE,
    ACPI_BITREG_SLEEP_ENABLE,
    ACPI_BITREG_ARB_DISABLE,
};

// Writes the whole set before reading it back. Only the statuses are checked, since simulated
// ports need not return what was written.
void HsBitRegisters()
{
    for (uint32_t register_id : kBitRegisters) {
        Expect(AcpiWriteBitRegister(register_id, 1), AE_OK, "AcpiWriteBitRegister");
    }
    for (uint32_t register_id : kBitRegisters) {
        uint32_t value = 0;
        Expect(AcpiReadBitRegister(register_id, &value), AE_OK, "AcpiReadBitRegister");
    }
}

// A 64-bit register in each space AcpiRead and AcpiWrite serve; both end in the OS layer's stubs.
void HsGenericRegisters()
{
    // AcpiOsReadPort refuses a width of 64, so the I/O register has to be reached through narrower
    // accesses for the read to give AE_OK.
    for (const AcpiGenericAddress reg : {AcpiGenericAddress{ACPI_ADR_SPACE_SYSTEM_IO, 64, 0, 0, 0x1234},
                                         AcpiGenericAddress{ACPI_ADR_SPACE_SYSTEM_MEMORY, 64, 0, 0, 0x12345678}}) {
        // Starts at 0 so that the write below has a defined operand even when the read fails.
        uint64_t value = 0;
        Expect(AcpiRead(&value, &reg), AE_OK, "AcpiRead");
        Expect(AcpiWrite(value, &reg), AE_OK, "AcpiWrite");
    }
}

void HsSetupConfiguration()
{
    AcpiObject argument{};
    argument.integer.type = ACPI_TYPE_INTEGER;
    // AML receives the image's address as a plain integer, not as a buffer holding its contents.
    argument.integer.value = reinterpret_cast<uintptr_t>(Oem9Image.data());
    EvaluateIfPresent("\\_CFG", &argument);
}

void HsTestBufferArgument()
{
    uint8_t bytes[] = {0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    AcpiObject argument{};
    argument.buffer.type = ACPI_TYPE_BUFFER;
    argument.buffer.length = sizeof(bytes);
    argument.buffer.pointer = bytes;
    EvaluateIfPresent("\\BUF", &argument);
}

// Stores the pointer without copying, so the text must outlive the object. The length is the
// caller's choice: sizeof an 18-byte array such as "Top-level package" passes 18, terminator
// included.
AcpiObject StringObject(char* text, uint32_t length)
{
    AcpiObject object{};
    object.string.type = ACPI_TYPE_STRING;
    object.string.length = length;
    object.string.pointer = text;
    return object;
}

AcpiObject IntegerObject(uint64_t value)
{
    AcpiObject object{};
    object.integer.type = ACPI_TYPE_INTEGER;
    object.integer.value = value;
    return object;
}

// A package with one element of each data type, a nested package among them.
// The string lengths count their terminators, so AML sees the zero byte too.
void HsTestPackageArgument()
{
    char top_text[] = "Top-level package";
    char nested_text[] = "Nested Package";
    uint8_t bytes[] = {'X', 'X', 'X', 'X', 0};

    AcpiObject nested[] = {IntegerObject(0xAAAABBBB), StringObject(nested_text, sizeof(nested_text))};
    // The first two elements are filled here; the other two start zeroed and get their type and
    // contents below.
    AcpiObject elements[4] = {IntegerObject(0x22228888), StringObject(top_text, sizeof(top_text))};
    elements[2].buffer.type = ACPI_TYPE_BUFFER;
    elements[2].buffer.length = sizeof(bytes);
    elements[2].buffer.pointer = bytes;
    elements[3].package.type = ACPI_TYPE_PACKAGE;
    elements[3].package.count = std::size(nested);
    // The nested array is a local of this function, like the texts and bytes, which is enough
    // because the evaluation finishes before the function returns.
    elements[3].package.elements = nested;

    AcpiObject argument{};
    argument.package.type = ACPI_TYPE_PACKAGE;
    argument.package.count = std::size(elements);
    argument.package.elements = elements;
    EvaluateIfPresent("\\_PKG", &argument);
}

void HsFirmwareMutex()
{
    AcpiHandle mutex = nullptr;
    const AcpiStatus status = AcpiGetHandle(nullptr, "\\MTX1", &mutex);
    // Firmware without this mutex is acceptable; another lookup error is reported and then also
    // ends the step, since there is no handle to release with.
    if (status == AE_NOT_FOUND) {
        return;
    }
    Expect(status, AE_OK, "AcpiGetHandle");
    if (AcpiFailure(status)) {
        return;
    }
    // Acquires by path and releases by handle, so both ways of naming a mutex are exercised on the
    // same object.
    Expect(AcpiAcquireMutex(nullptr, "\\MTX1", 0xFFFF), AE_OK, "AcpiAcquireMutex");
    Expect(AcpiReleaseMutex(mutex, nullptr), AE_OK, "AcpiReleaseMutex");
}

// Asks for each state from 0 up to ACPI_S_STATE_COUNT - 1; the two type values are discarded.
void HsSleepTypes()
{
    for (uint8_t sleep_state = 0; sleep_state < ACPI_S_STATE_COUNT; sleep_state++) {
        uint8_t type_a = 0;
        uint8_t type_b = 0;
        const AcpiStatus status = AcpiGetSleepTypeData(sleep_state, &type_a, &type_b);
        // Firmware need not describe every state.
        if (status != AE_NOT_FOUND) {
            Expect(status, AE_OK, "AcpiGetSleepTypeData");
        }
    }
}

// One call on the interface list. The rows depend on their order: the second "TestString" install
// must fail because the first succeeded, and its removal works for the same reason.
struct InterfaceStep {
    AcpiStatus (*call)(const char* interface_name);
    const char* operation;
    const char* interface_name;
    AcpiStatus expected;
    int line;
};

// What the _OSI list is left with: "Windows 2006" switched off and "AnotherTestString" added.
const InterfaceStep kInterfaceSteps[] = {
    {AcpiInstallInterface, "AcpiInstallInterface", "", AE_BAD_PARAMETER, __LINE__},
    {AcpiInstallInterface, "AcpiInstallInterface", "TestString", AE_OK, __LINE__},
    {AcpiInstallInterface, "AcpiInstallInterface", "TestString", AE_ALREADY_EXISTS, __LINE__},
    {AcpiRemoveInterface, "AcpiRemoveInterface", "Windows 2006", AE_OK, __LINE__},
    {AcpiRemoveInterface, "AcpiRemoveInterface", "TestString", AE_OK, __LINE__},
    {AcpiRemoveInterface, "AcpiRemoveInterface", "XXXXXX", AE_NOT_EXIST, __LINE__},
    {AcpiInstallInterface, "AcpiInstallInterface", "AnotherTestString", AE_OK, __LINE__},
};

struct OsiQuery {
    const char* interface_name;
    // Handed to ExecuteOSI with the name; this code checks only the status that comes back.
    uint64_t answer;
    int line;
};

const OsiQuery kOsiQueries[] = {
    {"Extended Address Space Descriptor", ACPI_OSI_SUPPORTED, __LINE__},
    {"Windows 2001", ACPI_OSI_SUPPORTED, __LINE__},
    {"MichiganTerminalSystem", ACPI_OSI_NOT_SUPPORTED, __LINE__},
};

// The queries run after the list has been edited. They name none of the strings the steps touch,
// so they show that the other entries kept their answers.
void HsInterfaces()
{
    for (const InterfaceStep& step : kInterfaceSteps) {
        ExpectAt(step.call(step.interface_name), step.expected, step.operation, step.line);
    }
    for (const OsiQuery& query : kOsiQueries) {
        ExpectAt(ExecuteOSI(query.interface_name, query.answer), AE_OK, "ExecuteOSI", query.line);
    }
}

// Callback for the device walk; AE_OK lets the walk continue, so the whole traversal runs without
// looking at a device.
ACPI_MUST_CHECK AcpiStatus HsGetDevices(AcpiHandle /*device*/, uint32_t /*nesting_level*/, void* /*context*/,
                        void** /*return_value*/)
{
    return AE_OK;
}

// The devices a wake GPE may name.
struct WakeDevices {
    // Null until HsGpes has looked up \_SB, so rows that use it belong in the later table.
    AcpiHandle system_bus;
    AcpiHandle root;
};

// This and the following adapters share the signature GpeStep::call needs and leave unnamed what
// they do not use. The null GPE device selects the blocks described by the FADT.
ACPI_MUST_CHECK AcpiStatus InstallHandler(uint32_t gpe_number, uint8_t type, const WakeDevices&)
{
    return AcpiInstallGpeHandler(nullptr, gpe_number, type, HsGpeHandler, nullptr);
}

ACPI_MUST_CHECK AcpiStatus RemoveHandler(uint32_t gpe_number, uint8_t, const WakeDevices&)
{
    // Must name the same handler that InstallHandler installed, because removal matches on it.
    return AcpiRemoveGpeHandler(nullptr, gpe_number, HsGpeHandler);
}

ACPI_MUST_CHECK AcpiStatus Enable(uint32_t gpe_number, uint8_t, const WakeDevices&)
{
    return AcpiEnableGpe(nullptr, gpe_number);
}

ACPI_MUST_CHECK AcpiStatus Disable(uint32_t gpe_number, uint8_t, const WakeDevices&)
{
    return AcpiDisableGpe(nullptr, gpe_number);
}

ACPI_MUST_CHECK AcpiStatus Set(uint32_t gpe_number, uint8_t action, const WakeDevices&)
{
    return AcpiSetGpe(nullptr, gpe_number, action);
}

ACPI_MUST_CHECK AcpiStatus SetWakeMask(uint32_t gpe_number, uint8_t action, const WakeDevices&)
{
    return AcpiSetGpeWakeMask(nullptr, gpe_number, action);
}

ACPI_MUST_CHECK AcpiStatus WakeBySystemBus(uint32_t gpe_number, uint8_t, const WakeDevices& devices)
{
    return AcpiSetupGpeForWake(devices.system_bus, nullptr, gpe_number);
}

ACPI_MUST_CHECK AcpiStatus WakeByRoot(uint32_t gpe_number, uint8_t, const WakeDevices& devices)
{
    return AcpiSetupGpeForWake(devices.root, nullptr, gpe_number);
}

// One GPE call with its operands. Rows whose adapter ignores the argument carry 0 there.
struct GpeStep {
    AcpiStatus (*call)(uint32_t gpe_number, uint8_t argument, const WakeDevices& devices);
    const char* operation;
    uint32_t gpe_number;
    uint8_t argument;  // trigger type or action
    int line;
};

constexpr uint8_t kLevel = ACPI_GPE_LEVEL_TRIGGERED;
constexpr uint8_t kEdge = ACPI_GPE_EDGE_TRIGGERED;

// On the FADT's blocks, in this order; a GPE the machine lacks only reports its failures.
const GpeStep kGpeFirstSteps[] = {
    {InstallHandler, "AcpiInstallGpeHandler", 0, kLevel, __LINE__},
    {Enable, "AcpiEnableGpe", 0, 0, __LINE__},
    {RemoveHandler, "AcpiRemoveGpeHandler", 0, 0, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 0, kLevel, __LINE__},
    {Enable, "AcpiEnableGpe", 0, 0, __LINE__},
    {Set, "AcpiSetGpe", 0, ACPI_GPE_DISABLE, __LINE__},
    {Set, "AcpiSetGpe", 0, ACPI_GPE_ENABLE, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 1, kEdge, __LINE__},
    {Enable, "AcpiEnableGpe", 1, 0, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 2, kLevel, __LINE__},
    {Enable, "AcpiEnableGpe", 2, 0, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 3, kEdge, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 4, kLevel, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 5, kEdge, __LINE__},
};

// After \_SB is looked up: wake setups, then GPEs that small FADT blocks lack.
const GpeStep kGpeLaterSteps[] = {
    {WakeBySystemBus, "AcpiSetupGpeForWake", 5, 0, __LINE__},
    {SetWakeMask, "AcpiSetGpeWakeMask", 5, ACPI_GPE_ENABLE, __LINE__},
    {WakeBySystemBus, "AcpiSetupGpeForWake", 6, 0, __LINE__},
    {WakeByRoot, "AcpiSetupGpeForWake", 6, 0, __LINE__},
    {WakeBySystemBus, "AcpiSetupGpeForWake", 9, 0, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 25, kLevel, __LINE__},
    {Enable, "AcpiEnableGpe", 25, 0, __LINE__},
    {InstallHandler, "AcpiInstallGpeHandler", 101, kLevel, __LINE__},
    {Enable, "AcpiEnableGpe", 101, 0, __LINE__},
    {Disable, "AcpiDisableGpe", 101, 0, __LINE__},
};

// Keeps going after a failure, so one missing GPE can produce several reports, one for each row
// that names it.
void RunGpeSteps(std::span<const GpeStep> steps, const WakeDevices& devices)
{
    for (const GpeStep& step : steps) {
        ExpectAt(step.call(step.gpe_number, step.argument, devices), AE_OK, step.operation, step.line);
    }
}

void HsGpes(AcpiHandle root)
{
    WakeDevices devices{nullptr, root};
    // GPE 0 is installed, enabled and removed, then installed again, because the enable and set
    // rows that follow need a handler in place. GPE 5 also gets its handler here, before the later
    // table sets it up for wake.
    RunGpeSteps(kGpeFirstSteps, devices);
    // Fills the structure between the two tables; the later rows read it by reference. If the
    // lookup fails it is reported, and those rows still run.
    Expect(AcpiGetHandle(nullptr, "\\_SB", &devices.system_bus), AE_OK, "AcpiGetHandle");
    RunGpeSteps(kGpeLaterSteps, devices);
}

void HsVendorResource(AcpiHandle root)
{
    AcpiHandle device = nullptr;
    // The name is resolved relative to the root; firmware without this device skips the step.
    if (AcpiFailure(AcpiGetHandle(root, "RSRC", &device))) {
        return;
    }
    const AcpiVendorUuid uuid{};
    AcpiBuffer descriptor{ACPI_ALLOCATE_BUFFER, nullptr};
    Expect(AcpiGetVendorResource(device, "_CRS", &uuid, &descriptor), AE_OK, "AcpiGetVendorResource");
    // ACPI_ALLOCATE_BUFFER makes the interpreter allocate the result, which the caller then owns.
    // The pointer starts null, and freeing null does nothing.
    AcpiOsFree(descriptor.pointer);
}

// The second acquire must succeed while the same thread still holds the lock. Each acquire has its
// own handle, and the one taken first is released first.
void HsGlobalLock()
{
    uint32_t first = 0;
    uint32_t second = 0;
    Expect(AcpiAcquireGlobalLock(0xFFFF, &first), AE_OK, "AcpiAcquireGlobalLock");
    Expect(AcpiAcquireGlobalLock(5, &second), AE_OK, "AcpiAcquireGlobalLock");
    Expect(AcpiReleaseGlobalLock(first), AE_OK, "AcpiReleaseGlobalLock");
    Expect(AcpiReleaseGlobalLock(second), AE_OK, "AcpiReleaseGlobalLock");
}

void HsTimer()
{
    uint32_t resolution = 0;
    Expect(AcpiGetTimerResolution(&resolution), AE_OK, "AcpiGetTimerResolution");
    uint32_t ticks = 0;
    Expect(AcpiGetTimer(&ticks), AE_OK, "AcpiGetTimer");
    uint32_t elapsed = 0;
    // Uses fixed tick values rather than the reading above, so the input is the same on every run:
    // 0x1000 ticks, about 1144 microseconds at the PM timer's 3.579545 MHz.
    Expect(AcpiGetTimerDuration(0x1000, 0x2000, &elapsed), AE_OK, "AcpiGetTimerDuration");
}

}  // namespace

// Returns a view of constant static storage: callers must neither free it nor write to it.
const AcpiTableHeader* HsGetOem9Table()
{
    return reinterpret_cast<const AcpiTableHeader*>(Oem9Image.data());
}

void HsMiscellaneousTests()
{
    AcpiHandle root = nullptr;
    Expect(AcpiGetHandle(nullptr, "\\", &root), AE_OK, "AcpiGetHandle");

    // These registers belong to the fixed hardware that a reduced-hardware machine does not have.
    if (!AcpiGbl_ReducedHardware) {
        HsBitRegisters();
    }
    HsGenericRegisters();
    HsSetupConfiguration();
    HsTestBufferArgument();
    HsTestPackageArgument();
    HsFirmwareMutex();
    HsSleepTypes();
    HsInterfaces();

    char name[32];
    // The buffer is the caller's own, so nothing needs freeing, and the root's path is short
    // enough for 32 bytes.
    AcpiBuffer name_buffer{sizeof(name), name};
    Expect(AcpiGetName(root, ACPI_FULL_PATHNAME_NO_TRAILING, &name_buffer), AE_OK, "AcpiGetName");
    // A null hardware ID places no filter on the walk.
    Expect(AcpiGetDevices(nullptr, HsGetDevices, nullptr, nullptr), AE_OK, "AcpiGetDevices");
    AcpiStatistics statistics{};
    Expect(AcpiGetStatistics(&statistics), AE_OK, "AcpiGetStatistics");
    Expect(AcpiInstallGlobalEventHandler(HsGlobalEventHandler, nullptr), AE_OK, "AcpiInstallGlobalEventHandler");

    // Reduced hardware has no fixed events, GPE blocks or global-lock hardware to exercise.
    if (AcpiGbl_ReducedHardware) {
        return;
    }
    Expect(AcpiEnableEvent(ACPI_EVENT_GLOBAL, 0), AE_OK, "AcpiEnableEvent");
    HsGpes(root);
    AfInstallGpeBlock();
    // Comes after the wake setups and the extra block, because it enables the runtime GPEs and has
    // to know by then which ones are meant for wake.
    Expect(AcpiUpdateAllGpes(), AE_OK, "AcpiUpdateAllGpes");
    HsVendorResource(root);
    HsGlobalLock();
    HsTimer();
}
