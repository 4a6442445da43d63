/*
 * Finds leaks by comparing two walks over the allocation tracker's global list. Each walk runs
 * under the memory mutex and yields an address and a description per live block. LeakCheck keeps
 * the addresses seen at its construction and reports blocks whose address is not among them. The
 * mutexes must therefore be up as long as a LeakCheck lives, for instance through an
 * ObjectEnvironment declared before it.
 */
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "acpi/include/types.h"
#include "acpi/utilities/utilities.h"

namespace zgtest {

namespace {

struct LiveBlock {
    const void* memory;
    std::string description;
};

// Live blocks of the tracking list, cached objects left out.
std::vector<LiveBlock> CollectLiveBlocks()
{
    std::vector<LiveBlock> blocks;
    // Without a tracking list the result is empty, and a LeakCheck finds no leaks.
    if (!AcpiGbl_GlobalList) {
        return blocks;
    }
    MutexGuard lock(ACPI_MTX_Memory);
    if (AcpiFailure(lock.Status())) {
        ADD_FAILURE() << "leak check could not take the memory mutex";
        return blocks;
    }
    for (auto* block = static_cast<AcpiDebugMemHeader*>(AcpiGbl_GlobalList->list_head); block; block = block->next) {
        const void* memory = reinterpret_cast<const uint8_t*>(block) + sizeof(AcpiDebugMemHeader);
        // A block that ends before the descriptor type field has no type to read, so it is listed
        // without the cache test.
        if (block->size > offsetof(AcpiDescriptorHeader, descriptor_type) &&
            AcpiGetDescriptorType(memory) == ACPI_DESC_TYPE_CACHED) {
            continue;
        }
        char line[128];
        snprintf(line, sizeof(line), "%p size %u from %s-%u", memory, block->size, block->module, block->line);
        blocks.push_back({memory, line});
    }
    return blocks;
}

}  // namespace

ObjectEnvironment::ObjectEnvironment()
{
    EXPECT_EQ(AcpiUtMutexInitialize(), AE_OK);
    EXPECT_EQ(AcpiUtCreateCaches(), AE_OK);
}

ObjectEnvironment::~ObjectEnvironment()
{
    // The reverse of the setup order: the caches go while the mutexes still exist.
    EXPECT_EQ(AcpiUtDeleteCaches(), AE_OK);
    AcpiUtMutexTerminate();
}

std::vector<std::string> LiveTrackedBlocks()
{
    std::vector<std::string> lines;
    for (const LiveBlock& block : CollectLiveBlocks()) {
        lines.push_back(block.description);
    }
    return lines;
}

LeakCheck::LeakCheck()
{
    for (const LiveBlock& block : CollectLiveBlocks()) {
        before_.insert(block.memory);
    }
}

LeakCheck::~LeakCheck()
{
    Expect();
}

std::vector<std::string> LeakCheck::Leaks() const
{
    std::vector<std::string> leaks;
    for (const LiveBlock& block : CollectLiveBlocks()) {
        if (!before_.count(block.memory)) {
            leaks.push_back(block.description);
        }
    }
    return leaks;
}

bool LeakCheck::Expect() const
{
    const std::vector<std::string> leaks = Leaks();
    for (const std::string& leak : leaks) {
        // ADD_FAILURE lets the test go on, so every leaked block gets reported.
        ADD_FAILURE() << "leaked tracked block " << leak;
    }
    return leaks.empty();
}

}  // namespace zgtest
