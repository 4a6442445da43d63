// The built binary on the example machine where its files cannot go where
// they should, or what it reads is not there: standard output stays what it
// is for that case, standard error names the file and the system's reason,
// the exit status says so, and what was installed before stays byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/mounts.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tool/tool.h"

namespace {

using zgtest::DirectoryFiles;

const std::string kBanner =
    "Qorval Tables Extraction Utility \n"
    "Converts the firmware's ACPI thermal tables into a calorid configuration\n\n";
const std::string kEarlierAuto = "<!-- the configuration installed before -->\n";
const std::string kEarlierDefault = "<!-- the working file of an earlier run -->\n";
constexpr int kNumberedFiles = 5;  // the example machine's vault holds five passive tables

std::string SourcePath(const std::string& relative)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/" + relative;
}

std::vector<std::string> ExampleTables()
{
    std::vector<std::string> paths;
    for (const std::string& name : zgtest::DirectoryEntries(SourcePath("examples/x380-yoga"))) {
        paths.push_back(SourcePath("examples/x380-yoga/" + name));
    }
    return paths;
}

class Failures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zgtest::PrivateMounts::EnterOrSkip()) {
            return;
        }
        ASSERT_TRUE(mounts_.ProductName("ThinkPad X380 Yoga\n"));
        ASSERT_EQ(mkdir(work_dir_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir_.c_str(), 0755), 0);
    }

    // The example machine's tables converted from work_dir_ into out_dir_.
    zgtest::ProcessResult ConvertExample(std::vector<std::string> args = {})
    {
        std::vector<std::string> argv = {zgtest::ZonegenBinary(), "-o", out_dir_};
        argv.insert(argv.end(), args.begin(), args.end());
        for (const std::string& table : ExampleTables()) {
            argv.push_back(table);
        }
        return zgtest::RunProcess(argv, work_dir_);
    }

    // Nothing was installed over the earlier configuration, and nothing begun was left beside it.
    void ExpectEarlierInstallKept() const
    {
        EXPECT_EQ(DirectoryFiles(out_dir_),
                  (std::map<std::string, std::string>{{"thermal-conf.xml.auto", kEarlierAuto}}));
    }

    zgtest::TempDir top_;
    zgtest::PrivateMounts mounts_;  // after top_: unmounted before it is removed
    std::string work_dir_ = top_.File("work");
    std::string out_dir_ = top_.File("out");
};

// Every copy fails, so no "Output file file is" line; one line per copy on
// standard error.
TEST_F(Failures, OutputDirectoryThatCannotTakeTheFiles)
{
    struct Case {
        const char* label;
        std::function<bool(zgtest::PrivateMounts&, const std::string&)> prepare;
        int error;
    } const cases[] = {
        // The earlier file fills the only page there is.
        {"full",
         [](zgtest::PrivateMounts& mounts, const std::string& dir) {
             return mounts.Tmpfs(dir, "size=4k,mode=0755") &&
                    zgtest::WriteFile(dir + "/thermal-conf.xml.auto", kEarlierAuto);
         },
         ENOSPC},
        {"read-only",
         [](zgtest::PrivateMounts& mounts, const std::string& dir) {
             return zgtest::WriteFile(dir + "/thermal-conf.xml.auto", kEarlierAuto) && mounts.ReadOnly(dir);
         },
         EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zgtest::PrivateMounts mounts;
        ASSERT_TRUE(c.prepare(mounts, out_dir_));

        const zgtest::ProcessResult result = ConvertExample();

        EXPECT_EQ(result.exit_status, ZONEGEN_EXIT_NOT_WRITTEN) << result.err;
        EXPECT_EQ(result.out, kBanner + "\n");
        std::string expected_err;
        for (int i = 0; i < kNumberedFiles; i++) {
            const std::string name = "thermal-conf.xml." + std::to_string(i);
            expected_err += "zonegen: cannot copy " + name + " to " + out_dir_ + "/" + name + ": " +
                            std::strerror(c.error) + "\n";
        }
        expected_err += "zonegen: cannot copy thermal-conf.xml.default to " + out_dir_ +
                        "/thermal-conf.xml.auto: " + std::strerror(c.error) + "\n";
        EXPECT_EQ(result.err, expected_err);
        ExpectEarlierInstallKept();
        EXPECT_EQ(DirectoryFiles(work_dir_).size(), kNumberedFiles + 1u) << "the working files are all there";
    }
}

// A working directory that refuses new files gives up each file at its
// create; one whose disk is full fails a write, which is fatal.
TEST_F(Failures, WorkingDirectoryThatCannotTakeTheFiles)
{
    ASSERT_TRUE(zgtest::WriteFile(out_dir_ + "/thermal-conf.xml.auto", kEarlierAuto));
    struct Case {
        const char* label;
        std::function<bool(zgtest::PrivateMounts&, const std::string&)> prepare;
        std::string out;
        std::string err;
    } const cases[] = {
        {"read-only",
         [](zgtest::PrivateMounts& mounts, const std::string& dir) {
             return zgtest::WriteFile(dir + "/thermal-conf.xml.default", kEarlierDefault) && mounts.ReadOnly(dir);
         },
         kBanner + "\n",
         // The combined file is tried again on the package path; said once.
         std::string("zonegen: cannot create thermal-conf.xml.0: ") + std::strerror(EROFS) +
             "\nzonegen: cannot create thermal-conf.xml.default: " + std::strerror(EROFS) + "\n"},
        {"full",
         [](zgtest::PrivateMounts& mounts, const std::string& dir) {
             return mounts.Tmpfs(dir, "size=4k,mode=0755") &&
                    zgtest::WriteFile(dir + "/thermal-conf.xml.default", kEarlierDefault);
         },
         kBanner + "\nzonegen: fatal error!\n",
         std::string("zonegen: cannot write thermal-conf.xml.0: ") + std::strerror(ENOSPC) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zgtest::PrivateMounts mounts;
        ASSERT_TRUE(c.prepare(mounts, work_dir_));

        const zgtest::ProcessResult result = ConvertExample();

        EXPECT_EQ(result.exit_status, ZONEGEN_EXIT_NOT_WRITTEN) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(DirectoryFiles(work_dir_),
                  (std::map<std::string, std::string>{{"thermal-conf.xml.default", kEarlierDefault}}))
            << "no file begun is left, the earlier one is untouched";
        ExpectEarlierInstallKept();
    }
}

// Without a product name no configuration can be written: said once,
// although the vault path and the package path each try.
TEST_F(Failures, ProductNameThatCannotBeRead)
{
    ASSERT_TRUE(zgtest::WriteFile(out_dir_ + "/thermal-conf.xml.auto", kEarlierAuto));
    const std::string product_name = "/sys/class/dmi/id/product_name";
    struct Case {
        const char* label;
        std::function<bool(zgtest::PrivateMounts&)> prepare;
        std::string reason;
    } const cases[] = {
        {"missing", [](zgtest::PrivateMounts& mounts) { return mounts.NoProductName(); }, std::strerror(ENOENT)},
        {"a directory",
         [&](zgtest::PrivateMounts& mounts) {
             return mounts.NoProductName() && mkdir(product_name.c_str(), 0755) == 0;
         },
         std::strerror(EISDIR)},
        {"empty", [](zgtest::PrivateMounts& mounts) { return mounts.ProductName(""); }, "it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zgtest::PrivateMounts mounts;
        ASSERT_TRUE(c.prepare(mounts));

        const zgtest::ProcessResult result = ConvertExample();

        EXPECT_EQ(result.exit_status, ZONEGEN_EXIT_NOT_WRITTEN);
        EXPECT_EQ(result.out, kBanner + "\n");
        EXPECT_EQ(result.err, "zonegen: cannot read " + product_name + ": " + c.reason + "\n");
        EXPECT_TRUE(DirectoryFiles(work_dir_).empty());
        ExpectEarlierInstallKept();
    }
}

// A table file that cannot be read is named with the reason.  Among the
// firmware's tables it is skipped and the rest converts (the directory's
// subdirectories pass unsaid); named on the command line it ends the run.
TEST_F(Failures, TableFilesThatCannotBeRead)
{
    const std::string firmware = mounts_.EmptyFirmwareTables();
    ASSERT_FALSE(firmware.empty());
    for (const std::string& table : ExampleTables()) {
        ASSERT_TRUE(zgtest::WriteFile(firmware + "/" + table.substr(table.rfind('/') + 1), zgtest::ReadFile(table)));
    }
    ASSERT_EQ(mkdir((firmware + "/dynamic").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/nonexistent/table", (firmware + "/BROKEN").c_str()), 0);

    const zgtest::ProcessResult firmware_run = zgtest::RunProcess({zgtest::ZonegenBinary(), "-o", out_dir_}, work_dir_);
    EXPECT_EQ(firmware_run.exit_status, ZONEGEN_EXIT_SUCCESS);
    EXPECT_EQ(firmware_run.err, "zonegen: cannot read " + firmware + "/BROKEN: " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(DirectoryFiles(out_dir_).size(), kNumberedFiles + 1u) << firmware_run.out;

    const std::string missing = top_.File("missing.aml");
    struct Case {
        const char* label;
        std::string path;
        int error;
    } const cases[] = {
        {"missing", missing, ENOENT},
        {"a directory", top_.path(), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const zgtest::ProcessResult result = ConvertExample({c.path});
        EXPECT_EQ(result.exit_status, ZONEGEN_EXIT_BAD_TABLE_FILE);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(result.err, "zonegen: cannot read " + c.path + ": " + std::strerror(c.error) + "\n");
    }
}

}  // namespace
