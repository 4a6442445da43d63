// Set-up shared by the data-object and declaration tests: a namespace root,
// the parse caches, and parse trees of AML kept for the test to build from.
#pragma once

#include <deque>
#include <vector>

#include "acpi/tables/tables.h"
#include "tests/acpi/executer/executor_fixture.h"
#include "tests/acpi/parser/parse_only_walk.h"
#include "tests/support/aml_builder.h"

namespace zgtest {

class DataObjectTest : public ExecutorTest {
protected:
    DataObjectTest() { EXPECT_EQ(AcpiPsInitializeCaches(), AE_OK); }

    void SetUp() override
    {
        ExecutorTest::SetUp();
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    }

    void TearDown() override
    {
        for (AcpiParseObject* root : trees_) {
            AcpiPsDeleteParseTree(root);
        }
        trees_.clear();
        ExecutorTest::TearDown();
        // The mutexes and caches stay with the base fixture, whose leak check runs after this.
        EXPECT_EQ(AcpiTerminate(), AE_OK);
    }

    // Parses the terms and keeps the tree to the end of the test; returns the first term's op.
    AcpiParseObject* Parse(const aml::Aml& terms)
    {
        amls_.push_back(terms);
        const aml::Aml& kept = amls_.back();
        AcpiParseObject* root = nullptr;
        AcpiWalkState* walk_state = CreateParseOnlyWalk(kept, &root);
        EXPECT_NE(walk_state, nullptr);
        if (!walk_state) {
            return nullptr;
        }
        walk_state->parse_flags = ACPI_PARSE_LOAD_PASS | ACPI_PARSE_NO_TREE_DELETE;
        EXPECT_EQ(AcpiPsParseAml(walk_state), AE_OK);
        trees_.push_back(root);
        return root->common.value.arg;
    }

    // The AML bytes of the most recent Parse, for pointer checks.
    const aml::Aml& LastAml() const { return amls_.back(); }

    static AcpiOperandObject* AttachedTo(AcpiNsNode* node)
    {
        return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    }

    // A node below the root, as a table load would have made it.
    static AcpiNsNode* Declare(const char* name, AcpiObjectType type, AcpiOperandObject* object = nullptr)
    {
        AcpiNsNode* node = AcpiNsCreateNode(*reinterpret_cast<const AcpiName*>(name));
        AcpiNsInstallNode(nullptr, AcpiGbl_RootNode, node, type);
        if (object) {
            EXPECT_EQ(AcpiNsAttachObject(node, object, type), AE_OK);
            AcpiUtRemoveReference(object);
        }
        return node;
    }

private:
    std::vector<AcpiParseObject*> trees_;
    std::deque<aml::Aml> amls_;
};

}  // namespace zgtest
