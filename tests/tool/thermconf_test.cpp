#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/capture.h"
#include "tests/tool/tooltest.h"

namespace {

using zgtest::ReadFile;
using zgtest::WriteFile;

class WriterTest : public zgtest::ConverterTest {};

std::string WriteEmptyDefault()
{
    EXPECT_EQ(open_thermal_config_file(0, "default"), 1);
    start_thermal_zone();
    end_thermal_zone();
    close_thermal_config_file();
    return ReadFile("thermal-conf.xml.default");
}

TEST_F(WriterTest, DocumentWithoutZonesKeepsItsExactText)
{
    EXPECT_EQ(WriteEmptyDefault(), Head() + "\t<ThermalZones>\n\t</ThermalZones>\n" + kTail);
}

TEST_F(WriterTest, NumberedFileAndPpccBlock)
{
    ASSERT_EQ(open_thermal_config_file(3, nullptr), 1);
    const ppcc_record record{2, 4500, -25000, 28000, 32000, 500};
    add_ppcc_element(&record);
    start_thermal_zone();
    start_new_thermal_zone("auto_zone_0");
    end_new_thermal_zone();
    end_thermal_zone();
    close_thermal_config_file();
    EXPECT_EQ(ReadFile("thermal-conf.xml.3"),
              Head() +
                  "\t<PPCC>\n\t\t<PowerLimitIndex>2</PowerLimitIndex>\n\t\t<PowerLimitMinimum>4500</PowerLimitMinimum>\n"
                  "\t\t<PowerLimitMaximum>-25000</PowerLimitMaximum>\n\t\t<TimeWindowMinimum>28000</TimeWindowMinimum>\n"
                  "\t\t<TimeWindowMaximum>32000</TimeWindowMaximum>\n\t\t<StepSize>500</StepSize>\n\t</PPCC>\n"
                  "\t<ThermalZones>\n\t\t<ThermalZone>\n\t\t\t<Type>auto_zone_0</Type>\n\t\t\t<TripPoints>\n"
                  "\t\t\t</TripPoints>\n\t\t</ThermalZone>\n\t</ThermalZones>\n" +
                  kTail);
}

TEST_F(WriterTest, ProductNameRules)
{
    struct Case {
        const char* what;
        std::string stored;
        std::string written;
    } const cases[] = {
        {"no trailing newline", "Yoga", "Yoga"},
        {"several lines", "First line\nsecond line\n", "First line"},
        {"longer than 255 bytes", std::string(300, 'p'), std::string(255, 'p')},
        {"XML specials escaped", "A&B <C> \"d\"", "A&amp;B &lt;C&gt; \"d\""},
    };
    for (const Case& c : cases) {
        WriteFile(product_path_, c.stored);
        ASSERT_EQ(open_thermal_config_file(0, "default"), 1) << c.what;
        close_thermal_config_file();
        EXPECT_EQ(ReadFile("thermal-conf.xml.default"), Head(c.written) + kTail) << c.what;
    }
}

TEST_F(WriterTest, UnreadableProductNameLeavesOnlyTheHead)
{
    const std::string head_only =
        "<?xml version=\"1.0\"?> \n <!-- BEGIN --> \n <ThermalConfiguration> \n <Platform>\n\t<Name> Auto generated "
        "</Name>\n";
    product_name_path = "/nonexistent/product_name";
    EXPECT_EQ(open_thermal_config_file(1, nullptr), 0);
    fflush(thermal_conf_fp);
    EXPECT_EQ(ReadFile("thermal-conf.xml.1"), head_only);

    WriteFile(product_path_, "");
    product_name_path = product_path_.c_str();
    EXPECT_EQ(open_thermal_config_file(2, nullptr), 0);
    fflush(thermal_conf_fp);
    EXPECT_EQ(ReadFile("thermal-conf.xml.2"), head_only);
}

TEST_F(WriterTest, CopyCreatesTheDirectoryAndReportsOneLine)
{
    const std::string content = WriteEmptyDefault();
    zgtest::CapturedStdout out;
    copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
    const std::string target = output_dir_ + "/thermal-conf.xml.auto";
    EXPECT_EQ(out.Text(), "Output file file is " + target + "\n");
    EXPECT_EQ(ReadFile(target), content);

    // Again into the directory that now exists, replacing the earlier copy.
    WriteFile(product_path_, "Other");
    const std::string second = WriteEmptyDefault();
    copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
    EXPECT_EQ(ReadFile(target), second);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WriterTest, DirectoryThatCannotBeCreated)
{
    WriteEmptyDefault();
    struct Case {
        const char* what;
        std::string folder;
    } const cases[] = {
        {"missing parent", work_.File("missing/out")},
        {"empty name", ""},
    };
    for (const Case& c : cases) {
        snprintf(results_copy_folder, sizeof(results_copy_folder), "%s", c.folder.c_str());
        zgtest::CapturedStdout out;
        copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
        EXPECT_EQ(out.Text(), "Invalid output folder: failed creation\n") << c.what;
    }
}

TEST_F(WriterTest, MissingSourceIsReportedWithMinusOne)
{
    zgtest::CapturedOutput log;
    zgtest::CapturedStdout out;
    copy_output("no-such-file", "thermal-conf.xml.auto");
    EXPECT_EQ(out.Text(), "");
    EXPECT_NE(log.Text().find(":File copied to " + output_dir_ + " status = -1\n"), std::string::npos);
}

TEST_F(WriterTest, CopyFailingHalfWayKeepsTheEarlierTarget)
{
    mkdir(output_dir_.c_str(), 0755);
    const std::string target = output_dir_ + "/thermal-conf.xml.auto";
    WriteFile(target, "earlier configuration");
    WriteFile("big-source", std::string(64 * 1024, 'x'));

    // Writes beyond 4 KiB fail as on a full disk.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    zgtest::CapturedOutput log;
    std::string visible;
    {
        zgtest::CapturedStdout out;
        copy_output("big-source", "thermal-conf.xml.auto");
        visible = out.Text();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);

    EXPECT_EQ(visible, "");
    EXPECT_NE(log.Text().find("status = -1\n"), std::string::npos);
    EXPECT_EQ(ReadFile(target), "earlier configuration");
    int entries = 0;
    DIR* directory = opendir(output_dir_.c_str());
    while (dirent* entry = readdir(directory)) {
        entries += entry->d_name[0] != '.';
    }
    closedir(directory);
    EXPECT_EQ(entries, 1) << "the temporary file must be removed";
}

TEST_F(WriterTest, FailedWriteIsFatalWithStatusZero)
{
    EXPECT_EXIT(
        {
            // A stream opened for reading refuses every write.
            WriteFile("read-only", "");
            thermal_conf_fp = fopen("read-only", "r");
            setvbuf(thermal_conf_fp, nullptr, _IONBF, 0);
            freopen("fatal-out", "w", stdout);
            start_thermal_zone();
            fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(ReadFile("fatal-out"), "zonegen: fatal error!\n");
}

}  // namespace
