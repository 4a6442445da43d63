// Shared fixture of the converter tests: a fresh working directory with a
// product name file, an output directory under it, and silenced OS-layer prints.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "acpi/include/osl.h"
#include "tests/support/process.h"
#include "tests/support/workdir.h"
#include "tool/tool.h"

namespace zgtest {

// The tool keeps its state in globals, so SetUp() points them at this test's files and TearDown()
// clears what a test may leave behind. A derived fixture that overrides either must still call it.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_disable_ = AcpiGbl_DisablePrints;
        AcpiGbl_DisablePrints = 1;
        product_path_ = work_.File("product_name");
        WriteFile(product_path_, "ThinkPad X380 Yoga\n");
        // The global only borrows the string's buffer, so product_path_ must not change during a
        // test. TearDown() swaps in a literal before the member is destroyed.
        product_name_path = product_path_.c_str();
        output_dir_ = work_.File("out");
        snprintf(results_copy_folder, sizeof(results_copy_folder), "%s", output_dir_.c_str());
        gddv_found = 0;
        config_write_failed = false;
    }

    void TearDown() override
    {
        // A test may stop with the file still open. Clearing the pointer keeps a later test from
        // using or closing it again.
        if (thermal_conf_fp) {
            fclose(thermal_conf_fp);
            thermal_conf_fp = nullptr;
        }
        release_gddv_tables();
        gddv_found = 0;
        config_write_failed = false;
        product_name_path = "/sys/class/dmi/id/product_name";
        AcpiGbl_DisablePrints = saved_disable_;
    }

    // The spaces and tabs count when output is compared exactly. The default product is the name
    // SetUp() writes, without its newline.
    static std::string Head(const std::string& product = "ThinkPad X380 Yoga")
    {
        return "<?xml version=\"1.0\"?> \n <!-- BEGIN --> \n <ThermalConfiguration> \n <Platform>\n"
               "\t<Name> Auto generated </Name>\n\t<ProductName>" +
               product + "</ProductName>\n\t<Preference>QUIET</Preference>\n";
    }
    static constexpr const char* kTail = "</Platform>\n</ThermalConfiguration>\n<!-- END -->\n";

    WorkDir work_;
    std::string product_path_;
    std::string output_dir_;
    int saved_disable_ = 0;
};

}  // namespace zgtest
