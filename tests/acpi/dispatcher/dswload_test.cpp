// Declaration handlers of the parse-only walk over a deferred declaration:
// the declaration takes the deferred node, nothing is looked up or created,
// and a declaration nested in its operands is refused.
#include <gtest/gtest.h>

#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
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

AcpiStatus NoAccess(uint32_t, AcpiPhysicalAddress, uint32_t, uint64_t*, void*, void*)
{
    return AE_OK;
}

TEST_F(DeferredDeclarationParse, ADeclarationNestedInTheOperandsIsRefused)
{
    // Found by fuzzing: a declaration that firmware puts among a region's
    // operands took the deferred node as well, and built its own object into
    // the region.  A Package wrote its element list over the region's handler
    // link, which the handler installed later followed into freed memory.
    struct Case {
        const char* what;
        std::vector<Aml> terms;
        const char* path;
        const char* message;
    };
    const std::vector<uint8_t> four_bytes{0, 0, 0, 0};
    const Case cases[] = {
        {"a Name as an IPMI region's address",
         {OperationRegion("IPM0", ACPI_ADR_SPACE_IPMI, Name("ADDR", Package({})), One()),
          Field("IPM0", FieldFlags(5, false, 0), {NamedField("IP00", 44)}), NameString("IP00")},
         "\\IPM0", "Declaration of [Name] among the operands of [IPM0]"},
        {"a CreateByteField as a region's address",
         {Name("BUF0", Buffer(four_bytes)),
          OperationRegion("RGN0", 0x80, CreateByteField(NameString("BUF0"), Zero(), "FLD0"), One()),
          Field("RGN0", FieldFlags(1, false, 0), {NamedField("FL00", 8)}), NameString("FL00")},
         "\\RGN0", "Declaration of [CreateByteField] among the operands of [RGN0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            zgtest::LeakCheck leaks;
            InstallDsdt(c.terms);
            (void)Load(AcpiGbl_DsdtIndex);
            EXPECT_EQ(Count(c.message), 1u) << capture_.Text();

            AcpiOperandObject* object = ObjectAt(c.path);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->common.type, ACPI_TYPE_REGION);
            EXPECT_FALSE(object->common.flags & AOPOBJ_DATA_VALID) << "its operands never came";
            EXPECT_EQ(object->region.handler, nullptr);
            EXPECT_EQ(object->region.next, nullptr);
            // The handler installed now takes the region onto its list, and
            // its removal takes it off again.
            const uint8_t space_id = object->region.space_id;
            ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, space_id, NoAccess, nullptr, nullptr), AE_OK);
            ASSERT_NE(object->region.handler, nullptr);
            EXPECT_EQ(object->region.handler->address_space.region_list, object);
            EXPECT_EQ(object->region.next, nullptr);
            EXPECT_EQ(AcpiRemoveAddressSpaceHandler(AcpiGbl_RootNode, space_id, NoAccess), AE_OK);
            EXPECT_EQ(object->region.handler, nullptr);
            capture_.Take();
            TearDown();
            leaks.Expect();
        }
        SetUp();
    }
}

}  // namespace
