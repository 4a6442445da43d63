#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/support/aml_builder.h"
#include "tests/support/capture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

struct NameFailure {
    AcpiStatus status;
    AcpiName name;
};
std::vector<NameFailure> g_name_failures;
AcpiStatus g_name_answer = AE_OK;

AcpiStatus RecordNameFailure(AcpiStatus status, AcpiName name, uint16_t, uint32_t, void*)
{
    g_name_failures.push_back({status, name});
    return g_name_answer;
}

// A name missing inside a method reaches the host's exception handler while
// the body is parsed; forgiven there, it fails again when it is evaluated.
TEST_F(MethodTest, MissingNameInAMethodGoesThroughTheExceptionHandler)
{
    Install("\\MISS", 0, {Return(NameString("\\NONE"))});
    AcpiGbl_ExceptionHandler = RecordNameFailure;

    g_name_failures.clear();
    g_name_answer = AE_NOT_FOUND;
    EXPECT_EQ(Run("\\MISS"), AE_NOT_FOUND);
    ASSERT_EQ(g_name_failures.size(), 1u);
    EXPECT_EQ(g_name_failures[0].status, AE_NOT_FOUND);
    EXPECT_EQ(g_name_failures[0].name, NameOf("MISS"));
    EXPECT_NE(capture_.Take().find("Aborting method \\MISS"), std::string::npos);

    g_name_failures.clear();
    g_name_answer = AE_OK;
    EXPECT_EQ(Run("\\MISS"), AE_OK);
    // Parsing reports the lookup once; each later evaluation of the name op reports its own failure.
    ASSERT_GE(g_name_failures.size(), 2u);
    EXPECT_EQ(g_name_failures[0].status, AE_NOT_FOUND);
    for (size_t i = 1; i < g_name_failures.size(); i++) {
        EXPECT_EQ(g_name_failures[i].status, AE_AML_NAME_NOT_FOUND) << i;
    }
}

}  // namespace
}  // namespace zgtest
