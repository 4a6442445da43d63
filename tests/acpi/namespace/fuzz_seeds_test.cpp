// Every input that once made the pipeline fuzz target fail, and the bodies
// of the real machines' tables, stay in its seed corpus.  Each must load as
// a DSDT body leaving a consistent table list and nothing allocated; the
// sanitizer build turns any fault on the way into a failure here.
#include <string>
#include <vector>

#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

using namespace zgtest::aml;

const std::string kCorpus = std::string(ZONEGEN_SOURCE_DIR) + "/fuzz/corpus/pipeline";

class PipelineSeeds : public zgtest::LoadedNamespaceTest {
protected:
    AcpiStatus LoadBody(const std::string& body)
    {
        const uint32_t index = InstallDsdt({Aml(body.begin(), body.end())});
        const AcpiStatus status = Load(index);
        // A load either keeps the table or takes back all of it.
        EXPECT_EQ(AcpiTbIsTableLoaded(index), AcpiSuccess(status)) << AcpiFormatException(status);
        return status;
    }
};

TEST_F(PipelineSeeds, EveryCorpusInputLoadsCleanly)
{
    const std::vector<std::string> names = zgtest::DirectoryEntries(kCorpus);
    ASSERT_GT(names.size(), 50u) << "the corpus is missing from " << kCorpus;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        {
            zgtest::LeakCheck leaks;
            LoadBody(zgtest::ReadFile(kCorpus + "/" + name));
            capture_.Take();
            TearDown();
            leaks.Expect();
        }
        SetUp();
    }
}

TEST_F(PipelineSeeds, ExternalsAmongNestedOperandsDeclareNothing)
{
    // Found by fuzzing: a target name read after a completed operand looked
    // at the freed operand op to ask whether it was CondRefOf.
    ASSERT_EQ(LoadBody(zgtest::ReadFile(kCorpus + "/pipeline-external-uaf.bin")), AE_OK) << capture_.Text();
    for (const char* path : {"\\TSP3", "\\V2HT", "\\STHT", "\\LPOE", "\\LPOP", "\\PPSZ", "\\OETM"}) {
        EXPECT_EQ(Node(path), nullptr) << path << " comes only from an External";
    }
}

TEST_F(PipelineSeeds, BareTermsOfACalledMethodAreFreed)
{
    // Found by the corpus run: a called method's walk has no root op, so its
    // top-level terms have no parent, and one that is only an argument (a
    // constant, a name) was never freed.  The fixture's leak check sees it.
    const uint32_t index = InstallDsdt({
        Name("VALU", One()),
        Method("MTH0", 0, false, 0, {Zero(), One(), NameString("VALU"), Integer(0x1234)}),
        Method("MTH1", 0, false, 0, {MethodCall("MTH0"), Return(One())}),
        MethodCall("MTH0"),
        Name("AFTR", MethodCall("MTH1")),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_NE(Node("\\AFTR"), nullptr);
}

TEST_F(PipelineSeeds, AFieldListNamingOneElementTwiceFreesItOnce)
{
    // Found by fuzzing: both elements lead to the same node, and a refused
    // element's node must be forgotten by every element that names it.
    const uint32_t index = InstallDsdt({
        OperationRegion("REG0", 0, Zero(), Integer(16)),
        Device("DEV0", {
                           Field("NORG", FieldFlags(1, false, 0), {NamedField("DUPE", 8), NamedField("DUPE", 8)}),
                           Field("\\REG0", FieldFlags(1, false, 0), {NamedField("TWCE", 8), NamedField("TWCE", 8)}),
                           Name("AFTR", One()),
                       }),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(ObjectAt("\\DEV0.DUPE"), nullptr);
    // The first TWCE makes the field; the second finds it made and only takes its bits.
    ASSERT_NE(ObjectAt("\\DEV0.TWCE"), nullptr);
    EXPECT_EQ(ObjectAt("\\DEV0.TWCE")->common.type, ACPI_TYPE_LOCAL_REGION_FIELD);
    EXPECT_EQ(ObjectAt("\\DEV0.TWCE")->field.base_byte_offset, 0u);
    EXPECT_NE(ObjectAt("\\DEV0.AFTR"), nullptr);
}

TEST_F(PipelineSeeds, AFieldElementTakingOverAPopulatedNameDeletesAllBelowIt)
{
    // Found by the corpus run: a field element named like a Device took
    // the name over and deleted only its children; what stood below them
    // was lost to every walk and never freed.
    const uint32_t index = InstallDsdt({
        Device("DEV0", {Device("SUB0", {Name("LEAF", One())}), Name("KID0", One())}),
        OperationRegion("REG0", 0, Zero(), Integer(16)),
        Field("REG0", FieldFlags(1, false, 0), {NamedField("DEV0", 8)}),
        Name("AFTR", One()),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(Node("\\DEV0.SUB0.LEAF"), nullptr);
    EXPECT_EQ(Node("\\DEV0.SUB0"), nullptr);
    EXPECT_EQ(Node("\\DEV0.KID0"), nullptr);
    EXPECT_EQ(Count("Found a grandchild"), 0u) << capture_.Text();
    EXPECT_NE(ObjectAt("\\AFTR"), nullptr);
}

TEST_F(PipelineSeeds, AFieldElementTakingOverAPackageNameGetsTheFieldsType)
{
    // Found by fuzzing: the name kept the type Package while it held a field
    // object, and object initialization read the field as a Package's AML.
    const uint32_t index = InstallDsdt({
        Name("PKG0", Package({One(), Integer(2)})),
        OperationRegion("REG0", 0, Zero(), Integer(16)),
        Field("REG0", FieldFlags(1, false, 0), {NamedField("PKG0", 8)}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(AcpiNsInitializeObjects(), AE_OK);
    ASSERT_NE(Node("\\PKG0"), nullptr);
    EXPECT_EQ(Node("\\PKG0")->type, ACPI_TYPE_LOCAL_REGION_FIELD);
    EXPECT_EQ(ObjectAt("\\PKG0")->common.type, ACPI_TYPE_LOCAL_REGION_FIELD);
}

TEST_F(PipelineSeeds, AFailedDeferredRegionWalkKeepsTheRegionItsFieldsUse)
{
    // Found by fuzzing: a region whose address operand is a Method
    // declaration gets its arguments only when a field first reads it; that
    // deferred walk fails, and giving it up removed the region's node while
    // the field still used it.
    LoadBody(zgtest::ReadFile(kCorpus + "/pipeline-deferred-region-dropped.bin"));
    EXPECT_NE(Node("\\GPI0"), nullptr) << capture_.Text();
}

TEST_F(PipelineSeeds, AGivenUpPackageReleasesTheElementsItHasBuilt)
{
    // Found by the corpus run: nested packages wait in the outer Package op
    // until it is built; a statement given up before that must free them.
    const uint32_t index = InstallDsdt({
        Name("RSLT", Zero()),
        Store(Package({Package({One()}), Package({Integer(2), Integer(3)}),
                       Op(AML_ADD_OP, {NameString("\\MISS"), One(), Zero()})}),
              NameString("RSLT")),
        Name("AFTR", One()),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(Count("Could not resolve symbol [\\MISS]"), 1u) << capture_.Text();
    EXPECT_NE(ObjectAt("\\AFTR"), nullptr);
}

TEST_F(PipelineSeeds, AReturnAtModuleLevelLeavesNoValueBehind)
{
    // Found by the corpus run: the value of a module-level Return went to
    // the load's request, which nobody read or released.
    const uint32_t index = InstallDsdt({Name("FRST", One()), Return(Integer(0x1234)), Name("LOST", One())});
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_NE(ObjectAt("\\FRST"), nullptr);
    EXPECT_EQ(Node("\\LOST"), nullptr) << "Return ends the table's code";
}

}  // namespace
