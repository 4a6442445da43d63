// Declaration handlers of the parse-only walk over a deferred declaration:
// the declaration takes the deferred node, nothing is looked up or created.
#include <gtest/gtest.h>

#include "acpi/dispatcher/dispatcher.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;

class DeferredDeclarationParse : public zgtest::LoadedNamespaceTest {};

TEST_F(DeferredDeclarationParse, TheDeclarationTakesTheDeferredNode)
{
    // A node that exists, and a declaration whose own name is unknown: the
    // walk must not look it up or enter it.
    InstallDsdt({Name("HOLD", Zero())});
    ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
    AcpiNsNode* deferred = Node("\\HOLD");
    ASSERT_NE(deferred, nullptr);

    const Aml aml = Seq({Name("ZZZZ", Buffer({1, 2, 3}))});
    AcpiParseObject* root = AcpiPsAllocOp(AML_INT_EVAL_SUBTREE_OP, aml.data());
    ASSERT_NE(root, nullptr);
    AcpiWalkState* walk = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(AcpiDsInitAmlWalk(walk, root, nullptr, aml.data(), static_cast<uint32_t>(aml.size()), nullptr,
                                ACPI_IMODE_LOAD_PASS1),
              AE_OK);
    walk->deferred_node = deferred;
    walk->parse_flags = ACPI_PARSE_DEFERRED_OP;  // keep the tree to look at it
    walk->descending_callback = AcpiDsLoad1BeginOp;
    walk->ascending_callback = AcpiDsLoad1EndOp;
    ASSERT_EQ(AcpiPsParseAml(walk), AE_OK);

    AcpiParseObject* declaration = root->common.value.arg;
    ASSERT_NE(declaration, nullptr) << "appended to the root of the walk";
    EXPECT_EQ(declaration->common.aml_opcode, AML_NAME_OP);
    EXPECT_EQ(declaration->common.node, deferred);
    EXPECT_EQ(AcpiPsGetName(declaration), deferred->name.integer);
    EXPECT_EQ(declaration->common.parent, root);
    AcpiParseObject* value = declaration->common.value.arg;
    ASSERT_NE(value, nullptr) << "the arguments stay with the declaration";
    EXPECT_EQ(value->common.aml_opcode, AML_BUFFER_OP);
    EXPECT_EQ(value->common.node, nullptr) << "ops without a name pass unchanged";

    EXPECT_EQ(Node("\\ZZZZ"), nullptr);
    // Nothing was created for the declaration: the node keeps its Integer.
    AcpiOperandObject* held = ObjectAt("\\HOLD");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(held->integer.value, 0u);
    AcpiPsDeleteParseTree(root);
}

}  // namespace
