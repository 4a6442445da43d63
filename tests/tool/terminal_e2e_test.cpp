// The built binary with a terminal on standard input: it switches the
// terminal to unechoed character input while it runs, and however the run
// ends (its own end, a fatal write, Control-C, an ending signal) the
// terminal is left as it was found.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/aml_builder.h"
#include "tests/support/mounts.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tool/tool.h"

namespace {

using namespace std::chrono_literals;
using namespace zgtest::aml;

constexpr auto kPatience = 8s;
const std::string kSleeperStarted = "sleeper started";
const std::string kAborted = "Aborting method \\SLPM\n";

// A pseudo-terminal whose far end stands in for the user's terminal.
class Terminal {
public:
    Terminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        const char* name = ptsname(master_);
        slave_ = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    }
    ~Terminal()
    {
        for (int fd : {slave_, master_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return slave_ >= 0; }
    // Makes the terminal the standard input of the child about to exec.
    std::function<bool()> AsStandardInput() const
    {
        return [fd = slave_] { return dup2(fd, STDIN_FILENO) == STDIN_FILENO; };
    }
    termios Attributes() const
    {
        termios attributes{};
        tcgetattr(slave_, &attributes);
        return attributes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// What the tool switches and must put back.
bool SameSettings(const termios& left, const termios& right)
{
    return left.c_lflag == right.c_lflag && left.c_cc[VMIN] == right.c_cc[VMIN] &&
           left.c_cc[VTIME] == right.c_cc[VTIME];
}

std::string SourcePath(const std::string& relative)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/" + relative;
}

class TerminalSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zgtest::PrivateMounts::EnterOrSkip()) {
            return;
        }
        ASSERT_TRUE(terminal_.ok()) << "no pseudo-terminal";
        ASSERT_TRUE(mounts_.ProductName("ThinkPad X380 Yoga\n"));
        original_ = terminal_.Attributes();
        ASSERT_TRUE(original_.c_lflag & ECHO) << "a fresh pseudo-terminal echoes";
    }

    std::vector<std::string> ExampleRun() const
    {
        std::vector<std::string> argv = {zgtest::ZonegenBinary(), "-o", "OUT"};
        for (const std::string& name : zgtest::DirectoryEntries(SourcePath("examples/x380-yoga"))) {
            argv.push_back(SourcePath("examples/x380-yoga/" + name));
        }
        return argv;
    }

    // Module-level code calls \SLPM `calls` times; it says so on the Debug
    // object and sleeps until it is aborted.
    std::string SleeperTable(int calls) const
    {
        std::vector<Aml> terms = {Method(
            "SLPM", 0, false, 0, {Store(String(kSleeperStarted), Debug()), While(One(), {Op(AML_SLEEP_OP, {Integer(10)})})})};
        for (int i = 0; i < calls; i++) {
            terms.push_back(MethodCall("\\SLPM"));
        }
        const std::string path = run_dir_.File("DSDT");
        EXPECT_TRUE(zgtest::WriteFile(path, AsString(Dsdt(terms))));
        return path;
    }

    std::unique_ptr<zgtest::RunningProcess> StartSleeper(int calls)
    {
        auto process = std::make_unique<zgtest::RunningProcess>(
            std::vector<std::string>{zgtest::ZonegenBinary(), "--debug", "-o", "OUT", SleeperTable(calls)},
            run_dir_.path(), terminal_.AsStandardInput());
        EXPECT_TRUE(process->WaitFor(&zgtest::ProcessResult::err, kSleeperStarted, 1, kPatience))
            << "the sleeper never started";
        // The run is under way: the terminal is switched now.
        EXPECT_FALSE(terminal_.Attributes().c_lflag & ECHO) << "the tool did not switch the terminal";
        return process;
    }

    Terminal terminal_;
    termios original_{};
    zgtest::TempDir run_dir_;
    zgtest::PrivateMounts mounts_;
};

TEST_F(TerminalSettings, RestoredWhenTheRunEndsByItself)
{
    struct Case {
        const char* label;
        std::function<bool(zgtest::PrivateMounts&, const std::string&)> prepare;
        int status;
    } const cases[] = {
        {"a whole conversion", [](zgtest::PrivateMounts&, const std::string&) { return true; }, ZONEGEN_EXIT_SUCCESS},
        // exit() on a failed write: the path an allocation failure takes as well.
        {"a fatal write on a full disk",
         [](zgtest::PrivateMounts& mounts, const std::string& dir) { return mounts.Tmpfs(dir, "size=4k"); },
         ZONEGEN_EXIT_NOT_WRITTEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zgtest::TempDir run_dir;
        zgtest::PrivateMounts mounts;
        ASSERT_TRUE(c.prepare(mounts, run_dir.path()));
        const zgtest::ProcessResult result = zgtest::RunProcess(ExampleRun(), run_dir.path(), terminal_.AsStandardInput());
        EXPECT_EQ(result.exit_status, c.status) << result.err;
        EXPECT_TRUE(SameSettings(terminal_.Attributes(), original_));
    }
}

TEST_F(TerminalSettings, RestoredWhenASignalEndsTheRun)
{
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        auto process = StartSleeper(1);
        ASSERT_TRUE(process->Signal(signal_number));
        const zgtest::ProcessResult result = process->Finish(kPatience);
        EXPECT_EQ(result.exit_status, -1) << "the signal still ends the process";
        EXPECT_TRUE(SameSettings(terminal_.Attributes(), original_));
    }
}

TEST_F(TerminalSettings, RestoredAfterControlC)
{
    // One press aborts the method and the run goes on to its end.
    auto aborted = StartSleeper(1);
    ASSERT_TRUE(aborted->Signal(SIGINT));
    EXPECT_EQ(aborted->Finish(kPatience).exit_status, 0);
    EXPECT_TRUE(SameSettings(terminal_.Attributes(), original_)) << "after an aborted method";

    // The fifth press ends the run on the spot.
    auto ended = StartSleeper(6);
    for (size_t press = 1; press <= 5; press++) {
        ASSERT_TRUE(ended->WaitFor(&zgtest::ProcessResult::err, kSleeperStarted, press, kPatience)) << press;
        ASSERT_TRUE(ended->Signal(SIGINT));
        if (press < 5) {
            ASSERT_TRUE(ended->WaitFor(&zgtest::ProcessResult::err, kAborted, press, kPatience)) << press;
        }
    }
    const zgtest::ProcessResult result = ended->Finish(kPatience);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err.find("Terminating"), std::string::npos) << "it was the fifth press that ended it";
    EXPECT_TRUE(SameSettings(terminal_.Attributes(), original_)) << "after the fifth press";
}

}  // namespace
