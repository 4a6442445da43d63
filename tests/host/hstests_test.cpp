// The start-up self tests, run the way start-up runs them: the host's table
// set around a test DSDT, the early handler pass, enable, load, the late
// pass, object initialization, then HsMiscellaneousTests.  Also the
// interpreter calls the self tests were the first to need: the vendor
// resource lookup, the public global lock and the statistics record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/resources/resources.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"
#include "tests/acpi/hardware/port_log.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/tables.h"

namespace {

using namespace zgtest::aml;
using zgtest::PortAccess;
using zgtest::PortLog;

constexpr uint32_t kFadtRevision = 6;

// Leaves the checksum stale; MachineFadt recomputes it once after the last field.
template <typename T>
void PutField(std::string* image, size_t offset, T value)
{
    ASSERT_LE(offset + sizeof(T), image->size());
    memcpy(image->data() + offset, &value, sizeof(T));
}

// A machine FADT with PM1, PM2 and timer ports and a GPE0 block of
// `gpe_registers` registers (16 GPEs with 2), or a reduced-hardware one that
// still lists the PM1 ports.
std::string MachineFadt(uint8_t gpe_registers, bool reduced)
{
    std::string fadt = zgtest::MakeTable("FACP", sizeof(AcpiTableFadt));
    fadt[offsetof(AcpiTableHeader, revision)] = static_cast<char>(kFadtRevision);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm1a_event_block), 0x1800);
    PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm1_event_length), 4);
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm1a_control_block), 0x1804);
    PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm1_control_length), 2);
    // The reduced table leaves out PM2, the timer and the GPE block, but keeps the PM1 ports so
    // that a test can show they are not touched even when listed.
    if (!reduced) {
        PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm2_control_block), 0x1850);
        PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm2_control_length), 1);
        PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, pm_timer_block), 0x1808);
        PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, pm_timer_length), 4);
        PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, gpe0_block), 0x1820);
        // A GPE block has a status half and an enable half, one byte per register in each. Two
        // registers take 4 bytes and serve 16 GPEs; 16 registers take 32 bytes and serve 128.
        PutField<uint8_t>(&fadt, offsetof(AcpiTableFadt, gpe0_block_length), static_cast<uint8_t>(2 * gpe_registers));
    }
    PutField<uint32_t>(&fadt, offsetof(AcpiTableFadt, flags), reduced ? ACPI_FADT_HW_REDUCED : 0);
    zgtest::FixChecksum(&fadt);
    return fadt;
}

// Increments \SEQN and keeps the new value in `name`: the order in which the
// self tests reached the firmware's objects.
Aml Mark(const char* name)
{
    // Increment yields the new value, which is then stored, so the first object reached gets 1 and
    // one never reached keeps its 0. The DSDT must define both \SEQN and the named integer, and a
    // second call overwrites the first number.
    return Store(Op(AML_INCREMENT_OP, {NameString("\\SEQN")}), NameString(name));
}

// A long vendor descriptor: subtype, 16-byte UUID, then the data bytes.
std::vector<uint8_t> VendorLong(uint8_t subtype, const std::vector<uint8_t>& uuid, const std::vector<uint8_t>& data)
{
    // The length counts what follows the three-byte header: subtype, UUID and data. With a 16-byte
    // UUID and two data bytes it is 19, stored low byte first as 0x13, 0x00.
    const size_t length = 1 + uuid.size() + data.size();
    std::vector<uint8_t> bytes = {0x84, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), subtype};
    bytes.insert(bytes.end(), uuid.begin(), uuid.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Equal to the UUID of a value-initialized AcpiVendorUuid, which the lookup tests below search
// for.
const std::vector<uint8_t> kZeroUuid(16, 0);
// A checksum byte of 0 in the end tag means that the sum is not checked, so templates can be put
// together without computing one.
const std::vector<uint8_t> kEndTag = {0x79, 0x00};

// The self tests' report lines, each without its " (module-line)" tail.
std::vector<std::string> Reports(const std::string& text)
{
    // Collects one report per line. The search resumes at the line's end, and a last line without
    // a newline sets the start to npos, which ends the loop.
    std::vector<std::string> reports;
    size_t start = 0;
    while ((start = text.find("Unexpected ", start)) != std::string::npos) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // Looks for the last " (" in the line, so that only the trailing module and line number
        // are cut and the tests do not depend on source positions.
        const size_t tail = line.rfind(" (");
        reports.push_back(tail == std::string::npos ? line : line.substr(0, tail));
        start = end;
    }
    return reports;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // Continues behind each match, so overlapping matches count once. The text searched for must
    // not be empty, or the search would never advance.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        count++;
    }
    return count;
}

// Full paths of every node below the root.
std::set<std::string> NamespacePaths()
{
    std::set<std::string> paths;
    // The lambda captures nothing because it has to convert to a plain callback pointer; the set
    // travels through the context argument. Returning AE_OK keeps the walk going.
    const auto collect = [](AcpiHandle node, uint32_t, void* context, void**) -> AcpiStatus {
        AcpiBuffer name{ACPI_ALLOCATE_BUFFER, nullptr};
        if (AcpiSuccess(AcpiGetName(node, ACPI_FULL_PATHNAME, &name))) {
            static_cast<std::set<std::string>*>(context)->insert(static_cast<const char*>(name.pointer));
        }
        // AcpiGetName allocates a new buffer for every node, which the caller has to free.
        AcpiOsFree(name.pointer);
        return AE_OK;
    };
    EXPECT_EQ(AcpiWalkNamespace(ACPI_TYPE_ANY, AcpiGbl_RootNode, ACPI_UINT32_MAX, collect, nullptr, &paths, nullptr),
              AE_OK);
    return paths;
}

// Brings the whole interpreter up on the host's table set, runs the self tests and puts the
// globals they change back. Events, interfaces and handlers are process-wide, so anything left
// behind would reach the next test.
class SelfTests : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        HsResetSimulatedRegions();
        // These three globals are changed by the FADT, by start-up or by _OSI queries. They are
        // saved before any of that can happen and restored in TearDown.
        saved_reduced_hardware_ = AcpiGbl_ReducedHardware;
        saved_startup_flags_ = AcpiGbl_StartupFlags;
        saved_osi_data_ = AcpiGbl_OsiData;
        ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);
    }

    void TearDown() override
    {
        // Queued event work must finish before the event structures go, since handlers still
        // running would use them. The base class unloads the namespace only after that.
        AcpiOsWaitEventsComplete();
        AcpiEvTerminate();
        (void)AcpiInstallInterfaceHandler(nullptr);
        AcpiGbl_TableHandler = nullptr;
        AcpiGbl_TableHandlerContext = nullptr;
        EXPECT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
        AcpiGbl_OsiData = saved_osi_data_;
        AcpiGbl_ReducedHardware = saved_reduced_hardware_;
        AcpiGbl_StartupFlags = saved_startup_flags_;
        AcpiGbl_EarlyInitialization = true;
        LoadedNamespaceTest::TearDown();
        HsResetSimulatedRegions();
    }

    // Start-up as far as the self tests, on the host's table set made of
    // this DSDT and, when given, this FADT (else the built-in one).
    void StartUp(const std::vector<Aml>& dsdt_terms, const TableOptions& options = {}, const std::string& fadt = "")
    {
        TableFileEntry* list = nullptr;
        TableFileEntry** tail = &list;
        // The DSDT goes first and the FADT second. An empty FADT string is left out of the list,
        // which makes the build use the built-in one.
        for (const std::string& image : {AsString(Dsdt(dsdt_terms, options)), fadt}) {
            if (image.empty()) {
                continue;
            }
            images_.push_back(image);
            registrations_.emplace_back(images_.back().data(), images_.back().size());
            // The entry points into the stored image, not at the loop's temporary string, which is
            // gone after the next statement of start-up needs it. The image and its entry
            // therefore live as fixture members.
            entries_.push_back(TableFileEntry{reinterpret_cast<AcpiTableHeader*>(images_.back().data()), nullptr});
            *tail = &entries_.back();
            tail = &entries_.back().Next;
        }
        ASSERT_EQ(HsBuildLocalTables(list), AE_OK);
        ASSERT_EQ(HsInstallTables(), AE_OK);
        ASSERT_EQ(HsInstallEarlyHandlers(), AE_OK);
        // AcpiInitializeObjects below gets the same flags, so both halves of the initialization
        // run or skip the same steps.
        ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK) << capture_.Text();
        ASSERT_EQ(HsLoadTables(), AE_OK);
        ASSERT_EQ(HsInstallLateHandlers(), AE_OK);
        ASSERT_EQ(AcpiInitializeObjects(0x72), AE_OK);
        // Drops what start-up printed, so that RunSelfTests returns the self tests' output alone.
        capture_.Take();
    }

    // Runs the self tests with the port log fresh; returns what they printed.
    std::string RunSelfTests()
    {
        // Start-up touches ports too. Clearing the log here leaves only the self tests' accesses
        // for the tests to judge.
        PortLog::Accesses().clear();
        HsMiscellaneousTests();
        return capture_.Take();
    }

    static uint64_t IntegerAt(const char* path)
    {
        AcpiOperandObject* object = ObjectAt(path);
        EXPECT_NE(object, nullptr) << path;
        // A missing object or one of another type gives all ones, a value that no caller expects,
        // so the comparison fails as well.
        return object && object->common.type == ACPI_TYPE_INTEGER ? object->integer.value : ~uint64_t{0};
    }

    // What AML's _OSI answers for this string now.
    static uint64_t OsiFromAml(const char* interface_name)
    {
        AcpiObject argument{};
        argument.string.type = ACPI_TYPE_STRING;
        argument.string.length = static_cast<uint32_t>(strlen(interface_name));
        argument.string.pointer = const_cast<char*>(interface_name);
        AcpiObjectList arguments{1, &argument};
        AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
        EXPECT_EQ(AcpiEvaluateObject(nullptr, "\\_OSI", &arguments, &result), AE_OK);
        // Neither of the two _OSI answers, which are 0 and all ones, so an evaluation without an
        // integer result cannot pass for either.
        uint64_t answer = 0x5A5A;
        if (result.pointer && static_cast<AcpiObject*>(result.pointer)->type == ACPI_TYPE_INTEGER) {
            answer = static_cast<AcpiObject*>(result.pointer)->integer.value;
        }
        AcpiOsFree(result.pointer);
        return answer;
    }

    // Null means that the device has no object or that no GPE block was installed for it.
    static AcpiGpeBlockInfo* DeviceBlock(const char* path)
    {
        AcpiOperandObject* device = ObjectAt(path);
        return device ? static_cast<AcpiGpeBlockInfo*>(device->device.gpe_block) : nullptr;
    }

    // A deque does not move its elements when it grows at the end. The list links hold addresses
    // of these entries and would dangle with a vector.
    std::deque<TableFileEntry> entries_;
    PortLog port_log_;

private:
    bool saved_reduced_hardware_ = false;
    uint32_t saved_startup_flags_ = 0;
    uint8_t saved_osi_data_ = 0;
};

// Objects of no self test's: a device with a status, and sleep packages.
std::vector<Aml> PlainFirmware()
{
    return {
        Name("_S0_", Package({Integer(0), Integer(0)})),
        Name("_S5_", Package({Integer(7), Integer(7)})),
        Scope("\\_SB", {Device("DEV1", {Name("_STA", Integer(0x0F))})}),
    };
}

TEST_F(SelfTests, FirmwareWithoutTestObjectsPassesEveryStepSilently)
{
    StartUp(PlainFirmware());
    // Compared again after the run. The self tests install and look up many things, but firmware
    // without their objects must keep exactly the same names.
    const std::set<std::string> before = NamespacePaths();
    const uint16_t lock_handle = AcpiGbl_GlobalLockHandle;

    const std::string text = RunSelfTests();
    EXPECT_EQ(text.find("Unexpected"), std::string::npos) << text;
    EXPECT_EQ(NamespacePaths(), before) << "nodes were created or deleted";

    // The global lock was taken once (the second acquisition nests) and given back.
    EXPECT_EQ(AcpiGbl_GlobalLockHandle, static_cast<uint16_t>(lock_handle + 1));
    // Depth 0 and the cleared flag show that each nested acquisition was matched by a release.
    EXPECT_EQ(AcpiGbl_GlobalLockMutex->mutex.acquisition_depth, 0u);
    EXPECT_FALSE(AcpiGbl_GlobalLockAcquired);
    EXPECT_EQ(AcpiGbl_OsiData, 0u);
}

TEST_F(SelfTests, LeaveTheOsiListChangedAndTheGpeHandlersInPlace)
{
    StartUp(PlainFirmware());
    // Checks the starting point: without it, the missing string after the run could not be blamed
    // on the self tests.
    ASSERT_EQ(OsiFromAml("Windows 2006"), ACPI_OSI_SUPPORTED);
    ASSERT_EQ(RunSelfTests().find("Unexpected"), std::string::npos);

    EXPECT_EQ(OsiFromAml("Windows 2006"), ACPI_OSI_NOT_SUPPORTED);
    EXPECT_EQ(OsiFromAml("AnotherTestString"), ACPI_OSI_SUPPORTED);
    EXPECT_EQ(OsiFromAml("TestString"), ACPI_OSI_NOT_SUPPORTED);
    EXPECT_EQ(OsiFromAml("Windows 2006 SP1"), ACPI_OSI_SUPPORTED) << "only the one string goes";
    EXPECT_EQ(AcpiGbl_GlobalEventHandler, HsGlobalEventHandler);

    struct Expected {
        uint32_t gpe_number;
        uint8_t dispatch;
        uint8_t trigger;
        uint8_t runtime_count;
        bool can_wake;
    };
    // The built-in GPE0 block has 16 enable registers of 8 bits and so covers GPEs 0 to 127, which
    // takes in every number here. The runtime count is what remains of enables after disables, so
    // GPE 0 is still enabled twice and GPE 3 not at all. The trigger is compared only for GPEs
    // with a handler.
    const Expected expected[] = {
        {0, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_LEVEL_TRIGGERED, 2, false},
        {1, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_EDGE_TRIGGERED, 1, false},
        {2, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_LEVEL_TRIGGERED, 1, false},
        {3, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_EDGE_TRIGGERED, 0, false},
        {4, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_LEVEL_TRIGGERED, 0, false},
        {5, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_EDGE_TRIGGERED, 0, true},
        {6, ACPI_GPE_DISPATCH_NOTIFY, 0, 0, true},
        {7, ACPI_GPE_DISPATCH_NONE, 0, 0, false},
        {9, ACPI_GPE_DISPATCH_NOTIFY, 0, 0, true},
        {25, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_LEVEL_TRIGGERED, 1, false},
        {101, ACPI_GPE_DISPATCH_HANDLER, ACPI_GPE_LEVEL_TRIGGERED, 0, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.gpe_number);
        AcpiGpeEventInfo* gpe = AcpiEvGetGpeEventInfo(nullptr, e.gpe_number);
        ASSERT_NE(gpe, nullptr);
        EXPECT_EQ(gpe->flags & ACPI_GPE_DISPATCH_MASK, e.dispatch);
        // The dispatch field is a union, so the handler pointer may be read only when the dispatch
        // type says that a handler is installed.
        if (e.dispatch == ACPI_GPE_DISPATCH_HANDLER) {
            EXPECT_EQ(gpe->dispatch.handler->address, HsGpeHandler);
            EXPECT_EQ(gpe->flags & ACPI_GPE_XRUPT_TYPE_MASK, e.trigger);
        }
        EXPECT_EQ(gpe->runtime_count, e.runtime_count);
        EXPECT_EQ((gpe->flags & ACPI_GPE_CAN_WAKE) != 0, e.can_wake);
    }
    // GPE 5's wake mask was set; its handler keeps \_SB off its notify list.
    EXPECT_EQ(AcpiEvGetGpeEventInfo(nullptr, 5)->register_info->enable_for_wake, 0x20);
    // GPE 6 has no handler, so setting it up for wake gives it a notify list instead, with \_SB as
    // its single device.
    EXPECT_EQ(AcpiEvGetGpeEventInfo(nullptr, 6)->dispatch.notify_list->device_node, Node("\\_SB"));
    EXPECT_EQ(AcpiEvGetGpeEventInfo(nullptr, 6)->dispatch.notify_list->next, nullptr) << "the root is no wake device";
    EXPECT_TRUE(AcpiGbl_AllGpesInitialized);
}

TEST_F(SelfTests, FirmwareTestObjectsGetTheirCallsInOrder)
{
    // An IRQ descriptor comes first, so the vendor lookup has to step over it to find the
    // descriptor with the all-zero UUID.
    const std::vector<uint8_t> resource_template =
        Concat({{0x22, 0x01, 0x00}, VendorLong(0, kZeroUuid, {0xAB, 0xCD}), kEndTag});
    // CopyObject keeps the argument's own type in the target. A plain Store would convert a buffer
    // or package to the Integer that these names start as. Each method copies first and marks
    // afterwards.
    StartUp({
        Name("SEQN", Integer(0)),
        Name("CFGN", Integer(0)), Name("BUFN", Integer(0)), Name("PKGN", Integer(0)),
        Name("S3N_", Integer(0)), Name("STAN", Integer(0)), Name("CRSN", Integer(0)),
        Name("CFGA", Integer(0)), Name("BUFA", Integer(0)), Name("PKGA", Integer(0)),
        Method("_CFG", 1, false, 0, {Op(AML_COPY_OBJECT_OP, {Arg(0), NameString("\\CFGA")}), Mark("\\CFGN")}),
        Method("BUF", 1, false, 0, {Op(AML_COPY_OBJECT_OP, {Arg(0), NameString("\\BUFA")}), Mark("\\BUFN")}),
        Method("_PKG", 1, false, 0, {Op(AML_COPY_OBJECT_OP, {Arg(0), NameString("\\PKGA")}), Mark("\\PKGN")}),
        Mutex("MTX1", 0),
        Method("_S3_", 0, false, 0, {Mark("\\S3N_"), Return(Package({Integer(5), Integer(5)}))}),
        Device("DEV1", {Method("_STA", 0, false, 0, {Mark("\\STAN"), Return(Integer(0x0F))})}),
        Device("GPE2", {}),
        Device("GPE3", {}),
        Device("RSRC", {Method("_CRS", 0, false, 0, {Mark("\\CRSN"), Return(Buffer(resource_template))})}),
    });
    const std::set<std::string> before = NamespacePaths();
    const uint32_t gpes_before = AcpiCurrentGpeCount;

    const std::string text = RunSelfTests();
    EXPECT_EQ(text.find("Unexpected"), std::string::npos) << text;
    EXPECT_EQ(NamespacePaths(), before);

    // _CFG, \BUF, \_PKG, the sleep states, the device walk, then RSRC.
    EXPECT_EQ(IntegerAt("\\CFGN"), 1u);
    EXPECT_EQ(IntegerAt("\\BUFN"), 2u);
    EXPECT_EQ(IntegerAt("\\PKGN"), 3u);
    EXPECT_EQ(IntegerAt("\\S3N_"), 4u);
    EXPECT_EQ(IntegerAt("\\STAN"), 5u);
    EXPECT_EQ(IntegerAt("\\CRSN"), 6u);

    // The table travels as an integer argument that holds its address, not as a buffer with its
    // contents.
    EXPECT_EQ(IntegerAt("\\CFGA"), reinterpret_cast<uintptr_t>(HsGetOem9Table()));

    AcpiOperandObject* buffer = ObjectAt("\\BUFA");
    ASSERT_EQ(buffer->common.type, ACPI_TYPE_BUFFER);
    const uint8_t expected_bytes[] = {0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(buffer->buffer.length, sizeof(expected_bytes));
    EXPECT_EQ(memcmp(buffer->buffer.pointer, expected_bytes, sizeof(expected_bytes)), 0);

    AcpiOperandObject* package = ObjectAt("\\PKGA");
    ASSERT_EQ(package->common.type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(package->package.count, 4u);
    AcpiOperandObject** elements = package->package.elements;
    ASSERT_EQ(elements[0]->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(elements[0]->integer.value, 0x22228888u);
    ASSERT_EQ(elements[1]->common.type, ACPI_TYPE_STRING);
    // The string lengths include the terminating null: 17 characters and the null make 18 here,
    // and the nested string has 14 and one.
    EXPECT_EQ(std::string(elements[1]->string.pointer, elements[1]->string.length),
              std::string("Top-level package\0", 18));
    ASSERT_EQ(elements[2]->common.type, ACPI_TYPE_BUFFER);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(elements[2]->buffer.pointer), elements[2]->buffer.length),
              std::string("XXXX\0", 5));
    ASSERT_EQ(elements[3]->common.type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(elements[3]->package.count, 2u);
    AcpiOperandObject** nested = elements[3]->package.elements;
    ASSERT_EQ(nested[0]->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(nested[0]->integer.value, 0xAAAABBBBu);
    ASSERT_EQ(nested[1]->common.type, ACPI_TYPE_STRING);
    EXPECT_EQ(std::string(nested[1]->string.pointer, nested[1]->string.length), std::string("Nested Package\0", 15));

    // MTX1 was given back.
    EXPECT_EQ(AcpiAcquireMutex(nullptr, "\\MTX1", 0), AE_OK);
    EXPECT_EQ(AcpiReleaseMutex(nullptr, "\\MTX1"), AE_OK);

    // Both device blocks, in memory at one address, behind the FADT's 256 GPEs.
    const AcpiGpeBlockInfo* gpe2 = DeviceBlock("\\GPE2");
    const AcpiGpeBlockInfo* gpe3 = DeviceBlock("\\GPE3");
    ASSERT_NE(gpe2, nullptr);
    ASSERT_NE(gpe3, nullptr);
    EXPECT_EQ(gpe2->register_count, 7u);
    EXPECT_EQ(gpe2->interrupt_number, 8u);
    EXPECT_EQ(gpe3->register_count, 8u);
    EXPECT_EQ(gpe3->interrupt_number, 11u);
    for (const AcpiGpeBlockInfo* block : {gpe2, gpe3}) {
        EXPECT_EQ(block->address, 0x76540000u);
        EXPECT_EQ(block->space_id, ACPI_ADR_SPACE_SYSTEM_MEMORY);
    }
    // Seven registers of 8 GPEs add 56 and eight add 64, so the count grows by 120.
    EXPECT_EQ(AcpiCurrentGpeCount, gpes_before + 56 + 64);
    AcpiGpeEventInfo* gpe2_8 = AcpiEvGetGpeEventInfo(Node("\\GPE2"), 8);
    ASSERT_NE(gpe2_8, nullptr);
    EXPECT_EQ(gpe2_8->flags & ACPI_GPE_DISPATCH_MASK, ACPI_GPE_DISPATCH_NONE) << "its handler was removed again";
    // Removing a handler does not take back an enable, so the reference from the self tests is
    // still counted.
    EXPECT_EQ(gpe2_8->runtime_count, 1u);
}

// A \MTX1 that another thread holds makes the self tests wait for it.
TEST_F(SelfTests, FirmwareMutexIsReallyAcquired)
{
    StartUp({Mutex("MTX1", 0)});
    // Held by this thread while the self tests run in another one, so they must block until the
    // release below.
    ASSERT_EQ(AcpiAcquireMutex(nullptr, "\\MTX1", 0), AE_OK);
    // Atomic because the runner writes it while this thread reads it.
    std::atomic<bool> finished{false};
    std::thread runner([&] {
        HsMiscellaneousTests();
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished) << "the self tests did not wait for \\MTX1";
    EXPECT_EQ(AcpiReleaseMutex(nullptr, "\\MTX1"), AE_OK);
    // Joined before the flag and the output are read, so both are final by then.
    runner.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(capture_.Take().find("Unexpected"), std::string::npos);
}

// Every mismatch is one report of the self tests' own, and the steps after it still run.
TEST_F(SelfTests, ReportEachMismatchAndRunEveryStep)
{
    // Each object is wrong in one way: MTX1 is no mutex, _S4_ holds a package where a number
    // belongs, RSRC's descriptor has subtype 1 instead of 0, and the FADT has only GPEs 0 to 15.
    StartUp(
        {
            Name("MTX1", Integer(5)),
            Name("_S4_", Package({Package({})})),  // a lone Integer would be wrapped into a Package
            Device("RSRC", {Name("_CRS", Buffer(Concat({VendorLong(1, kZeroUuid, {}), kEndTag})))}),
        },
        {}, MachineFadt(2, false));
    ASSERT_EQ(AcpiCurrentGpeCount, 16u);
    const uint16_t lock_handle = AcpiGbl_GlobalLockHandle;

    const std::string text = RunSelfTests();
    // The two mutex reports come from MTX1 and the next from _S4_. The five AE_BAD_PARAMETER lines
    // are for GPEs 25 and 101, which do not exist among 16: install and enable for the first,
    // install, enable and disable for the second. The last is RSRC's.
    const std::vector<std::string> expected = {
        "Unexpected AE_TYPE from AcpiAcquireMutex",
        "Unexpected AE_TYPE from AcpiReleaseMutex",
        "Unexpected AE_AML_OPERAND_TYPE from AcpiGetSleepTypeData",
        "Unexpected AE_BAD_PARAMETER from AcpiInstallGpeHandler",
        "Unexpected AE_BAD_PARAMETER from AcpiEnableGpe",
        "Unexpected AE_BAD_PARAMETER from AcpiInstallGpeHandler",
        "Unexpected AE_BAD_PARAMETER from AcpiEnableGpe",
        "Unexpected AE_BAD_PARAMETER from AcpiDisableGpe",
        "Unexpected AE_NOT_EXIST from AcpiGetVendorResource",
    };
    EXPECT_EQ(Reports(text), expected) << text;
    // The tail names the module a report came from. As many tails as reports shows that all were
    // printed by the self tests themselves.
    EXPECT_EQ(Occurrences(text, "(hstests-"), expected.size()) << text;

    // The global lock and the timer come after every report.
    EXPECT_EQ(AcpiGbl_GlobalLockHandle, static_cast<uint16_t>(lock_handle + 1));
    ASSERT_FALSE(PortLog::Accesses().empty());
    // The log keeps accesses in order, so its last entry tells which hardware step ran at the end.
    const PortAccess last = PortLog::Accesses().back();
    EXPECT_FALSE(last.is_write);
    EXPECT_EQ(last.address, 0x1808u) << "the PM timer is read last";
}

TEST_F(SelfTests, ReducedHardwareStopsAfterTheGlobalEventHandler)
{
    // Firmware objects for steps on both sides of the stop: _CFG must still be called, while GPE2
    // and RSRC must not be reached.
    StartUp(
        {
            Name("SEQN", Integer(0)),
            Name("CFGN", Integer(0)),
            Name("CRSN", Integer(0)),
            Method("_CFG", 1, false, 0, {Mark("\\CFGN")}),
            Device("GPE2", {}),
            Device("RSRC", {Method("_CRS", 0, false, 0, {Mark("\\CRSN"), Return(Buffer(kEndTag))})}),
        },
        {}, MachineFadt(0, true));
    ASSERT_TRUE(AcpiGbl_ReducedHardware);
    const uint16_t lock_handle = AcpiGbl_GlobalLockHandle;

    const std::string text = RunSelfTests();
    EXPECT_EQ(text.find("Unexpected"), std::string::npos) << text;
    EXPECT_EQ(IntegerAt("\\CFGN"), 1u) << "the steps before the stop ran";
    EXPECT_EQ(AcpiGbl_GlobalEventHandler, HsGlobalEventHandler);

    // Only the generic test register reaches the port stubs: no bit register,
    // no GPE, no timer; RSRC, \GPE2 and the global lock are left alone.
    for (const PortAccess& access : PortLog::Accesses()) {
        // The test register is 64 bits wide and fills eight ports, 0x1234 to 0x123B. An access to
        // the PM1 ports at 0x1800, which this FADT lists, would fail here.
        EXPECT_TRUE(access.address >= 0x1234 && access.address < 0x123C) << std::hex << access.address;
    }
    EXPECT_FALSE(PortLog::Accesses().empty());
    // The marker still has its initial 0, so _CRS was never evaluated.
    EXPECT_EQ(IntegerAt("\\CRSN"), 0u);
    EXPECT_EQ(DeviceBlock("\\GPE2"), nullptr);
    EXPECT_EQ(AcpiGbl_GlobalLockHandle, lock_handle);
}

// The fixed hardware the self tests touch, and nothing else of it.
TEST_F(SelfTests, HardwareAccessesStayInTheFadtBlocksAndTheTestRegister)
{
    // Ports clear of the legacy devices, whose bytes never reach the stubs.
    StartUp(PlainFirmware(), {}, MachineFadt(16, false));
    ASSERT_EQ(RunSelfTests().find("Unexpected"), std::string::npos);
    const AcpiTableFadt& fadt = AcpiGbl_FADT;

    struct Range {
        uint64_t start;
        uint32_t length;
    };
    // Taken from the parsed AcpiGbl_FADT rather than from the image, so the ranges are the ones
    // the hardware layer itself uses.
    const Range allowed[] = {
        {fadt.x_pm1a_event_block.address, fadt.pm1_event_length},
        {fadt.x_pm1b_event_block.address, fadt.pm1_event_length},
        {fadt.x_pm1a_control_block.address, fadt.pm1_control_length},
        {fadt.x_pm2_control_block.address, fadt.pm2_control_length},
        {fadt.x_pm_timer_block.address, fadt.pm_timer_length},
        {fadt.x_gpe0_block.address, fadt.gpe0_block_length},
        {fadt.x_gpe1_block.address, fadt.gpe1_block_length},
        {0x1234, 8},
    };
    for (const PortAccess& access : PortLog::Accesses()) {
        bool inside = false;
        for (const Range& range : allowed) {
            // The whole access has to fit, not just its first port: a 32-bit read at 0x1808 must
            // end by 0x180C.
            inside = inside || (access.address >= range.start && access.address + access.bit_width / 8 <=
                                                                      range.start + range.length);
        }
        EXPECT_TRUE(inside) << "port 0x" << std::hex << access.address;
    }

    // One bit of each register kind was written: WAK_STS alone (status bits
    // clear when written as one), GBL_EN in the enable half, SLP_EN, ARB_DIS.
    const auto writes_to = [](uint64_t address) {
        std::vector<uint32_t> values;
        for (const PortAccess& access : PortLog::Writes()) {
            if (access.address == address) {
                values.push_back(access.value);
            }
        }
        return values;
    };
    const uint64_t pm1_status = fadt.x_pm1a_event_block.address;
    // Compared in full, unlike the registers below. A status bit written as one is cleared, so any
    // further bit would throw away another event.
    EXPECT_EQ(writes_to(pm1_status), std::vector<uint32_t>{0x8000});
    // The PM1 event block is split evenly: with 4 bytes, status is at 0x1800 and enable at 0x1802.
    // The other registers are rewritten with their remaining bits, so only the bit of interest is
    // tested, in the first write.
    for (const auto& [address, bit] : {std::pair<uint64_t, uint32_t>{pm1_status + fadt.pm1_event_length / 2, 0x0020},
                                       {fadt.x_pm1a_control_block.address, 0x2000},
                                       {fadt.x_pm2_control_block.address, 0x0001}}) {
        const std::vector<uint32_t> values = writes_to(address);
        ASSERT_FALSE(values.empty()) << std::hex << address;
        EXPECT_TRUE(values.front() & bit) << std::hex << address;
    }
    // The 64-bit test register is two 32-bit ports, written back with what was read.
    EXPECT_EQ(PortLog::LastWrite(0x1234), 0xFFFFFFFF);
    EXPECT_EQ(PortLog::LastWrite(0x1238), 0xFFFFFFFF);
}

TEST_F(SelfTests, Oem9ImageIsAWholeTable)
{
    const AcpiTableHeader* table = HsGetOem9Table();
    EXPECT_EQ(std::string(table->signature, 4), "OEM9");
    // A 36-byte header and the 12 bytes of AML compared below.
    ASSERT_EQ(table->length, 48u);
    EXPECT_EQ(AcpiTbChecksum(reinterpret_cast<const uint8_t*>(table), table->length), 0);
    EXPECT_EQ(std::string(table->oem_id, 6), std::string("Vanta\0", 6));
    EXPECT_EQ(std::string(table->oem_table_id, 8), std::string("Many\0\0\0\0", 8));
    EXPECT_EQ(table->asl_compiler_revision, 0x20030424u);
    const uint8_t aml[] = {0x14, 0x0B, 0x5F, 0x54, 0x39, 0x37, 0x00, 0x70, 0x0A, 0x04, 0x60, 0xA4};
    EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(table) + sizeof(AcpiTableHeader), aml, sizeof(aml)), 0);
}

TEST_F(SelfTests, ExecuteOsiChecksTheAnswerAndResetsTheRankOnlyOnAMatch)
{
    StartUp({});
    EXPECT_EQ(ExecuteOSI("Windows 2009", ACPI_OSI_SUPPORTED), AE_OK);
    EXPECT_EQ(AcpiGbl_OsiData, 0u);
    EXPECT_EQ(capture_.Take(), "");

    // The string is supported, so expecting the opposite forces a mismatch without needing a
    // broken method.
    EXPECT_EQ(ExecuteOSI("Windows 2009", ACPI_OSI_NOT_SUPPORTED), AE_ERROR);
    EXPECT_NE(AcpiGbl_OsiData, 0u) << "a mismatch leaves the rank the query raised";
    EXPECT_NE(capture_.Take().find(
                  "Invalid return value from _OSI, expected 0000000000000000 found FFFFFFFFFFFFFFFF\n"),
              std::string::npos);

    // An unknown string gives the expected answer, which is a match. It also clears the rank that
    // the mismatch above left behind.
    EXPECT_EQ(ExecuteOSI("Windows 3000", ACPI_OSI_NOT_SUPPORTED), AE_OK);
    EXPECT_EQ(AcpiGbl_OsiData, 0u);
}

TEST_F(SelfTests, ExecuteOsiPassesOnAFailedEvaluation)
{
    // A namespace made without the predefined _OSI.
    zgtest::UnloadEverything();
    AcpiGbl_CreateOsiMethod = false;
    // The status is kept and checked only after the flag is back to true. An assertion in between
    // would leave later tests without _OSI.
    const AcpiStatus root = AcpiNsRootInitialize();
    AcpiGbl_CreateOsiMethod = true;
    ASSERT_EQ(root, AE_OK);

    EXPECT_EQ(ExecuteOSI("Windows 2009", ACPI_OSI_SUPPORTED), AE_NOT_FOUND);
    EXPECT_NE(capture_.Take().find("Could not execute _OSI method, AE_NOT_FOUND\n"), std::string::npos);
}

// ---- The vendor resource lookup ----------------------------------------

class VendorResource : public zgtest::LoadedNamespaceTest {
protected:
    // Copies as many bytes as the UUID field holds, so the vector must not be shorter than that.
    static AcpiVendorUuid Uuid(uint8_t subtype, const std::vector<uint8_t>& data)
    {
        AcpiVendorUuid uuid{};
        uuid.subtype = subtype;
        memcpy(uuid.data, data.data(), sizeof(uuid.data));
        return uuid;
    }
};

TEST_F(VendorResource, FindsTheFirstDescriptorWithTheUuid)
{
    std::vector<uint8_t> pattern(16);
    for (size_t i = 0; i < pattern.size(); i++) {
        pattern[i] = static_cast<uint8_t>(0x10 + i);
    }
    std::vector<uint8_t> other_uuid = pattern;
    // Differs from the wanted UUID in a single bit of its last byte, so a comparison that stops
    // early would take it for a match.
    other_uuid[15] ^= 0x01;
    const std::vector<uint8_t> irq = {0x22, 0x01, 0x00};
    const std::vector<uint8_t> wanted = VendorLong(2, pattern, {0xAB, 0xCD});
    // A long vendor descriptor too short to hold a UUID, and a small one holding one's bytes.
    const std::vector<uint8_t> stub = {0x84, 0x05, 0x00, 0x02, 0x10, 0x11, 0x12, 0x13};
    // A small vendor item carries its length, here 7, in the low three bits of the tag and has no
    // UUID field. Bytes that look like the start of one must not count.
    const std::vector<uint8_t> small_vendor = {0x77, 0x02, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

    struct Case {
        const char* device;
        std::vector<uint8_t> resource_template;
        AcpiStatus expected;
        std::vector<uint8_t> descriptor;
    };
    // Each device covers one way to match or miss: another descriptor in front, two matches, a
    // wrong subtype, a wrong UUID, nothing long enough, and a match behind one that is too short.
    // DV06 claims 0x40 = 64 bytes but only 17 follow.
    const std::vector<Case> cases = {
        {"DV00", Concat({irq, wanted, kEndTag}), AE_OK, wanted},
        {"DV01", Concat({wanted, VendorLong(2, pattern, {0xEE}), kEndTag}), AE_OK, wanted},
        {"DV02", Concat({VendorLong(3, pattern, {0xAB}), kEndTag}), AE_NOT_EXIST, {}},
        {"DV03", Concat({VendorLong(2, other_uuid, {0xAB}), kEndTag}), AE_NOT_EXIST, {}},
        {"DV04", Concat({stub, small_vendor, kEndTag}), AE_NOT_EXIST, {}},
        {"DV05", Concat({stub, VendorLong(2, pattern, {}), kEndTag}), AE_OK, VendorLong(2, pattern, {})},
        // Claims more bytes than the template holds: never read past its end.
        {"DV06", Concat({{0x84, 0x40, 0x00, 0x02}, pattern}), AE_AML_NO_RESOURCE_END_TAG, {}},
        // An empty _CRS is repaired into a bare end tag before the search sees it.
        {"DV07", {}, AE_NOT_EXIST, {}},
    };
    std::vector<Aml> devices;
    for (const Case& c : cases) {
        devices.push_back(Device(c.device, {Name("_CRS", Buffer(c.resource_template))}));
    }
    ASSERT_EQ(Load(InstallDsdt(devices)), AE_OK) << capture_.Text();

    const AcpiVendorUuid uuid = Uuid(2, pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // A new buffer for every case, so a pointer left by one cannot hide that the next returned
        // nothing.
        AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
        EXPECT_EQ(AcpiGetVendorResource(Node((std::string("\\") + c.device).c_str()), "_CRS", &uuid, &result),
                  c.expected);
        if (c.expected == AE_OK) {
            ASSERT_NE(result.pointer, nullptr);
            // The result is the raw descriptor with its three-byte header, not just the vendor
            // data.
            EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(result.pointer),
                                           static_cast<uint8_t*>(result.pointer) + result.length),
                      c.descriptor);
        } else {
            EXPECT_EQ(result.pointer, nullptr);
        }
        AcpiOsFree(result.pointer);
    }
}

TEST_F(VendorResource, FollowsTheCallerBufferRulesAndRefusesBadRequests)
{
    // 3 header bytes, the subtype, 16 UUID bytes and 3 data bytes make 23. The storage below is
    // therefore 27 bytes, and the buffer that is too small claims 22.
    const std::vector<uint8_t> wanted = VendorLong(0, kZeroUuid, {1, 2, 3});
    ASSERT_EQ(Load(InstallDsdt({
                  Device("RSRC", {Method("_CRS", 0, false, 0, {Return(Buffer(Concat({wanted, kEndTag})))})}),
                  Device("NUMB", {Name("_CRS", Integer(5))}),
                  Device("NONE", {}),
              })),
              AE_OK);
    AcpiNsNode* device = Node("\\RSRC");
    const AcpiVendorUuid uuid{};

    // The caller's own buffer: too small says how much is needed; big enough gets the bytes.
    std::vector<uint8_t> storage(wanted.size() + 4, 0xEE);
    AcpiBuffer small{wanted.size() - 1, storage.data()};
    EXPECT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, &small), AE_BUFFER_OVERFLOW);
    // On overflow the length is raised to what is needed, so a caller can allocate that much and
    // call again.
    EXPECT_EQ(small.length, wanted.size());
    AcpiBuffer none{ACPI_NO_BUFFER, nullptr};
    EXPECT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, &none), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(none.length, wanted.size());
    AcpiBuffer enough{storage.size(), storage.data()};
    ASSERT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, &enough), AE_OK);
    // On success the length shrinks from the buffer's 27 bytes to the 23 that were used.
    EXPECT_EQ(enough.length, wanted.size());
    EXPECT_EQ(std::vector<uint8_t>(storage.begin(), storage.begin() + wanted.size()), wanted);

    // A tracked allocation for library callers.
    AcpiBuffer local{ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
    ASSERT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, &local), AE_OK);
    EXPECT_EQ(memcmp(local.pointer, wanted.data(), wanted.size()), 0);
    // Memory from ACPI_ALLOCATE_LOCAL_BUFFER is tracked by the interpreter and has to go back
    // through its own free call, not through AcpiOsFree.
    AcpiUtFreeAndTrack(local.pointer, ACPI_TOOLS, "test", 0);

    AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
    // The one result buffer is shared by all refused requests. It must still be empty at the end,
    // which shows that none of them allocated anything.
    EXPECT_EQ(AcpiGetVendorResource(Node("\\NUMB"), "_CRS", &uuid, &result), AE_TYPE);
    EXPECT_EQ(AcpiGetVendorResource(Node("\\NONE"), "_CRS", &uuid, &result), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGetVendorResource(nullptr, "_CRS", &uuid, &result), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetVendorResource(device, nullptr, &uuid, &result), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetVendorResource(device, "_CRS", nullptr, &result), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, nullptr), AE_BAD_PARAMETER);
    // A buffer that claims 16 bytes but has no pointer is refused as a bad parameter instead of
    // being written to.
    AcpiBuffer no_pointer{16, nullptr};
    EXPECT_EQ(AcpiGetVendorResource(device, "_CRS", &uuid, &no_pointer), AE_BAD_PARAMETER);
    EXPECT_EQ(result.pointer, nullptr);
}

// ---- The public global lock --------------------------------------------

// The namespace's _GL_ without the FACS lock: what a reduced-hardware machine has.
class GlobalLock : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        ASSERT_NE(AcpiGbl_GlobalLockMutex, nullptr);
        ASSERT_FALSE(AcpiGbl_GlobalLockPresent);
    }

    // Tries the lock from another thread.
    static AcpiStatus AcquireElsewhere(uint16_t timeout)
    {
        // A second thread is needed because the owner nests and would always succeed. On success
        // the thread releases the lock itself, so the call leaves it as it was. The join comes
        // before the status is read.
        AcpiStatus status = AE_ERROR;
        std::thread other([&] {
            uint32_t handle = 0;
            status = AcpiAcquireGlobalLock(timeout, &handle);
            if (AcpiSuccess(status)) {
                EXPECT_EQ(AcpiReleaseGlobalLock(handle), AE_OK);
            }
        });
        other.join();
        return status;
    }
};

TEST_F(GlobalLock, OwnerNestsWithOneHandleAndReleasesOncePerAcquisition)
{
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_EQ(AcpiAcquireGlobalLock(0xFFFF, &first), AE_OK);
    ASSERT_EQ(AcpiAcquireGlobalLock(5, &second), AE_OK) << "the owner does not wait for itself";
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first);
    // The other thread waits its time out and gets AE_TIME, so nesting has not opened the lock to
    // anyone else.
    EXPECT_EQ(AcquireElsewhere(5), AE_TIME);

    EXPECT_EQ(AcpiReleaseGlobalLock(first), AE_OK);
    EXPECT_EQ(AcquireElsewhere(0), AE_TIME) << "still held once";
    EXPECT_EQ(AcpiReleaseGlobalLock(second), AE_OK);
    // Two acquisitions allow two releases. The third is refused even though the handle was valid a
    // moment ago.
    EXPECT_EQ(AcpiReleaseGlobalLock(second), AE_NOT_ACQUIRED);
    EXPECT_EQ(AcquireElsewhere(5), AE_OK);
}

TEST_F(GlobalLock, ForeignHandlesAreRefused)
{
    uint32_t earlier = 0;
    ASSERT_EQ(AcpiAcquireGlobalLock(0, &earlier), AE_OK);
    ASSERT_EQ(AcpiReleaseGlobalLock(earlier), AE_OK);
    uint32_t current = 0;
    ASSERT_EQ(AcpiAcquireGlobalLock(0, &current), AE_OK);
    // Each new outermost acquisition gets a new handle, which is how a stale one can be told from
    // the current one.
    EXPECT_NE(current, earlier);

    // A handle from an earlier acquisition, one never given out, and the one that would come next.
    for (uint32_t handle : {earlier, uint32_t{0}, current + 1}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(AcpiReleaseGlobalLock(handle), AE_NOT_ACQUIRED);
    }
    EXPECT_EQ(AcquireElsewhere(0), AE_TIME) << "a refused release gives nothing back";
    EXPECT_EQ(AcpiReleaseGlobalLock(current), AE_OK);
    EXPECT_EQ(AcpiAcquireGlobalLock(0, nullptr), AE_BAD_PARAMETER);
}

// With the FACS half in play the platform lock is held from the first
// acquisition to the last release; the rules stay the same.
TEST_F(GlobalLock, FacsLockPresentKeepsTheRules)
{
    // A guard object, so that a failed assertion that leaves the test early still switches the
    // FACS half off. The flag is cleared before the lock is deleted, so nothing can use the lock
    // once it is gone.
    struct FacsLock {
        FacsLock()
        {
            EXPECT_EQ(AcpiOsCreateLock(&AcpiGbl_GlobalLockPendingLock), AE_OK);
            AcpiGbl_GlobalLockPresent = true;
        }
        ~FacsLock()
        {
            AcpiGbl_GlobalLockPresent = false;
            AcpiOsDeleteLock(AcpiGbl_GlobalLockPendingLock);
            AcpiGbl_GlobalLockPendingLock = nullptr;
        }
    } facs_lock;

    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_EQ(AcpiAcquireGlobalLock(0xFFFF, &first), AE_OK);
    ASSERT_EQ(AcpiAcquireGlobalLock(5, &second), AE_OK);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(AcpiGbl_GlobalLockAcquired);
    EXPECT_EQ(AcpiReleaseGlobalLock(first), AE_OK);
    // The first release only lowers the nesting depth. Giving the platform lock back here would
    // let firmware in while the owner still relies on it.
    EXPECT_TRUE(AcpiGbl_GlobalLockAcquired) << "released before the last release";
    EXPECT_EQ(AcpiReleaseGlobalLock(second), AE_OK);
    EXPECT_FALSE(AcpiGbl_GlobalLockAcquired);
    EXPECT_EQ(AcquireElsewhere(0), AE_OK);
}

TEST_F(GlobalLock, NothingToTakeBeforeTheNamespace)
{
    AcpiOperandObject* const mutex = AcpiGbl_GlobalLockMutex;
    AcpiGbl_GlobalLockMutex = nullptr;
    uint32_t handle = 0;
    EXPECT_EQ(AcpiAcquireGlobalLock(0, &handle), AE_NOT_EXIST);
    // Put back before the last check and before teardown, which needs the real mutex.
    AcpiGbl_GlobalLockMutex = mutex;
    EXPECT_EQ(handle, 0u);
}

// ---- Statistics ------------------------------------------------------------

TEST(Statistics, CopyEveryCounter)
{
    EXPECT_EQ(AcpiGetStatistics(nullptr), AE_BAD_PARAMETER);

    AcpiSciCount = 3;
    AcpiGpeCount = 4;
    for (uint32_t event = 0; event < ACPI_NUM_FIXED_EVENTS; event++) {
        // Every event gets its own value, 10, 11 and so on, so that a copy with mixed-up or
        // repeated entries would show.
        AcpiFixedEventCount[event] = 10 + event;
    }
    AcpiStatistics statistics{};
    const AcpiStatus status = AcpiGetStatistics(&statistics);
    // Read right after the snapshot. The method count is only compared, never set, because its
    // value depends on the tests that ran before.
    const uint32_t methods = AcpiGbl_MethodCount;
    // The counters are cleared before the first assertion, so that a failure cannot leave them
    // changed for later tests.
    AcpiSciCount = 0;
    AcpiGpeCount = 0;
    for (uint32_t& count : AcpiFixedEventCount) {
        count = 0;
    }

    ASSERT_EQ(status, AE_OK);
    EXPECT_EQ(statistics.sci_count, 3u);
    EXPECT_EQ(statistics.gpe_count, 4u);
    for (uint32_t event = 0; event < ACPI_NUM_FIXED_EVENTS; event++) {
        EXPECT_EQ(statistics.fixed_event_count[event], 10 + event) << event;
    }
    EXPECT_EQ(statistics.method_count, methods);
}

}  // namespace
