// zonegen's entry: root check, options, table source, the interpreter's
// start-up stages and the conversion.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"
#include "tool/tool.h"

// Index of the next table-file argument; counts the tables read in the directory walk.
int32_t AcpiGbl_Optind = 1;

namespace {

constexpr const char* kVersion = "1.4.3";
constexpr const char* kFirmwareTableDir = "/sys/firmware/acpi/tables";
constexpr const char* kModuleName = "hsmain";

const char* output_path = nullptr;

// -d/--debug: the interpreter's log goes to standard error instead of nowhere.
bool debug_log = false;

// Every table read; the images live until the process ends.
TableFileEntry* table_files = nullptr;

const option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {"out_dir", required_argument, nullptr, 'o'},
    {"debug", no_argument, nullptr, 'd'},
    {nullptr, 0, nullptr, 0},
};

void PrintUsage()
{
    printf("zonegen [Options] [AMLfile1] [AMLfile2] ...\n");
    printf("Options: \n");
    printf("-v or --version : Get version \n");
    printf("-h or --help : Print usage information \n");
    printf("-o or --out_dir : Directory to copy the output of this utility \n");
    printf("-d or --debug : Write the interpreter's log to standard error \n");
}

// Puts the terminal back on the way out.
void TerminateOsLayer()
{
    (void)AcpiOsTerminate();  // always AE_OK: a terminal it cannot restore it reports itself
}

// Reports a failed start-up stage that ends the program.
int FailStartup(AcpiStatus status, const char* operation, int line)
{
    AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status), operation, kModuleName, line);
    TerminateOsLayer();
    return 0;
}

// Why a table file the reader gave up on cannot be read: an errno, or 0
// when it reads and the reader refused what is in it (its own messages say
// why).  Asked only after a failure, so a FIFO cannot block it.
int ReadError(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else {
        char byte;
        if (read(fd, &byte, 1) < 0 && errno != EAGAIN) {
            error = errno;
        }
    }
    close(fd);
    return error;
}

// One line on standard error for a table file that cannot be read at all;
// the firmware directory's subdirectories are expected and pass unsaid.
void ReportUnreadableTableFile(const char* path, bool directories_expected)
{
    const int error = ReadError(path);
    if (error == 0 || (error == EISDIR && directories_expected)) {
        return;
    }
    fprintf(stderr, "zonegen: cannot read %s: %s\n", path, strerror(error));
}

// Reads every table file of the firmware directory; unreadable entries
// (the subdirectories among them) are skipped.
bool ReadFirmwareTables(TableFileEntry** list_head)
{
    DIR* directory = opendir(kFirmwareTableDir);
    if (!directory) {
        fprintf(stderr, "zonegen: cannot open %s: %s\n", kFirmwareTableDir, strerror(errno));
        AcpiOsPrintf("Failed to open dir %s\n", kFirmwareTableDir);
        return false;
    }
    AcpiGbl_Optind = 0;
    while (dirent* entry = readdir(directory)) {
        AcpiOsPrintf("Processing table %s\n", entry->d_name);
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        char path[512];
        snprintf(path, sizeof(path), "%s/%s", kFirmwareTableDir, entry->d_name);
        if (AcpiFailure(AcGetAllTablesFromFile(path, false, list_head))) {
            ReportUnreadableTableFile(path, true);
            AcpiOsPrintf("Failed to process %s\n", entry->d_name);
            continue;
        }
        AcpiGbl_Optind++;
    }
    closedir(directory);
    return true;
}

// Brings up the interpreter around the installed tables; a failing stage
// skips the rest, and the conversion still runs on whatever was loaded.
void RunInterpreterStages()
{
    AcpiStatus status = HsInstallTables();
    if (AcpiFailure(status)) {
        AcpiOsPrintf("**** Could not install ACPI tables, %s\n", AcpiFormatException(status));
        return;
    }
    if (AcpiFailure(HsInstallEarlyHandlers())) {
        return;
    }
    status = AcpiEnableSubsystem(0x72);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("**** Could not EnableSubsystem, %s\n", AcpiFormatException(status));
        return;
    }
    status = HsLoadTables();
    if (AcpiGbl_HsLoadOnly) {
        return;
    }
    if (AcpiFailure(status)) {
        AcpiOsPrintf("**** Could not load ACPI tables, %s\n", AcpiFormatException(status));
        return;
    }
    // Not examined on purpose: a handler that cannot be installed leaves its
    // objects unhandled, and the conversion still runs.
    (void)HsInstallLateHandlers();
    status = AcpiInitializeObjects(0x72);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("**** Could not InitializeObjects, %s\n", AcpiFormatException(status));
        return;
    }
    HsMiscellaneousTests();
}

}  // namespace

int main(int argc, char** argv)
{
    // Control-C leaves with _Exit, which flushes nothing: whole lines go out at once.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (getuid() != 0) {
        fprintf(stderr, "You must be root to run this tool!\n");
        return 0;
    }

    int option_value;
    while ((option_value = getopt_long_only(argc, argv, "hvo:d", long_options, nullptr)) != -1) {
        switch (option_value) {
        case 'h':
            PrintUsage();
            return 0;
        case 'v':
            printf("Version: %s\n", kVersion);
            return 0;
        case 'o':
            output_path = optarg;
            break;
        case 'd':
            debug_log = true;
            break;
        default:
            break;  // the parser has already said what was wrong
        }
    }

    AcpiGbl_DisablePrints = 1;
    signal(SIGINT, HsSignalHandler);
    // A mask inherited from whoever started us must not hold Control-C back.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer sets up a thread's signal bookkeeping when it first
    // needs it, and can lose the signal that makes it do so: the first
    // Control-C.  A null signal to ourselves sets it up now.
    kill(getpid(), 0);
#endif
    AcpiDbgLevel = 0x0B;
    AcpiDbgLayer = 0xFFFFFFFF;

    AcpiStatus status = AcpiInitializeSubsystem();
    if (debug_log) {
        // The OS layer's start has pointed the console at standard output,
        // which stays the user's; the log goes beside it.
        AcpiOsRedirectOutput(stderr);
        AcpiGbl_DisablePrints = 0;
    }
    AcpiOsCaptureSignalOutput();
    if (AcpiFailure(status)) {
        return FailStartup(status, "AcpiInitializeSubsystem", 323);
    }
    AcpiGbl_MaxLoopIterations = 400;
    status = AcpiInitializeDebugger();
    if (AcpiFailure(status)) {
        return FailStartup(status, "AcpiInitializeDebugger", 335);
    }

    printf("%s \n%s\n\n", "Qorval Tables Extraction Utility",
           "Converts the firmware's ACPI thermal tables into a calorid configuration");

    // Without options the first file is argv[1] and a lone unknown option
    // counts as a file name.  With -o or -d the parser has moved the options
    // ahead of the file names, so the first file stands where it stopped: two
    // arguments for "-o DIR", one for "-oDIR", "--out_dir=DIR" and "-d".
    int threshold = 2;
    AcpiGbl_Optind = 1;
    if (output_path || debug_log) {
        AcpiGbl_Optind = optind;
        threshold = optind + 1;
    }
    if (argc < threshold) {
        if (!ReadFirmwareTables(&table_files)) {
            TerminateOsLayer();
            return 0;
        }
    } else {
        for (; AcpiGbl_Optind < argc; AcpiGbl_Optind++) {
            const char* path = argv[AcpiGbl_Optind];
            AcpiOsPrintf("Getting default tables %s\n", path);
            if (AcpiFailure(AcGetAllTablesFromFile(path, false, &table_files))) {
                ReportUnreadableTableFile(path, false);
                TerminateOsLayer();
                return ZONEGEN_EXIT_BAD_TABLE_FILE;
            }
        }
    }
    printf("\n");

    if (AcpiFailure(HsBuildLocalTables(table_files))) {
        TerminateOsLayer();
        return 0;
    }
    RunInterpreterStages();
    table_converter_main(output_path);

    AcpiTerminateDebugger();
    TerminateOsLayer();
    return config_write_failed ? ZONEGEN_EXIT_NOT_WRITTEN : ZONEGEN_EXIT_SUCCESS;
}
