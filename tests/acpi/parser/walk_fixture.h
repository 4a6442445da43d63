// What a test of walks needs: the library mutexes, the object caches
// including the state and parse-op caches, captured output, and checks that
// nothing tracked and no cached op or state is left in use afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acpi/include/table.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace zgtest {

// Records of a cache handed out and not given back.
inline uint32_t CacheInUse(const AcpiObjectCache* cache)
{
    return cache ? cache->total_allocated - cache->total_freed - cache->current_depth : 0;
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The AML after the 36-byte header of a definition block image.
inline std::vector<uint8_t> TableBody(const std::vector<uint8_t>& image)
{
    if (image.size() < sizeof(AcpiTableHeader)) {
        return {};
    }
    return std::vector<uint8_t>(image.begin() + sizeof(AcpiTableHeader), image.end());
}

class WalkEnvironment {
public:
    WalkEnvironment() { EXPECT_EQ(AcpiPsInitializeCaches(), AE_OK); }

    // No op or generic state is still handed out.
    void ExpectNothingInUse() const
    {
        EXPECT_EQ(CacheInUse(AcpiGbl_PsNodeCache), 0u) << "generic parse ops still in use";
        EXPECT_EQ(CacheInUse(AcpiGbl_PsNodeExtCache), 0u) << "extended parse ops still in use";
        EXPECT_EQ(CacheInUse(AcpiGbl_StateCache), 0u) << "generic states still in use";
    }

private:
    ObjectEnvironment objects_;
};

class WalkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        environment_.ExpectNothingInUse();
    }

    WalkEnvironment environment_;
    CapturedOutput capture_;
    LeakCheck leak_check_;  // checked when it is destroyed, before the caches go
};

}  // namespace zgtest
