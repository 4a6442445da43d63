// The zonegen binary end to end: texts, option order, the root check and
// where the tables come from.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

namespace {

using zgtest::ProcessResult;

// Each test starts the real binary as a child process and judges it by exit status, standard
// output and standard error. ZonegenBinary gives a test its own temporary directory with a small
// DSDT in it, and FirmwareDirectory builds on that for runs that name no table file and read a
// substituted sysfs view instead. Test bodies run only as root, since SetUp() skips them
// otherwise. The constants below are matched to the byte, trailing spaces included, so a changed
// text in the tool must be changed here too.
const std::string kBanner =
    "Qorval Tables Extraction Utility \n"
    "Converts the firmware's ACPI thermal tables into a calorid configuration\n\n";
const std::string kUsage =
    "zonegen [Options] [AMLfile1] [AMLfile2] ...\n"
    "Options: \n"
    "-v or --version : Get version \n"
    "-h or --help : Print usage information \n"
    "-o or --out_dir : Directory to copy the output of this utility \n"
    "-d or --debug : Write the interpreter's log to standard error \n";
const std::string kVersion = "Version: 1.4.3\n";

ProcessResult Zonegen(std::vector<std::string> args, const std::string& working_dir = "")
{
    // The list was passed by value, so putting the program path in front leaves the caller's
    // arguments as they were.
    args.insert(args.begin(), zgtest::ZonegenBinary());
    return zgtest::RunProcess(args, working_dir);
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

class ZonegenBinary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp() and keeps the test body from running, so no body meets
        // an empty table path.
        if (!RunningAsRoot()) {
            GTEST_SKIP() << "zonegen only runs as root; run the tests as root to exercise it";
        }
        table = dir.File("DSDT");
        // 36 bytes is exactly an ACPI table header, so this DSDT has no body.
        ASSERT_TRUE(zgtest::WriteFile(table, zgtest::MakeTable("DSDT", 36)));
        // Only a path: nothing here creates the directory.
        out_dir = dir.File("out");
    }

    zgtest::TempDir dir;
    std::string table;
    std::string out_dir;
};

TEST_F(ZonegenBinary, PrintsVersionAndUsageInTheOrderAsked)
{
    // The first of -v and -h decides and ends the run. In the last case -o takes /nonexistent as
    // its value, and the missing directory must go unmentioned because -v is answered first.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-v"}, kVersion},
        {{"--version"}, kVersion},
        {{"-version"}, kVersion},
        {{"-h"}, kUsage},
        {{"--help"}, kUsage},
        {{"-v", "-h"}, kVersion},
        {{"-h", "-v"}, kUsage},
        {{"-o", "/nonexistent", "-v"}, kVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ProcessResult result = Zonegen(c.args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ZonegenBinary, IgnoresUnknownOptions)
{
    ProcessResult result = Zonegen({"--bogus", "-v"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kVersion);
    // Only the option's name is looked for, because the wording around it belongs to the option
    // parser.
    EXPECT_NE(result.err.find("bogus"), std::string::npos) << "the option parser names the option";
}

TEST_F(ZonegenBinary, RefusesEveryoneButRoot)
{
    // setpriv drops to the unprivileged "nobody" before zonegen starts.
    ProcessResult result = zgtest::RunProcess(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", zgtest::ZonegenBinary(), "-v"});
    // setpriv replaces itself with zonegen, so this is zonegen's own status. A refusal also ends
    // with 0, which leaves the message as the only sign of it.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "You must be root to run this tool!\n");
}

TEST_F(ZonegenBinary, ReadsNamedFilesWhereverTheOutputOptionStands)
{
    std::string missing = dir.File("missing");
    // Each spelling runs once with a good file and once with a missing one. If -d wrongly took a
    // value, it would swallow the missing name and the 255 would not appear.
    const std::vector<std::vector<std::string>> spellings = {
        {"-o", out_dir},
        {"--out_dir", out_dir},
        {"--out_dir=" + out_dir},
        {"-o" + out_dir},
        {"-d"},
        {"--debug", "-o", out_dir},
        {},
    };
    for (const auto& option : spellings) {
        SCOPED_TRACE(option.empty() ? "no option" : option.front());
        std::vector<std::string> good = option;
        good.push_back(table);
        ProcessResult ok = Zonegen(good, dir.path());
        EXPECT_EQ(ok.exit_status, 0);
        // The newline after the banner appears once the named files have been read. What follows
        // it is not compared here.
        EXPECT_EQ(ok.out.substr(0, kBanner.size() + 1), kBanner + "\n");

        std::vector<std::string> bad = option;
        bad.push_back(missing);
        EXPECT_EQ(Zonegen(bad, dir.path()).exit_status, 255) << "the file after the option is read";
    }

    // A file name ahead of the option: the parser moves the option forward.
    EXPECT_EQ(Zonegen({missing, "-o", out_dir}, dir.path()).exit_status, 255);
}

TEST_F(ZonegenBinary, StopsAtAnUnreadableSecondFile)
{
    ProcessResult result = Zonegen({table, dir.File("missing")}, dir.path());
    EXPECT_EQ(result.exit_status, 255);
    // The first file is good, so the run gets as far as the second. The banner without the extra
    // newline shows that it stopped while reading.
    EXPECT_EQ(result.out, kBanner) << "nothing runs after the failed read";
}

TEST_F(ZonegenBinary, TakesALoneOutputOptionAsAFileName)
{
    ProcessResult result = Zonegen({"-o"}, dir.path());
    // The temporary directory holds no file called "-o", so reading it as a table fails with 255.
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_NE(result.err.find("requires an argument"), std::string::npos) << result.err;
}

TEST_F(ZonegenBinary, RefusesBadTableFiles)
{
    std::string bad_length = zgtest::MakeTable("DSDT", 36);
    // One byte less than the header itself needs.
    zgtest::SetTableLength(&bad_length, 35);
    std::string too_long = zgtest::MakeTable("DSDT", 100);
    // Far beyond the 100 bytes present, and only 16 below 2^32, so 32-bit sums with this length
    // wrap easily.
    zgtest::SetTableLength(&too_long, 0xFFFFFFF0);
    // The text case is long enough for a header, but its length field reads "xxxx", which is
    // 0x78787878 or about two billion bytes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"short", std::string(20, '\x01')},
        {"text", std::string(100, 'x')},
        {"length35", bad_length},
        {"toolong", too_long},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        std::string path = dir.File(name);
        ASSERT_TRUE(zgtest::WriteFile(path, content));
        EXPECT_EQ(Zonegen({path}, dir.path()).exit_status, 255);
    }
    EXPECT_EQ(Zonegen({dir.path()}, dir.path()).exit_status, 255) << "a directory is not a table file";
}

TEST_F(ZonegenBinary, RefusesASecondDsdtBeforeAnyConversion)
{
    std::string second = dir.File("DSDT2");
    // The signature makes this a second DSDT, whatever the file is called. Its length of 40 sets
    // it apart from the first table's 36.
    ASSERT_TRUE(zgtest::WriteFile(second, zgtest::MakeTable("DSDT", 40)));
    ProcessResult result = Zonegen({table, second}, dir.path());
    // The duplicate is reported on standard output with status 0, unlike a bad file, which gives
    // 255.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kBanner + "\n" + "Already found a DSDT, only one allowed\n");
}

// A body whose last name string is cut short: loading must give up on it
// rather than decode the same op for ever.
TEST_F(ZonegenBinary, EndsOnADsdtWhoseLastNameIsCutShort)
{
    // A 36-byte header and two body bytes, at offsets 36 and 37.
    std::string dsdt = zgtest::MakeTable("DSDT", 38);
    dsdt[36] = 0x00;  // Zero
    dsdt[37] = 0x46;  // the first character of a name, then the end of the table
    // Must follow the edits above, since they change the byte sum that the checksum brings to
    // zero.
    zgtest::FixChecksum(&dsdt);
    std::string path = dir.File("cut.aml");
    ASSERT_TRUE(zgtest::WriteFile(path, dsdt));
    // The alarm survives exec and ends a hung run instead of the whole test program.
    ProcessResult result = zgtest::RunProcess({zgtest::ZonegenBinary(), path}, dir.path(), [] {
        // A run still going after 30 seconds dies of SIGALRM and fails the status check below.
        alarm(30);
        return true;
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kBanner + "\n" + "No valid tables found \n");
}

class FirmwareDirectory : public ZonegenBinary {
protected:
    void SetUp() override
    {
        ZonegenBinary::SetUp();
        // A skip in the base SetUp() returns only from that function, so it has to be noticed here
        // before going on.
        if (IsSkipped()) {
            return;
        }
        std::string reason;
        if (!zgtest::PrivateMountsAvailable(&reason)) {
            GTEST_SKIP() << reason;
        }
    }
};

TEST_F(FirmwareDirectory, ReadsTheTablesAndSkipsWhatItCannotRead)
{
    zgtest::SysfsView view;
    // The notes entry is no table. Named on the command line such a file ends the run with 255,
    // but in the directory it is passed over and the status stays 0.
    view.firmware_tables = std::map<std::string, std::string>{
        {"DSDT", zgtest::ReadFile(zgtest::TestData("microvm/DSDT"))},
        {"FACP", zgtest::ReadFile(zgtest::TestData("microvm/FACP"))},
        {"notes", "a text file among the tables\n"},
    };
    view.firmware_subdirs = {"dynamic", "data"};
    std::string quiet_out;
    // The empty option list must stay first: it fills quiet_out, which both debug runs are
    // compared with.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-o", out_dir}, {"--debug"}, {"-d"}}) {
        SCOPED_TRACE(args.empty() ? "no option" : args.front());
        std::vector<std::string> argv = args;
        argv.insert(argv.begin(), zgtest::ZonegenBinary());
        ProcessResult result = zgtest::RunWithSysfs(view, argv, dir.path());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out.substr(0, kBanner.size() + 1), kBanner + "\n");
        if (args.empty()) {
            quiet_out = result.out;
            EXPECT_EQ(result.err.find("ACPI"), std::string::npos) << "the log is off without -d";
        } else if (args.front() != "-o") {
            // The debug option is an option, not a table file: the directory is read.
            EXPECT_EQ(result.out, quiet_out);
            EXPECT_NE(result.err.find("ACPI AML tables successfully acquired and loaded"), std::string::npos)
                << result.err;
        }
    }
}

TEST_F(FirmwareDirectory, EndsWithoutTheDirectoryAndSaysWhy)
{
    zgtest::SysfsView view;
    view.no_firmware_dir = true;
    ProcessResult result = zgtest::RunWithSysfs(view, {zgtest::ZonegenBinary()}, dir.path());
    EXPECT_EQ(result.exit_status, 0);
    // The banner lacks the extra newline, so the run ended before the point where conversion
    // starts, yet with status 0.
    EXPECT_EQ(result.out, kBanner) << "no tables, no conversion";
    EXPECT_EQ(result.err, std::string("zonegen: cannot open /sys/firmware/acpi/tables: ") + std::strerror(ENOENT) + "\n");
}

}  // namespace
