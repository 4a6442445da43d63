// Child processes for end-to-end tests, optionally in a private mount namespace.
#include "tests/support/process.h"

#include <cerrno>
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
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; i++) {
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
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    if (view.no_firmware_dir && !MountTmpfs("/sys/firmware")) {
        return false;
    }
    if (view.firmware_tables) {
        struct stat st;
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
        for (const auto& subdir : view.firmware_subdirs) {
            if (mkdir((std::string(kFirmwareTables) + "/" + subdir).c_str(), 0755) != 0) {
                return false;
            }
        }
    }
    if (view.product_name) {
        if (!MountTmpfs("/sys/class") || mkdir("/sys/class/dmi", 0755) != 0 ||
            mkdir("/sys/class/dmi/id", 0755) != 0 ||
            !WriteFile("/sys/class/dmi/id/product_name", *view.product_name)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& working_dir,
                         const std::function<bool()>& prepare)
{
    ProcessResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0) {
        return result;
    }
    if (pipe(err_pipe) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
        }
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
            _exit(127);
        }
        if (prepare && !prepare()) {
            _exit(127);
        }
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    CollectOutput(out_pipe[0], err_pipe[0], &result);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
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
    return RunProcess(argv, working_dir, [&view] { return PrepareSysfs(view); });
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

}  // namespace zgtest
