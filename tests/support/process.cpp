// Child processes for end-to-end tests, optionally in a private mount namespace.
#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zgtest {

namespace {

constexpr const char* kFirmwareTables = "/sys/firmware/acpi/tables";

// Drains both pipes until the child closes them.
void CollectOutput(int out_fd, int err_fd, ProcessResult* result)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result->out, &result->err};
    int open_count = 2;
    // Both pipes are watched together, because a child that fills one while the parent waits on
    // the other would block for good.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; i++) {
            // POLLHUP and POLLERR count as well: the read then returns what is left, or 0 or an
            // error, which retires the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            close(fds[i].fd);
            // poll skips negative descriptors, so a closed pipe no longer wakes the loop while the
            // other is still open.
            fds[i].fd = -1;
            open_count--;
        }
    }
}

bool MountTmpfs(const char* where)
{
    return mount("none", where, "tmpfs", 0, "mode=0755") == 0;
}

// Replaces the firmware table directory and the DMI product name inside the
// child's own mount namespace; the machine's view is left alone.
bool PrepareSysfs(const SysfsView& view)
{
    if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Mounts inherited as shared would carry the changes below back to the machine, so this must
    // come before the first tmpfs.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    if (view.no_firmware_dir && !MountTmpfs("/sys/firmware")) {
        return false;
    }
    if (view.firmware_tables) {
        struct stat st;
        // The path is also missing when no_firmware_dir has just hidden it. Sysfs allows no mkdir,
        // so the directories are then built on a tmpfs over /sys/firmware.
        if (stat(kFirmwareTables, &st) != 0) {
            if (!MountTmpfs("/sys/firmware") || mkdir("/sys/firmware/acpi", 0755) != 0 ||
                mkdir(kFirmwareTables, 0755) != 0) {
                return false;
            }
        } else if (!MountTmpfs(kFirmwareTables)) {
            return false;
        }
        for (const auto& [name, content] : *view.firmware_tables) {
            if (!WriteFile(std::string(kFirmwareTables) + "/" + name, content)) {
                return false;
            }
        }
        // Subdirectories are made only when firmware_tables is set, as they need the tmpfs mounted
        // for it.
        for (const auto& subdir : view.firmware_subdirs) {
            if (mkdir((std::string(kFirmwareTables) + "/" + subdir).c_str(), 0755) != 0) {
                return false;
            }
        }
    }
    if (view.product_name) {
        // The tmpfs hides the whole of /sys/class, so only the DMI path made here is visible under
        // it.
        if (!MountTmpfs("/sys/class") || mkdir("/sys/class/dmi", 0755) != 0 ||
            mkdir("/sys/class/dmi/id", 0755) != 0 ||
            !WriteFile("/sys/class/dmi/id/product_name", *view.product_name)) {
            return false;
        }
    }
    return true;
}

// Forks the child with its standard output and error on pipes (returned
// through out_fd and err_fd) and standard input on /dev/null; -1 on failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& working_dir,
            const std::function<bool()>& prepare, int* out_fd, int* err_fd)
{
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0) {
        return -1;
    }
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
        }
        // If the child kept the read ends, its writes would not fail once the parent has closed
        // its own.
        close(out_pipe[0]);
        close(err_pipe[0]);
        // The directory is entered before prepare runs, so its path is resolved before any mounts
        // change.
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
            // _exit skips the exit handlers and the stdio buffers copied from the parent, which
            // must not run or be flushed a second time here.
            _exit(127);
        }
        if (prepare && !prepare()) {
            _exit(127);
        }
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv needs a null pointer at the end of the list. The other entries point into argv,
        // which stays alive up to the call.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent has to drop its write ends, or the pipes would never reach end of file and the
    // readers would wait for ever.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return -1;
    }
    *out_fd = out_pipe[0];
    *err_fd = err_pipe[0];
    return pid;
}

// A child that calls exit(3) gives 3; one ended by a signal has no exit code and gives -1.
int ExitStatusOf(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Matches do not overlap: "aa" is found once in "aaa", because the search resumes behind each
// match. The part must not be empty, or the search would not move on.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        count++;
    }
    return count;
}

// Rounds down to whole milliseconds and stops at 0, so 0.4 ms left counts as none. A negative
// value must not come out, since poll takes it as no time limit.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::function<bool()>& prepare)
{
    ProcessResult result;
    int out_fd = -1;
    int err_fd = -1;
    const pid_t pid = Spawn(argv, working_dir, prepare, &out_fd, &err_fd);
    if (pid < 0) {
        return result;
    }
    // The output is read to its end before the wait. A child that prints more than a pipe holds
    // would otherwise block on its write and never exit.
    CollectOutput(out_fd, err_fd, &result);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.exit_status = ExitStatusOf(wait_status);
    return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const std::string& working_dir,
                               const std::function<bool()>& prepare)
{
    // If this fails, pid_ is -1 and both descriptors stay -1, so Signal and ReadSome return false
    // and Finish returns the untouched result with status -1.
    pid_ = Spawn(argv, working_dir, prepare, &fds_[0], &fds_[1]);
}

RunningProcess::~RunningProcess()
{
    KillAndReap();
    for (int& fd : fds_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

// Makes one poll and at most one read per pipe. It also returns true when nothing came in time or
// a signal broke the wait, so callers keep their own deadline.
bool RunningProcess::ReadSome(int timeout_ms)
{
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) {
        return false;
    }
    const int ready = poll(fds, 2, timeout_ms);
    if (ready <= 0) {
        return ready == 0 || errno == EINTR;
    }
    std::string* sinks[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; i++) {
        if (fds_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fds_[i], buffer, sizeof(buffer));
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
            continue;
        }
        close(fds_[i]);
        fds_[i] = -1;
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
}

bool RunningProcess::WaitFor(std::string ProcessResult::*stream, const std::string& text, size_t count,
                             std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count covers all output since the start, not just what is new: to await a second
    // "ready", pass 2. Text that has already been read satisfies the call without waiting.
    while (Occurrences(result_.*stream, text) < count) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !ReadSome(left)) {
            return Occurrences(result_.*stream, text) >= count;
        }
    }
    return true;
}

// pid_ is -1 once the child is reaped. The guard matters because kill with -1 signals every
// process the caller may signal, and an old pid could belong to another process.
bool RunningProcess::Signal(int signal_number)
{
    return pid_ > 0 && kill(pid_, signal_number) == 0;
}

ProcessResult RunningProcess::Finish(std::chrono::milliseconds timeout)
{
    // One deadline covers reading and reaping: with a timeout of 5 s, 3 s spent on reading leave 2
    // s for the child to end.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (MillisecondsLeft(deadline) > 0 && ReadSome(MillisecondsLeft(deadline))) {
    }
    if (pid_ <= 0) {
        return result_;
    }
    // The pipes may close a moment before the child can be reaped.
    int wait_status = 0;
    // waitpid has no timeout, so the child is polled every millisecond until the deadline.
    pid_t reaped = waitpid(pid_, &wait_status, WNOHANG);
    while (reaped == 0 && MillisecondsLeft(deadline) > 0) {
        usleep(1000);
        reaped = waitpid(pid_, &wait_status, WNOHANG);
    }
    if (reaped == pid_) {
        result_.exit_status = ExitStatusOf(wait_status);
        pid_ = -1;
    } else {
        // Reached when the child still runs at the deadline and also when waitpid failed; both are
        // reported as -1.
        KillAndReap();
        result_.exit_status = -1;
    }
    return result_;
}

void RunningProcess::KillAndReap()
{
    if (pid_ <= 0) {
        return;
    }
    // SIGKILL cannot be caught or ignored, so the wait below, which has no time limit, is for a
    // child that is bound to end.
    kill(pid_, SIGKILL);
    int wait_status = 0;
    while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string ZonegenBinary()
{
    return ZONEGEN_BINARY;
}

bool PrivateMountsAvailable(std::string* reason)
{
    if (geteuid() != 0) {
        *reason = "needs root to make a private mount namespace with a tmpfs over sysfs";
        return false;
    }
    // The attempt is made in a child, so this process keeps its own namespace. Setting
    // product_name makes PrepareSysfs mount a tmpfs too, so that is tried along with unshare; if a
    // step fails, the child exits with 127 instead of the 0 of /bin/true.
    ProcessResult probe = RunProcess({"/bin/true"}, "", [] { return PrepareSysfs(SysfsView{{}, {}, false, "probe"}); });
    if (probe.exit_status != 0) {
        *reason = "this machine refuses private mount namespaces (unshare/mount failed)";
        return false;
    }
    return true;
}

ProcessResult RunWithSysfs(const SysfsView& view, const std::vector<std::string>& argv,
                           const std::string& working_dir)
{
    // Capturing the view by reference is enough, because the child has used it before RunProcess
    // returns.
    return RunProcess(argv, working_dir, [&view] { return PrepareSysfs(view); });
}

std::unique_ptr<RunningProcess> StartWithSysfs(const SysfsView& view, const std::vector<std::string>& argv,
                                               const std::string& working_dir)
{
    // The child prepares its namespace right after the fork, before this returns.
    return std::make_unique<RunningProcess>(argv, working_dir, [&view] { return PrepareSysfs(view); });
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // An empty file and one that cannot be opened both end as an empty string, so callers cannot
    // tell them apart.
    content << in.rdbuf();
    return content.str();
}

bool WriteFile(const std::string& path, const std::string& content)
{
    // An existing file is emptied first and a missing one is created, but its directory must
    // already exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

}  // namespace zgtest
