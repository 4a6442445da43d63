// The host's callbacks and its two installation passes, driven the way
// start-up drives them: early pass, table load, late pass, then AML that
// notifies, fails or asks _OSI.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;

// Runs the host's handlers on top of a loadable namespace. The handler slots, simulated regions
// and reduced-hardware flag are global, so the fixture resets them around each test. Notify
// handlers run on other threads, which is why the helpers wait for those threads before they read
// counters or take anything down.
class HostHandlers : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        // The base class prepares the namespace first; the saved flag is the value that TearDown
        // puts back.
        LoadedNamespaceTest::SetUp();
        HsResetSimulatedRegions();
        saved_reduced_hardware_ = AcpiGbl_ReducedHardware;
    }

    void TearDown() override
    {
        // Notify threads may still be running _NOT: nothing goes before they end.
        AcpiOsWaitEventsComplete();
        // The handlers go before the base class unloads the namespace, so events raised by the
        // unloading no longer reach them.
        ClearHandlerSlots();
        AcpiGbl_ReducedHardware = saved_reduced_hardware_;
        LoadedNamespaceTest::TearDown();
        HsResetSimulatedRegions();
    }

    // Frees each slot that a pass may have filled, since the installers refuse a slot in use. It
    // is static so that Restart can use it between the rows of a table.
    static void ClearHandlerSlots()
    {
        AcpiEvTerminate();
        (void)AcpiInstallInterfaceHandler(nullptr);
        // The table handler is cleared directly through its globals, which works whichever handler
        // is in the slot.
        AcpiGbl_TableHandler = nullptr;
        AcpiGbl_TableHandlerContext = nullptr;
    }

    // Empty handler slots and a namespace of the predefined objects only.
    static void Restart()
    {
        // The same order as in TearDown, followed by a new root. A failed assertion here only
        // leaves this helper; the calling test goes on.
        ClearHandlerSlots();
        zgtest::UnloadEverything();
        HsResetSimulatedRegions();
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    }

    // Start-up's order: early pass, the DSDT loaded, late pass.
    void StartUp(const std::vector<Aml>& terms)
    {
        ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
        // Takes place between the two passes, so the early handlers see the table events and the
        // notifies of this load.
        ASSERT_EQ(Load(InstallDsdt(terms)), AE_OK) << capture_.Text();
        ASSERT_EQ(HsInstallLateHandlers(), AE_OK);
    }

    // Evaluates path with Integer arguments; the status, and the Integer it returned in *value.
    static AcpiStatus Evaluate(const char* path, std::vector<uint64_t> arguments, uint64_t* value = nullptr)
    {
        // Value-initialized and kept in this scope, because the argument list below only points to
        // the objects.
        std::vector<AcpiObject> objects(arguments.size());
        for (size_t i = 0; i < arguments.size(); i++) {
            objects[i].integer.type = ACPI_TYPE_INTEGER;
            objects[i].integer.value = arguments[i];
        }
        AcpiObjectList list{static_cast<uint32_t>(objects.size()), objects.data()};
        // The library allocates the result, so it must be freed here whenever a pointer came back,
        // whatever the status.
        AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
        const AcpiStatus status = AcpiEvaluateObject(nullptr, path, &list, &result);
        // The default of all ones stays when nothing was returned or the result is not an Integer.
        // The length is checked first, because without a result there is no object to read a type
        // from.
        if (value) {
            *value = ~uint64_t{0};
            if (result.length && static_cast<AcpiObject*>(result.pointer)->type == ACPI_TYPE_INTEGER) {
                *value = static_cast<AcpiObject*>(result.pointer)->integer.value;
            }
        }
        if (result.pointer) {
            AcpiOsFree(result.pointer);
        }
        return status;
    }

    // Adds a test failure when the evaluation fails, so callers can use the value directly in a
    // comparison.
    static uint64_t IntegerAt(const char* path)
    {
        uint64_t value = 0;
        EXPECT_EQ(Evaluate(path, {}, &value), AE_OK) << path;
        return value;
    }

    // Polls the counter until it reaches expected or five seconds pass, then
    // lets every notify thread finish, so that a late extra call shows too.
    static uint64_t WaitForCount(const char* path, uint64_t expected)
    {
        // A steady clock is used so that a change of the system time cannot shorten or stretch the
        // limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The loop ends early once the count is reached, so the full five seconds are spent only
        // when a call is missing. Each look at the counter is itself an evaluation and takes turns
        // with the handlers for the interpreter.
        while (IntegerAt(path) < expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        AcpiOsWaitEventsComplete();
        // Read again after the wait: a handler that ran once too often gives a value above the
        // expected one.
        return IntegerAt(path);
    }

    // Counts matches that do not overlap, because the search resumes behind each match. `what`
    // must not be empty, or the search would never move on.
    static size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
            count++;
        }
        return count;
    }

    // The lines of the text that contain `marker`.
    static std::vector<std::string> LinesWith(const std::string& text, const std::string& marker)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a newline still counts. Its end is the text size, so the next
            // start lies beyond the text and the loop stops.
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            if (line.find(marker) != std::string::npos) {
                lines.push_back(line);
            }
            start = end + 1;
        }
        return lines;
    }

    bool saved_reduced_hardware_ = false;
};

// _NOT under a notified object counts into \CNT_; NTxx(value) notifies one
// object and returns the count as it stood right after the Notify.
std::vector<Aml> NotifyMachine()
{
    // The counter is named by its absolute path, so the same body works under \_SB, a thermal zone
    // and a processor.
    const auto count_up = [] { return Method("_NOT", 0, false, 0, {Op(AML_INCREMENT_OP, {NameString("\\CNT_")})}); };
    // Passes its argument on as the notify value. The Return reads the counter within the same
    // method run, which is how a test sees whether a handler ran inside the Notify.
    const auto notifier = [](const char* name, const char* target) {
        return Method(name, 1, false, 0,
                      {Op(AML_NOTIFY_OP, {NameString(target), Arg(0)}), Return(NameString("\\CNT_"))});
    };
    return {
        Name("CNT_", Integer(0)),
        Scope("\\_SB", {count_up(), Device("DEV0", {Name("_HID", String("PNP0C0C"))})}),
        Scope("\\_TZ", {ThermalZone("TZ1", {count_up()})}),
        Scope("\\_PR", {Processor("CPU0", 0, 0, 0, {count_up()})}),
        notifier("NTSB", "\\_SB"),
        notifier("NTTZ", "\\_TZ.TZ1"),
        notifier("NTCP", "\\_PR.CPU0"),
        notifier("NTDV", "\\_SB.DEV0"),
    };
}

// Checks who is called, in which order, and on which thread. Value 0x02 goes to the system
// handlers and values from 0x80 up to the device handlers. The global handler comes first, then
// those of the node in list order, which differs between \_SB and the thermal zone.
TEST_F(HostHandlers, NotifiesReachTheGlobalHandlerThenTheNodesHandlersOnANotifyThread)
{
    StartUp(NotifyMachine());
    struct Case {
        const char* method;
        uint64_t value;
        std::vector<std::string> calls;  // in the order they must come
        uint64_t count;                  // _NOT runs: one per call, none where there is no _NOT
    };
    // \_SB has no device handlers of its own, so 0x80 reaches only the global one and _NOT runs
    // once, against three times for 0x02. CPU0 has two system handlers but a single device
    // handler, so 0x80 gives two runs.
    const Case cases[] = {
        {"\\NTSB", 0x02,
         {"Global:    Received a System Notify on [_SB_]", "Handler 2: Received a System Notify on [_SB_]",
          "Handler 1: Received a System Notify on [_SB_]"},
         3},
        {"\\NTSB", 0x80, {"Global:    Received a Device Notify on [_SB_]"}, 1},
        {"\\NTTZ", 0x02,
         {"Global:    Received a System Notify on [TZ1_]", "Handler 1: Received a System Notify on [TZ1_]",
          "Handler 2: Received a System Notify on [TZ1_]"},
         3},
        {"\\NTTZ", 0x81,
         {"Global:    Received a Device Notify on [TZ1_]", "Handler 1: Received a Device Notify on [TZ1_]",
          "Handler 2: Received a Device Notify on [TZ1_]"},
         3},
        {"\\NTCP", 0x02,
         {"Global:    Received a System Notify on [CPU0]", "Handler 2: Received a System Notify on [CPU0]",
          "Handler 1: Received a System Notify on [CPU0]"},
         3},
        {"\\NTCP", 0x80,
         {"Global:    Received a Device Notify on [CPU0]", "Handler 1: Received a Device Notify on [CPU0]"}, 2},
        // DEV0 has no _NOT, and its parent's must not be found instead.
        {"\\NTDV", 0x80, {"Global:    Received a Device Notify on [DEV0]"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " value " + std::to_string(c.value));
        capture_.Take();
        // The counter keeps growing through the cases, so each one measures from its own start.
        const uint64_t before = IntegerAt("\\CNT_");
        uint64_t count_at_notify = 0;
        ASSERT_EQ(Evaluate(c.method, {c.value}, &count_at_notify), AE_OK);
        // The handlers wait for the interpreter, which the notifying method holds.
        EXPECT_EQ(count_at_notify, before) << "a handler ran inside the Notify";

        // The handlers have finished once this returns, so the text taken next is complete.
        EXPECT_EQ(WaitForCount("\\CNT_", before + c.count), before + c.count);
        const std::string text = capture_.Take();
        const std::vector<std::string> calls = LinesWith(text, "Amlhost: ");
        // The number must match before the lines are compared by index; it also catches a handler
        // that was called in addition.
        ASSERT_EQ(calls.size(), c.calls.size()) << text;
        for (size_t i = 0; i < calls.size(); i++) {
            EXPECT_NE(calls[i].find(c.calls[i]), std::string::npos) << "call " << i << ": " << calls[i];
        }
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    }
}

TEST_F(HostHandlers, ANotifyOnAMethodsOwnDeviceIsDropped)
{
    // Found by fuzzing: the device goes when the method returns, and the
    // notify thread then read a freed (here: reused) node.
    StartUp({Method("MTHD", 0, false, 0,
                    {Device("TMP0", {}), Op(AML_NOTIFY_OP, {NameString("TMP0"), Integer(0x80)}),
                     Op(AML_NOTIFY_OP, {NameString("TMP0"), Integer(0x02)})})});
    capture_.Take();
    // Repeated so that the node of one run can be reused by the next while an old notify could
    // still be waiting.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(Evaluate("\\MTHD", {}), AE_OK);
    }
    AcpiOsWaitEventsComplete();
    const std::string text = capture_.Take();
    // The check covers both the device notify and the system notify, for the global handler as
    // well as the handlers on nodes.
    EXPECT_EQ(Occurrences(text, "Received a"), 0u) << text;
}

TEST_F(HostHandlers, AFailedLoadWaitsForTheNotifiesItsCodeQueued)
{
    // Found by fuzzing: the table's code notified one of its devices, then
    // failed; the load took the table's nodes back while the notify thread
    // was still looking up the device's _NOT.
    ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
    // The sleep of 20 ms keeps _NOT running while the load goes on to its failure. That failure is
    // forced by giving _OSI an Integer where it needs a String, which ends the table's code with
    // AE_TYPE.
    const uint32_t index = InstallDsdt({
        Device("DEV0", {Method("_NOT", 0, false, 0, {Op(AML_SLEEP_OP, {Integer(20)})})}),
        Op(AML_NOTIFY_OP, {NameString("DEV0"), Integer(0x80)}),
        If(MethodCall("\\_OSI", {Integer(5)}), {Name("INIF", One())}),
    });
    EXPECT_EQ(Load(index), AE_TYPE) << capture_.Text();
    AcpiOsWaitEventsComplete();
    // The failed load has removed the device, yet the notify queued before the failure was still
    // delivered, exactly once.
    EXPECT_EQ(Node("\\DEV0"), nullptr);
    EXPECT_EQ(Occurrences(capture_.Text(), "Received a Device Notify on [DEV0]"), 1u) << capture_.Text();
}

// The same value can mean different things on different kinds of object, so the name in
// parentheses depends on the target as well as on the number. Each case checks one complete line,
// including the node address.
TEST_F(HostHandlers, NotifyLinesNameTheValueAsTheObjectsKindUnderstandsIt)
{
    StartUp(NotifyMachine());
    struct Case {
        const char* method;
        const char* path;
        uint64_t value;
        const char* line;  // with %p for the node
    };
    const Case cases[] = {
        {"\\NTSB", "\\_SB", 0x02, "Amlhost: Handler 2: Received a System Notify on [_SB_] %p Value 0x02 (Device Wake)"},
        {"\\NTTZ", "\\_TZ.TZ1", 0x81,
         "Amlhost: Global:    Received a Device Notify on [TZ1_] %p Value 0x81 (Thermal Trip Point Change)"},
        {"\\NTCP", "\\_PR.CPU0", 0x80,
         "Amlhost: Handler 1: Received a Device Notify on [CPU0] %p Value 0x80 (Performance Capability Change)"},
    };
    uint64_t expected_count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Evaluate(c.method, {c.value}), AE_OK);
        // CPU0 has one device handler besides the global one, so its 0x80 adds 2; the other cases
        // add 3. The expected totals are 3, 6 and 8.
        expected_count += c.value == 0x80 ? 2 : 3;
        ASSERT_EQ(WaitForCount("\\CNT_", expected_count), expected_count);
        char line[200];
        // The node exists only after the load, so its address is filled in here. Each line in the
        // table must hold exactly one %p and no other conversion.
        snprintf(line, sizeof(line), c.line, static_cast<void*>(Node(c.path)));
        EXPECT_NE(capture_.Take().find(std::string(line) + "\n"), std::string::npos) << line;
    }
}

// \FAIL divides by zero.
Aml FailingMethod()
{
    // The two locals receive the remainder and the quotient, but the zero divisor ends the method
    // before either is stored.
    return Method("FAIL", 0, false, 0, {Op(AML_DIVIDE_OP, {One(), Zero(), Local(1), Local(0)})});
}

// An Integer answer of \_ERR replaces the status of a failing method; any
// other answer leaves it.  \_ERR records what it was given.
TEST_F(HostHandlers, ErrMethodSeesEachFailureAndMayReplaceItsStatus)
{
    // The three ERAn names hold the arguments of the last _ERR run. FRGT clears them, so that
    // values left from one case cannot satisfy the checks of the next.
    StartUp({
        Name("ERA0", Integer(0)),
        Name("ERA1", String("")),
        Name("ERA2", Integer(0)),
        Method("FRGT", 0, false, 0,
               {Store(Zero(), NameString("ERA0")), Store(String(""), NameString("ERA1")),
                Store(Zero(), NameString("ERA2"))}),
        FailingMethod(),
    });
    // Builds a table whose only content is \_ERR with the chosen answer. The arguments are stored
    // before the Return, so they are recorded whatever the answer is.
    const auto error_method = [](const Aml& answer) {
        std::vector<Aml> body = {Store(Arg(0), NameString("\\ERA0")), Store(Arg(1), NameString("\\ERA1")),
                                 Store(Arg(2), NameString("\\ERA2"))};
        if (!answer.empty()) {
            body.push_back(Return(answer));
        }
        return Dsdt({Method("\\_ERR", 3, false, 0, body)});
    };
    struct Case {
        const char* what;
        Aml answer;  // empty: \_ERR returns nothing
        AcpiStatus result;
        const char* report;  // null: no override is reported
    };
    // 0x100000000 has only zeros in its low 32 bits, so it counts as AE_OK. Answering with Arg0
    // gives back the status that already applies, so no override is reported.
    const Case cases[] = {
        {"0 forgives", Integer(0), AE_OK, "Amlhost: Exception override, new status AE_OK\n\n"},
        {"another status", Integer(AE_ERROR), AE_ERROR, "Amlhost: Exception override, new status AE_ERROR\n\n"},
        {"only the low 32 bits count", QWordConst(0x100000000), AE_OK,
         "Amlhost: Exception override, new status AE_OK\n\n"},
        {"the same status", Arg(0), AE_AML_DIVIDE_BY_ZERO, nullptr},
        // (A String would be converted to an Integer before the host sees it: _ERR is a reserved name.)
        {"a Package is no answer", Package({String("AE_OK")}), AE_AML_DIVIDE_BY_ZERO, nullptr},
        {"no return value", {}, AE_AML_DIVIDE_BY_ZERO, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round installs \_ERR under the same path, so the new body takes the place of the
        // one from the round before.
        ASSERT_EQ(AcpiInstallMethod(error_method(c.answer).data()), AE_OK);
        ASSERT_EQ(Evaluate("\\FRGT", {}), AE_OK);
        capture_.Take();
        // Exception handling happens inside this evaluation, so the status returned here is
        // already the replaced one.
        EXPECT_EQ(Evaluate("\\FAIL", {}), c.result);
        const std::string text = capture_.Take();
        if (c.report) {
            EXPECT_NE(text.find(c.report), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Exception override"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("Could not execute _ERR"), std::string::npos) << text;

        EXPECT_EQ(IntegerAt("\\ERA0"), AE_AML_DIVIDE_BY_ZERO);
        // The third argument must identify the thread that failed. The evaluation runs on the
        // calling thread, so it equals pthread_self of this test.
        EXPECT_EQ(IntegerAt("\\ERA2"), static_cast<uint64_t>(pthread_self())) << "the failing thread's ID";
        // The second argument is the name of the status as a String, so the Integer helper cannot
        // read it. The result is allocated by the library and freed below.
        AcpiBuffer name{ACPI_ALLOCATE_BUFFER, nullptr};
        ASSERT_EQ(AcpiEvaluateObject(nullptr, "\\ERA1", nullptr, &name), AE_OK);
        EXPECT_STREQ(static_cast<AcpiObject*>(name.pointer)->string.pointer, "AE_AML_DIVIDE_BY_ZERO");
        AcpiOsFree(name.pointer);
    }
}

TEST_F(HostHandlers, FailureWithoutErrMethodKeepsItsStatusQuietly)
{
    StartUp({FailingMethod()});
    capture_.Take();
    EXPECT_EQ(Evaluate("\\FAIL", {}), AE_AML_DIVIDE_BY_ZERO);
    const std::string text = capture_.Take();
    // With no \_ERR in the namespace the host must print nothing at all, not even that the method
    // is missing.
    EXPECT_EQ(text.find("Amlhost:"), std::string::npos) << text;
}

TEST_F(HostHandlers, ErrMethodThatFailsItselfIsReportedOnceAndTheFirstStatusStays)
{
    // _ERR takes three arguments, Arg0 to Arg2, so returning Arg3 fails with
    // AE_AML_UNINITIALIZED_ARG. This differs from the divide error, which shows which of the two
    // statuses the caller receives.
    StartUp({
        Name("ERRN", Integer(0)),
        FailingMethod(),
        // Counts its runs, then fails differently from the method it was called for.
        Method("_ERR", 3, false, 0, {Op(AML_INCREMENT_OP, {NameString("\\ERRN")}), Return(Arg(3))}),
    });
    capture_.Take();
    EXPECT_EQ(Evaluate("\\FAIL", {}), AE_AML_DIVIDE_BY_ZERO);
    const std::string text = capture_.Take();
    EXPECT_EQ(Occurrences(text, "Amlhost: Could not execute _ERR method, AE_AML_UNINITIALIZED_ARG\n"), 1u)
        << text;
    // The counter goes up before the failure, so a nested call of _ERR for its own error would
    // leave 2 or more.
    EXPECT_EQ(IntegerAt("\\ERRN"), 1u) << "_ERR ran again for its own failure";
}

// Whether our region handler serves the space at the root.
bool OursAtRoot(uint8_t space_id)
{
    // Handlers installed at the root hang on an object attached to the root node. Until there is
    // one, the result is null and the answer is simply false.
    const auto* object = static_cast<const AcpiOperandObject*>(AcpiNsGetAttachedObject(AcpiGbl_RootNode));
    const AcpiOperandObject* handler =
        object ? AcpiEvFindRegionHandler(space_id, object->common_notify.handler) : nullptr;
    // Finding an entry for the space is not enough, since a default handler could serve it; the
    // function address must be the host's own.
    return handler && handler->address_space.handler == HsRegionHandler;
}

void OtherNotifyHandler(AcpiHandle, uint32_t, void*) {}
uint32_t OtherInterfaceHandler(const char*, uint32_t supported)
{
    return supported;
}
AcpiStatus OtherTableHandler(uint32_t, void*, void*)
{
    return AE_OK;
}
AcpiStatus OtherExceptionHandler(AcpiStatus status, AcpiName, uint16_t, uint32_t, void*)
{
    return status;
}

TEST_F(HostHandlers, EarlyPassWithoutSbStillInstallsTheRestAndTheRegionHandlers)
{
    // Without \_SB the steps that work on that node have no target, while those bound to the root
    // or to global slots must go on.
    AcpiNsRemoveNode(Node("\\_SB"));
    ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("Amlhost: No _SB_ found, AE_NOT_FOUND\n"), std::string::npos) << text;
    // The missing scope is reported once. The steps that depend on it are left out, not tried and
    // reported as failures.
    EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unexpected"), std::string::npos) << text;

    for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_PCI_CONFIG,
                             ACPI_ADR_SPACE_EC}) {
        EXPECT_TRUE(OursAtRoot(space_id)) << static_cast<int>(space_id);
    }
    EXPECT_EQ(AcpiGbl_GlobalNotify[0].handler, HsSystemNotifyHandler);
    EXPECT_EQ(AcpiGbl_GlobalNotify[1].handler, HsDeviceNotifyHandler);
    EXPECT_EQ(AcpiGbl_ExceptionHandler, HsExceptionHandler);
    EXPECT_EQ(AcpiGbl_TableHandler, HsTableHandler);
    EXPECT_EQ(AcpiGbl_InterfaceHandler, HsInterfaceHandler);
}

// Each row occupies one resource and then runs the whole early pass. The pass must still succeed,
// name the refused step and go on to the end. One occupied resource can give several reports, when
// a later step depends on the refused one.
TEST_F(HostHandlers, EachRefusedEarlyInstallationIsReportedAndTheNextStepRuns)
{
    struct Case {
        const char* what;
        std::function<void()> occupy;
        std::vector<std::string> reports;  // AcpiOsPrintf lines, each a prefix of a full line
        std::string standard_output;
    };
    // Looks the node up at each call. Restart builds a new namespace for each row, so a pointer
    // taken once would no longer be valid.
    const auto sb = [] { return Node("\\_SB"); };
    const Case cases[] = {
        {"interface handler taken", [] { (void)AcpiInstallInterfaceHandler(OtherInterfaceHandler); },
         {"Amlhost: Could not install interface handler, AE_ALREADY_EXISTS\n"}, ""},
        {"table handler taken", [] { (void)AcpiInstallTableHandler(OtherTableHandler, nullptr); },
         {"Amlhost: Could not install table handler, AE_ALREADY_EXISTS\n"}, ""},
        {"exception handler taken", [] { (void)AcpiInstallExceptionHandler(OtherExceptionHandler); },
         {"Amlhost: Could not install exception handler, AE_ALREADY_EXISTS\n"}, ""},
        {"global system slot taken",
         [] { (void)AcpiInstallNotifyHandler(ACPI_ROOT_OBJECT, ACPI_SYSTEM_NOTIFY, OtherNotifyHandler, nullptr); },
         {"Amlhost: Could not install a global system notify handler, AE_ALREADY_EXISTS\n"}, ""},
        {"global device slot taken",
         [] { (void)AcpiInstallNotifyHandler(ACPI_ROOT_OBJECT, ACPI_DEVICE_NOTIFY, OtherNotifyHandler, nullptr); },
         {"Amlhost: Could not install a global notify handler, AE_ALREADY_EXISTS\n"}, ""},
        {"handler 1 already on the device list of \\_SB",
         [&] { (void)AcpiInstallNotifyHandler(sb(), ACPI_DEVICE_NOTIFY, HsNotifyHandler1, nullptr); },
         {"Unexpected AE_ALREADY_EXISTS from AcpiInstallNotifyHandler (hshandlers-",
          "Unexpected AE_NOT_EXIST from AcpiRemoveNotifyHandler (hshandlers-"},
         ""},
        {"data of handler 2 already on \\_SB", [&] { (void)AcpiAttachData(sb(), HsAttachedDataHandler2, sb()); },
         {"Unexpected AE_ALREADY_EXISTS from AcpiAttachData (hshandlers-"}, ""},
        // The removal's failure is the one report that goes to standard output.
        {"\\_SB is no device", [&] { sb()->type = ACPI_TYPE_LOCAL_SCOPE; },
         {"Amlhost: Could not install a notify handler, AE_TYPE\n",
          "Unexpected AE_TYPE from AcpiInstallNotifyHandler (hshandlers-",
          "Unexpected AE_TYPE from AcpiRemoveNotifyHandler (hshandlers-"},
         "Could not remove a notify handler, AE_TYPE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Comes after the restart, which would empty the slot again, and before the Take, so that
        // its own output is not counted.
        c.occupy();
        capture_.Take();

        // One message is printed directly and not through the library's output, so standard output
        // is captured separately.
        testing::internal::CaptureStdout();
        ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
        const std::string standard_output = testing::internal::GetCapturedStdout();
        const std::string text = capture_.Take();

        EXPECT_EQ(standard_output, c.standard_output);
        size_t at = 0;
        for (const std::string& report : c.reports) {
            // Searching on from the last match enforces the order of the reports.
            at = text.find(report, at);
            ASSERT_NE(at, std::string::npos) << report << "\nin:\n" << text;
        }
        // The total must match too, which catches reports that the row did not list.
        EXPECT_EQ(Occurrences(text, "Could not") + Occurrences(text, "Unexpected"), c.reports.size()) << text;
        EXPECT_TRUE(OursAtRoot(ACPI_ADR_SPACE_EC)) << "the region handlers come last and still came";
    }
}

TEST_F(HostHandlers, EarlyPassLeavesHandlersOneAndTwoOnSbForSystemNotifiesOnly)
{
    ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
    const auto* object = static_cast<const AcpiOperandObject*>(AcpiNsGetAttachedObject(Node("\\_SB")));
    ASSERT_NE(object, nullptr);
    // Index 0 is the system notify list and index 1 the device list. The handler installed last is
    // at the head, so handler 2 comes before handler 1.
    const AcpiOperandObject* first = object->common_notify.notify_list[0];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->notify.next[0], nullptr);
    EXPECT_EQ(first->notify.handler, HsNotifyHandler2);
    EXPECT_EQ(first->notify.context, reinterpret_cast<void*>(uintptr_t{0x89ABCDEF}));
    EXPECT_EQ(first->notify.next[0]->notify.handler, HsNotifyHandler1);
    // The refused third installation did not change handler 1's context.
    EXPECT_EQ(first->notify.next[0]->notify.context, reinterpret_cast<void*>(uintptr_t{0x01234567}));
    // Handler 1 ends the chain, so the refused installation left no third entry.
    EXPECT_EQ(first->notify.next[0]->notify.next[0], nullptr);
    // The device notify installations on \_SB were undone by the pass itself, so nothing remains
    // on that list.
    EXPECT_EQ(object->common_notify.notify_list[1], nullptr);
}

TEST_F(HostHandlers, AttachedDataIsReportedOncePerHandlerWhenItsNodeGoes)
{
    // The deletion messages are informational output, so they appear only with this level and
    // layer switched on.
    AcpiDbgLevel |= ACPI_LV_INFO;
    AcpiDbgLayer |= ACPI_TOOLS;
    ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
    capture_.Take();

    AcpiNsRemoveNode(Node("\\_SB"));
    std::string text = capture_.Take();
    EXPECT_EQ(Occurrences(text, "Received an attached data deletion at handler 1 on _SB_\n"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "Received an attached data deletion at handler 2 on _SB_\n"), 1u) << text;
    // The total of two shows that no handler was called a second time and that no other node
    // reported a deletion.
    EXPECT_EQ(Occurrences(text, "Received an attached data deletion"), 2u) << text;

    // The root's data goes with the namespace.
    ClearHandlerSlots();
    zgtest::UnloadEverything();
    text = capture_.Take();
    // The root is printed by its path in quotes with a space before the newline, unlike the plain
    // name used for \_SB_.
    EXPECT_EQ(Occurrences(text, "Received an attached data deletion at handler 1 on \"\\\" \n"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "Received an attached data deletion at handler 2 on \"\\\" \n"), 1u) << text;
    // Puts a root back, so that the fixture's TearDown finds a namespace to unload.
    ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
}

uint32_t OtherEventHandler(void*)
{
    return 0;
}

// The fixed events need a FADT whose event blocks exist: the host's built-in one.
void InstallBuiltInTables()
{
    // The old tables must go first, so that the built-in set is installed into an empty table
    // list.
    AcpiTbTerminate();
    ASSERT_EQ(HsBuildLocalTables(nullptr), AE_OK);
    ASSERT_EQ(HsInstallTables(), AE_OK);
}

// On reduced hardware the SCI and the fixed events do not exist, so the late pass has to skip
// their handlers without any report. Both settings run in one test, each from a fresh start.
TEST_F(HostHandlers, LatePassInstallsTheSciAndFixedEventHandlersOnlyOnFullHardware)
{
    for (bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced hardware" : "full hardware");
        Restart();
        InstallBuiltInTables();
        // Set after the tables are installed, so that nothing done while installing them can
        // change the value under test.
        AcpiGbl_ReducedHardware = reduced;
        capture_.Take();
        ASSERT_EQ(HsInstallLateHandlers(), AE_OK);
        const std::string text = capture_.Take();
        EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
        EXPECT_EQ(text.find("Unexpected"), std::string::npos) << text;
        // The region context is filled in for both kinds of hardware, so it is checked before the
        // branch.
        EXPECT_EQ(HsMyContext.access_length, 0xA5);
        if (reduced) {
            EXPECT_EQ(AcpiGbl_SciHandlerList, nullptr);
            EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_GLOBAL].handler, nullptr);
            continue;
        }
        // Installed, removed and installed again: one entry, with the region handlers' context.
        ASSERT_NE(AcpiGbl_SciHandlerList, nullptr);
        EXPECT_EQ(AcpiGbl_SciHandlerList->address, HsSciHandler);
        EXPECT_EQ(AcpiGbl_SciHandlerList->context, &HsMyContext);
        EXPECT_EQ(AcpiGbl_SciHandlerList->next, nullptr);
        EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_GLOBAL].handler, HsEventHandler);
        EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_RTC].handler, HsEventHandler);
        // The host takes the global lock and RTC events only; the power button slot must stay
        // free.
        EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_POWER_BUTTON].handler, nullptr);
    }
}

TEST_F(HostHandlers, EachRefusedLateInstallationIsReportedAndTheNextStepRuns)
{
    struct Case {
        const char* what;
        std::function<void()> occupy;
        std::vector<std::string> reports;  // in order, each the start of a line
    };
    // The SCI row installs the host's function with a null context. That makes the first attempt
    // fail, but the removal that follows takes this entry out, and the second installation brings
    // in the right context.
    const Case cases[] = {
        // Ours is there already: the first installation fails, the rest goes through.
        {"SCI handler installed", [] { (void)AcpiInstallSciHandler(HsSciHandler, nullptr); },
         {"AE_ALREADY_EXISTS, Could not install an SCI handler (1)"}},
        {"global lock event taken",
         [] { (void)AcpiInstallFixedEventHandler(ACPI_EVENT_GLOBAL, OtherEventHandler, nullptr); },
         {"Unexpected AE_ALREADY_EXISTS from AcpiInstallFixedEventHandler (hshandlers-"}},
        {"RTC event taken", [] { (void)AcpiInstallFixedEventHandler(ACPI_EVENT_RTC, OtherEventHandler, nullptr); },
         {"Unexpected AE_ALREADY_EXISTS from AcpiInstallFixedEventHandler (hshandlers-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        InstallBuiltInTables();
        // Reduced hardware would skip the steps under test and make each row fail for the wrong
        // reason.
        ASSERT_FALSE(AcpiGbl_ReducedHardware);
        c.occupy();
        capture_.Take();
        ASSERT_EQ(HsInstallLateHandlers(), AE_OK);
        const std::string text = capture_.Take();
        size_t at = 0;
        for (const std::string& report : c.reports) {
            at = text.find(report, at);
            ASSERT_NE(at, std::string::npos) << report << "\nin:\n" << text;
        }
        EXPECT_EQ(Occurrences(text, "Could not") + Occurrences(text, "Unexpected"), c.reports.size()) << text;
        ASSERT_NE(AcpiGbl_SciHandlerList, nullptr);
        // Checked for each row: a refused fixed event must not disturb the SCI handler, and a
        // refused SCI handler must be put right by the end of the pass.
        EXPECT_EQ(AcpiGbl_SciHandlerList->address, HsSciHandler);
        EXPECT_EQ(AcpiGbl_SciHandlerList->context, &HsMyContext) << "the second installation gave our context";
    }
}

TEST_F(HostHandlers, TableEventsAreShownWithTheTableAndTheGpesFollowThem)
{
    ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
    // Cleared so that the check after the load shows that handling the table events set it again.
    AcpiGbl_AllGpesInitialized = false;
    images_.push_back(AsString(Ssdt({Name("\\SSDN", Integer(1))})));
    // The image is stored in the fixture first and then registered by address, so it has to stay
    // in place while the table is in use.
    registrations_.emplace_back(images_.back().data(), images_.back().size());
    // The test passes the address of the image in this process as a physical address.
    const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(images_.back().data()));
    capture_.Take();
    uint32_t index = 0;
    ASSERT_EQ(AcpiTbInstallAndLoadTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, &index), AE_OK);
    const std::string text = capture_.Take();
    AcpiTableHeader* table = nullptr;
    // Fetched after the load, because the LOAD line shows the address of the mapped table, which
    // is known only now.
    ASSERT_EQ(AcpiGetTableByIndex(index, &table), AE_OK);
    char load[80];
    snprintf(load, sizeof(load), "Amlhost: Table Event LOAD, [SSDT] %p\n", static_cast<void*>(table));
    // The install event shows the image while it is being checked, not its final mapping.
    const size_t install_at = text.find("Amlhost: Table Event INSTALL, [SSDT] ");
    const size_t load_at = text.find(load);
    ASSERT_NE(install_at, std::string::npos) << text;
    ASSERT_NE(load_at, std::string::npos) << text;
    // Two different events are reported for one call, and installing must come before loading.
    EXPECT_LT(install_at, load_at);
    EXPECT_TRUE(AcpiGbl_AllGpesInitialized);

    // Numbers past the known events have one name.
    struct Case {
        uint32_t event;
        const char* name;
    };
    // Event 3 is the last with a name of its own. 4 is the first past it and 9 lies well beyond,
    // so both sides of the limit are covered. The handler is called directly and accepts these
    // numbers too.
    for (const Case& c : {Case{3, "UNINSTALL"}, Case{4, "UNKNOWN"}, Case{9, "UNKNOWN"}}) {
        EXPECT_EQ(HsTableHandler(c.event, table, nullptr), AE_OK);
        char expected[80];
        snprintf(expected, sizeof(expected), "Amlhost: Table Event %s, [SSDT] %p\n", c.name, static_cast<void*>(table));
        EXPECT_EQ(capture_.Take(), expected);
    }
}

TEST_F(HostHandlers, OsiQueriesAreSeenAndTheirAnswersKept)
{
    // _OSI answers from the list of known interfaces, which this call sets up; the terminate call
    // at the end of the test gives it back.
    ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);
    // The lines about _OSI queries are informational and need this level and layer.
    AcpiDbgLevel |= ACPI_LV_INFO;
    AcpiDbgLayer |= ACPI_TOOLS;
    StartUp({
        Method("OSI1", 0, false, 0, {Return(MethodCall("\\_OSI", {String("Windows 2015")}))}),
        Method("OSI2", 0, false, 0, {Return(MethodCall("\\_OSI", {String("Zonegen Nonsense")}))}),
    });
    capture_.Take();
    uint64_t answer = 0;
    ASSERT_EQ(Evaluate("\\OSI1", {}, &answer), AE_OK);
    // A supported interface answers with all ones, an unknown one with 0. The host's handler sees
    // both queries and must pass the answers on unchanged.
    EXPECT_EQ(answer, ~uint64_t{0});
    ASSERT_EQ(Evaluate("\\OSI2", {}, &answer), AE_OK);
    EXPECT_EQ(answer, 0u);
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("Received _OSI (\"Windows 2015\"), is supported\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Received _OSI (\"Zonegen Nonsense\"), is not supported\n"), std::string::npos) << text;
    EXPECT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
}

TEST_F(HostHandlers, GpeAndGlobalEventHandlersNameTheirSource)
{
    ASSERT_EQ(Load(InstallDsdt({Scope("\\_SB", {Device("GPE1", {Name("_HID", String("ACPI0006"))})})})), AE_OK);
    capture_.Take();
    // A null device stands for the GPE block described by the FADT; otherwise the name of the
    // block device is shown. The number is printed in hexadecimal, and the result asks for the GPE
    // to be enabled again.
    EXPECT_EQ(HsGpeHandler(nullptr, 0x1A, nullptr), ACPI_REENABLE_GPE);
    EXPECT_EQ(capture_.Take(), "Amlhost: GPE Handler received GPE 1A (GPE block FADT)\n");
    EXPECT_EQ(HsGpeHandler(Node("\\_SB.GPE1"), 0x03, nullptr), ACPI_REENABLE_GPE);
    EXPECT_EQ(capture_.Take(), "Amlhost: GPE Handler received GPE 03 (GPE block GPE1)\n");

    struct Case {
        uint32_t type;
        const char* name;
    };
    // Type 2 is past the two known types and must give the fallback name. The number 0x0B is
    // printed as 0B in each case.
    for (const Case& c : {Case{ACPI_EVENT_TYPE_GPE, "GPE"}, Case{ACPI_EVENT_TYPE_FIXED, "FixedEvent"},
                          Case{2, "UNKNOWN"}}) {
        HsGlobalEventHandler(c.type, nullptr, 0x0B, nullptr);
        char expected[100];
        snprintf(expected, sizeof(expected), "Amlhost: Global Event Handler received: Type %s Number 0B Dev %p\n",
                 c.name, static_cast<void*>(nullptr));
        EXPECT_EQ(capture_.Take(), expected);
    }
}

TEST_F(HostHandlers, NoFieldHasAnInitialValueFromTheHost)
{
    ASSERT_EQ(Load(InstallDsdt({OperationRegion("REG0", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(0x1000), Integer(4)),
                                Field("REG0", FieldFlags(1, false, 0), {NamedField("FLD0", 8)})})),
              AE_OK);
    // Covers a field that exists, a name that does not and an empty path. All three must give
    // AE_NOT_FOUND and leave the output pointer null, so a caller has nothing to release.
    for (const char* path : {"\\FLD0", "\\NONE", ""}) {
        AcpiOperandObject* value = nullptr;
        EXPECT_EQ(HsLookupInitFileEntry(path, &value), AE_NOT_FOUND) << path;
        EXPECT_EQ(value, nullptr) << path;
    }
}

}  // namespace
