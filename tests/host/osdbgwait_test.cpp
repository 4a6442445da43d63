// Tests of the debugger's command handshake: its semaphores, the wait for a
// command and the single-threaded prompt.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "acpi/debugger/debugger.h"
#include "acpi/include/osl.h"
#include "tests/host/osl_fixture.h"

namespace {

using osltest::CapturedStdout;
using osltest::Clock;
using osltest::OutputCapture;
using osltest::PipedStdin;
using osltest::ReadBack;
using osltest::SecondsSince;

// Saves the debugger globals that these tests change and puts them back, since they outlive a
// single test. Each test starts multi-threaded with the terminate flag clear.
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
        // Runs after failed assertions too, so no semaphores leak into the next test. It must
        // tolerate a second call and a debugger that was never initialized, because both happen
        // here.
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
    // AE_TIME from a request that does not wait means there are no units, so a fresh debugger
    // cannot report a command nobody entered.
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

    // The unit is posted before the wait, which consumes it. That leaves the semaphore empty for
    // the timed case below.
    ASSERT_EQ(AcpiOsSignalSemaphore(AcpiGbl_DbCommandReady, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_OK);

    // No command: the flag is noticed at the next one-second wake-up.
    const auto start = Clock::now();
    // Sets only the flag and posts no unit, so nothing wakes the waiter early.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AcpiGbl_DbTerminateLoop = true;
    });
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_CTRL_TERMINATE);
    const double elapsed = SecondsSince(start);
    stopper.join();
    // The flag is set at about 0.1 s but seen at about 1.0 s. The upper bound leaves room for a
    // slow host.
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LE(elapsed, 2.5);

    EXPECT_EQ(ReadBack(capture.console()), "");
}

TEST_F(OslDebugger, WaitCommandReadyReportsOtherFailures)
{
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    // Without initialization there is no semaphore to wait on, which is what produces
    // AE_BAD_PARAMETER.
    ASSERT_FALSE(AcpiGbl_DbCommandSignalsInitialized);
    EXPECT_EQ(AcpiOsWaitCommandReady(), AE_BAD_PARAMETER);
    const std::string console = ReadBack(capture.console());
    // Position 0 means nothing is printed before the error. The expected text stops at the hyphen,
    // so whatever follows may change.
    EXPECT_EQ(console.find("ACPI Error: AE_BAD_PARAMETER, While parsing/handling command line (20190703/osunixxf-"),
              0U)
        << console;
}

TEST_F(OslDebugger, SingleThreadedPromptsOnConsoleAndReadsLine)
{
    OutputCapture capture;
    AcpiGbl_DebuggerConfiguration = DEBUGGER_SINGLE_THREADED;
    // This flag picks the prompt: "% " when true, "- " when false, as the second half shows.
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
    // The wait itself switched the output to the console and leaves it that way.
    EXPECT_EQ(AcpiGbl_DbOutputFlags, ACPI_DB_CONSOLE_OUTPUT);
    EXPECT_EQ(ReadBack(capture.console()), "% ");
    EXPECT_EQ(ReadBack(capture.debug()), "");

    AcpiGbl_MethodExecuting = false;
    {
        // Empty input hits end of file at once, so no line can be read.
        PipedStdin input("");
        CapturedStdout echo;
        status = AcpiOsWaitCommandReady();
    }
    EXPECT_EQ(status, AE_ERROR);
    const std::string console = ReadBack(capture.console());
    // The console text accumulates: "% " is left from the first call, then come "- " and the
    // error.
    EXPECT_NE(console.find("% - ACPI Error: AE_ERROR, While parsing/handling command line"), std::string::npos)
        << console;
}

}  // namespace
