// The built binary, run as root from a directory where another user has
// planted symbolic links under the working files' names: it must write
// through none of them and install nothing for the files it refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tool/tool.h"

namespace {

const char* const kPlantedNames[] = {"thermal-conf.xml.default", "thermal-conf.xml.0"};

std::string SourcePath(const std::string& relative)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/" + relative;
}

std::string LinkTarget(const std::string& path)
{
    char buffer[512];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer));
    return length < 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "zonegen only runs as root, and the attack it refuses is one on root; run the tests as "
                            "root to check it end to end";
        }
        std::string reason;
        if (!zgtest::PrivateMountsAvailable(&reason)) {
            GTEST_SKIP() << "no private mount namespace for the sysfs files: " << reason;
        }
    }

    zgtest::TempDir run_dir_;
    zgtest::TempDir elsewhere_;
};

TEST_F(PlantedLinks, NoWorkingFileIsWrittenThroughALink)
{
    for (const char* name : kPlantedNames) {
        const std::string victim = elsewhere_.File(std::string("victim-of-") + name);
        ASSERT_TRUE(zgtest::WriteFile(victim, std::string("precious content behind ") + name));
        ASSERT_EQ(symlink(victim.c_str(), run_dir_.File(name).c_str()), 0) << name;
    }

    const std::string out_dir = run_dir_.File("OUT");
    std::vector<std::string> args = {zgtest::ZonegenBinary(), "-o", out_dir};
    for (const std::string& name : zgtest::DirectoryEntries(SourcePath("examples/x380-yoga"))) {
        args.push_back(SourcePath("examples/x380-yoga/" + name));
    }
    zgtest::SysfsView view;
    view.product_name = "ThinkPad X380 Yoga\n";
    const zgtest::ProcessResult result = zgtest::RunWithSysfs(view, args, run_dir_.path());

    EXPECT_EQ(result.exit_status, ZONEGEN_EXIT_NOT_WRITTEN) << "a refused file is one not written\n"
                                                            << result.out << result.err;
    std::set<std::string> expected_lines;
    for (const char* name : kPlantedNames) {
        const std::string victim = elsewhere_.File(std::string("victim-of-") + name);
        EXPECT_EQ(zgtest::ReadFile(victim), std::string("precious content behind ") + name);
        struct stat info;
        ASSERT_EQ(lstat(run_dir_.File(name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
        EXPECT_EQ(LinkTarget(run_dir_.File(name)), victim);
        const std::string line = std::string("zonegen: refusing to write ") + name + ": it is a symbolic link";
        EXPECT_NE(result.err.find(line + "\n"), std::string::npos) << result.err;
        expected_lines.insert(line);
    }
    // Nothing else on standard error: each refusal is said, and only that.
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);) {
        EXPECT_TRUE(expected_lines.count(line)) << "unexpected line on standard error: " << line;
    }

    // The other numbered files may have been installed; the refused ones, and
    // the combined file they stand for, must not have been.
    for (const std::string& name : zgtest::DirectoryEntries(out_dir)) {
        EXPECT_NE(name, "thermal-conf.xml.auto");
        EXPECT_NE(name, "thermal-conf.xml.0");
    }
}

}  // namespace
