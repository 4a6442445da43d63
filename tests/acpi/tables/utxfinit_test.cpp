// Terminating the subsystem: everything initialization and loading built is
// gone, what a test environment made itself stays, and a second start from
// there loads and evaluates as the first one did.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/aml_builder.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"
#include "tests/support/tables.h"

namespace {

using namespace zgtest::aml;

AcpiStatus ForgiveEverything(AcpiStatus, AcpiName, uint16_t, uint32_t, void*)
{
    return AE_OK;
}

uint32_t SupportEverything(const char*, uint32_t)
{
    return 1;
}

// What one run saw, to compare after termination.
struct RunResult {
    AcpiOwnerId dsdt_owner_id = 0;
    bool once_found = false;  // \ONCE, which only the first run's DSDT declares
    std::string output;       // everything printed from initialization on, termination included
};

// Starts the subsystem, installs and loads a DSDT with a data object, a mutex,
// a region (which records an address range) and a method, evaluates the method,
// and terminates.  `extra` lands in the DSDT too.
void StartLoadEvaluateTerminate(const std::vector<Aml>& extra, RunResult* result)
{
    ASSERT_EQ(AcpiInitializeSubsystem(), AE_OK);
    zgtest::CapturedOutput capture;  // after initialization, which points output back at stdout
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;

    std::vector<Aml> terms = {
        Name("INT0", Integer(5)),
        Mutex("MTX0", 0),
        OperationRegion("REG0", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(0x10000), Integer(0x10)),
        Method("ECHO", 1, false, 0, {Return(Arg(0))}),
    };
    terms.insert(terms.end(), extra.begin(), extra.end());
    const std::string image = AsString(Dsdt(terms));
    zgtest::RegisteredTableMemory registration(image.data(), image.size());
    const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(image.data()));
    ASSERT_EQ(AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true,
                                         &AcpiGbl_DsdtIndex),
              AE_OK);
    ASSERT_EQ(AcpiLoadTables(), AE_OK) << capture.Text();
    // Handlers a host installs after start-up.
    ASSERT_EQ(AcpiInstallExceptionHandler(ForgiveEverything), AE_OK);
    ASSERT_EQ(AcpiInstallInterfaceHandler(SupportEverything), AE_OK);
    result->dsdt_owner_id = AcpiGbl_RootTableList.descriptors[AcpiGbl_DsdtIndex].owner_id;
    EXPECT_NE(result->dsdt_owner_id, 0u);
    EXPECT_NE(AcpiGbl_AddressRangeList[ACPI_ADR_SPACE_SYSTEM_MEMORY], nullptr) << "REG0 records its range";
    AcpiHandle once = nullptr;
    result->once_found = AcpiSuccess(AcpiGetHandle(nullptr, "\\ONCE", &once));

    AcpiObject argument{};
    argument.integer.type = ACPI_TYPE_INTEGER;
    argument.integer.value = 0x1234;
    AcpiObjectList arguments{1, &argument};
    AcpiBuffer returned{ACPI_ALLOCATE_BUFFER, nullptr};
    ASSERT_EQ(AcpiEvaluateObject(nullptr, "\\ECHO", &arguments, &returned), AE_OK) << capture.Text();
    ASSERT_NE(returned.pointer, nullptr);
    EXPECT_EQ(static_cast<AcpiObject*>(returned.pointer)->integer.value, 0x1234u);
    AcpiOsFree(returned.pointer);

    ASSERT_EQ(AcpiTerminate(), AE_OK) << capture.Text();
    result->output = capture.Text();
}

// Nothing of the namespace, the tables, the owner IDs, the _OSI list or the handler slots is left.
void ExpectNothingLoaded()
{
    EXPECT_EQ(AcpiGbl_RootNode, nullptr);
    EXPECT_EQ(AcpiGbl_RootTableList.count, 0u);
    EXPECT_EQ(AcpiGbl_RootTableList.descriptors, nullptr);
    EXPECT_EQ(AcpiGbl_DsdtIndex, ACPI_UINT32_MAX);
    const std::vector<uint32_t> all_free = {0, 0, 0, 0, 0, 0, 0, 0x80000000};
    EXPECT_EQ(std::vector<uint32_t>(AcpiGbl_OwnerIdMask, AcpiGbl_OwnerIdMask + ACPI_NUM_OWNERID_MASKS), all_free);
    EXPECT_EQ(AcpiGbl_GlobalLockMutex, nullptr);
    EXPECT_EQ(AcpiGbl_GlobalLockSemaphore, nullptr);
    EXPECT_EQ(AcpiGbl_AddressRangeList[ACPI_ADR_SPACE_SYSTEM_MEMORY], nullptr);
    EXPECT_EQ(AcpiGbl_SupportedInterfaces, nullptr);
    EXPECT_EQ(AcpiGbl_ExceptionHandler, nullptr);
    EXPECT_EQ(AcpiGbl_InterfaceHandler, nullptr);
    EXPECT_FALSE(AcpiGbl_NamespaceInitialized);
    EXPECT_EQ(AcpiGbl_StartupFlags, 0u);
}

// The environment's mutexes and caches keep the tracking list alive across
// termination, so the leak check sees every block the two runs left behind.
TEST(Terminate, StartsCleanAgainAndLeavesNothingBehind)
{
    zgtest::ObjectEnvironment environment;
    zgtest::LeakCheck leak_check;

    RunResult first;
    StartLoadEvaluateTerminate({Name("ONCE", One())}, &first);
    ExpectNothingLoaded();
    EXPECT_TRUE(leak_check.Expect());
    EXPECT_TRUE(first.once_found);

    RunResult second;
    StartLoadEvaluateTerminate({}, &second);
    ExpectNothingLoaded();
    EXPECT_TRUE(leak_check.Expect());
    EXPECT_FALSE(second.once_found) << "a name of the first run survived";
    EXPECT_EQ(second.dsdt_owner_id, first.dsdt_owner_id) << "owner IDs are handed out from the first again";

    // What termination did not make is still there.
    EXPECT_NE(AcpiGbl_MutexInfo[ACPI_MTX_Namespace].mutex, nullptr);
    EXPECT_NE(AcpiGbl_OperandCache, nullptr);
    EXPECT_NE(AcpiGbl_GlobalList, nullptr);
}

// Without an environment, initialization makes the mutexes and caches, and
// termination takes them away; the tracker's report as its list goes is the
// leak check then.
TEST(Terminate, TakesAwayTheMutexesAndCachesInitializationMade)
{
    ASSERT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Interpreter].mutex, nullptr) << "needs a process where nothing made them";
    ASSERT_EQ(AcpiGbl_OperandCache, nullptr);

    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        RunResult result;
        StartLoadEvaluateTerminate({}, &result);
        EXPECT_NE(result.output.find("ACPI: No outstanding allocations"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Outstanding cache allocations"), std::string::npos) << result.output;

        for (const AcpiMutexInfo& info : AcpiGbl_MutexInfo) {
            EXPECT_EQ(info.mutex, nullptr);
        }
        EXPECT_EQ(AcpiGbl_OsiMutex, nullptr);
        EXPECT_EQ(AcpiGbl_OperandCache, nullptr);
        EXPECT_EQ(AcpiGbl_NamespaceCache, nullptr);
        EXPECT_EQ(AcpiGbl_PsNodeCache, nullptr);
        EXPECT_EQ(AcpiGbl_GlobalList, nullptr);
        ExpectNothingLoaded();
    }
}

}  // namespace
