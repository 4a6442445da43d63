#include <gtest/gtest.h>

#include <string>

#include "tests/acpi/namespace/load_fixture.h"
#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::LoadedNamespaceTest;
using zgtest::NamespaceTest;

AcpiOperandObject* Attach(AcpiNsNode* node, AcpiObjectType type)
{
    AcpiOperandObject* object = AcpiUtCreateInternalObjectDbg("test", 1, ACPI_NAMESPACE, type);
    EXPECT_EQ(AcpiNsAttachObject(node, object, type), AE_OK);
    AcpiUtRemoveReference(object);
    return object;
}

TEST_F(NamespaceTest, ObjectInitializationReportsAndGoesOn)
{
    // A region that is still incomplete cannot be completed here; a complete buffer needs nothing.
    AcpiNsNode* region = AddNode(Root(), "REG0", ACPI_TYPE_REGION);
    Attach(region, ACPI_TYPE_REGION);
    AcpiNsNode* buffer = AddNode(Root(), "BUF0", ACPI_TYPE_BUFFER);
    Attach(buffer, ACPI_TYPE_BUFFER)->common.flags |= AOPOBJ_DATA_VALID;
    AcpiNsNode* later = AddNode(Root(), "BUF1", ACPI_TYPE_BUFFER);
    Attach(later, ACPI_TYPE_BUFFER);
    capture_.Take();

    EXPECT_EQ(AcpiNsInitializeObjects(), AE_OK);
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("AE_TYPE, Opcode is not deferred [REG0] (Region)"), std::string::npos) << text;
    EXPECT_NE(text.find("AE_TYPE, Could not execute arguments for [REG0] (Region)"), std::string::npos) << text;
    // The walk went on past the failure to the last buffer, and left the complete one alone.
    EXPECT_NE(text.find("Opcode is not deferred [BUF1] (Buffer)"), std::string::npos) << text;
    EXPECT_EQ(text.find("[BUF0]"), std::string::npos) << text;
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Interpreter].thread_id, ACPI_MUTEX_NOT_ACQUIRED);
}

// A module-level package names objects declared after it; object
// initialization resolves those elements, nested packages included.
TEST_F(LoadedNamespaceTest, ModuleLevelPackageElementsAreResolvedAfterLoading)
{
    using namespace zgtest::aml;
    InstallDsdt({
        Name("PKG0", Package({NameString("INT1"), Package({NameString("INT1"), NameString("DEV1")}),
                              NameString("GONE")})),
        Name("INT1", Integer(0x55)),
        Device("DEV1", {}),
    });
    ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK) << capture_.Text();
    AcpiOperandObject* package = ObjectAt("\\PKG0");
    ASSERT_NE(package, nullptr);
    capture_.Take();

    EXPECT_EQ(AcpiNsInitializeObjects(), AE_OK);
    EXPECT_TRUE(package->common.flags & AOPOBJ_DATA_VALID);
    ASSERT_EQ(package->package.count, 3u);
    AcpiOperandObject* first = package->package.elements[0];
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(first->integer.value, 0x55u);

    AcpiOperandObject* nested = package->package.elements[1];
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->common.type, ACPI_TYPE_PACKAGE);
    EXPECT_TRUE(nested->common.flags & AOPOBJ_DATA_VALID);
    ASSERT_NE(nested->package.elements[0], nullptr);
    EXPECT_EQ(nested->package.elements[0]->common.type, ACPI_TYPE_INTEGER);
    // A device stays a reference to its node.
    AcpiOperandObject* device = nested->package.elements[1];
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_EQ(device->reference.node, Node("\\DEV1"));

    // A name that never appears is reported and its slot emptied.
    EXPECT_EQ(package->package.elements[2], nullptr);
    EXPECT_NE(capture_.Take().find("While resolving a named reference package element"), std::string::npos);
}

}  // namespace
