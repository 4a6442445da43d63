// Control-C on the built binary.  A press while a control method runs
// aborts that method and the run goes on to its end; a press while none
// runs ends the run; a fifth press ends it at once.  Whatever the moment,
// the output directory holds whole configuration files or nothing, never a
// torn file or a temporary copy.
//
// Every press waits for a sign that the tool is where the case needs it (a
// line the firmware writes to the Debug object, or the banner), never for a
// fixed time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/aml_builder.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/tool/two_vaults_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace zgtest::aml;
using zgtest::DirectoryFiles;
using zgtest::VaultPackage;

const std::string kBanner =
    "Qorval Tables Extraction Utility \n"
    "Converts the firmware's ACPI thermal tables into a calorid configuration\n\n";
// What the sleeping method writes to the Debug object as it starts.
const std::string kSleeperStarted = "sleeper started";
const std::string kPress = "\nAmlhost: <Control-C>\n";
const std::string kAbortRequested = kPress + "Amlhost: Control Method Call Stack:\n";
const std::string kTerminating = kPress + "Amlhost: Terminating\n";
const std::string kAborted = "Aborting method \\SLPM\n";

// Long enough for a loaded machine, far below the sleeper's 400 seconds.
constexpr auto kPatience = 8s;

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        count++;
    }
    return count;
}

class ControlC : public zgtest::TwoVaultsTest {
protected:
    // Module-level code calls \SLPM, which says so on the Debug object and
    // then sleeps in an endless loop, `calls` times, then sets \LOAD.  GDDV
    // returns the first vault once \LOAD is set, else the second: the files
    // tell whether the load went on past the aborted calls.
    std::string SleeperDsdt(int calls) const
    {
        std::vector<Aml> terms = {
            Name("LOAD", Zero()),
            Method("SLPM", 0, false, 0,
                   {Store(String(kSleeperStarted), Debug()), While(One(), {Op(AML_SLEEP_OP, {Integer(10)})})}),
            Scope("\\_SB", {Device("IETM", {Method("GDDV", 0, false, 0,
                                                   {If(NameString("\\LOAD"), {Return(VaultPackage(expected_vault_))}),
                                                    Return(VaultPackage(other_vault_))})})}),
        };
        for (int i = 0; i < calls; i++) {
            terms.push_back(MethodCall("\\SLPM"));
        }
        terms.push_back(Store(One(), NameString("\\LOAD")));
        return AsString(Dsdt(terms));
    }

    // A run with the table file `table` in the working directory `run_dir`,
    // writing into run_dir/OUT.
    std::unique_ptr<zgtest::RunningProcess> Start(const zgtest::TempDir& run_dir, const std::string& table,
                                                  bool debug) const
    {
        std::vector<std::string> argv = {zgtest::ZonegenBinary()};
        if (debug) {
            argv.push_back("--debug");
        }
        argv.insert(argv.end(), {"-o", "OUT", table});
        auto process = zgtest::StartWithSysfs(view_, argv, run_dir.path());
        EXPECT_TRUE(process->started());
        return process;
    }

    // What an uninterrupted run of a DSDT whose GDDV returns the first vault
    // prints and writes.
    struct Reference {
        std::string out;
        std::map<std::string, std::string> files;
    };
    Reference Uninterrupted() const
    {
        zgtest::TempDir run_dir;
        const std::string table = run_dir.File("DSDT");
        EXPECT_TRUE(zgtest::WriteFile(
            table,
            AsString(Dsdt({Scope("\\_SB", {Device("IETM", {Method("GDDV", 0, false, 0,
                                                                    {Return(VaultPackage(expected_vault_))})})})}))));
        const zgtest::ProcessResult result =
            zgtest::RunWithSysfs(view_, {zgtest::ZonegenBinary(), "-o", "OUT", table}, run_dir.path());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return {result.out, DirectoryFiles(run_dir.File("OUT"))};
    }
};

TEST_F(ControlC, APressWhileAMethodRunsAbortsItAndTheRunGoesOnToItsEnd)
{
    const Reference reference = Uninterrupted();
    ASSERT_TRUE(reference.files.count("thermal-conf.xml.auto"));

    zgtest::TempDir run_dir;
    const std::string table = run_dir.File("DSDT");
    ASSERT_TRUE(zgtest::WriteFile(table, SleeperDsdt(1)));
    const auto started = std::chrono::steady_clock::now();
    auto process = Start(run_dir, table, true);
    ASSERT_TRUE(process->WaitFor(&zgtest::ProcessResult::err, kSleeperStarted, 1, kPatience))
        << "the sleeper never started";
    ASSERT_TRUE(process->Signal(SIGINT));
    const zgtest::ProcessResult result = process->Finish(kPatience);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience) << "the method was not aborted";
    EXPECT_EQ(Count(result.err, kAbortRequested), 1u) << result.err;
    EXPECT_EQ(Count(result.err, kAborted), 1u) << result.err;
    EXPECT_EQ(Count(result.err, "Terminating"), 0u) << result.err;
    EXPECT_EQ(result.out, reference.out) << "stdout is what an uninterrupted run prints";
    EXPECT_TRUE(DirectoryFiles(run_dir.File("OUT")) == reference.files)
        << "the load went on past the aborted call, and the conversion wrote every file whole";
}

// Between the banner and the table files no method can run.  The table file
// is a FIFO nobody writes, so the tool waits in its open for as long as the
// test likes; the banner says it has got there.  After the press the test
// opens the FIFO itself, so that the tool's open can return: the handler has
// ended the tool by then, but a build that holds signals back until the next
// library call returns (ThreadSanitizer) needs that call to return first.
TEST_F(ControlC, APressWhileNoMethodRunsEndsTheRun)
{
    struct Case {
        const char* label;
        bool debug;
        std::string err;  // with --debug the log, and the handler's lines with it, go to standard error
    };
    const Case cases[] = {
        {"quiet", false, ""},
        {"debug", true, kTerminating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zgtest::TempDir run_dir;
        const std::string table = run_dir.File("DSDT");
        ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
        auto process = Start(run_dir, table, c.debug);
        ASSERT_TRUE(process->WaitFor(&zgtest::ProcessResult::out, kBanner, 1, kPatience)) << "no banner";
        if (c.debug) {
            ASSERT_TRUE(process->WaitFor(&zgtest::ProcessResult::err, "Getting default tables " + table, 1, kPatience));
        }
        ASSERT_TRUE(process->Signal(SIGINT));
        // Both ends at once: this open never waits, whether or not the tool is still there.
        const int both_ends = open(table.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const zgtest::ProcessResult result = process->Finish(kPatience);
        if (both_ends >= 0) {
            close(both_ends);
        }

        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, kBanner) << "every line printed before the press is out";
        if (c.debug) {
            EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_TRUE(DirectoryFiles(run_dir.File("OUT")).empty());
    }
}

// Each press comes as soon as the tool has taken the one before and the next
// call of the sleeper has started; the fifth ends the run on the spot.
TEST_F(ControlC, TheFifthPressEndsTheRunAtOnce)
{
    zgtest::TempDir run_dir;
    const std::string table = run_dir.File("DSDT");
    ASSERT_TRUE(zgtest::WriteFile(table, SleeperDsdt(6)));
    auto process = Start(run_dir, table, true);
    for (size_t press = 1; press <= 5; press++) {
        ASSERT_TRUE(process->WaitFor(&zgtest::ProcessResult::err, kSleeperStarted, press, kPatience))
            << "call " << press << " of the sleeper never started";
        ASSERT_TRUE(process->Signal(SIGINT));
        if (press < 5) {
            ASSERT_TRUE(process->WaitFor(&zgtest::ProcessResult::err, kAborted, press, kPatience))
                << "press " << press << " did not abort the sleeper";
        }
    }
    const zgtest::ProcessResult result = process->Finish(kPatience);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Count(result.err, kPress), 5u) << result.err;
    EXPECT_EQ(Count(result.err, kAbortRequested), 4u) << result.err;
    EXPECT_EQ(Count(result.err, "Terminating"), 0u) << result.err;
    EXPECT_TRUE(result.err.ends_with(kPress)) << "nothing runs after the fifth press\n" << result.err;
    EXPECT_EQ(Count(result.err, kSleeperStarted), 5u) << "the sixth call never started";
    EXPECT_TRUE(DirectoryFiles(run_dir.File("OUT")).empty());
}

}  // namespace
