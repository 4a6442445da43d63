/*
 * Tests the writer of the thermal configuration from opening a file to copying it into the output
 * directory. A normal run is open_thermal_config_file, the element functions,
 * close_thermal_config_file and then copy_output, which accepts just the file finished last. These
 * calls share globals: thermal_conf_fp is the file under way, config_write_failed records a
 * failure, and product_name_path and results_copy_folder say where to read and where to copy. The
 * tests compare files, directory listings and messages, so they also show what survives a refusal
 * or a failed write.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/capture.h"
#include "tests/tool/tooltest.h"

namespace {

using zgtest::ReadFile;
using zgtest::WriteFile;

class WriterTest : public zgtest::ConverterTest {};

// Relative, so the file lands in the fixture's working directory work_, next to product_name.
constexpr const char* kDefaultName = "thermal-conf.xml.default";

// Redirects file descriptor 2 into a temporary file while it lives.
class CapturedStderr {
public:
    CapturedStderr()
    {
        char pattern[] = "/tmp/zonegen-stderr-XXXXXX";
        capture_fd_ = mkstemp(pattern);
        // Without the file nothing would be captured, and a constructor has no result through
        // which to report that, so the whole run stops.
        if (capture_fd_ < 0) {
            std::abort();
        }
        // The name goes at once, while the open descriptor keeps the file alive. Nothing stays
        // behind in /tmp even if a test dies before the destructor runs.
        unlink(pattern);
        saved_fd_ = dup(STDERR_FILENO);
        dup2(capture_fd_, STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        // Standard error is put back before its saved duplicate is closed; the other way round
        // there would be nothing left to restore from.
        dup2(saved_fd_, STDERR_FILENO);
        close(saved_fd_);
        close(capture_fd_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string Text() const
    {
        std::string text;
        char chunk[4096];
        for (off_t offset = 0;;) {
            // pread with its own offset leaves the file position alone. Descriptor 2 shares that
            // position with capture_fd_, so a plain read after a seek would move the place where
            // the next message lands. Text can therefore be called again while the capture goes
            // on, and it returns the text from the start.
            const ssize_t count = pread(capture_fd_, chunk, sizeof(chunk), offset);
            if (count <= 0) {
                return text;
            }
            text.append(chunk, static_cast<size_t>(count));
            offset += count;
        }
    }

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

bool IsSymlinkTo(const std::string& link, const std::string& target)
{
    char buffer[512];
    // readlink adds no terminator, so the string is built from the returned length. A target
    // longer than the buffer is cut and compares unequal.
    const ssize_t length = readlink(link.c_str(), buffer, sizeof(buffer));
    return length >= 0 && std::string(buffer, static_cast<size_t>(length)) == target;
}

// Uses lstat, so a symbolic link is reported as a link and not as what it leads to. No file type
// has the value 0, which leaves it free to mean that nothing has this name.
mode_t FileType(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Goes through the whole sequence of calls, which also makes the default file the one just
// finished, as copy_output requires. It uses EXPECT because the ASSERT macros cannot be used in a
// function that returns a value.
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
    // The values are signed and written unchanged, in the order of the record: the maximum of
    // -25000 lies below the minimum of 4500 and still goes through. The block stands ahead of
    // ThermalZones because it is added before start_thermal_zone.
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
    // A stored name ends at its first newline or after 255 bytes, so 300 characters give 255. Of
    // the XML specials, '&', '<' and '>' are escaped while the double quote stays, which is enough
    // for element text.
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
        // Opening and closing alone give the head and the tail; the ThermalZones element comes
        // from start_thermal_zone and end_thermal_zone.
        EXPECT_EQ(ReadFile("thermal-conf.xml.default"), Head(c.written) + kTail) << c.what;
    }
}

// Without a product name no file is completed: the one begun is given up
// whole, an earlier file of its name stays, and the reason is said once
// however often the converter tries again.
TEST_F(WriterTest, UnreadableProductNameIsSaidAndLeavesNoFile)
{
    // A directory can be opened for reading, but reading from it fails with EISDIR, which tests a
    // failure later than that of a missing file.
    const std::string directory = work_.File("a-directory");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    } const cases[] = {
        {"missing", "/nonexistent/product_name", std::strerror(ENOENT)},
        {"empty", product_path_, "it is empty"},
        {"a directory", directory, std::strerror(EISDIR)},
    };
    WriteFile(product_path_, "");
    for (const Case& c : cases) {
        WriteFile("thermal-conf.xml.1", "earlier file");
        // The global borrows the characters of c.path, which last as long as cases does. The flag
        // is cleared below because the case before has set it.
        product_name_path = c.path.c_str();
        config_write_failed = false;
        std::string errors;
        {
            CapturedStderr err;
            // Three attempts under two file names must give a single message. The next case, with
            // another path and a cleared flag, gets a message of its own.
            EXPECT_EQ(open_thermal_config_file(1, nullptr), 0) << c.what;
            EXPECT_EQ(open_thermal_config_file(1, nullptr), 0) << c.what;
            EXPECT_EQ(open_thermal_config_file(0, "default"), 0) << c.what;
            errors = err.Text();
        }
        EXPECT_EQ(errors, "zonegen: cannot read " + c.path + ": " + c.reason + "\n") << c.what;
        EXPECT_EQ(thermal_conf_fp, nullptr) << c.what;
        EXPECT_TRUE(config_write_failed) << c.what;
        EXPECT_EQ(ReadFile("thermal-conf.xml.1"), "earlier file") << c.what;
        // The listing would show a temporary file left by one of the attempts, which reading the
        // known names could not.
        EXPECT_EQ(zgtest::DirectoryEntries(work_.path()),
                  (std::vector<std::string>{"a-directory", "product_name", "thermal-conf.xml.1"}))
            << c.what << ": nothing begun is left";
    }
}

TEST_F(WriterTest, CopyCreatesTheDirectoryAndReportsOneLine)
{
    // The file has to be finished before copy_output is called, and its text is kept for
    // comparison with the copy.
    const std::string content = WriteEmptyDefault();
    CapturedStderr err;
    zgtest::CapturedStdout out;
    copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
    const std::string target = output_dir_ + "/thermal-conf.xml.auto";
    EXPECT_EQ(out.Text(), "Output file file is " + target + "\n");
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(config_write_failed);

    // Again into the directory that now exists, replacing the earlier copy.
    WriteFile(product_path_, "Other");
    // The product name has changed in between, so this text differs from the first and an old copy
    // left in place would be noticed.
    const std::string second = WriteEmptyDefault();
    copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
    EXPECT_EQ(ReadFile(target), second);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the copy must have mode 0666 & ~022, which is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WriterTest, DirectoryThatCannotBeCreated)
{
    // A good source file is ready, so the failure can come from the directory alone.
    WriteEmptyDefault();
    struct Case {
        const char* what;
        std::string folder;
        std::string reason;
    } const cases[] = {
        {"missing parent", work_.File("missing/out"), std::strerror(ENOENT)},
        {"empty name", "", "its name is empty or longer than 255 characters"},
    };
    for (const Case& c : cases) {
        snprintf(results_copy_folder, sizeof(results_copy_folder), "%s", c.folder.c_str());
        // The flag stays set once a copy has failed, so it is cleared to let each case show that
        // it sets it again.
        config_write_failed = false;
        CapturedStderr err;
        zgtest::CapturedStdout out;
        copy_output("thermal-conf.xml.default", "thermal-conf.xml.auto");
        EXPECT_EQ(out.Text(), "Invalid output folder: failed creation\n") << c.what;
        EXPECT_EQ(err.Text(), "zonegen: cannot create the output directory \"" + c.folder + "\": " + c.reason + "\n")
            << c.what;
        EXPECT_TRUE(config_write_failed) << c.what;
    }
}

// copy_output goes by what the writer last finished and not by what lies on disk under the name.
// The message is the same whether the source is absent, made by something else, still open or
// finished too early.
TEST_F(WriterTest, OnlyTheFileJustFinishedIsCopied)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* source;
    } const cases[] = {
        {"no such file", [] {}, "no-such-file"},
        {"a file on disk the writer did not make", [] { WriteFile("by-hand", "by hand"); }, "by-hand"},
        {"still open", [] { ASSERT_EQ(open_thermal_config_file(0, "default"), 1); }, kDefaultName},
        {"finished before another one",
         [] {
             WriteEmptyDefault();
             ASSERT_EQ(open_thermal_config_file(5, nullptr), 1);
             close_thermal_config_file();
         },
         kDefaultName},
    };
    for (const Case& c : cases) {
        c.prepare();
        config_write_failed = false;
        CapturedStderr err;
        zgtest::CapturedOutput log;
        zgtest::CapturedStdout out;
        copy_output(c.source, "thermal-conf.xml.auto");
        EXPECT_EQ(out.Text(), "") << c.what;
        EXPECT_NE(log.Text().find(":File copied to " + output_dir_ + " status = -1\n"), std::string::npos) << c.what;
        // A type of 0 means that no target exists, so the refused copy has not even left an empty
        // file.
        EXPECT_EQ(FileType(output_dir_ + "/thermal-conf.xml.auto"), 0u) << c.what;
        EXPECT_EQ(err.Text(), std::string("zonegen: cannot copy ") + c.source + " to " + output_dir_ +
                                  "/thermal-conf.xml.auto: it is not the file just finished\n")
            << c.what;
        EXPECT_TRUE(config_write_failed) << c.what;
    }
}

TEST_F(WriterTest, RefusedNamesAreReportedAndLeftAlone)
{
    const std::string victim = work_.File("victim");
    // plant puts something under the default name, and check confirms after the refusal that it is
    // still there and unchanged. Between them they cover links, special files and a regular file
    // that has a second name.
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
        std::function<void()> check;
    } const cases[] = {
        {"symbolic link to another file",
         [&] {
             WriteFile(victim, "precious");
             ASSERT_EQ(symlink(victim.c_str(), kDefaultName), 0);
         },
         "it is a symbolic link",
         [&] {
             EXPECT_EQ(ReadFile(victim), "precious");
             EXPECT_TRUE(IsSymlinkTo(kDefaultName, victim));
         }},
        {"symbolic link to a missing file", [] { ASSERT_EQ(symlink("absent", kDefaultName), 0); },
         "it is a symbolic link",
         [] {
             EXPECT_EQ(FileType("absent"), 0u) << "nothing created at the link's target";
             EXPECT_TRUE(IsSymlinkTo(kDefaultName, "absent"));
         }},
        {"FIFO", [] { ASSERT_EQ(mkfifo(kDefaultName, 0600), 0); }, "it is not a regular file",
         [] { EXPECT_EQ(FileType(kDefaultName), static_cast<mode_t>(S_IFIFO)); }},
        {"directory", [] { ASSERT_EQ(mkdir(kDefaultName, 0755), 0); }, "it is not a regular file",
         [] { EXPECT_EQ(FileType(kDefaultName), static_cast<mode_t>(S_IFDIR)); }},
        {"hard link to another name",
         [&] {
             WriteFile(victim, "precious");
             ASSERT_EQ(link(victim.c_str(), kDefaultName), 0);
         },
         "it has other hard links", [&] { EXPECT_EQ(ReadFile(victim), "precious"); }},
    };
    for (const Case& c : cases) {
        // A genuine file finished under the name first: a refused rewrite must
        // not leave its old content to be copied.
        WriteEmptyDefault();
        // The name is freed so that plant can create its own object there; symlink, mkfifo, mkdir
        // and link all fail on an existing name.
        ASSERT_EQ(unlink(kDefaultName), 0);
        c.plant();

        std::string errors;
        int opened = -1;
        {
            CapturedStderr err;
            // A FIFO that blocked the open would end the run here.
            alarm(10);
            // Starts at -1, so the 0 checked below must come from the call.
            opened = open_thermal_config_file(0, "default");
            alarm(0);
            errors = err.Text();
        }
        EXPECT_EQ(opened, 0) << c.what;
        EXPECT_EQ(thermal_conf_fp, nullptr) << c.what;
        EXPECT_EQ(errors, std::string("zonegen: refusing to write thermal-conf.xml.default: ") + c.reason + "\n")
            << c.what;
        c.check();

        std::string copy_errors;
        {
            CapturedStderr err;
            zgtest::CapturedOutput log;
            zgtest::CapturedStdout out;
            // The refused open must also make the writer forget the file it finished before.
            // Otherwise this copy would succeed with the earlier content and report the wrong run
            // as installed.
            copy_output(kDefaultName, "thermal-conf.xml.auto");
            EXPECT_EQ(out.Text(), "") << c.what;
            EXPECT_NE(log.Text().find("status = -1\n"), std::string::npos) << c.what;
            copy_errors = err.Text();
        }
        EXPECT_EQ(copy_errors, "zonegen: cannot copy thermal-conf.xml.default to " + output_dir_ +
                                   "/thermal-conf.xml.auto: it is not the file just finished\n")
            << c.what << ": nothing of the refused name is installed";

        // Clears the names for the next case, whose setup needs them free. std::remove also takes
        // an empty directory, and a victim that was not created is simply not found.
        std::remove(kDefaultName);
        std::remove(victim.c_str());
    }
}

TEST_F(WriterTest, NameThatCannotBeCreatedIsReported)
{
    // The working directory is removed under the writer, so the create fails
    // for root as well.
    const std::string gone = work_.File("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    // Linux lets a process keep a removed directory as its working directory, but creating a file
    // in it fails with ENOENT.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    std::string errors;
    int opened = -1;
    {
        CapturedStderr err;
        opened = open_thermal_config_file(7, nullptr);
        errors = err.Text();
    }
    // Goes back before the checks, because relative names and the rest of the run depend on a
    // working directory that exists.
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(errors, std::string("zonegen: cannot create thermal-conf.xml.7: ") + std::strerror(ENOENT) + "\n");
}

bool InterruptsHeldBack()
{
    sigset_t mask;
    // With a null set the call changes nothing and just reports the current mask, so the first
    // argument has no effect.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1;
}

// The name shows the earlier file until the new one is whole; then the new
// one, with the earlier one's mode and owner.  Control-C waits meanwhile, so
// it cannot leave the temporary file behind.
TEST_F(WriterTest, ExistingFileIsReplacedWholeAtClose)
{
    const mode_t mask = umask(0);
    umask(mask);
    CapturedStderr err;
    const std::string first = WriteEmptyDefault();
    struct stat created;
    ASSERT_EQ(stat(kDefaultName, &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0666 & ~mask);

    // Much longer than the new document, so writing over it in place would leave a tail of 'o'
    // characters or show up as a change before the close.
    const std::string earlier = std::string(10000, 'o');
    WriteFile(kDefaultName, earlier);
    // 0640 differs from the 0644 that a usual mask of 022 gives a new file, so the check after the
    // close can tell a kept mode from a fresh one.
    ASSERT_EQ(chmod(kDefaultName, 0640), 0);
    // Giving a file to another owner takes privileges, so the owner is checked only when the test
    // runs as root.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(kDefaultName, 65534, 65534), 0);
    }
    // The signal must be free at the start, or its being held back later would prove nothing about
    // the writer.
    ASSERT_FALSE(InterruptsHeldBack());
    ASSERT_EQ(open_thermal_config_file(0, "default"), 1);
    start_thermal_zone();
    end_thermal_zone();
    // Pushes the buffered text out to the file, so text written straight to the visible name would
    // be seen by the next check.
    fflush(thermal_conf_fp);
    EXPECT_EQ(ReadFile(kDefaultName), earlier) << "the name changes only once the file is whole";
    EXPECT_TRUE(InterruptsHeldBack()) << "while a file is being written";
    close_thermal_config_file();
    EXPECT_FALSE(InterruptsHeldBack()) << "once it is in place";

    EXPECT_EQ(ReadFile(kDefaultName), first);
    struct stat replaced;
    ASSERT_EQ(stat(kDefaultName, &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(replaced.st_uid, 65534u);
        EXPECT_EQ(replaced.st_gid, 65534u);
    }
    EXPECT_EQ(zgtest::DirectoryEntries(work_.path()), (std::vector<std::string>{"product_name", kDefaultName}))
        << "no temporary file is left";
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(config_write_failed);
}

TEST_F(WriterTest, CopyReadsWhatWasWrittenNotWhatTheNameNowShows)
{
    const std::string written = WriteEmptyDefault();
    const std::string decoy = work_.File("decoy");
    WriteFile(decoy, "planted after the file was finished");
    // The name now leads to other content. A copy that opened it again would install the decoy, so
    // the copy must come from the file the writer itself produced.
    ASSERT_EQ(unlink(kDefaultName), 0);
    ASSERT_EQ(symlink(decoy.c_str(), kDefaultName), 0);

    zgtest::CapturedStdout out;
    copy_output(kDefaultName, "thermal-conf.xml.auto");
    const std::string target = output_dir_ + "/thermal-conf.xml.auto";
    EXPECT_EQ(out.Text(), "Output file file is " + target + "\n");
    EXPECT_EQ(ReadFile(target), written);
    EXPECT_EQ(ReadFile(decoy), "planted after the file was finished");
}

TEST_F(WriterTest, CopyFailingHalfWayKeepsTheEarlierTarget)
{
    // The directory and an earlier target must exist first, as the test is about what a failed
    // replacement leaves in place.
    mkdir(output_dir_.c_str(), 0755);
    const std::string target = output_dir_ + "/thermal-conf.xml.auto";
    WriteFile(target, "earlier configuration");
    ASSERT_EQ(open_thermal_config_file(0, "default"), 1);
    // 64 KiB is far above the 4 KiB limit set below. The file is finished before the limit
    // applies, so the failure falls in the copy and not in the writing.
    write_config("%s", std::string(64 * 1024, 'x').c_str());
    close_thermal_config_file();

    // Writes beyond 4 KiB fail as on a full disk.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which would end the process. With the signal ignored, the
    // write fails with EFBIG and the error path can be tested.
    const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowers the soft limit and leaves the hard one, so it can be raised again without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    zgtest::CapturedOutput log;
    std::string visible;
    std::string errors;
    {
        CapturedStderr err;
        zgtest::CapturedStdout out;
        copy_output(kDefaultName, "thermal-conf.xml.auto");
        visible = out.Text();
        errors = err.Text();
    }
    // Restored before the checks, because the limit applies to the whole process and would also
    // stop other files from growing past 4 KiB.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);

    EXPECT_EQ(visible, "");
    EXPECT_NE(log.Text().find("status = -1\n"), std::string::npos);
    EXPECT_EQ(errors, "zonegen: cannot copy thermal-conf.xml.default to " + target + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(config_write_failed);
    EXPECT_EQ(ReadFile(target), "earlier configuration");
    int entries = 0;
    DIR* directory = opendir(output_dir_.c_str());
    while (dirent* entry = readdir(directory)) {
        entries += entry->d_name[0] != '.';
    }
    closedir(directory);
    EXPECT_EQ(entries, 1) << "the temporary file must be removed";
}

// A write that fails, whether while the file is written or in the flush
// that closes it, ends the run with its own status and says why; the
// earlier file of the name stays as it was and nothing begun is left.
TEST_F(WriterTest, FailedWriteIsFatalAndSaysWhy)
{
    // The two cases fail at different moments. 64 KiB does not fit the stream's buffer, so the
    // write error appears inside write_config; the short head alone stays buffered until the close
    // flushes it.
    struct Case {
        const char* what;
        void (*fail)();
    } const cases[] = {
        {"an element bigger than the stream's buffer",
         [] { write_config("%s", std::string(64 * 1024, 'x').c_str()); }},
        {"the flush at close", [] { close_thermal_config_file(); }},
    };
    for (const Case& c : cases) {
        WriteFile(kDefaultName, "earlier file");
        // The statement runs in a child process, so the fatal exit does not end the tests and the
        // parent can look at the files afterwards. The pattern is anchored at both ends: a second
        // message, or the "not reached" line, makes it fail.
        EXPECT_EXIT(
            {
                freopen("fatal-out", "w", stdout);
                if (open_thermal_config_file(0, "default") != 1) {
                    // Ends the child without the expected message, so a failed setup cannot pass
                    // for the fatal write.
                    exit(99);
                }
                // Every write to it fails as on a full disk.
                const int full = open("/dev/full", O_WRONLY);
                dup2(full, fileno(thermal_conf_fp));
                c.fail();
                fprintf(stderr, "not reached\n");
            },
            ::testing::ExitedWithCode(ZONEGEN_EXIT_NOT_WRITTEN),
            std::string("^zonegen: cannot write thermal-conf.xml.default: ") + std::strerror(ENOSPC) + "\n$")
            << c.what;
        // The exit check sees standard error alone, so the child sends its standard output to a
        // file that is read here.
        EXPECT_EQ(ReadFile("fatal-out"), "zonegen: fatal error!\n") << c.what;
        EXPECT_EQ(ReadFile(kDefaultName), "earlier file") << c.what;
        // Besides the child's own output file, the directory holds what it held before, so the
        // unfinished file has been removed on the way out.
        EXPECT_EQ(zgtest::DirectoryEntries(work_.path()),
                  (std::vector<std::string>{"fatal-out", "product_name", kDefaultName}))
            << c.what;
    }
}

}  // namespace
