/*
 * Checks the object caches: a released object goes onto a free list and the next acquire hands it
 * out again, zeroed. The fixture builds a cache of 40-byte objects inside an environment that
 * supplies the library mutexes, and the tests follow its counters and the byte total of
 * AcpiGbl_GlobalList through acquire, release and purge. Others cover argument checks and the
 * caches the library itself sets up. The last test runs without that environment, where acquiring
 * must fail.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/parseop.h"
#include "acpi/include/walkstate.h"
#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace {

// SetUp runs after the members are built and TearDown before they are destroyed, so the cache is
// created and deleted while the environment still exists.
class ObjectCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AcpiOsCreateCache("Test-Cache", 40, ACPI_MAX_CACHE_DEPTH, &cache_), AE_OK); }
    void TearDown() override { EXPECT_EQ(AcpiOsDeleteCache(cache_), AE_OK); }

    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    AcpiObjectCache* cache_ = nullptr;
};

TEST_F(ObjectCache, ReleasedObjectIsReusedAndComesBackZeroed)
{
    auto* first = static_cast<uint8_t*>(AcpiOsAcquireObject(cache_));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache_->total_allocated, 1u);
    // Dirties all 40 bytes, so the zeros seen after the second acquire cannot be left over from
    // the first.
    std::memset(first, 0x5A, 40);

    ASSERT_EQ(AcpiOsReleaseObject(cache_, first), AE_OK);
    EXPECT_EQ(cache_->current_depth, 1);
    // Lying in the cache it is marked cached and filled beyond the link and the descriptor byte.
    EXPECT_EQ(AcpiGetDescriptorType(first), ACPI_DESC_TYPE_CACHED);
    // With 8-byte pointers the fill starts at byte 9: bytes 0-7 hold the link and byte 8 the
    // descriptor type.
    for (size_t i = sizeof(void*) + 1; i < 40; i++) {
        EXPECT_EQ(first[i], 0xCA) << i;
    }

    auto* second = static_cast<uint8_t*>(AcpiOsAcquireObject(cache_));
    EXPECT_EQ(second, first);
    for (size_t i = 0; i < 40; i++) {
        EXPECT_EQ(second[i], 0) << i;
    }
    // Both acquires count as requests, but only the second was served from the free list, so a
    // single allocation was made.
    EXPECT_EQ(cache_->requests, 2u);
    EXPECT_EQ(cache_->hits, 1u);
    EXPECT_EQ(cache_->total_allocated, 1u);
    EXPECT_EQ(cache_->current_depth, 0);
    EXPECT_EQ(AcpiOsReleaseObject(cache_, second), AE_OK);
}

TEST_F(ObjectCache, KeepsAtMost96FreeObjects)
{
    std::vector<void*> objects;
    // Takes one object more than the free list may hold, so that releasing them all overfills it
    // by one.
    for (int i = 0; i < ACPI_MAX_CACHE_DEPTH + 1; i++) {
        objects.push_back(AcpiOsAcquireObject(cache_));
        ASSERT_NE(objects.back(), nullptr);
    }
    EXPECT_EQ(cache_->max_occupied, 97u);
    // Read while all 97 objects are out, as the base for both subtractions below.
    const uint32_t bytes_before = AcpiGbl_GlobalList->current_total_size;
    for (void* object : objects) {
        ASSERT_EQ(AcpiOsReleaseObject(cache_, object), AE_OK);
    }
    // The 97th went back to the allocator instead of the free list.
    EXPECT_EQ(cache_->current_depth, ACPI_MAX_CACHE_DEPTH);
    EXPECT_EQ(cache_->total_freed, 1u);
    EXPECT_EQ(AcpiGbl_GlobalList->current_total_size, bytes_before - 40);

    ASSERT_EQ(AcpiOsPurgeCache(cache_), AE_OK);
    EXPECT_EQ(cache_->current_depth, 0);
    EXPECT_EQ(cache_->list_head, nullptr);
    // The purge gives back the other 96 objects, 3840 bytes, which with the 40 already returned
    // makes 97 * 40 = 3880.
    EXPECT_EQ(AcpiGbl_GlobalList->current_total_size, bytes_before - 97 * 40);
}

TEST_F(ObjectCache, RefusesBadArguments)
{
    AcpiObjectCache* cache = nullptr;
    EXPECT_EQ(AcpiOsCreateCache(nullptr, 8, 4, &cache), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsCreateCache("x", 0, 4, &cache), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsCreateCache("x", 8, 4, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(cache, nullptr);
    // cache_ serves only as some non-null object here; the null cache is what must be refused.
    EXPECT_EQ(AcpiOsReleaseObject(nullptr, cache_), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsReleaseObject(cache_, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsPurgeCache(nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsAcquireObject(nullptr), nullptr);
}

TEST_F(ObjectCache, CreatesTheLibraryCachesAndLists)
{
    struct Case {
        AcpiObjectCache* cache;
        const char* name;
        size_t object_size;
    };
    const Case cases[] = {
        {AcpiGbl_NamespaceCache, "Acpi-Namespace", sizeof(AcpiNsNode)},
        {AcpiGbl_StateCache, "Acpi-State", sizeof(AcpiGenericState)},
        {AcpiGbl_PsNodeCache, "Acpi-Parse", sizeof(AcpiParseObjCommon)},
        {AcpiGbl_PsNodeExtCache, "Acpi-ParseExt", sizeof(AcpiParseObjNamed)},
        {AcpiGbl_OperandCache, "Acpi-Operand", sizeof(AcpiOperandObject)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.cache, nullptr);
        EXPECT_STREQ(c.cache->list_name, c.name);
        EXPECT_EQ(c.cache->object_size, c.object_size);
        EXPECT_EQ(c.cache->max_depth, 96);
    }
    ASSERT_NE(AcpiGbl_GlobalList, nullptr);
    EXPECT_STREQ(AcpiGbl_GlobalList->list_name, "Acpi-Global");
    EXPECT_EQ(AcpiGbl_GlobalList->object_size, 0);
    ASSERT_NE(AcpiGbl_NsNodeList, nullptr);
    EXPECT_STREQ(AcpiGbl_NsNodeList->list_name, "Acpi-Namespace");
}

// Uses plain TEST because the fixture's environment would create the mutexes that have to be
// absent.
TEST(ObjectCacheLocking, AcquireFailsWithoutTheCachesMutex)
{
    zgtest::CapturedOutput capture;
    AcpiObjectCache* cache = nullptr;
    ASSERT_EQ(AcpiOsCreateCache("Test-Cache", 16, 4, &cache), AE_OK);
    // The library mutexes do not exist here.
    EXPECT_EQ(AcpiOsAcquireObject(cache), nullptr);
    // Deleting fails as well without the mutex, so the cache structure still exists and is freed
    // by hand.
    EXPECT_EQ(AcpiOsDeleteCache(cache), AE_BAD_PARAMETER);
    AcpiOsFree(cache);
}

}  // namespace
