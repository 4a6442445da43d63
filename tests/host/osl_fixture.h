// Stand-ins for the console, standard input and standard output, shared by
// the tests of the OS services layer, its line editor and the debugger handshake.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "acpi/include/osl.h"

namespace osltest {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string ReadBack(FILE* stream)
{
    fflush(stream);
    rewind(stream);
    std::string text;
    int character;
    while ((character = fgetc(stream)) != EOF) {
        text.push_back(static_cast<char>(character));
    }
    return text;
}

// Saves the output globals and points the console and debug file at
// temporary streams; everything is put back afterwards.
class OutputCapture {
public:
    OutputCapture()
        : saved_disable_(AcpiGbl_DisablePrints),
          saved_output_(AcpiGbl_OutputFile),
          saved_debug_(AcpiGbl_DebugFile),
          saved_flags_(AcpiGbl_DbOutputFlags),
          console_(tmpfile()),
          debug_(tmpfile())
    {
        AcpiGbl_DisablePrints = 0;
        AcpiOsRedirectOutput(console_);
        AcpiGbl_DebugFile = nullptr;
    }
    ~OutputCapture()
    {
        AcpiGbl_DisablePrints = saved_disable_;
        AcpiGbl_OutputFile = saved_output_;
        AcpiGbl_DebugFile = saved_debug_;
        AcpiGbl_DbOutputFlags = saved_flags_;
        fclose(console_);
        fclose(debug_);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    FILE* console() const { return console_; }
    FILE* debug() const { return debug_; }

private:
    int saved_disable_;
    FILE* saved_output_;
    FILE* saved_debug_;
    uint8_t saved_flags_;
    FILE* console_;
    FILE* debug_;
};

// Puts another descriptor in place of a standard one until destroyed.
class DescriptorSwap {
public:
    DescriptorSwap(int target, int replacement) : target_(target), saved_(dup(target))
    {
        fflush(stdout);
        dup2(replacement, target_);
        clearerr(stdin);
    }
    ~DescriptorSwap()
    {
        fflush(stdout);
        dup2(saved_, target_);
        close(saved_);
        clearerr(stdin);
    }
    DescriptorSwap(const DescriptorSwap&) = delete;
    DescriptorSwap& operator=(const DescriptorSwap&) = delete;

private:
    int target_;
    int saved_;
};

// A pipe holding `input` whose read end stands in for standard input.
class PipedStdin {
public:
    explicit PipedStdin(const std::string& input)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(ends[1]);
        read_end_ = ends[0];
        swap_ = new DescriptorSwap(STDIN_FILENO, read_end_);
    }
    ~PipedStdin()
    {
        delete swap_;
        close(read_end_);
    }
    PipedStdin(const PipedStdin&) = delete;
    PipedStdin& operator=(const PipedStdin&) = delete;

private:
    int read_end_ = -1;
    DescriptorSwap* swap_ = nullptr;
};

// Standard output captured in a temporary file.
class CapturedStdout {
public:
    CapturedStdout() : file_(tmpfile()), swap_(STDOUT_FILENO, fileno(file_)) {}
    ~CapturedStdout() { fclose(file_); }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string Text()
    {
        fflush(stdout);
        return ReadBack(file_);
    }

private:
    FILE* file_;
    DescriptorSwap swap_;
};

}  // namespace osltest
