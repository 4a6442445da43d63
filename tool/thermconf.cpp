// The thermal configuration writer: the document's fixed text, the PPCC
// block, and the copy of finished files into the output directory.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

namespace {

constexpr const char* kDocumentHead =
    "<?xml version=\"1.0\"?> \n <!-- BEGIN --> \n <ThermalConfiguration> \n <Platform>\n\t<Name> Auto generated </Name>\n";
constexpr const char* kDocumentTail = "</Platform>\n</ThermalConfiguration>\n<!-- END -->\n";
constexpr const char* kDefaultFileName = "thermal-conf.xml.default";
constexpr size_t kProductNameSize = 256;
constexpr size_t kTargetPathSize = 512;

// Reads the first line of the product name, at most 255 bytes; false when
// the file cannot be opened or yields nothing.
bool ReadProductName(char (&name)[kProductNameSize])
{
    const int fd = open(product_name_path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const ssize_t count = read(fd, name, kProductNameSize);
    close(fd);
    if (count <= 0) {
        return false;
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

// The name of the file open in thermal_conf_fp.
char open_file_name[256] = "";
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

// Why an entry may not be written as a working file, or null when it may.
// A link of either kind planted in a shared directory would let a root run
// overwrite the file it leads to.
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

// One line on standard error for a working file that is not written.
FILE* RefuseWorkingFile(const char* file_name, const char* reason)
{
    fprintf(stderr, "zonegen: refusing to write %s: %s\n", file_name, reason);
    return nullptr;
}

FILE* FailWorkingFile(const char* file_name, int error)
{
    fprintf(stderr, "zonegen: cannot create %s: %s\n", file_name, strerror(error));
    return nullptr;
}

// Creates or replaces a working file in the current directory; null, with
// one line on standard error, when the name is refused or cannot be created.
FILE* CreateWorkingFile(const char* file_name)
{
    // Non-blocking and without truncation, so that a FIFO or device under the
    // name neither hangs the open nor loses its content before it is refused.
    const int fd = open(file_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        const int open_error = errno;
        struct stat info;
        const char* reason = lstat(file_name, &info) == 0 ? RefusalReason(info) : nullptr;
        return reason ? RefuseWorkingFile(file_name, reason) : FailWorkingFile(file_name, open_error);
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int stat_error = errno;
        close(fd);
        return FailWorkingFile(file_name, stat_error);
    }
    if (const char* reason = RefusalReason(info)) {
        close(fd);
        return RefuseWorkingFile(file_name, reason);
    }
    const int flags = fcntl(fd, F_GETFL);
    FILE* stream = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0) {
        stream = fdopen(fd, "w");
    }
    if (!stream) {
        const int setup_error = errno;
        close(fd);
        return FailWorkingFile(file_name, setup_error);
    }
    return stream;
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

// Copies source_fd from its start into the temporary file at fd; false on
// any read, write or close failure.
bool CopyInto(int source_fd, int fd)
{
    FILE* target = fdopen(fd, "wb");
    if (!target) {
        close(fd);
        return false;
    }
    char chunk[4096];
    bool ok = true;
    off_t offset = 0;
    for (;;) {
        const ssize_t count = pread(source_fd, chunk, sizeof(chunk), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (fwrite(chunk, 1, static_cast<size_t>(count), target) != static_cast<size_t>(count)) {
            ok = false;
            break;
        }
        offset += count;
    }
    ok = ok && fflush(target) == 0 && fsync(fileno(target)) == 0;
    return fclose(target) == 0 && ok;
}

// Holds Control-C back while it lives.  The handler leaves with _Exit, and
// a temporary copy it cut short would stay in the output directory; held
// back, the press takes effect once the copy is renamed or removed.  Only
// the main thread ever takes SIGINT, so blocking it here is enough.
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

// mkstemp makes its file 0600; the finished copy gets what a plain create would.
void ApplyCreationMode(int fd)
{
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

}  // namespace

void write_config(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = thermal_conf_fp ? vfprintf(thermal_conf_fp, format, args) : -1;
    va_end(args);
    if (written < 0) {
        fatal_error();
    }
}

void fatal_error()
{
    printf("zonegen: fatal error!\n");
    exit(0);
}

int open_thermal_config_file(int table_number, const char* selector)
{
    char file_name[256];
    if (selector) {
        snprintf(file_name, sizeof(file_name), "%s", kDefaultFileName);
    } else {
        snprintf(file_name, sizeof(file_name), "thermal-conf.xml.%d", table_number);
    }
    // Only one file is written at a time; an abandoned one is closed here
    // rather than left open for the rest of the run.
    if (thermal_conf_fp) {
        fclose(thermal_conf_fp);
    }
    // The name is rewritten now, or refused: what was finished under it is gone.
    if (strcmp(finished_name, file_name) == 0) {
        ReleaseFinishedFile();
    }
    thermal_conf_fp = CreateWorkingFile(file_name);
    if (!thermal_conf_fp) {
        return 0;
    }
    snprintf(open_file_name, sizeof(open_file_name), "%s", file_name);
    const int written = fprintf(thermal_conf_fp, "%s", kDocumentHead);
    if (written < 0) {
        return written;
    }
    char product_name[kProductNameSize];
    if (!ReadProductName(product_name)) {
        return 0;
    }
    write_config("\t<ProductName>%s</ProductName>\n", EscapeXml(product_name).c_str());
    write_config("\t<Preference>QUIET</Preference>\n");
    return 1;
}

int close_thermal_config_file()
{
    write_config("%s", kDocumentTail);
    ReleaseFinishedFile();
    // A second descriptor outlives the stream; a file whose last flush failed
    // is torn and is not offered for copying.
    const int kept_fd = fcntl(fileno(thermal_conf_fp), F_DUPFD_CLOEXEC, 0);
    const int result = fclose(thermal_conf_fp);
    thermal_conf_fp = nullptr;
    if (kept_fd >= 0 && result == 0) {
        finished_fd = kept_fd;
        snprintf(finished_name, sizeof(finished_name), "%s", open_file_name);
    } else if (kept_fd >= 0) {
        close(kept_fd);
    }
    return result;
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
                printf("Invalid output folder: failed creation\n");
                return;
            }
            AcpiOsPrintf("Directory %s already exists\n", results_copy_folder);
        }
    }
    char target_path[kTargetPathSize];
    snprintf(target_path, sizeof(target_path), "%s/%s", results_copy_folder, target_name);

    int status = -1;
    if (finished_fd >= 0 && strcmp(source_name, finished_name) == 0) {
        const InterruptsHeld held;
        char temporary_path[kTargetPathSize + 16];
        snprintf(temporary_path, sizeof(temporary_path), "%s.XXXXXX", target_path);
        const int fd = mkstemp(temporary_path);
        if (fd >= 0) {
            ApplyCreationMode(fd);
            if (CopyInto(finished_fd, fd) && rename(temporary_path, target_path) == 0) {
                status = 0;
            } else {
                unlink(temporary_path);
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
