// Deferred-argument getters: complete objects are left alone, objects that
// lost their way back to the namespace are refused.
#include "tests/acpi/dispatcher/data_object_fixture.h"

namespace zgtest {
namespace {

TEST_F(DataObjectTest, GettersSkipCompleteObjects)
{
    AcpiOperandObject* buffer = Hold(Buffer({1}));
    buffer->common.flags |= AOPOBJ_DATA_VALID;
    AcpiOperandObject* package = Hold(Package({Integer(1)}));
    AcpiOperandObject* field = Hold(Object(ACPI_TYPE_BUFFER_FIELD));
    field->common.flags |= AOPOBJ_DATA_VALID;
    AcpiOperandObject* region = Hold(Object(ACPI_TYPE_REGION));
    region->common.flags |= AOPOBJ_DATA_VALID;
    AcpiOperandObject* bank = Hold(Object(ACPI_TYPE_LOCAL_BANK_FIELD));
    bank->common.flags |= AOPOBJ_DATA_VALID;

    // None has AML or a node; a walk would fail, so success means no walk ran.
    EXPECT_EQ(AcpiDsGetBufferArguments(buffer), AE_OK);
    EXPECT_EQ(AcpiDsGetPackageArguments(package), AE_OK);
    EXPECT_EQ(AcpiDsGetBufferFieldArguments(field), AE_OK);
    EXPECT_EQ(AcpiDsGetRegionArguments(region), AE_OK);
    EXPECT_EQ(AcpiDsGetBankFieldArguments(bank), AE_OK);
}

TEST_F(DataObjectTest, GettersNeedTheirNode)
{
    AcpiOperandObject* buffer = Hold(Object(ACPI_TYPE_BUFFER));
    EXPECT_EQ(AcpiDsGetBufferArguments(buffer), AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("No pointer back to namespace node in buffer object"), std::string::npos);

    AcpiOperandObject* package = Hold(Object(ACPI_TYPE_PACKAGE));
    EXPECT_EQ(AcpiDsGetPackageArguments(package), AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("No pointer back to namespace node in package"), std::string::npos);

    AcpiOperandObject* field = Hold(Object(ACPI_TYPE_BUFFER_FIELD));
    EXPECT_EQ(AcpiDsGetBufferFieldArguments(field), AE_NOT_EXIST);
    EXPECT_FALSE(field->common.flags & AOPOBJ_DATA_VALID);
}

}  // namespace
}  // namespace zgtest
