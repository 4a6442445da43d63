// Runs of the built binary on the example machine, seen through a private
// sysfs, with a GDDV that may return either of two vaults: the files a run
// writes tell which one it returned.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/aml_builder.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace zgtest {

// A vault file of tests/data/vaults; empty when it cannot be read.
inline std::string VaultBytes(const std::string& file)
{
    std::ifstream in(TestData("vaults/" + file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What GDDV returns for a vault: a Package holding it as a Buffer.
inline aml::Aml VaultPackage(const std::string& vault)
{
    return aml::Package({aml::Buffer(std::vector<uint8_t>(vault.begin(), vault.end()))});
}

class TwoVaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        if (!PrivateMountsAvailable(&reason)) {
            GTEST_SKIP() << "no private mount namespace for the sysfs files: " << reason;
        }
        view_.product_name = "ThinkPad X380 Yoga\n";
        expected_vault_ = VaultBytes("x380-yoga-gddv.bin");
        other_vault_ = VaultBytes("strix-g18-gddv.bin");
        ASSERT_FALSE(expected_vault_.empty());
        ASSERT_FALSE(other_vault_.empty());
    }

    SysfsView view_;
    std::string expected_vault_;  // the one a run that goes right ends up converting
    std::string other_vault_;
};

}  // namespace zgtest
