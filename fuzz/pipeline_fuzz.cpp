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

#include "acpi/include/osl.h"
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

// Back to an empty table list and a namespace holding only the predefined objects.
void ResetInterpreter()
{
    // Notify threads of the last input may still run _NOT in this namespace.
    AcpiOsWaitEventsComplete();
    for (uint32_t index = 0; index < AcpiGbl_RootTableList.count; index++) {
        if (AcpiGbl_RootTableList.descriptors[index].owner_id) {
            AcpiUtReleaseOwnerId(&AcpiGbl_RootTableList.descriptors[index].owner_id);
        }
    }
    AcpiTbTerminate();
    AcpiNsTerminate();
    if (AcpiGbl_GlobalLockSemaphore) {
        AcpiOsDeleteSemaphore(AcpiGbl_GlobalLockSemaphore);
        AcpiGbl_GlobalLockSemaphore = nullptr;
    }
    AcpiGbl_GlobalLockMutex = nullptr;
    AcpiGbl_FadtGpeDevice = nullptr;
    AcpiGbl_NamespaceInitialized = false;
    HsResetSimulatedRegions();
    if (AcpiFailure(AcpiNsRootInitialize())) {
        abort();
    }
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const std::string directory = FuzzEnterWorkDir("zonegen-pipeline");
    output_dir = std::string(directory) + "/out";
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    if (AcpiFailure(AcpiInitializeSubsystem())) {
        abort();
    }
    // A looping input ends after a second.
    AcpiGbl_MaxLoopIterations = 1;
    ResetInterpreter();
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
        table_converter_main(output_dir.c_str());
    }
    ResetInterpreter();
    AcpiOsUnregisterTableMemory(image.get());
    return 0;
}
