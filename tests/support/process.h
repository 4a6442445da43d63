// Runs a program as a child process and captures what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zgtest {

struct ProcessResult {
    int exit_status = -1;  // 0..255, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the arguments; `prepare` runs in the child just
// before exec and returns false to make the child fail with status 127.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& working_dir = "",
                         const std::function<bool()>& prepare = {});

// Path of the built zonegen binary.
std::string ZonegenBinary();

// What a private mount namespace shows in place of the machine's sysfs files.
struct SysfsView {
    // Files of /sys/firmware/acpi/tables by name; null keeps the real directory.
    std::optional<std::map<std::string, std::string>> firmware_tables;
    std::vector<std::string> firmware_subdirs;
    // Hide /sys/firmware/acpi/tables altogether.
    bool no_firmware_dir = false;
    // Content of /sys/class/dmi/id/product_name; null keeps the real /sys/class.
    std::optional<std::string> product_name;
};

// Says whether private mount namespaces can be made here; if not, why.
bool PrivateMountsAvailable(std::string* reason);

// Runs argv in a private mount namespace whose sysfs shows `view`.
ProcessResult RunWithSysfs(const SysfsView& view, const std::vector<std::string>& argv,
                           const std::string& working_dir = "");

// A child the test watches while it runs: its output is read as it comes,
// it can be signalled, and Finish waits for its end.  A child still running
// when this goes is killed and reaped.
class RunningProcess {
public:
    RunningProcess(const std::vector<std::string>& argv, const std::string& working_dir,
                   const std::function<bool()>& prepare);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads until the stream (out or err of the result) holds `text` `count`
    // times; false when the child closed its output or the time ran out first.
    bool WaitFor(std::string ProcessResult::*stream, const std::string& text, size_t count,
                 std::chrono::milliseconds timeout);
    bool Signal(int signal_number);
    // Reads to the end and reaps the child; one still running at the timeout
    // is killed and reported with exit_status -1.
    ProcessResult Finish(std::chrono::milliseconds timeout);

private:
    // Reads what is there within timeout_ms; false once both pipes are closed.
    bool ReadSome(int timeout_ms);
    void KillAndReap();

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};  // the child's standard output and standard error
    ProcessResult result_;
};

// Starts argv in a private mount namespace whose sysfs shows `view`.
std::unique_ptr<RunningProcess> StartWithSysfs(const SysfsView& view, const std::vector<std::string>& argv,
                                               const std::string& working_dir = "");

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace zgtest
