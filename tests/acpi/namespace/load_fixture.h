// A namespace with its predefined objects and an empty root table list,
// into which tests install definition blocks made with the AML builder and
// load them the way start-up does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/aml_builder.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"
#include "tests/support/tables.h"

namespace zgtest {

// Back to no tables and no namespace: what loading tables built is gone.  The
// mutexes and caches stay with the environment that made them, whose leak
// check runs after this.
inline void UnloadEverything()
{
    EXPECT_EQ(AcpiTerminate(), AE_OK);
}

class LoadedNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AcpiPsInitializeCaches(), AE_OK);
        AcpiTbTerminate();
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        AcpiUtSetIntegerWidth(2);
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    }

    void TearDown() override { UnloadEverything(); }

    // Installs a table image (kept alive by the fixture) and returns its index.
    uint32_t Install(const aml::Aml& image)
    {
        images_.push_back(aml::AsString(image));
        registrations_.emplace_back(images_.back().data(), images_.back().size());
        uint32_t index = ACPI_UINT32_MAX;
        const auto address =
            static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(images_.back().data()));
        EXPECT_EQ(AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true, &index),
                  AE_OK);
        return index;
    }

    // Installs the DSDT and makes it the one start-up loads first.
    uint32_t InstallDsdt(const std::vector<aml::Aml>& terms, const aml::TableOptions& options = {})
    {
        AcpiGbl_DsdtIndex = Install(aml::Dsdt(terms, options));
        return AcpiGbl_DsdtIndex;
    }

    // Loads one installed table below the root, as the table manager does.
    AcpiStatus Load(uint32_t index) { return AcpiNsLoadTable(index, AcpiGbl_RootNode); }

    // The node at an absolute path, or null.
    static AcpiNsNode* Node(const char* path)
    {
        AcpiNsNode* node = nullptr;
        if (AcpiFailure(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node))) {
            return nullptr;
        }
        return node;
    }

    static AcpiOperandObject* ObjectAt(const char* path)
    {
        AcpiNsNode* node = Node(path);
        return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
    }

    // Every occurrence of needle in the captured output so far.
    size_t Count(const std::string& needle)
    {
        const std::string text = capture_.Text();
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            count++;
        }
        return count;
    }

    ObjectEnvironment environment_;
    CapturedOutput capture_;
    std::deque<std::string> images_;
    std::deque<RegisteredTableMemory> registrations_;  // dropped before the images they name
    LeakCheck leak_check_;
};

}  // namespace zgtest
