// Captures what the OS layer prints while an object of this class lives,
// and puts the output switches and debug masks back afterwards.
#pragma once

#include <cstdint>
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
    // Everything printed since the last Take, then starts afresh.
    std::string Take();

private:
    FILE* stream_;
    FILE* saved_output_;
    int saved_disable_;
    uint8_t saved_flags_;
    uint32_t saved_level_;
    uint32_t saved_layer_;
};

}  // namespace zgtest
