// Tests of the command-line editor: editing, history recall, overflow and
// the standard-input front end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/osl.h"
#include "host/oslineedit_internal.h"
#include "tests/host/osl_fixture.h"

namespace {

using osltest::CapturedStdout;
using osltest::PipedStdin;

// What a terminal shows after the echo: backspace moves left, other
// characters overwrite, a newline ends the line.  Trailing blanks dropped.
std::string ScreenAfter(const std::string& echo)
{
    // An echo of "ab", backspace, blank, backspace, "c" comes out as "ac": the blank overwrites
    // the b, the second backspace returns to column 1, and c lands there.
    std::string screen;
    size_t column = 0;
    for (char character : echo) {
        if (character == '\n') {
            break;
        }
        if (character == '\b') {
            if (column > 0) {
                --column;
            }
            continue;
        }
        // The column moves right only after a cell has been written, so it is at most
        // screen.size(); one push_back is enough and the index below stays in range.
        if (column == screen.size()) {
            screen.push_back(character);
        } else {
            screen[column] = character;
        }
        ++column;
    }
    // An erased cell and a typed blank look alike here, so an expected line must not end in
    // blanks.
    while (!screen.empty() && screen.back() == ' ') {
        screen.pop_back();
    }
    return screen;
}

// Scripted input, recorded echo and a history whose first entry is the newest.
struct LineScript {
    std::string input;
    size_t position = 0;
    std::string echo;
    std::vector<std::string> history;

    // The callbacks capture nothing and reach the script through the context pointer, which is
    // this object. The script must outlive the returned value and stay at its address while the
    // editor runs.
    OslLineIo Io()
    {
        return OslLineIo{
            [](void* context) {
                auto* script = static_cast<LineScript*>(context);
                if (script->position >= script->input.size()) {
                    return EOF;
                }
                // The cast to unsigned char keeps bytes from 0x80 up non-negative; a byte 0xFF
                // could otherwise look like EOF.
                return static_cast<int>(static_cast<unsigned char>(script->input[script->position++]));
            },
            [](void* context, const char* text, size_t length) {
                static_cast<LineScript*>(context)->echo.append(text, length);
            },
            [](void* context, uint32_t back) -> const char* {
                auto* script = static_cast<LineScript*>(context);
                // back counts from 1: with two entries, 2 gives history[1] and 3 gives null.
                if (back == 0 || back > script->history.size()) {
                    return nullptr;
                }
                return script->history[back - 1].c_str();
            },
            this,
        };
    }
};

TEST(OslLineInput, EditsLikeATerminal)
{
    struct Case {
        const char* name;
        std::string input;
        AcpiStatus status;
        const char* line;
    };
    const std::string up = "\x1b[A";
    const std::string down = "\x1b[B";
    const std::string right = "\x1b[C";
    const std::string left = "\x1b[D";
    // Literals are split after \x7f because a hex escape swallows following hex digits such as d
    // or a. In the editable-history row, left puts the cursor before the t of "newest", delete
    // removes the s and S goes in its place. Rows whose input runs out expect AE_ERROR with the
    // text so far.
    const Case cases[] = {
        {"enter", "show\n", AE_OK, "show"},
        {"carriage return", "ab\r", AE_OK, "ab"},
        {"zero byte", std::string("ab\0cd", 5), AE_OK, "ab"},
        {"tab ignored", "a\tb\t\n", AE_OK, "ab"},
        {"delete", "abc\x7f" "d\n", AE_OK, "abd"},
        {"delete at start", "\x7f" "a\n", AE_OK, "a"},
        {"insert after left", "ac" + left + "b\n", AE_OK, "abc"},
        {"delete after left", "abc" + left + left + "\x7f\n", AE_OK, "bc"},
        {"right after left", "ab" + left + right + "c\n", AE_OK, "abc"},
        {"arrows stop at the ends", left + "a" + right + right + "b\n", AE_OK, "ab"},
        {"other keys skipped", "a\x1b[3~b\x1b[6~\n", AE_OK, "ab"},
        {"lone escape pair skipped", "a\x1bOb\n", AE_OK, "ab"},
        {"up fetches newest", up + "\n", AE_OK, "newest"},
        {"up twice fetches older", "x" + up + up + "\n", AE_OK, "older entry"},
        {"down comes back", up + up + down + "!\n", AE_OK, "newest!"},
        {"history line is editable", up + left + "\x7f" "S\n", AE_OK, "neweSt"},
        {"up beyond history", up + up + up, AE_ERROR, "older entry"},
        {"down from fresh line", "ab" + down, AE_ERROR, "ab"},
        {"end of input", "abc", AE_ERROR, "abc"},
        {"end inside escape", "a\x1b[", AE_ERROR, "a"},
        {"end inside key sequence", "a\x1b[2", AE_ERROR, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineScript script{c.input, 0, "", {"newest", "older entry"}};
        char buffer[32];
        // The # filler makes the string comparison depend on the editor writing the terminator
        // itself.
        memset(buffer, '#', sizeof(buffer));
        uint32_t bytes_read = 99;
        EXPECT_EQ(OslEditLine(script.Io(), buffer, sizeof(buffer), &bytes_read), c.status);
        EXPECT_STREQ(buffer, c.line);
        if (c.status == AE_OK) {
            EXPECT_EQ(bytes_read, strlen(c.line));
            EXPECT_EQ(ScreenAfter(script.echo), c.line);
            EXPECT_EQ(script.echo.back(), '\n');
        }
    }
}

// Four bytes hold three characters and the terminator. The overflow comes with the third
// character, before the editor looks for a newline, so position stays at 3 and "def" is unread.
TEST(OslLineInput, FullBufferOverflowsWithoutReadingFurther)
{
    LineScript typed{"abcdef\n", 0, "", {}};
    char buffer[4];
    uint32_t bytes_read = 99;
    EXPECT_EQ(OslEditLine(typed.Io(), buffer, sizeof(buffer), &bytes_read), AE_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(typed.position, 3U);

    LineScript recalled{"\x1b[A\n", 0, "", {"abcdef"}};
    EXPECT_EQ(OslEditLine(recalled.Io(), buffer, sizeof(buffer), &bytes_read), AE_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "abc");

    LineScript any{"a\n", 0, "", {}};
    EXPECT_EQ(OslEditLine(any.Io(), buffer, 0, &bytes_read), AE_BAD_PARAMETER);
}

// The inner block puts the real descriptors back before the expectations, so a failure message
// does not end up in the capture. The text must be fetched inside it, while the temporary file is
// still open.
TEST(OslLineInput, GetLineReadsStandardInputAndEchoesToStandardOutput)
{
    char buffer[64];
    uint32_t bytes_read = 0;
    std::string echo;
    AcpiStatus status;
    {
        PipedStdin input("ab\x7f" "c\n");
        CapturedStdout output;
        status = AcpiOsGetLine(buffer, sizeof(buffer), &bytes_read);
        echo = output.Text();
    }
    EXPECT_EQ(status, AE_OK);
    EXPECT_STREQ(buffer, "ac");
    EXPECT_EQ(bytes_read, 2U);
    EXPECT_EQ(ScreenAfter(echo), "ac");

    // The pipe holds no bytes and its write end is closed, so the first read meets end of input.
    PipedStdin empty("");
    EXPECT_EQ(AcpiOsGetLine(buffer, sizeof(buffer), &bytes_read), AE_ERROR);
}

}  // namespace
