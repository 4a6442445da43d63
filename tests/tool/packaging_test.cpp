// What a packager and an administrator get from the build tree: the manual
// renders without a warning and lists the exit statuses the tool uses, an
// install lays the files out where a distribution expects them (DESTDIR
// included) and the uninstall takes them away again, and the Debian package
// holds the same files and names the liblzma runtime package.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tool/tool.h"

namespace {

const std::set<int> kExitStatuses = {ZONEGEN_EXIT_SUCCESS, ZONEGEN_EXIT_NO_MEMORY, ZONEGEN_EXIT_NOT_WRITTEN,
                                     ZONEGEN_EXIT_BAD_TABLE_FILE};

std::string SourcePath(const std::string& relative)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/" + relative;
}

// The build directory the tests were built in: the one holding zonegen.
std::string BuildDir()
{
    const std::string binary = zgtest::ZonegenBinary();
    return binary.substr(0, binary.rfind('/'));
}

// A program on PATH, or empty.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines after the line `first`, up to the next line that starts with `next`.
std::vector<std::string> Section(const std::string& text, const std::string& first, const std::string& next)
{
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : Lines(text)) {
        if (inside && line.starts_with(next)) {
            break;
        }
        if (inside) {
            section.push_back(line);
        }
        inside = inside || line == first;
    }
    return section;
}

// Whether text is a decimal number, and which.
bool Number(const std::string& text, int* number)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *number = std::stoi(text);
    return true;
}

// The manual's statuses: each a tagged paragraph ".TP" whose tag is ".B N".
std::set<int> ManualStatuses(const std::vector<std::string>& section)
{
    std::set<int> statuses;
    for (size_t i = 1; i < section.size(); i++) {
        int status;
        if (section[i - 1] == ".TP" && section[i].starts_with(".B ") && Number(section[i].substr(3), &status)) {
            statuses.insert(status);
        }
    }
    return statuses;
}

// The README's statuses: the first cell of each table row.
std::set<int> TableStatuses(const std::vector<std::string>& section)
{
    std::set<int> statuses;
    for (const std::string& line : section) {
        int status;
        const size_t cell_end = line.find(" |", 2);
        if (line.starts_with("| ") && cell_end != std::string::npos && Number(line.substr(2, cell_end - 2), &status)) {
            statuses.insert(status);
        }
    }
    return statuses;
}

// The packages of a control file's Depends field, without their versions.
std::set<std::string> Depends(const std::string& info)
{
    std::set<std::string> packages;
    for (const std::string& line : Lines(info)) {
        if (!line.starts_with(" Depends: ")) {
            continue;
        }
        std::istringstream list(line.substr(10));
        for (std::string item; std::getline(list, item, ',');) {
            item = item.substr(item.find_first_not_of(' '));
            packages.insert(item.substr(0, item.find(' ')));
        }
    }
    return packages;
}

// Installs and packages write the build directory's install manifest, the
// list `make uninstall` works from: the one a real install left is put back,
// and tests that install take turns.
class ManifestKept {
public:
    ManifestKept() : manifest_(BuildDir() + "/install_manifest.txt")
    {
        lock_fd_ = open((BuildDir() + "/install_manifest.test-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_fd_ >= 0) {
            flock(lock_fd_, LOCK_EX);
        }
        existed_ = Exists(manifest_);
        saved_ = zgtest::ReadFile(manifest_);
    }
    ~ManifestKept()
    {
        if (existed_) {
            zgtest::WriteFile(manifest_, saved_);
        } else {
            unlink(manifest_.c_str());
        }
        if (lock_fd_ >= 0) {
            close(lock_fd_);
        }
    }
    ManifestKept(const ManifestKept&) = delete;
    ManifestKept& operator=(const ManifestKept&) = delete;

    const std::string& path() const { return manifest_; }

private:
    std::string manifest_;
    std::string saved_;
    bool existed_ = false;
    int lock_fd_ = -1;
};

// Why this user cannot install from the build tree, or empty when it can.
std::string CannotInstall()
{
    if (access(BuildDir().c_str(), W_OK) != 0) {
        return "an install writes its manifest into the build directory " + BuildDir() +
               ", which this user cannot write";
    }
    return "";
}

// A child with DESTDIR set, or cleared when empty.
zgtest::ProcessResult RunWithDestdir(const std::vector<std::string>& argv, const std::string& destdir)
{
    return zgtest::RunProcess(argv, "", [&destdir] {
        return destdir.empty() ? unsetenv("DESTDIR") == 0 : setenv("DESTDIR", destdir.c_str(), 1) == 0;
    });
}

TEST(Manual, RendersWithoutWarnings)
{
    const std::string groff = FindProgram("groff");
    if (groff.empty()) {
        GTEST_SKIP() << "groff is not installed (scripts/install-deps.sh installs groff-base)";
    }
    const zgtest::ProcessResult result = zgtest::RunProcess({groff, "-ww", "-z", "-man", SourcePath("doc/zonegen.8")});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "") << "groff warns about the manual";
    EXPECT_EQ(result.out, "");
}

// The statuses are documented where the usage text cannot carry them: the
// manual and the README list exactly the ones the tool uses.
TEST(Manual, ListsTheExitStatusesTheToolUses)
{
    const std::string manual = zgtest::ReadFile(SourcePath("doc/zonegen.8"));
    const std::vector<std::string> statuses = Section(manual, ".SH EXIT STATUS", ".SH ");
    ASSERT_FALSE(statuses.empty()) << "no EXIT STATUS section";
    EXPECT_EQ(ManualStatuses(statuses), kExitStatuses);

    const std::string readme = zgtest::ReadFile(SourcePath("README.md"));
    const std::vector<std::string> table = Section(readme, "## Exit statuses", "## ");
    ASSERT_FALSE(table.empty()) << "no exit status section in the README";
    EXPECT_EQ(TableStatuses(table), kExitStatuses);
}

TEST(Install, LaysOutTheFilesAndUninstallTakesThemAway)
{
    const std::string cmake = FindProgram("cmake");
    if (cmake.empty()) {
        GTEST_SKIP() << "cmake is not on PATH";
    }
    if (const std::string reason = CannotInstall(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const ManifestKept manifest;
    zgtest::TempDir top;
    struct Case {
        const char* label;
        std::string prefix;
        std::string destdir;
        std::string root;  // where the prefix lands
    } const cases[] = {
        {"--prefix", top.File("prefix"), "", top.File("prefix")},
        {"DESTDIR", "/usr", top.File("stage"), top.File("stage") + "/usr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const zgtest::ProcessResult install =
            RunWithDestdir({cmake, "--install", BuildDir(), "--prefix", c.prefix}, c.destdir);
        ASSERT_EQ(install.exit_status, 0) << install.out << install.err;

        const std::string binary = c.root + "/sbin/zonegen";
        EXPECT_TRUE(IsFile(binary) && access(binary.c_str(), X_OK) == 0) << binary;
        EXPECT_TRUE(zgtest::ReadFile(binary) == zgtest::ReadFile(zgtest::ZonegenBinary())) << "the built binary";
        EXPECT_EQ(zgtest::ReadFile(c.root + "/share/man/man8/zonegen.8"), zgtest::ReadFile(SourcePath("doc/zonegen.8")));
        EXPECT_EQ(zgtest::ReadFile(c.root + "/share/doc/zonegen/README.md"), zgtest::ReadFile(SourcePath("README.md")));
        EXPECT_EQ(zgtest::DirectoryEntries(c.root), (std::vector<std::string>{"sbin", "share"})) << "nothing else";

        const zgtest::ProcessResult uninstall = RunWithDestdir(
            {cmake, "-DMANIFEST=" + manifest.path(), "-DDOCDIR=share/doc/zonegen", "-P",
             SourcePath("scripts/uninstall.cmake")},
            c.destdir);
        EXPECT_EQ(uninstall.exit_status, 0) << uninstall.out << uninstall.err;
        for (const char* gone : {"/sbin/zonegen", "/share/man/man8/zonegen.8", "/share/doc/zonegen"}) {
            EXPECT_FALSE(Exists(c.root + gone)) << gone;
        }
        EXPECT_TRUE(Exists(c.root + "/share/man/man8")) << "shared directories stay";
    }
}

// What a packager ships: the same three files under /usr, and the runtime
// dependency on liblzma named by its package.
TEST(DebianPackage, HoldsTheToolItsManualAndTheReadme)
{
    const std::string cpack = FindProgram("cpack");
    const std::string dpkg_deb = FindProgram("dpkg-deb");
    if (cpack.empty() || dpkg_deb.empty()) {
        GTEST_SKIP() << "needs cpack and dpkg-deb (scripts/install-deps.sh installs dpkg and dpkg-dev)";
    }
    if (const std::string reason = CannotInstall(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const ManifestKept manifest;
    zgtest::TempDir out;
    const zgtest::ProcessResult package = zgtest::RunProcess(
        {cpack, "-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", out.path()}, BuildDir());
    ASSERT_EQ(package.exit_status, 0) << package.out << package.err;
    std::string deb;
    for (const std::string& name : zgtest::DirectoryEntries(out.path())) {
        if (name.ends_with(".deb")) {
            deb = out.File(name);
        }
    }
    ASSERT_FALSE(deb.empty()) << package.out;

    const zgtest::ProcessResult info = zgtest::RunProcess({dpkg_deb, "--info", deb});
    ASSERT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find(" Package: zonegen\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Version: 1.4.3\n"), std::string::npos) << info.out;
    EXPECT_TRUE(Depends(info.out).count("liblzma5")) << info.out;

    const zgtest::ProcessResult contents = zgtest::RunProcess({dpkg_deb, "--contents", deb});
    ASSERT_EQ(contents.exit_status, 0) << contents.err;
    std::set<std::string> files;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] != 'd') {
            files.insert(line.substr(line.rfind(' ') + 1));
        }
    }
    EXPECT_EQ(files, (std::set<std::string>{"./usr/sbin/zonegen", "./usr/share/man/man8/zonegen.8",
                                            "./usr/share/doc/zonegen/README.md"}))
        << contents.out;

    const std::string unpacked = out.File("unpacked");
    ASSERT_EQ(zgtest::RunProcess({dpkg_deb, "-x", deb, unpacked}).exit_status, 0);
    EXPECT_EQ(zgtest::ReadFile(unpacked + "/usr/share/man/man8/zonegen.8"), zgtest::ReadFile(SourcePath("doc/zonegen.8")));
    EXPECT_EQ(zgtest::ReadFile(unpacked + "/usr/share/doc/zonegen/README.md"), zgtest::ReadFile(SourcePath("README.md")));
    const std::string binary = unpacked + "/usr/sbin/zonegen";
    EXPECT_EQ(access(binary.c_str(), X_OK), 0);
    const zgtest::ProcessResult version = zgtest::RunProcess({binary, "-v"});
    if (geteuid() == 0) {
        EXPECT_EQ(version.out, "Version: 1.4.3\n") << "the packaged binary runs";
    }
}

}  // namespace
