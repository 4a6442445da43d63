/*
 * Exercises the allocation tracker, which puts a header in front of each block and links the
 * headers into AcpiGbl_GlobalList. The tests allocate through the tracking macros, then read the
 * header, walk the list or compare the printed report. They share global state: the list and its
 * counters, the operand cache, the tracking switch and the hook that makes a chosen allocation
 * fail. A test therefore compares against values taken at its start where exact counts matter, and
 * gives back what it allocated.
 */
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/parseop.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

// The tracker records this name with each block allocated here; the report test relies on it, both
// cut to nine characters in the listing and in full as a filter.
ACPI_MODULE("uttrack_test", ACPI_UTILITIES);

namespace {

// The header ends exactly where the caller's memory begins, so stepping back by its size finds it.
// Only valid for memory that came from the tracker.
AcpiDebugMemHeader* HeaderOf(void* memory)
{
    return reinterpret_cast<AcpiDebugMemHeader*>(static_cast<uint8_t*>(memory) - sizeof(AcpiDebugMemHeader));
}

// Members are destroyed in reverse order, so anything printed while the environment shuts down is
// still captured.
class AllocationTracker : public ::testing::Test {
protected:
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
};

TEST_F(AllocationTracker, RecordsTheCallerAndCountsTheBlock)
{
    zgtest::LeakCheck leaks;
    // The environment may hold blocks of its own, so the counters are compared with their values
    // from before the allocation.
    const uint32_t allocated = AcpiGbl_GlobalList->total_allocated;
    const uint32_t current = AcpiGbl_GlobalList->current_total_size;

    void* memory = AcpiUtAllocateZeroedAndTrack(24, ACPI_NAMESPACE, "a-module-named-twenty", 77);
    ASSERT_NE(memory, nullptr);
    AcpiDebugMemHeader* header = HeaderOf(memory);
    EXPECT_EQ(header->size, 24u);
    EXPECT_EQ(header->component, ACPI_NAMESPACE);
    EXPECT_EQ(header->line, 77u);
    // The header keeps 15 characters of the module name and a terminator; the rest of the name is
    // cut off.
    EXPECT_STREQ(header->module, "a-module-named-");
    EXPECT_EQ(header->alloc_type, ACPI_MEM_CALLOC);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    EXPECT_EQ(AcpiGbl_GlobalList->total_allocated, allocated + 1);
    // The total grows by the 24 bytes asked for, without the header.
    EXPECT_EQ(AcpiGbl_GlobalList->current_total_size, current + 24);
    EXPECT_EQ(leaks.Leaks().size(), 1u);

    ACPI_FREE(memory);
    EXPECT_EQ(AcpiGbl_GlobalList->current_total_size, current);
    // The high-water mark is not lowered by a free, and an earlier peak may have been higher, so
    // only a lower bound can be checked.
    EXPECT_GE(AcpiGbl_GlobalList->max_occupied, current + 24);
}

TEST_F(AllocationTracker, ListStaysOrderedByDecreasingAddress)
{
    zgtest::LeakCheck leaks;
    void* blocks[16];
    for (size_t i = 0; i < std::size(blocks); i++) {
        // Mixed sizes so that the allocator hands out addresses in no particular order.
        blocks[i] = ACPI_ALLOCATE((i % 3 + 1) * 200);
        ASSERT_NE(blocks[i], nullptr);
    }
    // One block from the middle of the array and the first one go, so the walk below also checks
    // that unlinking joins the neighbours again.
    ACPI_FREE(blocks[5]);
    ACPI_FREE(blocks[0]);
    size_t listed = 0;
    for (auto* block = static_cast<AcpiDebugMemHeader*>(AcpiGbl_GlobalList->list_head); block; block = block->next) {
        if (block->next) {
            EXPECT_GT(block, block->next);
            // The back links must mirror the forward ones, because a block is taken out through
            // both.
            EXPECT_EQ(block->next->previous, block);
        }
        listed++;
    }
    // 16 blocks less the two freed leaves at least 14; blocks of the environment may add to that.
    EXPECT_GE(listed, std::size(blocks) - 2);
    // Blocks 0 and 5 are already freed and must not be freed twice.
    for (size_t i = 1; i < std::size(blocks); i++) {
        if (i != 5) {
            ACPI_FREE(blocks[i]);
        }
    }
}

// Churn across many stretches of the heap, holes reused by other sizes and
// blocks far from all others: every live block is listed once, in order, and
// the searches never start at a block already given back.
TEST_F(AllocationTracker, ChurnKeepsEveryLiveBlockListedInOrder)
{
    zgtest::LeakCheck leaks;
    // Collects the caller addresses of the listed blocks while checking order and back links. A
    // set would hide a block listed twice, but strictly decreasing addresses rule that out.
    auto listed = [] {
        std::set<const void*> blocks;
        for (auto* block = static_cast<AcpiDebugMemHeader*>(AcpiGbl_GlobalList->list_head); block;
             block = block->next) {
            if (block->next) {
                EXPECT_GT(block, block->next);
                EXPECT_EQ(block->next->previous, block);
            }
            blocks.insert(reinterpret_cast<const uint8_t*>(block) + sizeof(AcpiDebugMemHeader));
        }
        return blocks;
    };
    // Blocks that exist already stay listed throughout, so they are part of each expected set.
    const std::set<const void*> before = listed();

    constexpr size_t kSizes[] = {16, 40, 200, 1000, 5000, 20000, 300000};
    // The fixed seed makes the sequence of sizes and victims the same in each run, so a failure
    // can be repeated.
    std::mt19937 random(25);
    std::vector<void*> live;
    for (int round = 0; round < 3000; round++) {
        // About one round in three frees and the others allocate, so the list grows by roughly a
        // third of the rounds, to about 1000 live blocks.
        if (!live.empty() && random() % 3 == 0) {
            const size_t victim = random() % live.size();
            ACPI_FREE(live[victim]);
            // Filling the gap with the last entry keeps the vector dense without shifting; the
            // order of live blocks does not matter here.
            live[victim] = live.back();
            live.pop_back();
            continue;
        }
        // The random 0 to 63 extra bytes vary the sizes within each class, so freed holes rarely
        // fit the next request exactly.
        void* memory = ACPI_ALLOCATE(kSizes[random() % std::size(kSizes)] + random() % 64);
        ASSERT_NE(memory, nullptr);
        live.push_back(memory);
    }
    std::set<const void*> expected = before;
    expected.insert(live.begin(), live.end());
    // Set equality works both ways: a live block missing from the list fails, and so does a freed
    // block still on it.
    EXPECT_EQ(listed(), expected);

    for (void* memory : live) {
        ACPI_FREE(memory);
    }
    EXPECT_EQ(listed(), before);
    // Any warning or error from the tracker during the churn would show up here.
    EXPECT_EQ(capture_.Take(), "");
}

TEST_F(AllocationTracker, ZeroBytesWarnAndGiveOneUsableByte)
{
    zgtest::LeakCheck leaks;
    auto* memory = static_cast<uint8_t*>(ACPI_ALLOCATE(0));
    ASSERT_NE(memory, nullptr);
    memory[0] = 1;
    // The request is raised to one byte before it is recorded, which is why the write above is
    // within the block.
    EXPECT_EQ(HeaderOf(memory)->size, 1u);
    EXPECT_NE(capture_.Take().find("Attempt to allocate zero bytes, allocating 1 byte"), std::string::npos);
    ACPI_FREE(memory);
}

TEST_F(AllocationTracker, ReportsFailuresOfAllocateAndFree)
{
    // Arms the hook for the very next allocation. The plain macro reports the failure as a
    // warning, the zeroing one as an error.
    AcpiOsTestFailAllocation(1);
    EXPECT_EQ(ACPI_ALLOCATE(8), nullptr);
    EXPECT_NE(capture_.Take().find("ACPI Warning: Could not allocate size 8"), std::string::npos);
    AcpiOsTestFailAllocation(1);
    EXPECT_EQ(ACPI_ALLOCATE_ZEROED(8), nullptr);
    EXPECT_NE(capture_.Take().find("ACPI Error: Could not allocate size 8"), std::string::npos);
    // The hook fails exactly one allocation.
    void* memory = ACPI_ALLOCATE(8);
    EXPECT_NE(memory, nullptr);
    ACPI_FREE(memory);

    // Freeing null is reported and otherwise has no effect.
    ACPI_FREE(nullptr);
    EXPECT_NE(capture_.Take().find("Attempt to delete a NULL address"), std::string::npos);
}

TEST_F(AllocationTracker, HookCountsAllocationsFromNow)
{
    // The count starts at this call: with 3, two allocations succeed, the third returns null and
    // the fourth succeeds again.
    AcpiOsTestFailAllocation(3);
    void* first = AcpiOsAllocate(4);
    void* second = AcpiOsAllocate(4);
    void* third = AcpiOsAllocate(4);
    void* fourth = AcpiOsAllocate(4);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    AcpiOsFree(first);
    AcpiOsFree(second);
    AcpiOsFree(fourth);
}

TEST_F(AllocationTracker, ReportListsALeakedOperandObject)
{
    AcpiOperandObject* leaked = AcpiUtCreateIntegerObject(5);
    ASSERT_NE(leaked, nullptr);
    // A released object lies in the operand cache: counted, not printed.
    AcpiUtRemoveReference(AcpiUtCreateIntegerObject(6));
    void* raw = ACPI_ALLOCATE(4);
    auto* op = static_cast<AcpiParseObject*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiParseObject)));
    // The report picks its description from the descriptor type, so a raw zeroed block must be
    // marked as a parse object first.
    op->common.descriptor_type = ACPI_DESC_TYPE_PARSER;
    op->common.aml_opcode = 0x5B82;
    // Drops whatever was printed so far, so that the report is examined alone.
    capture_.Take();

    AcpiUtDumpAllocations(ACPI_UINT32_MAX, nullptr);
    const std::string report = capture_.Take();
    EXPECT_NE(report.find("[Parse Tree Op] AmlOpcode 0x5B82\n"), std::string::npos) << report;
    // Freed before the filtered dump, because this block carries the same module name as the raw
    // one and would be counted too.
    ACPI_FREE(op);
    char expected[96];
    // Operand objects are allocated by the cache code, so its module name appears with the block
    // and not that of this test.
    snprintf(expected, sizeof(expected), "%p Length 0x%04X   utcache-", static_cast<void*>(leaked),
             static_cast<unsigned>(sizeof(AcpiOperandObject)));
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    EXPECT_NE(report.find("[Operand Object]      Integer  RefCount 0x0001\n"), std::string::npos) << report;
    // This is the raw block: its 4 bytes are too few to hold a descriptor.
    EXPECT_NE(report.find("[Not a Descriptor - too small]"), std::string::npos) << report;
    EXPECT_NE(report.find(" uttrack_t-"), std::string::npos) << report;  // module cut to nine characters
    // Two operand objects (one cached), the raw block and the parse op.
    EXPECT_NE(report.find("ACPI Error: 4 (0x4) Outstanding cache allocations"), std::string::npos) << report;

    // Filtered by module, only the raw block is left.
    AcpiUtDumpAllocations(ACPI_UINT32_MAX, "uttrack_test");
    EXPECT_NE(capture_.Take().find("1 (0x1) Outstanding"), std::string::npos);

    {
        // Counts only what is allocated after its construction, so the blocks still held from
        // above do not appear in the result of 2.
        zgtest::LeakCheck leaks;
        AcpiOperandObject* second_leak = AcpiUtCreateStringObject(3);
        ASSERT_EQ(leaks.Leaks().size(), 2u);  // the object and its text
        AcpiUtRemoveReference(second_leak);
    }

    AcpiUtRemoveReference(leaked);
    ACPI_FREE(raw);
    // Released operand objects stay allocated in the cache. Without the purge they would still be
    // counted as outstanding.
    ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
    AcpiUtDumpAllocations(ACPI_UINT32_MAX, nullptr);
    EXPECT_NE(capture_.Take().find("ACPI: No outstanding allocations"), std::string::npos);
}

TEST_F(AllocationTracker, UnlistedBlocksWhenTrackingIsDisabled)
{
    // With tracking off a block still gets a header but is not linked, so its previous pointer
    // stays null and it is not the list head.
    AcpiGbl_DisableMemTracking = true;
    void* memory = ACPI_ALLOCATE(16);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(HeaderOf(memory)->previous, nullptr);
    EXPECT_NE(AcpiGbl_GlobalList->list_head, HeaderOf(memory));
    // The block is freed while the switch is still off, so both halves of its life run in the same
    // mode.
    ACPI_FREE(memory);
    AcpiGbl_DisableMemTracking = false;
}

}  // namespace
