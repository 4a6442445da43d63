// The thermal configuration writer: the document's fixed text, the PPCC
// block, and the copy of finished files into the output directory.
//
// Every file, in the working directory and in the output directory, is
// written under a temporary name beside its own and renamed over it only
// once complete: a failure or Control-C never leaves a cut-short file under
// a name the daemon or the administrator reads, and an earlier file of that
// name stays as it was.  Each failure says on standard error which file,
// what failed and why, and makes the run end with ZONEGEN_EXIT_NOT_WRITTEN.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "tool/tool.h"

ACPI_MODULE("thermconf", ACPI_TOOLS);

FILE* thermal_conf_fp = nullptr;
char results_copy_folder[256] = "";
const char* product_name_path = "/sys/class/dmi/id/product_name";
bool config_write_failed = false;

namespace {

constexpr const char* kDocumentHead =
    "<?xml version=\"1.0\"?> \n <!-- BEGIN --> \n <ThermalConfiguration> \n <Platform>\n\t<Name> Auto generated </Name>\n";
constexpr const char* kDocumentTail = "</Platform>\n</ThermalConfiguration>\n<!-- END -->\n";
constexpr const char* kDefaultFileName = "thermal-conf.xml.default";
constexpr size_t kProductNameSize = 256;
constexpr size_t kTargetPathSize = 512;

// The last failure said since a file was last written whole.  The
// converter tries the same file again after some failures (the combined
// file, then the same name for the package path), and the administrator
// needs to read each reason once.
std::string last_report;

// One line on standard error, unless it repeats the last one.
__attribute__((format(printf, 1, 2))) void Report(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (last_report == line) {
        return;
    }
    last_report = line;
    fputs(line, stderr);
}

bool ProductNameUnreadable(const char* reason)
{
    Report("zonegen: cannot read %s: %s\n", product_name_path, reason);
    return false;
}

// Reads the first line of the product name, at most 255 bytes; false, with
// the reason on standard error, when the file cannot be opened or yields nothing.
bool ReadProductName(char (&name)[kProductNameSize])
{
    const int fd = open(product_name_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return ProductNameUnreadable(strerror(errno));
    }
    const ssize_t count = read(fd, name, kProductNameSize);
    const int read_error = errno;
    close(fd);
    if (count < 0) {
        return ProductNameUnreadable(strerror(read_error));
    }
    if (count == 0) {
        return ProductNameUnreadable("it is empty");
    }
    const size_t length = static_cast<size_t>(count) < kProductNameSize ? static_cast<size_t>(count)
                                                                        : kProductNameSize - 1;
    name[length] = '\0';
    name[strcspn(name, "\n")] = '\0';
    return true;
}

// The name with the three characters that would break the document escaped.
std::string EscapeXml(const char* text)
{
    std::string escaped;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += *c;
            break;
        }
    }
    return escaped;
}

// Holds Control-C back while it lives.  The handler leaves with _Exit, and
// a temporary file it cut short would stay behind; held back, the press
// takes effect once the file is renamed into place or removed.  Only the
// main thread ever takes SIGINT, so blocking it here is enough.
class InterruptsHeld {
public:
    InterruptsHeld()
    {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &saved_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

// The file open in thermal_conf_fp: its own name, the temporary name it is
// written under, and Control-C held back until it is in place or given up.
// Writing a file runs no AML, so the hold is short.
char open_file_name[256] = "";
char open_temporary_name[256 + 8] = "";
std::optional<InterruptsHeld> open_file_interrupts;
// The file last finished by close_thermal_config_file. Copies read it through
// this descriptor, so a name swapped after writing cannot redirect them.
int finished_fd = -1;
char finished_name[256] = "";

void ReleaseFinishedFile()
{
    if (finished_fd >= 0) {
        close(finished_fd);
    }
    finished_fd = -1;
    finished_name[0] = '\0';
}

// Why an entry may not be replaced by a working file, or null when it may.
// A link of either kind, or anything but a plain file, under a working
// file's name was put there by someone else: it is left alone, and said.
const char* RefusalReason(const struct stat& info)
{
    if (S_ISLNK(info.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    if (info.st_nlink > 1) {
        return "it has other hard links";
    }
    return nullptr;
}

// mkstemp makes its file 0600; a new file gets what a plain create would.
void ApplyCreationMode(int fd)
{
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// Gives up the file being written: its temporary file goes, and whatever
// stood under its name before stays.
void DiscardOpenFile()
{
    if (thermal_conf_fp) {
        fclose(thermal_conf_fp);
        thermal_conf_fp = nullptr;
    }
    if (open_temporary_name[0]) {
        unlink(open_temporary_name);
        open_temporary_name[0] = '\0';
    }
    open_file_interrupts.reset();
}

// One line on standard error for a working file that is not written.
FILE* RefuseWorkingFile(const char* file_name, const char* reason)
{
    Report("zonegen: refusing to write %s: %s\n", file_name, reason);
    return nullptr;
}

FILE* FailWorkingFile(const char* file_name, int error)
{
    Report("zonegen: cannot create %s: %s\n", file_name, strerror(error));
    return nullptr;
}

// Starts a working file in the current directory under a temporary name;
// null, with one line on standard error, when the name is refused or
// nothing can be created beside it.  A file replacing an earlier one keeps
// the earlier one's mode and owner, as a rewrite in place would.
FILE* CreateWorkingFile(const char* file_name)
{
    struct stat earlier;
    const bool replaces = lstat(file_name, &earlier) == 0;
    if (replaces) {
        if (const char* reason = RefusalReason(earlier)) {
            return RefuseWorkingFile(file_name, reason);
        }
    }
    open_file_interrupts.emplace();
    snprintf(open_temporary_name, sizeof(open_temporary_name), "%s.XXXXXX", file_name);
    const int fd = mkostemp(open_temporary_name, O_CLOEXEC);
    if (fd < 0) {
        const int create_error = errno;
        open_temporary_name[0] = '\0';
        open_file_interrupts.reset();
        return FailWorkingFile(file_name, create_error);
    }
    if (replaces) {
        if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
            // Only root can give a file away; anyone else's files stay their own.
        }
        fchmod(fd, earlier.st_mode & 07777);
    } else {
        ApplyCreationMode(fd);
    }
    FILE* stream = fdopen(fd, "w");
    if (!stream) {
        const int setup_error = errno;
        close(fd);
        DiscardOpenFile();
        return FailWorkingFile(file_name, setup_error);
    }
    return stream;
}

// A write into the file being written failed: said, and fatal.
[[noreturn]] void FailWrite(int error)
{
    Report("zonegen: cannot write %s: %s\n", open_file_name, strerror(error));
    fatal_error();
}

bool DirectoryExists(const char* path)
{
    DIR* directory = opendir(path);
    if (!directory) {
        return false;
    }
    closedir(directory);
    return true;
}

// The errno of a failed call, never 0: a short write need not set one.
int LastError()
{
    return errno != 0 ? errno : EIO;
}

// Copies source_fd from its start into the temporary file at fd; 0, or the
// errno of the read, write, flush or close that failed.
int CopyInto(int source_fd, int fd)
{
    FILE* target = fdopen(fd, "wb");
    if (!target) {
        const int error = LastError();
        close(fd);
        return error;
    }
    char chunk[4096];
    int error = 0;
    off_t offset = 0;
    for (;;) {
        errno = 0;
        const ssize_t count = pread(source_fd, chunk, sizeof(chunk), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = LastError();
            break;
        }
        if (count == 0) {
            break;
        }
        errno = 0;
        if (fwrite(chunk, 1, static_cast<size_t>(count), target) != static_cast<size_t>(count)) {
            error = LastError();
            break;
        }
        offset += count;
    }
    errno = 0;
    if (error == 0 && (fflush(target) != 0 || fsync(fileno(target)) != 0)) {
        error = LastError();
    }
    errno = 0;
    if (fclose(target) != 0 && error == 0) {
        error = LastError();
    }
    return error;
}

// One line on standard error for a copy that did not reach the output directory.
void FailCopy(const char* source_name, const char* target_path, const char* reason)
{
    Report("zonegen: cannot copy %s to %s: %s\n", source_name, target_path, reason);
    config_write_failed = true;
}

}  // namespace

void write_config(const char* format, ...)
{
    if (!thermal_conf_fp) {
        fatal_error();
    }
    va_list args;
    va_start(args, format);
    errno = 0;
    const int written = vfprintf(thermal_conf_fp, format, args);
    va_end(args);
    if (written < 0) {
        FailWrite(LastError());
    }
}

void fatal_error()
{
    DiscardOpenFile();
    config_write_failed = true;
    printf("zonegen: fatal error!\n");
    exit(ZONEGEN_EXIT_NOT_WRITTEN);
}

int open_thermal_config_file(int table_number, const char* selector)
{
    char file_name[256];
    if (selector) {
        snprintf(file_name, sizeof(file_name), "%s", kDefaultFileName);
    } else {
        snprintf(file_name, sizeof(file_name), "thermal-conf.xml.%d", table_number);
    }
    // Only one file is written at a time; an abandoned one goes here rather
    // than staying open for the rest of the run.
    DiscardOpenFile();
    // The name is rewritten now, or refused: what was finished under it is
    // no longer this run's to copy.
    if (strcmp(finished_name, file_name) == 0) {
        ReleaseFinishedFile();
    }
    snprintf(open_file_name, sizeof(open_file_name), "%s", file_name);
    thermal_conf_fp = CreateWorkingFile(file_name);
    if (!thermal_conf_fp) {
        config_write_failed = true;
        return 0;
    }
    errno = 0;
    const int written = fprintf(thermal_conf_fp, "%s", kDocumentHead);
    if (written < 0) {
        Report("zonegen: cannot write %s: %s\n", file_name, strerror(LastError()));
        DiscardOpenFile();
        config_write_failed = true;
        return written;
    }
    char product_name[kProductNameSize];
    if (!ReadProductName(product_name)) {
        DiscardOpenFile();
        config_write_failed = true;
        return 0;
    }
    write_config("\t<ProductName>%s</ProductName>\n", EscapeXml(product_name).c_str());
    write_config("\t<Preference>QUIET</Preference>\n");
    last_report.clear();
    return 1;
}

int close_thermal_config_file()
{
    write_config("%s", kDocumentTail);
    ReleaseFinishedFile();
    // On disk before it takes the name: after a crash the name holds the
    // earlier file or this one, whole.
    errno = 0;
    if (fflush(thermal_conf_fp) != 0 || fsync(fileno(thermal_conf_fp)) != 0) {
        FailWrite(LastError());
    }
    // A second descriptor outlives the stream; copies read the file through it.
    const int kept_fd = fcntl(fileno(thermal_conf_fp), F_DUPFD_CLOEXEC, 0);
    int error = 0;
    errno = 0;
    if (fclose(thermal_conf_fp) != 0) {
        error = LastError();
    }
    thermal_conf_fp = nullptr;
    if (error == 0 && rename(open_temporary_name, open_file_name) != 0) {
        error = LastError();
    }
    if (error != 0) {
        if (kept_fd >= 0) {
            close(kept_fd);
        }
        FailWrite(error);
    }
    open_temporary_name[0] = '\0';
    open_file_interrupts.reset();
    if (kept_fd >= 0) {
        finished_fd = kept_fd;
        snprintf(finished_name, sizeof(finished_name), "%s", open_file_name);
    }
    return 0;
}

void start_thermal_zone()
{
    write_config("\t<ThermalZones>\n");
}

void end_thermal_zone()
{
    write_config("\t</ThermalZones>\n");
}

void start_new_thermal_zone(const char* zone_type)
{
    write_config("\t\t<ThermalZone>\n");
    write_config("\t\t\t<Type>%s</Type>\n", zone_type);
    write_config("\t\t\t<TripPoints>\n");
}

void end_new_thermal_zone()
{
    write_config("\t\t\t</TripPoints>\n");
    write_config("\t\t</ThermalZone>\n");
}

void add_ppcc_element(const ppcc_record* record)
{
    write_config("\t<PPCC>\n");
    write_config("\t\t<PowerLimitIndex>%ld</PowerLimitIndex>\n", static_cast<long>(record->power_limit_index));
    write_config("\t\t<PowerLimitMinimum>%ld</PowerLimitMinimum>\n", static_cast<long>(record->power_limit_minimum));
    write_config("\t\t<PowerLimitMaximum>%ld</PowerLimitMaximum>\n", static_cast<long>(record->power_limit_maximum));
    write_config("\t\t<TimeWindowMinimum>%ld</TimeWindowMinimum>\n", static_cast<long>(record->time_window_minimum));
    write_config("\t\t<TimeWindowMaximum>%ld</TimeWindowMaximum>\n", static_cast<long>(record->time_window_maximum));
    write_config("\t\t<StepSize>%ld</StepSize>\n", static_cast<long>(record->step_size));
    write_config("\t</PPCC>\n");
}

// The copy goes to a temporary file in the output directory that is renamed
// over the target only once complete, so the daemon never reads a torn file
// and a failed copy keeps the earlier target. The source is only ever the
// file just finished, read through the descriptor that wrote it: reopening
// its name would follow whatever was put there since.
void copy_output(const char* source_name, const char* target_name)
{
    if (!DirectoryExists(results_copy_folder)) {
        if (mkdir(results_copy_folder, 0755) != 0) {
            if (errno != EEXIST) {
                const int error = errno;
                printf("Invalid output folder: failed creation\n");
                Report("zonegen: cannot create the output directory \"%s\": %s\n", results_copy_folder,
                       results_copy_folder[0] ? strerror(error) : "its name is empty or longer than 255 characters");
                config_write_failed = true;
                return;
            }
            AcpiOsPrintf("Directory %s already exists\n", results_copy_folder);
        }
    }
    char target_path[kTargetPathSize];
    snprintf(target_path, sizeof(target_path), "%s/%s", results_copy_folder, target_name);

    int status = -1;
    if (finished_fd < 0 || strcmp(source_name, finished_name) != 0) {
        FailCopy(source_name, target_path, "it is not the file just finished");
    } else {
        const InterruptsHeld held;
        char temporary_path[kTargetPathSize + 16];
        snprintf(temporary_path, sizeof(temporary_path), "%s.XXXXXX", target_path);
        const int fd = mkostemp(temporary_path, O_CLOEXEC);
        if (fd < 0) {
            FailCopy(source_name, target_path, strerror(errno));
        } else {
            ApplyCreationMode(fd);
            int error = CopyInto(finished_fd, fd);
            if (error == 0 && rename(temporary_path, target_path) != 0) {
                error = LastError();
            }
            if (error == 0) {
                status = 0;
            } else {
                unlink(temporary_path);
                FailCopy(source_name, target_path, strerror(error));
            }
        }
    }
    AcpiOsPrintf("%s :File copied to %s status = %d\n", target_path, results_copy_folder, status);
    if (status == 0) {
        printf("Output file file is %s\n", target_path);
    }
}

void copy_thermal_config_file(int table_number)
{
    char file_name[256];
    snprintf(file_name, sizeof(file_name), "thermal-conf.xml.%d", table_number);
    copy_output(file_name, file_name);
}
