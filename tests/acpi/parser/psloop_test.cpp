// The parse-only walk over real tables, very deep nesting and broken input.
#include <gtest/gtest.h>

#include <pthread.h>

#include <random>
#include <string>
#include <vector>

#include "tests/acpi/parser/parse_only_walk.h"
#include "tests/acpi/parser/walk_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

class ParseLoopTest : public WalkTest {};

// Runs the loop itself (not the driver) so the final position can be seen.
struct LoopOutcome {
    AcpiStatus status;
    uint64_t begun;
    uint64_t completed;
    bool at_end;
};

LoopOutcome RunLoop(const std::vector<uint8_t>& aml)
{
    g_parse_only_counts = ParseOnlyCounts{};
    AcpiParseObject* root_op = nullptr;
    AcpiWalkState* walk_state = CreateParseOnlyWalk(aml, &root_op);
    EXPECT_NE(walk_state, nullptr);
    if (!walk_state) {
        return {AE_NO_MEMORY, 0, 0, false};
    }
    const AcpiStatus status = AcpiPsParseLoop(walk_state);
    const bool at_end = walk_state->parser_state.aml == walk_state->parser_state.aml_end;
    AcpiPsCleanupScope(&walk_state->parser_state);
    AcpiDsScopeStackClear(walk_state);
    AcpiDsDeleteWalkState(walk_state);
    AcpiPsDeleteParseTree(root_op);
    return {status, g_parse_only_counts.begun, g_parse_only_counts.completed, at_end};
}

std::vector<std::string> RealTables()
{
    std::vector<std::string> paths;
    const std::string x380 = std::string(ZONEGEN_SOURCE_DIR) + "/examples/x380-yoga/";
    paths.push_back(x380 + "DSDT");
    for (int i = 1; i <= 11; i++) {
        paths.push_back(x380 + "SSDT" + std::to_string(i));
    }
    paths.push_back(std::string(ZONEGEN_SOURCE_DIR) + "/tests/data/microvm/DSDT");
    return paths;
}

TEST_F(ParseLoopTest, EveryRealTableBodyParsesToItsEndWithEveryOpCompletedAndFreed)
{
    for (const std::string& path : RealTables()) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> body = TableBody(ReadFileBytes(path));
        ASSERT_FALSE(body.empty());

        const LoopOutcome loop = RunLoop(body);
        EXPECT_EQ(loop.status, AE_OK) << AcpiFormatException(loop.status);
        EXPECT_TRUE(loop.at_end);
        EXPECT_GT(loop.begun, 0u);
        EXPECT_EQ(loop.completed, loop.begun);

        // The same through the driver, which also deletes the walk state.
        ParseOnlyCounts counts;
        EXPECT_EQ(RunParseOnlyWalk(body, &counts), AE_OK);
        EXPECT_EQ(counts.completed, loop.completed);
        EXPECT_EQ(counts.last_position, body.data() + body.size());
        environment_.ExpectNothingInUse();
    }
}

TEST_F(ParseLoopTest, MethodBodiesAndNamedPackagesAreSkippedButOtherPackagesParsed)
{
    // The Method's body holds 3 ops and the Name's package 2; neither is parsed.
    // The bare package's two elements are.
    const Aml aml = Seq({
        Method("MTH0", 0, false, 0, {Store(One(), Local(0)), Noop()}),
        Name("PKG0", Package({One(), Zero()})),
        Package({One(), Zero()}),
    });
    const LoopOutcome loop = RunLoop(aml);
    ASSERT_EQ(loop.status, AE_OK);
    EXPECT_TRUE(loop.at_end);
    // Method, Name, Package (kept for later), Package, One, Zero.
    EXPECT_EQ(loop.begun, 6u);
    EXPECT_EQ(loop.completed, 6u);
}

// Parses AML nested `depth` levels deep on a thread with a small stack.
struct DeepParse {
    const std::vector<uint8_t>* aml;
    AcpiStatus status;
    ParseOnlyCounts counts;
};

void* ParseOnSmallStack(void* argument)
{
    auto* job = static_cast<DeepParse*>(argument);
    job->status = RunParseOnlyWalk(*job->aml, &job->counts);
    return nullptr;
}

AcpiStatus ParseWithStack(const std::vector<uint8_t>& aml, size_t stack_size, ParseOnlyCounts* counts)
{
    DeepParse job{&aml, AE_ERROR, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attributes, ParseOnSmallStack, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    *counts = job.counts;
    return job.status;
}

TEST_F(ParseLoopTest, TenThousandLevelsOfNestingParseOnA256KiBStack)
{
    constexpr int kDepth = 10000;
    Aml nested_if = Noop();
    Aml nested_package = One();
    for (int i = 0; i < kDepth; i++) {
        nested_if = If(One(), {nested_if});
        nested_package = Package({nested_package});
    }
    struct Case {
        const char* name;
        const Aml* aml;
        uint64_t ops;
    };
    // Each If level is the If and its One; each Package level one op.
    const Case cases[] = {
        {"If within If", &nested_if, 2 * kDepth + 1},
        {"Package within Package", &nested_package, kDepth + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParseOnlyCounts counts;
        EXPECT_EQ(ParseWithStack(*c.aml, 256 * 1024, &counts), AE_OK);
        EXPECT_EQ(counts.completed, c.ops);
        EXPECT_EQ(counts.begun, c.ops);
        environment_.ExpectNothingInUse();
    }
}

TEST_F(ParseLoopTest, EmptyAmlParsesToNothingAndMissingAmlIsRefused)
{
    const uint8_t byte = AML_NOOP_OP;
    ParseOnlyCounts counts;
    EXPECT_EQ(RunParseOnlyWalk({&byte, 0}, &counts), AE_OK);
    EXPECT_EQ(counts.completed, 0u);
    EXPECT_EQ(RunParseOnlyWalk({}, &counts), AE_BAD_ADDRESS);
}

TEST_F(ParseLoopTest, UnknownOpcodesAreSteppedOver)
{
    uint8_t unknown = 0;
    for (unsigned byte = 0x02; byte < 0x100; byte++) {
        if (AcpiPsGetOpcodeInfo(static_cast<uint16_t>(byte))->op_class == AML_CLASS_UNKNOWN) {
            unknown = static_cast<uint8_t>(byte);
            break;
        }
    }
    ASSERT_NE(unknown, 0);
    const Aml aml = Seq({Noop(), Aml{unknown, unknown}, Device("DEV0", {Noop()}), Noop()});
    const LoopOutcome loop = RunLoop(aml);
    EXPECT_EQ(loop.status, AE_OK);
    EXPECT_TRUE(loop.at_end);
    EXPECT_EQ(loop.completed, 4u);
}

// Broken input must end in a status without reading outside the AML.  Each
// candidate gets its own heap copy of exactly its length, so the sanitizer
// build catches any read past the end.
AcpiStatus ParseExactCopy(const std::vector<uint8_t>& bytes, size_t length)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    copy.shrink_to_fit();
    return RunParseOnlyWalk(copy);
}

TEST_F(ParseLoopTest, EveryTruncationOfARealTableEndsWithAStatus)
{
    const std::vector<uint8_t> body =
        TableBody(ReadFileBytes(std::string(ZONEGEN_SOURCE_DIR) + "/examples/x380-yoga/DSDT"));
    ASSERT_GT(body.size(), 8192u);
    size_t failures = 0;
    for (size_t length = 1; length <= 4096; length++) {
        failures += AcpiFailure(ParseExactCopy(body, length)) ? 1 : 0;
    }
    std::mt19937 random(9);
    std::uniform_int_distribution<size_t> cut(4097, body.size() - 1);
    for (int i = 0; i < 64; i++) {
        failures += AcpiFailure(ParseExactCopy(body, cut(random))) ? 1 : 0;
    }
    // Most cuts land inside a term, which must fail rather than pass silently.
    EXPECT_GT(failures, 2000u);
    environment_.ExpectNothingInUse();
}

TEST_F(ParseLoopTest, RandomByteFlipsEndWithAStatus)
{
    const std::vector<uint8_t> body =
        TableBody(ReadFileBytes(std::string(ZONEGEN_SOURCE_DIR) + "/examples/x380-yoga/SSDT1"));
    ASSERT_FALSE(body.empty());
    std::mt19937 random(8);
    std::uniform_int_distribution<size_t> position(0, body.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> flipped = body;
        for (int flip = 0; flip < 4; flip++) {
            flipped[position(random)] = static_cast<uint8_t>(value(random));
        }
        ParseExactCopy(flipped, flipped.size());
    }
    environment_.ExpectNothingInUse();
}

}  // namespace
}  // namespace zgtest
