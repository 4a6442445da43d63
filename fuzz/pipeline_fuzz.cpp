// The whole pipeline on arbitrary bytes: they become the body of a DSDT,
// which is loaded into a fresh namespace; then GDDV and PSVT are evaluated
// and converted.  Nothing may crash, hang past the While time-out, or write
// outside the working and output directories.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/include/table.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "fuzz/fuzz_workdir.h"
#include "host/host.h"
#include "tool/tool.h"

namespace {

std::string output_dir;

// A DSDT image around the body: header fields fixed, checksum made good.
std::unique_ptr<uint8_t[]> MakeDsdt(const uint8_t* body, size_t size)
{
    const size_t length = sizeof(AcpiTableHeader) + size;
    std::unique_ptr<uint8_t[]> image(new uint8_t[length]);
    AcpiTableHeader header{};
    memcpy(header.signature, "DSDT", 4);
    header.length = static_cast<uint32_t>(length);
    header.revision = 2;
    memcpy(header.oem_id, "FUZZ  ", 6);
    memcpy(header.oem_table_id, "PIPELINE", 8);
    memcpy(image.get(), &header, sizeof(header));
    memcpy(image.get() + sizeof(header), body, size);
    uint8_t sum = 0;
    for (size_t i = 0; i < length; i++) {
        sum = static_cast<uint8_t>(sum + image[i]);
    }
    image[offsetof(AcpiTableHeader, checksum)] = static_cast<uint8_t>(-sum);
    return image;
}

// An empty table list that may grow, and a namespace holding only the predefined objects.
void StartInterpreter()
{
    if (AcpiFailure(AcpiInitializeSubsystem())) {
        abort();
    }
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
}

// Everything the last input built is gone before the next one starts.
void ResetInterpreter()
{
    if (AcpiFailure(AcpiTerminate())) {
        abort();
    }
    // Parse ops hold no references, so unlike objects they cannot be kept
    // alive by a cycle: one still in use now was lost by the parser.
    for (const AcpiObjectCache* cache : {AcpiGbl_PsNodeCache, AcpiGbl_PsNodeExtCache}) {
        if (cache && cache->total_allocated - cache->total_freed != cache->current_depth) {
            abort();
        }
    }
    // The simulated regions are the host's, not the subsystem's.
    HsResetSimulatedRegions();
    StartInterpreter();
}

// Reserved names whose results the repairs rewrite are evaluated by start-up
// and by drivers, not by the conversion, so they are evaluated here: every
// node named _XYZ (up to a bound), with Integer arguments as many as its
// method declares.  Paths are gathered first so that no method runs inside
// the walk.
constexpr size_t kMaxReservedEvaluations = 32;

AcpiStatus NoteReservedName(AcpiHandle handle, uint32_t /*level*/, void* context, void** /*return_value*/)
{
    auto* paths = static_cast<std::vector<std::string>*>(context);
    const auto* node = static_cast<const AcpiNsNode*>(handle);
    if (node->name.ascii[0] != '_' || paths->size() >= kMaxReservedEvaluations) {
        return AE_OK;
    }
    AcpiBuffer path{ACPI_ALLOCATE_BUFFER, nullptr};
    if (AcpiSuccess(AcpiGetName(handle, ACPI_FULL_PATHNAME, &path))) {
        paths->emplace_back(static_cast<const char*>(path.pointer));
        AcpiOsFree(path.pointer);
    }
    return AE_OK;
}

void EvaluateReservedNames()
{
    std::vector<std::string> paths;
    (void)AcpiWalkNamespace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, NoteReservedName, nullptr, &paths,
                            nullptr);
    for (const std::string& path : paths) {
        AcpiHandle handle = nullptr;
        if (AcpiFailure(AcpiGetHandle(nullptr, path.c_str(), &handle))) {
            continue;
        }
        uint32_t count = 0;
        const auto* node = static_cast<const AcpiNsNode*>(handle);
        if (node->type == ACPI_TYPE_METHOD && node->object) {
            count = reinterpret_cast<const AcpiOperandObject*>(node->object)->method.param_count;
        }
        AcpiObject arguments[ACPI_METHOD_NUM_ARGS] = {};
        for (uint32_t i = 0; i < count && i < ACPI_METHOD_NUM_ARGS; i++) {
            arguments[i].integer.type = ACPI_TYPE_INTEGER;
            arguments[i].integer.value = i;
        }
        AcpiObjectList list{count, arguments};
        AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
        (void)AcpiEvaluateObject(nullptr, path.c_str(), count ? &list : nullptr, &result);
        AcpiOsFree(result.pointer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const std::string directory = FuzzEnterWorkDir("zonegen-pipeline");
    output_dir = std::string(directory) + "/out";
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    // A looping input ends after a second.
    AcpiGbl_MaxLoopIterations = 1;
    // The library mutexes and caches, with the allocation tracker's list, live
    // for the whole run, so AcpiTerminate leaves them.  Reference cycles that AML
    // can build (a package element referring to its own package) are never
    // freed by reference counting; the tracker keeps them reachable instead of
    // every such input reporting a leak.
    if (AcpiFailure(AcpiUtMutexInitialize()) || AcpiFailure(AcpiUtCreateCaches())) {
        abort();
    }
    StartInterpreter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> image = MakeDsdt(data, size);
    const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(image.get()));
    // Registered like a table read from a file, so a DataTableRegion over it maps.
    const size_t length = sizeof(AcpiTableHeader) + size;
    if (AcpiFailure(AcpiOsRegisterTableMemory(image.get(), length))) {
        abort();
    }
    if (AcpiSuccess(AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL, false, false,
                                               &AcpiGbl_DsdtIndex))) {
        // The region handlers of a real start-up, around the load.
        (void)HsInstallEarlyHandlers();
        (void)AcpiLoadTables();
        (void)HsInstallLateHandlers();
        EvaluateReservedNames();
        table_converter_main(output_dir.c_str());
    }
    ResetInterpreter();
    AcpiOsUnregisterTableMemory(image.get());
    return 0;
}
