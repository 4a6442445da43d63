// Tests of the OS services layer: output routing, semaphores, threads,
// clocks, hardware stubs, overrides, the debugger handshake and line input.
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "host/osunixxf_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ReadBack(FILE* stream)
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

void CallVprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CallVprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AcpiOsVprintf(format, args);
    va_end(args);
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

// What a terminal shows after the echo: backspace moves left, other
// characters overwrite, a newline ends the line.  Trailing blanks dropped.
std::string ScreenAfter(const std::string& echo)
{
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
        if (column == screen.size()) {
            screen.push_back(character);
        } else {
            screen[column] = character;
        }
        ++column;
    }
    while (!screen.empty() && screen.back() == ' ') {
        screen.pop_back();
    }
    return screen;
}

// Output routing.

TEST(OslOutput, RoutesByFlagsAndDebugFile)
{
    struct Case {
        int disable_prints;
        uint8_t flags;
        bool debug_open;
        bool to_console;
        bool to_debug;
    };
    const Case cases[] = {
        {1, 0x03, true, false, false},  {1, 0x02, false, false, false}, {0, 0x00, true, false, false},
        {0, 0x00, false, false, false}, {0, 0x01, false, true, false},  {0, 0x01, true, false, true},
        {0, 0x02, false, true, false},  {0, 0x02, true, true, false},   {0, 0x03, false, true, false},
        {0, 0x03, true, true, true},
    };
    for (const Case& c : cases) {
        for (bool use_vprintf : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "disable " << c.disable_prints << " flags " << int(c.flags)
                                              << " debug " << c.debug_open << " vprintf " << use_vprintf);
            OutputCapture capture;
            AcpiGbl_DisablePrints = c.disable_prints;
            AcpiGbl_DbOutputFlags = c.flags;
            AcpiGbl_DebugFile = c.debug_open ? capture.debug() : nullptr;
            if (use_vprintf) {
                CallVprintf("line %d\n", 7);
            } else {
                AcpiOsPrintf("line %d\n", 7);
            }
            EXPECT_EQ(ReadBack(capture.console()), c.to_console ? "line 7\n" : "");
            EXPECT_EQ(ReadBack(capture.debug()), c.to_debug ? "line 7\n" : "");
        }
    }
}

TEST(OslOutput, VprintfCutsAt511CharactersButPrintfDoesNot)
{
    const std::string long_text(600, 'x');
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;

    CallVprintf("%s", long_text.c_str());
    EXPECT_EQ(ReadBack(capture.console()), std::string(511, 'x'));

    OutputCapture second;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    AcpiOsPrintf("%s", long_text.c_str());
    EXPECT_EQ(ReadBack(second.console()), long_text);
}

TEST(OslOutput, NullConsoleMeansStandardOutput)
{
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    AcpiOsRedirectOutput(nullptr);
    CapturedStdout out;
    AcpiOsPrintf("to %s\n", "stdout");
    CallVprintf("and %s\n", "again");
    EXPECT_EQ(out.Text(), "to stdout\nand again\n");
}

// Semaphores and locks.

TEST(OslSemaphore, NullHandlesAreRejected)
{
    EXPECT_EQ(AcpiOsCreateSemaphore(1, 0, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsDeleteSemaphore(nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, ACPI_DO_NOT_WAIT), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, 100), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, ACPI_WAIT_FOREVER), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsSignalSemaphore(nullptr, 1), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsCreateLock(nullptr), AE_BAD_PARAMETER);
}

TEST(OslSemaphore, UnitsAreAlwaysOneAtATime)
{
    AcpiSemaphore semaphore = nullptr;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
    ASSERT_NE(semaphore, nullptr);

    const auto start = Clock::now();
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    EXPECT_LT(SecondsSince(start), 0.5);

    // Three units asked for, one posted; two asked for, one taken.
    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 3), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 2, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_DO_NOT_WAIT), AE_TIME);

    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_WAIT_FOREVER), AE_OK);
    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, 100), AE_OK);
    EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
}

TEST(OslSemaphore, TimedWaitOnEmptySemaphoreTimesOut)
{
    AcpiSemaphore semaphore = nullptr;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
    const auto start = Clock::now();
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, 1500), AE_TIME);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 1.4);
    EXPECT_LE(elapsed, 3.0);
    EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
}

TEST(OslSemaphore, PostFromAnotherThreadWakesWaiter)
{
    for (uint16_t timeout : {uint16_t{5000}, ACPI_WAIT_FOREVER}) {
        SCOPED_TRACE(timeout);
        AcpiSemaphore semaphore = nullptr;
        ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
        const auto start = Clock::now();
        std::thread poster([semaphore] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            AcpiOsSignalSemaphore(semaphore, 1);
        });
        EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, timeout), AE_OK);
        const double elapsed = SecondsSince(start);
        poster.join();
        EXPECT_GE(elapsed, 0.05);
        EXPECT_LT(elapsed, 2.5);
        EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
    }
}

TEST(OslSemaphore, LockHoldsOneUnitAndReturnsZeroFlags)
{
    AcpiSpinlock lock = nullptr;
    ASSERT_EQ(AcpiOsCreateLock(&lock), AE_OK);
    EXPECT_EQ(AcpiOsAcquireLock(lock), 0UL);
    EXPECT_EQ(AcpiOsWaitSemaphore(lock, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    AcpiOsReleaseLock(lock, 0);
    EXPECT_EQ(AcpiOsWaitSemaphore(lock, 1, ACPI_DO_NOT_WAIT), AE_OK);
    AcpiOsReleaseLock(lock, 0);
    AcpiOsDeleteLock(lock);
}

TEST(OslSemaphore, DeadlineCarriesNanosecondsIntoSeconds)
{
    struct Case {
        timespec now;
        uint16_t timeout_ms;
        timespec deadline;
    };
    const Case cases[] = {
        {{10, 600000000}, 1500, {12, 100000000}},
        {{10, 500000000}, 500, {11, 0}},
        {{10, 999999999}, 1, {11, 999999}},
        {{10, 0}, 999, {10, 999000000}},
        {{10, 250000000}, 65534, {75, 784000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.timeout_ms);
        const timespec deadline = OslDeadlineAfter(c.now, c.timeout_ms);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}

// Threads and time.

struct ThreadProbe {
    AcpiSemaphore done = nullptr;
    AcpiThreadId thread_id = 0;
};

void RecordThread(void* context)
{
    auto* probe = static_cast<ThreadProbe*>(context);
    probe->thread_id = AcpiOsGetThreadId();
    AcpiOsSignalSemaphore(probe->done, 1);
}

TEST(OslThreads, ExecuteRunsFunctionOnNewThread)
{
    EXPECT_EQ(AcpiOsGetThreadId(), static_cast<AcpiThreadId>(pthread_self()));

    ThreadProbe probe;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &probe.done), AE_OK);
    ASSERT_EQ(AcpiOsExecute(OSL_NOTIFY_HANDLER, RecordThread, &probe), AE_OK);
    ASSERT_EQ(AcpiOsWaitSemaphore(probe.done, 1, 2000), AE_OK);
    EXPECT_NE(probe.thread_id, 0U);
    EXPECT_NE(probe.thread_id, AcpiOsGetThreadId());
    EXPECT_EQ(AcpiOsDeleteSemaphore(probe.done), AE_OK);
}

TEST(OslTime, TimerCountsHundredsOfNanoseconds)
{
    EXPECT_EQ(OslTimerUnits(12, 345), 120003450ULL);
    EXPECT_EQ(OslTimerUnits(0, 999999), 9999990ULL);
    // Well past what 32 bits hold.
    EXPECT_EQ(OslTimerUnits(1700000000, 999999), 17000000009999990ULL);

    timeval before;
    gettimeofday(&before, nullptr);
    const uint64_t timer = AcpiOsGetTimer();
    const uint64_t expected = OslTimerUnits(before.tv_sec, before.tv_usec);
    EXPECT_GE(timer, expected);
    EXPECT_LT(timer - expected, 10000000ULL);
}

TEST(OslTime, SleepAndStallWaitAboutAsLongAsAsked)
{
    auto start = Clock::now();
    AcpiOsSleep(1200);
    double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 1.15);
    EXPECT_LE(elapsed, 2.5);

    start = Clock::now();
    AcpiOsStall(150000);
    elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.14);
    EXPECT_LE(elapsed, 1.0);

    start = Clock::now();
    AcpiOsStall(0);
    AcpiOsSleep(0);
    EXPECT_LT(SecondsSince(start), 0.1);
}

// Memory and simulated hardware.

TEST(OslMemory, PhysicalAddressesAreProcessPointers)
{
    auto* block = static_cast<uint8_t*>(AcpiOsAllocate(32));
    ASSERT_NE(block, nullptr);
    block[31] = 0x5A;
    const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(block));
    void* mapped = AcpiOsMapMemory(address, 32);
    EXPECT_EQ(mapped, block);
    EXPECT_EQ(static_cast<uint8_t*>(mapped)[31], 0x5A);
    AcpiOsUnmapMemory(mapped, 32);
    EXPECT_TRUE(AcpiOsReadable(block, 32));
    EXPECT_TRUE(AcpiOsWritable(block, 32));
    AcpiOsFree(block);
}

TEST(OslHardware, PortReadsAnswerAllOnesForValidWidths)
{
    struct Case {
        uint32_t width;
        AcpiStatus status;
        uint32_t value;
    };
    const Case cases[] = {
        {8, AE_OK, 0xFF},
        {16, AE_OK, 0xFFFF},
        {32, AE_OK, 0xFFFFFFFF},
        {24, AE_BAD_PARAMETER, 0x12345678},
        {64, AE_BAD_PARAMETER, 0x12345678},
        {0, AE_BAD_PARAMETER, 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        uint32_t value = 0x12345678;
        EXPECT_EQ(AcpiOsReadPort(0x80, &value, c.width), c.status);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(AcpiOsWritePort(0x80, 0xAB, 8), AE_OK);
}

TEST(OslHardware, MemoryAndPciReadsAnswerZero)
{
    struct Case {
        uint32_t width;
        AcpiStatus status;
        uint64_t value;
    };
    const Case cases[] = {
        {8, AE_OK, 0},
        {16, AE_OK, 0},
        {32, AE_OK, 0},
        {64, AE_OK, 0},
        {24, AE_BAD_PARAMETER, ~0ULL},
        {128, AE_BAD_PARAMETER, ~0ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        uint64_t value = ~0ULL;
        EXPECT_EQ(AcpiOsReadMemory(0xFED40000, &value, c.width), c.status);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(AcpiOsWriteMemory(0xFED40000, 1, 32), AE_OK);

    AcpiPciId pci_id{0, 0, 0x1F, 0};
    for (uint32_t width : {8u, 24u, 64u}) {
        uint64_t value = ~0ULL;
        EXPECT_EQ(AcpiOsReadPciConfiguration(&pci_id, 0x40, &value, width), AE_OK);
        EXPECT_EQ(value, 0U);
    }
    EXPECT_EQ(AcpiOsWritePciConfiguration(&pci_id, 0x40, 1, 32), AE_OK);
    EXPECT_EQ(AcpiOsInstallInterruptHandler(9, nullptr, nullptr), AE_OK);
    EXPECT_EQ(AcpiOsRemoveInterruptHandler(9, nullptr), AE_OK);
    EXPECT_EQ(AcpiOsEnterSleep(5, 0, 0), AE_OK);
    EXPECT_EQ(AcpiOsSignal(0, nullptr), AE_OK);
}

// Overrides.

TEST(OslOverride, NullPointersRejectedAndNoReplacementOffered)
{
    const AcpiPredefinedNames predefined{"_OS_", ACPI_TYPE_STRING, "Linux"};
    const char* new_value = "unchanged";
    EXPECT_EQ(AcpiOsPredefinedOverride(nullptr, &new_value), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsPredefinedOverride(&predefined, nullptr), AE_BAD_PARAMETER);
    EXPECT_STREQ(new_value, "unchanged");
    EXPECT_EQ(AcpiOsPredefinedOverride(&predefined, &new_value), AE_OK);
    EXPECT_EQ(new_value, nullptr);

    AcpiTableHeader header{};
    memcpy(header.signature, "SSDT", 4);
    header.length = sizeof(header);
    AcpiTableHeader* new_table = &header;
    EXPECT_EQ(AcpiOsTableOverride(nullptr, &new_table), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsTableOverride(&header, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(new_table, &header);
    EXPECT_EQ(AcpiOsTableOverride(&header, &new_table), AE_OK);
    EXPECT_EQ(new_table, nullptr);

    AcpiPhysicalAddress new_address = 0;
    uint32_t new_length = 0;
    EXPECT_EQ(AcpiOsPhysicalTableOverride(&header, &new_address, &new_length), AE_SUPPORT);
}

// Start and end.

TEST(OslTerminal, InitializeSwitchesTerminalAndTerminateRestoresIt)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) {
            close(master);
        }
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    // Start from settings that differ from the ones the layer chooses.
    termios original;
    ASSERT_EQ(tcgetattr(terminal, &original), 0);
    original.c_lflag |= ICANON | ECHO;
    original.c_cc[VMIN] = 4;
    original.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &original), 0);

    FILE* saved_output = AcpiGbl_OutputFile;
    {
        DescriptorSwap swap(STDIN_FILENO, terminal);
        EXPECT_EQ(AcpiOsInitialize(), AE_OK);
        EXPECT_EQ(AcpiGbl_OutputFile, stdout);

        termios raw;
        ASSERT_EQ(tcgetattr(terminal, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0U);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);

        EXPECT_EQ(AcpiOsTerminate(), AE_OK);
        termios restored;
        ASSERT_EQ(tcgetattr(terminal, &restored), 0);
        EXPECT_EQ(restored.c_lflag, original.c_lflag);
        EXPECT_EQ(restored.c_cc[VMIN], original.c_cc[VMIN]);
        EXPECT_EQ(restored.c_cc[VTIME], original.c_cc[VTIME]);

        // A second terminate (Control-C after a normal exit) is harmless.
        EXPECT_EQ(AcpiOsTerminate(), AE_OK);
    }
    AcpiGbl_OutputFile = saved_output;
    close(terminal);
    close(master);
}

// Line input.

// Scripted input, recorded echo and a history whose first entry is the newest.
struct LineScript {
    std::string input;
    size_t position = 0;
    std::string echo;
    std::vector<std::string> history;

    OslLineIo Io()
    {
        return OslLineIo{
            [](void* context) {
                auto* script = static_cast<LineScript*>(context);
                if (script->position >= script->input.size()) {
                    return EOF;
                }
                return static_cast<int>(static_cast<unsigned char>(script->input[script->position++]));
            },
            [](void* context, const char* text, size_t length) {
                static_cast<LineScript*>(context)->echo.append(text, length);
            },
            [](void* context, uint32_t back) -> const char* {
                auto* script = static_cast<LineScript*>(context);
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

    PipedStdin empty("");
    EXPECT_EQ(AcpiOsGetLine(buffer, sizeof(buffer), &bytes_read), AE_ERROR);
}

// Debugger handshake.

class OslDebugger : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_terminate_ = AcpiGbl_DbTerminateLoop;
        saved_configuration_ = AcpiGbl_DebuggerConfiguration;
        saved_executing_ = AcpiGbl_MethodExecuting;
        AcpiGbl_DbTerminateLoop = false;
        AcpiGbl_DebuggerConfiguration = DEBUGGER_MULTI_THREADED;
    }
    void TearDown() override
    {
        AcpiOsTerminateDebugger();
        AcpiGbl_DbTerminateLoop = saved_terminate_;
        AcpiGbl_DebuggerConfiguration = saved_configuration_;
        AcpiGbl_MethodExecuting = saved_executing_;
    }

private:
    bool saved_terminate_ = false;
    uint8_t saved_configuration_ = DEBUGGER_MULTI_THREADED;
    bool saved_executing_ = false;
};

TEST_F(OslDebugger, InitializeCreatesEmptySemaphoresAndTerminateDeletesThem)
{
    ASSERT_EQ(AcpiOsInitializeDebugger(), AE_OK);
    EXPECT_TRUE(AcpiGbl_DbCommandSignalsInitialized);
    ASSERT_NE(AcpiGbl_DbCommandReady, nullptr);
    ASSERT_NE(AcpiGbl_DbCommandComplete, nullptr);
    EXPECT_EQ(AcpiOsWaitSemaphore(AcpiGbl_DbCommandReady, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    EXPECT_EQ(AcpiOsWaitSemaphore(AcpiGbl_DbCommandComplete, 1, ACPI_DO_NOT_WAIT), AE_TIME);

    EXPECT_EQ(AcpiOsNotifyCommandComplete(), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(AcpiGbl_DbCommandComplete, 1, ACPI_DO_NOT_WAIT), AE_OK);

    AcpiOsTerminateDebugger();
    EXPECT_FALSE(AcpiGbl_DbCommandSignalsInitialized);
    EXPECT_EQ(AcpiGbl_DbCommandReady, nullptr);
    EXPECT_EQ(AcpiGbl_DbCommandComplete, nullptr);
}

TEST_F(OslDebugger, WaitCommandReadyEndsOnCommandOrTerminateFlag)
{
    OutputCapture capture;
    ASSERT_EQ(AcpiOsInitializeDebugger(), AE_OK);

    AcpiGbl_DbTerminateLoop = true;
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_CTRL_TERMINATE);
    AcpiGbl_DbTerminateLoop = false;

    ASSERT_EQ(AcpiOsSignalSemaphore(AcpiGbl_DbCommandReady, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_OK);

    // No command: the flag is noticed at the next one-second wake-up.
    const auto start = Clock::now();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AcpiGbl_DbTerminateLoop = true;
    });
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_CTRL_TERMINATE);
    const double elapsed = SecondsSince(start);
    stopper.join();
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LE(elapsed, 2.5);

    EXPECT_EQ(ReadBack(capture.console()), "");
}

TEST_F(OslDebugger, WaitCommandReadyReportsOtherFailures)
{
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    ASSERT_FALSE(AcpiGbl_DbCommandSignalsInitialized);
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_BAD_PARAMETER);
    const std::string console = ReadBack(capture.console());
    EXPECT_EQ(console.find("ACPI Error: AE_BAD_PARAMETER, While parsing/handling command line (20190703/osunixxf-"),
              0U)
        << console;
}

TEST_F(OslDebugger, SingleThreadedPromptsOnConsoleAndReadsLine)
{
    OutputCapture capture;
    AcpiGbl_DebuggerConfiguration = DEBUGGER_SINGLE_THREADED;
    AcpiGbl_MethodExecuting = true;
    // Redirectable output with a debug file would miss the console.
    AcpiGbl_DbOutputFlags = ACPI_DB_REDIRECTABLE_OUTPUT;
    AcpiGbl_DebugFile = capture.debug();

    AcpiStatus status;
    {
        PipedStdin input("help\n");
        CapturedStdout echo;
        status = AcpiOsWaitCommandReady();
    }
    EXPECT_EQ(status, AE_OK);
    EXPECT_STREQ(AcpiGbl_DbLineBuf, "help");
    EXPECT_EQ(AcpiGbl_DbOutputFlags, ACPI_DB_CONSOLE_OUTPUT);
    EXPECT_EQ(ReadBack(capture.console()), "% ");
    EXPECT_EQ(ReadBack(capture.debug()), "");

    AcpiGbl_MethodExecuting = false;
    {
        PipedStdin input("");
        CapturedStdout echo;
        status = AcpiOsWaitCommandReady();
    }
    EXPECT_EQ(status, AE_ERROR);
    const std::string console = ReadBack(capture.console());
    EXPECT_NE(console.find("% - ACPI Error: AE_ERROR, While parsing/handling command line"), std::string::npos)
        << console;
}

}  // namespace
