#include <gtest/gtest.h>

#include <string>

#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

AcpiOperandObject* Attach(AcpiNamespaceNode* node, AcpiObjectType type)
{
    AcpiOperandObject* object = AcpiUtCreateInternalObjectDbg("test", 1, ACPI_NAMESPACE, type);
    EXPECT_EQ(AcpiNsAttachObject(node, object, type), AE_OK);
    AcpiUtRemoveReference(object);
    return object;
}

TEST_F(NamespaceTest, ObjectInitializationReportsAndGoesOn)
{
    // A region that is still incomplete cannot be completed here; a complete buffer needs nothing.
    AcpiNamespaceNode* region = AddNode(Root(), "REG0", ACPI_TYPE_REGION);
    Attach(region, ACPI_TYPE_REGION);
    AcpiNamespaceNode* buffer = AddNode(Root(), "BUF0", ACPI_TYPE_BUFFER);
    Attach(buffer, ACPI_TYPE_BUFFER)->common.flags |= AOPOBJ_DATA_VALID;
    AcpiNamespaceNode* later = AddNode(Root(), "BUF1", ACPI_TYPE_BUFFER);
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

}  // namespace
