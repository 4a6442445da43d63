/*
 * Replaces process-wide state, the current directory or descriptor 1, and restores it on
 * destruction. Nested objects of one class must therefore end in reverse order.
 */
#include "tests/support/workdir.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zgtest {

WorkDir::WorkDir()
{
    char* current = getcwd(nullptr, 0);
    saved_ = current ? current : "/";
    std::free(current);
    if (dir_.path().empty() || chdir(dir_.path().c_str()) != 0) {
        std::abort();
    }
}

WorkDir::~WorkDir()
{
    // Runs before dir_ is destroyed, so the process has left the directory by the time it is
    // removed.
    if (chdir(saved_.c_str()) != 0) {
        std::abort();
    }
}

CapturedStdout::CapturedStdout()
{
    // Sends text buffered earlier to the old output, not into the capture.
    fflush(stdout);
    char pattern[] = "/tmp/zonegen-stdout-XXXXXX";
    capture_fd_ = mkstemp(pattern);
    if (capture_fd_ < 0) {
        std::abort();
    }
    unlink(pattern);
    saved_fd_ = dup(STDOUT_FILENO);
    dup2(capture_fd_, STDOUT_FILENO);
}

CapturedStdout::~CapturedStdout()
{
    fflush(stdout);
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    close(capture_fd_);
}

std::string CapturedStdout::Text()
{
    fflush(stdout);
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    for (;;) {
        // pread leaves alone the file offset that descriptor 1 shares, so later writes still
        // append.
        const ssize_t count = pread(capture_fd_, chunk, sizeof(chunk), offset);
        if (count <= 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(count));
        offset += count;
    }
    return text;
}

}  // namespace zgtest
