// A namespace with its predefined objects for one test, nodes linked by hand,
// and the check that nothing tracked is left over when it is torn down.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"
#include "tests/support/names.h"

namespace zgtest {

// Links a new node as the last child of parent, the way a table load would.
inline AcpiNsNode* AddNode(AcpiNsNode* parent, const char* name, AcpiObjectType type,
                                  uint8_t owner_id = 0)
{
    AcpiNsNode* node = AcpiNsCreateNode(NameOf(name));
    EXPECT_NE(node, nullptr);
    if (!node) {
        return nullptr;
    }
    AcpiNsInstallNode(nullptr, parent, node, type);
    node->owner_id = owner_id;
    return node;
}

// The node's full path with trailing underscores kept.
inline std::string PathOf(AcpiNsNode* node)
{
    char* path = AcpiNsGetExternalPathname(node);
    if (!path) {
        return "<no path>";
    }
    std::string text = path;
    AcpiUtFreeAndTrack(path, ACPI_NAMESPACE, "test", 0);
    return text;
}

class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AcpiNsRootInitialize(), AE_OK); }
    // The mutexes and caches stay with environment_, whose leak check runs after this.
    void TearDown() override { EXPECT_EQ(AcpiTerminate(), AE_OK); }

    AcpiNsNode* Root() const { return AcpiGbl_RootNode; }

    // An internal name string made from external text; empty when that fails.
    std::string Internal(const char* external)
    {
        char* internal = nullptr;
        if (AcpiFailure(AcpiNsInternalizeName(external, &internal))) {
            ADD_FAILURE() << "cannot internalize " << external;
            return "";
        }
        AcpiNsNameInfo info{};
        info.external_name = external;
        AcpiNsGetInternalNameLength(&info);
        std::string text(internal, info.length);
        AcpiUtFreeAndTrack(internal, ACPI_NAMESPACE, "test", 0);
        return text;
    }

    // AcpiNsLookupFromNode with external text.
    AcpiStatus Lookup(AcpiNsNode* scope, const char* external, AcpiObjectType type,
                      AcpiInterpreterMode mode, uint32_t flags, AcpiNsNode** node)
    {
        const std::string internal = Internal(external);
        return AcpiNsLookupFromNode(scope, internal.c_str(), type, mode, flags, nullptr, node);
    }

    ObjectEnvironment environment_;
    CapturedOutput capture_;
    LeakCheck leak_check_;
};

}  // namespace zgtest
