/*
 * Checks how owner IDs are allocated, released and reported on misuse. IDs live in a global bit
 * map, where ID n takes bit n - 1, and a saved scan position makes allocation go round robin. The
 * fixture resets both before each test, and captured output shows that success prints nothing
 * while errors print one known message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

class OwnerIds : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t& word : AcpiGbl_OwnerIdMask) {
            word = 0;
        }
        // Marks the top bit as taken from the start, which leaves the 255 IDs that the exhaustion
        // test counts.
        AcpiGbl_OwnerIdMask[ACPI_NUM_OWNERID_MASKS - 1] = 0x80000000;
        AcpiGbl_LastOwnerIdIndex = 0;
        AcpiGbl_NextOwnerIdOffset = 0;
        ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
    }
    void TearDown() override { AcpiUtMutexTerminate(); }

    static AcpiOwnerId Allocate()
    {
        // Must be zero on entry: allocation refuses a variable that already holds an ID.
        AcpiOwnerId id = 0;
        EXPECT_EQ(AcpiUtAllocateOwnerId(&id), AE_OK);
        return id;
    }

    zgtest::CapturedOutput capture_;
};

TEST_F(OwnerIds, HandedOutRoundRobin)
{
    EXPECT_EQ(Allocate(), 1);
    EXPECT_EQ(Allocate(), 2);
    AcpiOwnerId third = Allocate();
    EXPECT_EQ(third, 3);

    // A released ID is not the next one handed out.
    AcpiOwnerId first = 1;
    // Release also zeroes the caller's variable. The scan already stands past ID 3, so 4 comes
    // next although 1 is free.
    AcpiUtReleaseOwnerId(&first);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Allocate(), 4);
    EXPECT_EQ(capture_.Take(), "");
    // The calling thread must not be left owning the mutex once the calls return.
    EXPECT_FALSE(AcpiGbl_MutexInfo[ACPI_MTX_Caches].thread_id == AcpiOsGetThreadId());
}

TEST_F(OwnerIds, ExhaustionAndReuseAfterTheScanWraps)
{
    for (uint32_t expected = 1; expected <= 255; expected++) {
        ASSERT_EQ(Allocate(), expected);
    }
    EXPECT_EQ(capture_.Take(), "");

    AcpiOwnerId id = 0;
    EXPECT_EQ(AcpiUtAllocateOwnerId(&id), AE_OWNER_ID_LIMIT);
    EXPECT_EQ(id, 0);
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with(
        "ACPI Error: Could not allocate new OwnerId (255 max), AE_OWNER_ID_LIMIT (20190703/utownerid-"))
        << message;

    // Freed IDs come back, lowest first once the scan has gone round.
    AcpiOwnerId freed[] = {200, 40, 33};
    for (AcpiOwnerId& owner : freed) {
        AcpiUtReleaseOwnerId(&owner);
    }
    EXPECT_EQ(Allocate(), 33);
    EXPECT_EQ(Allocate(), 40);
    EXPECT_EQ(Allocate(), 200);
    EXPECT_EQ(AcpiUtAllocateOwnerId(&id), AE_OWNER_ID_LIMIT);
    // Discards the error printed by the expected failure above.
    capture_.Take();
}

TEST_F(OwnerIds, MisuseIsReportedAndChangesNothing)
{
    AcpiOwnerId held = Allocate();
    ASSERT_EQ(held, 1);

    // A nonzero value counts as an ID still held, so it is refused and left as it was.
    AcpiOwnerId taken = 7;
    EXPECT_EQ(AcpiUtAllocateOwnerId(&taken), AE_ALREADY_EXISTS);
    EXPECT_EQ(taken, 7);
    std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: Owner ID [0x07] already exists (20190703/utownerid-")) << message;

    AcpiOwnerId none = 0;
    AcpiUtReleaseOwnerId(&none);
    message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: Invalid OwnerId: 0x00 (20190703/utownerid-")) << message;

    AcpiOwnerId never_allocated = 0x9C;
    AcpiUtReleaseOwnerId(&never_allocated);
    // The variable is cleared even though the ID was never allocated.
    EXPECT_EQ(never_allocated, 0);
    message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: Release of non-allocated OwnerId: 0x9C (20190703/utownerid-"))
        << message;

    // The map is as it was: ID 1 still allocated, the next one is 2.
    EXPECT_EQ(AcpiGbl_OwnerIdMask[0], 1u);
    EXPECT_EQ(Allocate(), 2);
}

}  // namespace
