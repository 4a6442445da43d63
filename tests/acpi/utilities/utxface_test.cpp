// Public information calls: subsystem status, system information into the
// caller's buffer, the initialization handler and the cache purge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acpi/hardware/hardware.h"
#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace {

// Saves and restores the global flags that the tests overwrite. The leak check is declared last,
// so it is destroyed first, while the environment and the output capture still exist.
class InformationCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_fadt_flags_ = AcpiGbl_FADT.flags;
        saved_startup_flags_ = AcpiGbl_StartupFlags;
        // The purge test needs the two parser caches to exist.
        ASSERT_EQ(AcpiPsInitializeCaches(), AE_OK);
    }
    void TearDown() override
    {
        AcpiGbl_FADT.flags = saved_fadt_flags_;
        AcpiGbl_StartupFlags = saved_startup_flags_;
        // The handler slot takes one handler and refuses a second, so a handler left behind would
        // make later installations fail.
        AcpiGbl_InitHandler = nullptr;
    }

    uint32_t saved_fadt_flags_ = 0;
    uint32_t saved_startup_flags_ = 0;
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;
};

TEST_F(InformationCalls, SubsystemStatusFollowsTheObjectsInitializedBit)
{
    AcpiGbl_StartupFlags = ACPI_SUBSYSTEM_INITIALIZE;
    EXPECT_EQ(AcpiSubsystemStatus(), AE_ERROR);
    AcpiGbl_StartupFlags = ACPI_SUBSYSTEM_INITIALIZE | ACPI_INITIALIZED_OK;
    EXPECT_EQ(AcpiSubsystemStatus(), AE_OK);
    // Only the initialized bit decides: the status is good even when the other start-up bit is
    // absent.
    AcpiGbl_StartupFlags = ACPI_INITIALIZED_OK;
    EXPECT_EQ(AcpiSubsystemStatus(), AE_OK);
}

// Every kind of caller buffer: too small, exact, larger, none at all, and
// the two that ask to be allocated.
TEST_F(InformationCalls, SystemInfoSizesAndFillsTheCallersBuffer)
{
    constexpr AcpiSize kInfoSize = sizeof(AcpiSystemInfo);
    struct Case {
        const char* what;
        AcpiSize length;
        bool with_storage;
        AcpiStatus status;
    };
    // With storage, the length is the real capacity. ACPI_NO_BUFFER only asks for the size, and
    // the two allocate values let the callee supply the memory.
    const Case cases[] = {
        {"one byte short", kInfoSize - 1, true, AE_BUFFER_OVERFLOW},
        {"exactly the record", kInfoSize, true, AE_OK},
        {"larger than the record", 64, true, AE_OK},
        {"a length without storage", kInfoSize, false, AE_BAD_PARAMETER},
        {"no buffer, only the length wanted", ACPI_NO_BUFFER, false, AE_BUFFER_OVERFLOW},
        {"allocated for the caller", ACPI_ALLOCATE_BUFFER, false, AE_OK},
        {"allocated by the library", ACPI_ALLOCATE_LOCAL_BUFFER, false, AE_OK},
    };
    AcpiGbl_FADT.flags |= ACPI_FADT_32BIT_TIMER;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fill pattern shows afterwards whether the call wrote to the buffer at all, or past
        // the end of the record.
        std::vector<uint8_t> storage(64, 0xEE);
        AcpiBuffer buffer{c.length, c.with_storage ? storage.data() : nullptr};
        ASSERT_EQ(AcpiGetSystemInfo(&buffer), c.status);
        if (c.status == AE_BAD_PARAMETER) {
            // A non-null length with no storage is rejected before anything is stored, so the
            // caller's length must survive.
            EXPECT_EQ(buffer.length, c.length) << "an invalid buffer is left alone";
            continue;
        }
        // The length is replaced in both outcomes: one byte short comes back as the full record
        // size, and so does the larger buffer of 64.
        EXPECT_EQ(buffer.length, kInfoSize) << "the length needed, on success or overflow";
        if (c.status != AE_OK) {
            EXPECT_EQ(storage[0], 0xEE) << "nothing written";
            continue;
        }
        ASSERT_NE(buffer.pointer, nullptr);
        AcpiSystemInfo info{};
        // Copied out because the byte storage is not an AcpiSystemInfo object.
        std::memcpy(&info, buffer.pointer, sizeof(info));
        EXPECT_EQ(info.acpi_ca_version, 0x20190703u);
        EXPECT_EQ(info.flags, 1u);
        EXPECT_EQ(info.timer_resolution, 32u);
        EXPECT_EQ(info.reserved1, 0u);
        EXPECT_EQ(info.reserved2, 0u);
        EXPECT_EQ(info.debug_level, AcpiDbgLevel);
        EXPECT_EQ(info.debug_layer, AcpiDbgLayer);
        if (c.with_storage) {
            // The first byte after the record must keep its pattern. This needs the record to be
            // smaller than the 64 bytes of storage.
            EXPECT_EQ(storage[kInfoSize], 0xEE) << "nothing past the record";
        } else if (c.length == ACPI_ALLOCATE_BUFFER) {
            // The two allocate requests draw on different allocators. This one is freed directly;
            // the library's local buffer is a tracked block and must go back through the tracker.
            AcpiOsFree(buffer.pointer);
        } else {
            AcpiUtFreeAndTrack(buffer.pointer, ACPI_UTILITIES, "test", __LINE__);
        }
    }
    EXPECT_EQ(AcpiGetSystemInfo(nullptr), AE_BAD_PARAMETER);
}

TEST_F(InformationCalls, SystemInfoTimerResolutionFollowsTheFadtFlag)
{
    struct Case {
        uint32_t fadt_flags;
        uint32_t bits;
    };
    // The last row sets each flag except the timer one, so a test for merely non-zero flags would
    // fail with 32 instead of 24.
    const Case cases[] = {{0, 24}, {ACPI_FADT_32BIT_TIMER, 32}, {~ACPI_FADT_32BIT_TIMER, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadt_flags);
        AcpiGbl_FADT.flags = c.fadt_flags;
        AcpiSystemInfo info{};
        AcpiBuffer buffer{sizeof(info), &info};
        ASSERT_EQ(AcpiGetSystemInfo(&buffer), AE_OK);
        EXPECT_EQ(info.timer_resolution, c.bits);
    }
}

// Two separate functions, so that the test can tell which one stayed installed.
AcpiStatus FirstHandler(AcpiHandle, uint32_t)
{
    return AE_OK;
}

AcpiStatus SecondHandler(AcpiHandle, uint32_t)
{
    return AE_OK;
}

TEST_F(InformationCalls, OneInitializationHandlerAtATime)
{
    EXPECT_EQ(AcpiInstallInitializationHandler(nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGbl_InitHandler, nullptr);
    EXPECT_EQ(AcpiInstallInitializationHandler(FirstHandler), AE_OK);
    EXPECT_EQ(AcpiInstallInitializationHandler(SecondHandler), AE_ALREADY_EXISTS);
    // Installing the same handler again is refused as well; it is not treated as a harmless
    // repeat.
    EXPECT_EQ(AcpiInstallInitializationHandler(FirstHandler), AE_ALREADY_EXISTS);
    EXPECT_EQ(AcpiGbl_InitHandler, &FirstHandler);
}

TEST_F(InformationCalls, PurgeEmptiesEveryCacheButTheNamespaceCache)
{
    // The namespace cache is left out of this list because its free list must survive the purge.
    AcpiObjectCache* const purged[] = {AcpiGbl_StateCache, AcpiGbl_OperandCache, AcpiGbl_PsNodeCache,
                                       AcpiGbl_PsNodeExtCache};
    // Two records into each free list.
    for (AcpiObjectCache* cache : {AcpiGbl_NamespaceCache, AcpiGbl_StateCache, AcpiGbl_OperandCache,
                                   AcpiGbl_PsNodeCache, AcpiGbl_PsNodeExtCache}) {
        ASSERT_NE(cache, nullptr);
        void* first = AcpiOsAcquireObject(cache);
        // Both records are taken before either is given back. Otherwise the second request could
        // reuse the first record and the free list would hold one instead of two.
        void* second = AcpiOsAcquireObject(cache);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(AcpiOsReleaseObject(cache, first), AE_OK);
        ASSERT_EQ(AcpiOsReleaseObject(cache, second), AE_OK);
        ASSERT_GE(cache->current_depth, 2u) << cache->list_name;
    }
    // Taken after the cache was filled, so it is at least 2 and an emptied cache could not match
    // it.
    const uint16_t namespace_depth = AcpiGbl_NamespaceCache->current_depth;

    EXPECT_EQ(AcpiPurgeCachedObjects(), AE_OK);
    for (const AcpiObjectCache* cache : purged) {
        EXPECT_EQ(cache->current_depth, 0u) << cache->list_name;
        // Depth and list head are checked together, since a purge that reset only one would leave
        // the cache inconsistent.
        EXPECT_EQ(cache->list_head, nullptr) << cache->list_name;
    }
    EXPECT_EQ(AcpiGbl_NamespaceCache->current_depth, namespace_depth);
}

}  // namespace
