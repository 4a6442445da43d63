// Captures what the OS layer prints while an object of this class lives.
#pragma once

#include <cstdio>
#include <string>

namespace zgtest {

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything printed so far.
    std::string Text();

private:
    FILE* stream_;
    FILE* saved_output_;
    int saved_disable_;
};

}  // namespace zgtest
