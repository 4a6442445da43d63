// A fresh temporary working directory for tests that write files, and a
// capture of what the code under test writes to standard output.
#pragma once

#include <string>

#include "tests/support/tempdir.h"

namespace zgtest {

// Changes into a new temporary directory; changes back and removes it on destruction.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    std::string saved_;
};

// Redirects file descriptor 1 into a temporary file while it lives.
class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    // Everything written to standard output so far.
    std::string Text();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

}  // namespace zgtest
