// The thermal configuration writer: the document's fixed text, the PPCC
// block, and the copy of finished files into the output directory.
#include <cerrno>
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

bool DirectoryExists(const char* path)
{
    DIR* directory = opendir(path);
    if (!directory) {
        return false;
    }
    closedir(directory);
    return true;
}

// Copies source into the temporary file at fd; false on any read, write or close failure.
bool CopyInto(FILE* source, int fd)
{
    FILE* target = fdopen(fd, "wb");
    if (!target) {
        close(fd);
        return false;
    }
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const size_t count = fread(chunk, 1, sizeof(chunk), source);
        if (count > 0 && fwrite(chunk, 1, count, target) != count) {
            ok = false;
            break;
        }
        if (count < sizeof(chunk)) {
            ok = !ferror(source);
            break;
        }
    }
    ok = ok && fflush(target) == 0 && fsync(fileno(target)) == 0;
    return fclose(target) == 0 && ok;
}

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
    thermal_conf_fp = fopen(file_name, "w");
    if (!thermal_conf_fp) {
        return 0;
    }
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
    const int result = fclose(thermal_conf_fp);
    thermal_conf_fp = nullptr;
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
// and a failed copy keeps the earlier target.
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
    FILE* source = fopen(source_name, "rb");
    if (source) {
        char temporary_path[kTargetPathSize + 16];
        snprintf(temporary_path, sizeof(temporary_path), "%s.XXXXXX", target_path);
        const int fd = mkstemp(temporary_path);
        if (fd >= 0) {
            ApplyCreationMode(fd);
            if (CopyInto(source, fd) && rename(temporary_path, target_path) == 0) {
                status = 0;
            } else {
                unlink(temporary_path);
            }
        }
        fclose(source);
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
