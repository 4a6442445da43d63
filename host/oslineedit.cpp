// The command-line editor: insertion and deletion anywhere in the line,
// cursor movement and recall of earlier commands, echoed as a terminal
// expects.  AcpiOsGetLine runs it on standard input and output.
#include <cstdio>
#include <cstring>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "host/oslineedit_internal.h"

namespace {

// Line editing over OslLineIo: the line lives in the caller's buffer with
// the cursor somewhere inside it; the echo keeps the terminal in step.
class LineEditor {
public:
    // Keeps a reference to io, so io must outlive the editor. The buffer needs capacity + 1 bytes,
    // the last one for the terminator.
    LineEditor(const OslLineIo& io, char* buffer, uint32_t capacity)
        : io_(io), buffer_(buffer), capacity_(capacity)
    {
    }

    // Handles one byte at a time until Enter, end of input, a failed escape sequence or a full
    // line. *bytes_read is written only on Enter.
    AcpiStatus Run(uint32_t* bytes_read)
    {
        // A line that fills the buffer is an overflow even before Enter.
        while (end_ < capacity_) {
            const int byte = io_.read_byte(io_.context);
            if (byte == EOF) {
                return Finish(AE_ERROR);
            }
            if (byte == '\n' || byte == '\r' || byte == 0) {
                Echo("\n", 1);
                if (bytes_read != nullptr) {
                    *bytes_read = end_;
                }
                return Finish(AE_OK);
            }
            if (byte == '\t') {
                continue;
            }
            if (byte == 0x7F) {
                DeleteBeforeCursor();
                continue;
            }
            if (byte == 0x1B) {
                const AcpiStatus status = HandleEscape();
                // A history request that finds no entry also arrives here and ends the line with
                // AE_ERROR.
                if (AcpiFailure(status)) {
                    return Finish(status);
                }
                continue;
            }
            Insert(static_cast<char>(byte));
        }
        return Finish(AE_BUFFER_OVERFLOW);
    }

private:
    AcpiStatus Finish(AcpiStatus status)
    {
        // Runs on each way out, so the buffer is a valid string after errors too. end_ never
        // exceeds capacity_, which keeps the index inside the buffer.
        buffer_[end_] = '\0';
        return status;
    }

    void Echo(const char* text, size_t length)
    {
        if (length != 0) {
            io_.write(io_.context, text, length);
        }
    }

    void MoveBack(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            Echo("\b", 1);
        }
    }

    void Blank(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            Echo(" ", 1);
        }
    }

    // Opens a gap at the cursor and redraws from there. Adding b to "ac" with the cursor after a
    // echoes "bc", then one backspace puts the terminal cursor before c.
    void Insert(char character)
    {
        // The regions overlap, hence memmove.
        memmove(buffer_ + cursor_ + 1, buffer_ + cursor_, end_ - cursor_);
        buffer_[cursor_] = character;
        ++end_;
        Echo(buffer_ + cursor_, end_ - cursor_);
        ++cursor_;
        MoveBack(end_ - cursor_);
    }

    void DeleteBeforeCursor()
    {
        if (cursor_ == 0) {
            return;
        }
        memmove(buffer_ + cursor_ - 1, buffer_ + cursor_, end_ - cursor_);
        --cursor_;
        --end_;
        Echo("\b", 1);
        Echo(buffer_ + cursor_, end_ - cursor_);
        Blank(1);
        // One step more than the tail, for the blank that wiped the old last character. Deleting b
        // from "abc" echoes a backspace, "c" and a space, then two backspaces.
        MoveBack(end_ - cursor_ + 1);
    }

    // Replaces the whole line, on screen too, with a history entry.
    void ReplaceLine(const char* text)
    {
        // Goes to the start of the line, overwrites the old text with spaces and returns, so a
        // shorter entry leaves no remains on screen.
        MoveBack(cursor_);
        Blank(end_);
        MoveBack(end_);
        // An entry longer than the line is cut to the capacity. No terminator is copied; Finish
        // adds it.
        const size_t length = strnlen(text, capacity_);
        memcpy(buffer_, text, length);
        end_ = static_cast<uint32_t>(length);
        cursor_ = end_;
        Echo(buffer_, end_);
    }

    AcpiStatus RecallHistory(uint32_t back)
    {
        // Position 0 is the fresh line, not an entry, so history is not asked for it.
        const char* entry = back == 0 ? nullptr : io_.history(io_.context, back);
        if (entry == nullptr) {
            return AE_ERROR;
        }
        history_back_ = back;
        ReplaceLine(entry);
        return AE_OK;
    }

    // ESC [ A/B/C/D are the arrows; ESC [ 1..6 x are other keys, skipped.
    AcpiStatus HandleEscape()
    {
        int byte = io_.read_byte(io_.context);
        if (byte == EOF) {
            return AE_ERROR;
        }
        if (byte != '[') {
            return AE_OK;
        }
        byte = io_.read_byte(io_.context);
        switch (byte) {
        case EOF:
            return AE_ERROR;
        case 'A':
            // From a fresh line the first press asks for entry 1 and the next for 2; the down
            // arrow then asks for 1 again.
            return RecallHistory(history_back_ + 1);
        case 'B':
            return RecallHistory(history_back_ == 0 ? 0 : history_back_ - 1);
        case 'C':
            if (cursor_ < end_) {
                // Printing the character already under the cursor moves the terminal one column
                // right without changing the text.
                Echo(buffer_ + cursor_, 1);
                ++cursor_;
            }
            return AE_OK;
        case 'D':
            if (cursor_ > 0) {
                Echo("\b", 1);
                --cursor_;
            }
            return AE_OK;
        default:
            break;
        }
        // These keys send one more byte, which must be consumed here or Run would insert it as
        // text.
        if (byte >= '1' && byte <= '6') {
            if (io_.read_byte(io_.context) == EOF) {
                return AE_ERROR;
            }
        }
        return AE_OK;
    }

    const OslLineIo& io_;
    char* buffer_;
    uint32_t capacity_;  // characters, the terminator not counted
    uint32_t end_ = 0;
    uint32_t cursor_ = 0;
    uint32_t history_back_ = 0;  // 0 while editing a fresh line
};

int ReadStandardInput(void*)
{
    // getchar returns bytes as unsigned values, so 0xFF stays distinct from EOF.
    return getchar();
}

void WriteStandardOutput(void*, const char* text, size_t length)
{
    fwrite(text, 1, length, stdout);
    // The echo seldom ends in a newline, so without the flush a buffered stdout would hold it
    // back.
    fflush(stdout);
}

const char* DebuggerHistory(void*, uint32_t back)
{
    return AcpiDbGetHistoryEntry(back);
}

}  // namespace

AcpiStatus OslEditLine(const OslLineIo& io, char* buffer, uint32_t buffer_length, uint32_t* bytes_read)
{
    // A length of 0 must be refused before the subtraction below, which would wrap to a huge
    // capacity.
    if (buffer == nullptr || buffer_length == 0) {
        return AE_BAD_PARAMETER;
    }
    LineEditor editor(io, buffer, buffer_length - 1);
    return editor.Run(bytes_read);
}

AcpiStatus AcpiOsGetLine(char* buffer, uint32_t buffer_length, uint32_t* bytes_read)
{
    const OslLineIo io{ReadStandardInput, WriteStandardOutput, DebuggerHistory, nullptr};
    return OslEditLine(io, buffer, buffer_length, bytes_read);
}
