// Address ranges of operation regions: what declaring, evaluating and
// deleting regions records, and what the conflict check reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/object.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace zgtest {
namespace {

using namespace aml;

constexpr uint8_t kMemory = ACPI_ADR_SPACE_SYSTEM_MEMORY;
constexpr uint8_t kIo = ACPI_ADR_SPACE_SYSTEM_IO;
constexpr uint8_t kByteAccess = 1;

Aml Region(const char* name, uint8_t space, uint64_t address, uint64_t length)
{
    return OperationRegion(name, space, Integer(address), Integer(length));
}

// The tests work on the global lists in AcpiGbl_AddressRangeList. Tables are loaded and nodes
// looked up through the base fixture, whose capture_ holds the printed text.
class AddressRanges : public LoadedNamespaceTest {
protected:
    void LoadDsdt(const std::vector<Aml>& terms)
    {
        // A failed assertion here leaves only this helper, and the calling test carries on. Taking
        // the captured text afterwards means later output checks start from nothing.
        ASSERT_EQ(Load(InstallDsdt(terms)), AE_OK) << capture_.Text();
        capture_.Take();
    }

    // Runs a method without arguments; its status.
    static AcpiStatus Run(const char* path)
    {
        // The path is looked up from the root node, and everything not set here stays zero, so the
        // method gets no arguments.
        AcpiEvaluateInfo info{};
        info.prefix_node = AcpiGbl_RootNode;
        info.relative_pathname = path;
        const AcpiStatus status = AcpiNsEvaluate(&info);
        // A returned object comes with a reference that belongs to this caller. TMPR returns a
        // value, for example, and would leave it behind without this release.
        if (info.return_object) {
            AcpiUtRemoveReference(info.return_object);
        }
        return status;
    }

    static uint32_t RangeCount(uint8_t space)
    {
        // Follows the links from the list head; an empty list has a null head and counts 0. The
        // space is used directly as an array index, so the tests pass only kMemory and kIo.
        uint32_t count = 0;
        for (const AcpiAddressRange* range = AcpiGbl_AddressRangeList[space]; range; range = range->next) {
            count++;
        }
        return count;
    }
};

// Memory 0x1000-0x10FF and its neighbour 0x1100-0x110F, an I/O region over
// the same numbers, one at the top of the address space, and regions that
// are never recorded (another space, zero length).
std::vector<Aml> SampleRegions()
{
    // The order matters: CheckCountsAndReportsOverlappingRegions expects MEM2 before MEM1 because
    // MEM2 is declared later. TOPM ends on the last address there is: 0xFFFFFFFFFFFFFF00 + 0xFF is
    // 0xFFFFFFFFFFFFFFFF, and adding the full length 0x100 would wrap to 0.
    return {
        Region("MEM1", kMemory, 0x1000, 0x100),
        Region("MEM2", kMemory, 0x1100, 0x10),
        Region("IO01", kIo, 0x1000, 0x8),
        Region("TOPM", kMemory, 0xFFFFFFFFFFFFFF00ull, 0x100),
        Region("PCI1", ACPI_ADR_SPACE_PCI_CONFIG, 0x1000, 0x100),
        Region("NUL1", kMemory, 0x2000, 0),
        Scope("\\_SB_", {Device("DEV0", {Region("RG1_", kIo, 0x60, 0x1)})}),
    };
}

TEST_F(AddressRanges, CheckCountsAndReportsOverlappingRegions)
{
    LoadDsdt(SampleRegions());
    // Four memory regions are declared, but NUL1 has length zero and gets no record.
    ASSERT_EQ(RangeCount(kMemory), 3u) << "MEM1, MEM2, TOPM";
    ASSERT_EQ(RangeCount(kIo), 2u) << "IO01, RG1_";

    struct Case {
        const char* what;
        uint8_t space;
        uint64_t address;
        uint32_t length;
        std::vector<std::string> warnings;  // in list order, newest region first
    };
    // Ends are inclusive, address + length - 1. The request 0x10F0 with length 0x20 therefore
    // reaches 0x110F and touches the last 16 bytes of MEM1 and all 16 of MEM2. The one at 0 with
    // length 0xFFFFFFFF stops far below TOPM, so it reports two regions, not three. The request at
    // 0xFFFFFFFFFFFFFFF0 would wrap, and its end is expected to be cut to the top address.
    const Case cases[] = {
        {"last byte of a region", kMemory, 0x10FF, 1,
         {"SystemMemory range 0x00000000000010FF-0x00000000000010FF conflicts with OpRegion "
          "0x0000000000001000-0x00000000000010FF (\\MEM1)"}},
        {"first byte of the adjacent region", kMemory, 0x1100, 1,
         {"range 0x0000000000001100-0x0000000000001100 conflicts with OpRegion "
          "0x0000000000001100-0x000000000000110F (\\MEM2)"}},
        {"just below a region", kMemory, 0x0F00, 0x100, {}},
        {"just past the last region", kMemory, 0x1110, 0x10, {}},
        {"across both neighbours", kMemory, 0x10F0, 0x20, {"(\\MEM2)", "(\\MEM1)"}},
        {"covering both", kMemory, 0, 0xFFFFFFFF, {"(\\MEM2)", "(\\MEM1)"}},
        {"the I/O region over the same numbers", kIo, 0x1000, 8,
         {"SystemIO range 0x0000000000001000-0x0000000000001007 conflicts with OpRegion "
          "0x0000000000001000-0x0000000000001007 (\\IO01)"}},
        {"past the I/O region", kIo, 0x1008, 8, {}},
        {"path without trailing underscores", kIo, 0x60, 1, {"(\\_SB.DEV0.RG1)"}},
        {"a request running past the top of the space", kMemory, 0xFFFFFFFFFFFFFFF0ull, 0x100,
         {"range 0xFFFFFFFFFFFFFFF0-0xFFFFFFFFFFFFFFFF conflicts with OpRegion "
          "0xFFFFFFFFFFFFFF00-0xFFFFFFFFFFFFFFFF (\\TOPM)"}},
        {"an empty request", kMemory, 0x1000, 0, {}},
        {"a zero-length region covers nothing", kMemory, 0x2000, 1, {}},
        {"other spaces are never recorded", ACPI_ADR_SPACE_PCI_CONFIG, 0x1000, 0x100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of overlapping regions is the result whether or not warnings are wanted, so
        // the expected list serves both calls through its size.
        EXPECT_EQ(AcpiUtCheckAddressRange(c.space, c.address, c.length, false), c.warnings.size());
        EXPECT_EQ(capture_.Take(), "") << "no warnings asked for";

        EXPECT_EQ(AcpiCheckAddressRange(c.space, c.address, c.length, true), c.warnings.size());
        const std::string output = capture_.Take();
        // The search resumes behind the previous match, so the warnings must appear in the listed
        // order and one line cannot satisfy two entries.
        size_t from = 0;
        for (const std::string& warning : c.warnings) {
            const size_t at = output.find(warning, from);
            ASSERT_NE(at, std::string::npos) << warning << " in\n" << output;
            // On the first line rfind finds no newline and returns npos; adding 1 wraps that to 0,
            // the start of the output.
            const size_t line_start = output.rfind('\n', at) + 1;
            EXPECT_EQ(output.compare(line_start, 14, "ACPI Warning: "), 0) << output;
            from = at + warning.size();
        }
        // One newline per expected warning rules out additional lines that the searches above
        // would pass over.
        EXPECT_EQ(static_cast<size_t>(std::count(output.begin(), output.end(), '\n')), c.warnings.size()) << output;
    }
}

TEST_F(AddressRanges, AddingAndRemovingPrintTheRangeAtTheNamesLevel)
{
    // The level and layer are set before loading because the message is printed while the region
    // is being recorded. LoadDsdt is not used here, since it would throw that text away.
    AcpiDbgLevel = ACPI_LV_NAMES;
    AcpiDbgLayer = ACPI_UTILITIES;
    InstallDsdt({Region("MEM1", kMemory, 0x1000, 0x100), Region("PCI1", ACPI_ADR_SPACE_PCI_CONFIG, 0, 1)});
    ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
    EXPECT_EQ(Count("\nAdded [MEM1] address range: 0x0000000000001000-0x00000000000010FF\n"), 1u) << capture_.Text();
    EXPECT_EQ(Count("Added ["), 1u) << "nothing for the PCI region";

    // The node lets go of its region while something still holds the object.
    AcpiOperandObject* region = ObjectAt("\\MEM1");
    // With this extra reference the object survives the detach, so the removal message must come
    // from the detach and not from the object's deletion.
    AcpiUtAddReference(region);
    AcpiNsDetachObject(Node("\\MEM1"));
    EXPECT_EQ(Count("\nRemoved [MEM1] address range: 0x0000000000001000-0x00000000000010FF\n"), 1u)
        << capture_.Text();
    EXPECT_EQ(RangeCount(kMemory), 0u);
    // Dropping the last reference deletes the object, whose range is already gone; the count below
    // must stay at one message.
    AcpiUtRemoveReference(region);
    EXPECT_EQ(Count("Removed ["), 1u);
}

// Direct calls: spaces above SystemIO are ignored, removing what was never
// recorded changes nothing, and the first record of the node goes.
TEST_F(AddressRanges, DirectCallsOnTheLists)
{
    LoadDsdt({Region("MEM1", kMemory, 0x1000, 0x100), Region("MEM2", kMemory, 0x3000, 0x100)});
    AcpiNsNode* mem1 = Node("\\MEM1");
    AcpiNsNode* mem2 = Node("\\MEM2");
    ASSERT_EQ(RangeCount(kMemory), 2u);

    // Adding to a space that keeps no list still reports success, so a caller need not tell the
    // spaces apart.
    EXPECT_EQ(AcpiUtAddAddressRange(ACPI_ADR_SPACE_EC, 0x1000, 0x10, mem1), AE_OK);
    EXPECT_EQ(AcpiUtCheckAddressRange(ACPI_ADR_SPACE_EC, 0x1000, 0x10, false), 0u);
    AcpiUtRemoveAddressRange(ACPI_ADR_SPACE_EC, mem1);
    // MEM1 is recorded in the memory list only, so looking for its node in the I/O list finds
    // nothing. The root node in the next call has no range in either list.
    AcpiUtRemoveAddressRange(kIo, mem1);
    AcpiUtRemoveAddressRange(kMemory, Node("\\"));
    EXPECT_EQ(RangeCount(kMemory), 2u) << "nothing was recorded for these";

    // The third argument narrows the removal to a range recorded for that very object. MEM2's node
    // paired with MEM1's object matches no record.
    AcpiUtRemoveAddressRange(kMemory, mem2, ObjectAt("\\MEM1"));
    EXPECT_EQ(RangeCount(kMemory), 2u) << "a range evaluated for another object stays";

    // Without an object the node alone decides. MEM1's record goes, and the one at 0x3000 must
    // stay linked.
    AcpiUtRemoveAddressRange(kMemory, mem1);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x1000, 1, false), 0u);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x3000, 1, false), 1u);

    AcpiUtDeleteAddressLists();
    EXPECT_EQ(RangeCount(kMemory), 0u);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x3000, 1, false), 0u);
}

// A table loaded by AML records its regions' ranges; unloading it takes them away.
TEST_F(AddressRanges, UnloadingATableRemovesItsRegions)
{
    // The SSDT travels as the contents of the DSDT's BUF0, from where the AML Load operator takes
    // it.
    const Aml image = Ssdt({Scope("\\_SB_", {Device("DYN0", {Region("DRG0", kMemory, 0x5000, 0x10),
                                                               Region("DRG1", kIo, 0x5000, 0x10)})})});
    // MEM1 covers 0x5008-0x5017 and DRG0 covers 0x5000-0x500F, so both overlap a request for
    // 0x5000-0x500F. That request counts 1 with the DSDT alone and 2 while the SSDT is loaded.
    // LDUN passes the handle from Load to Unload in Local0.
    LoadDsdt({
        Region("MEM1", kMemory, 0x5008, 0x10),
        Name("BUF0", Buffer(image)),
        Method("LDUN", 0, false, 0, {Op(AML_LOAD_OP, {NameString("BUF0"), Local(0)}), Op(AML_UNLOAD_OP, {Local(0)})}),
        Method("LOAD", 0, false, 0, {Op(AML_LOAD_OP, {NameString("BUF0"), Local(0)})}),
    });
    ASSERT_EQ(AcpiUtCheckAddressRange(kMemory, 0x5000, 0x10, false), 1u);

    ASSERT_EQ(Run("\\LDUN"), AE_OK) << capture_.Text();
    EXPECT_NE(Count("Dynamic OEM Table Load:"), 0u) << capture_.Text();
    EXPECT_EQ(Node("\\_SB.DYN0"), nullptr);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x5000, 0x10, false), 1u) << "only the DSDT's region is left";
    EXPECT_EQ(AcpiUtCheckAddressRange(kIo, 0x5000, 0x10, false), 0u);

    ASSERT_EQ(Run("\\LOAD"), AE_OK) << capture_.Text();
    ASSERT_NE(Node("\\_SB.DYN0.DRG0"), nullptr);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x5000, 0x10, false), 2u);
    // 0x500F is the last byte of DRG1: 0x5000 + 0x10 - 1.
    EXPECT_EQ(AcpiUtCheckAddressRange(kIo, 0x500F, 1, false), 1u);

    // The loaded table's index is the last one.
    ASSERT_EQ(AcpiTbUnloadTable(AcpiGbl_RootTableList.count - 1), AE_OK);
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x5000, 0x10, false), 1u);
    EXPECT_EQ(RangeCount(kIo), 0u);
}

// A handler that asks for the range of the region it serves, as a host would.
uint32_t ConflictsSeenByHandler = 0;

// Runs in the middle of a region access, so the range check has to work from inside a handler. The
// result goes to a global because the test has no other way to see it.
AcpiStatus CheckingHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t, uint64_t* value, void*, void*)
{
    ConflictsSeenByHandler = AcpiCheckAddressRange(kMemory, address, 1, false);
    // The bits outside ACPI_IO_MASK are dropped before comparing. Reads deliver 0, and writes
    // leave the value alone.
    if ((function & ACPI_IO_MASK) == ACPI_READ) {
        *value = 0;
    }
    return AE_OK;
}

AcpiStatus PassingSetup(AcpiHandle region, uint32_t, void*, void** region_context)
{
    *region_context = region;
    return AE_OK;
}

// A region a method declares lives as long as the method runs.
TEST_F(AddressRanges, AMethodsRegionIsRecordedWhileTheMethodRuns)
{
    // Installed on the root node so that it serves TREG, which the method creates further down the
    // namespace.
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, kMemory, CheckingHandler, PassingSetup, nullptr), AE_OK);
    // Returning TF00 forces a read of the field, and that read is what calls CheckingHandler with
    // an address in TREG.
    LoadDsdt({Method("TMPR", 0, false, 0,
                     {Region("TREG", kMemory, 0x7000, 0x10),
                      Field("TREG", FieldFlags(kByteAccess, false, 0), {NamedField("TF00", 8)}),
                      Return(NameString("TF00"))})});
    ConflictsSeenByHandler = 0;
    ASSERT_EQ(Run("\\TMPR"), AE_OK) << capture_.Text();
    EXPECT_EQ(ConflictsSeenByHandler, 1u) << "the method's own region";
    EXPECT_EQ(RangeCount(kMemory), 0u) << "gone with the method's nodes";

    // Cleared again, since a leftover 1 from the first run would hide a handler that was not
    // called.
    ConflictsSeenByHandler = 0;
    ASSERT_EQ(Run("\\TMPR"), AE_OK) << capture_.Text();
    EXPECT_EQ(ConflictsSeenByHandler, 1u) << "a second run records it afresh, not twice";
    EXPECT_EQ(RangeCount(kMemory), 0u);
}

// A copy of a region names the original's node: deleting the copy leaves
// the original's range alone, and the same name declared twice is recorded once.
TEST_F(AddressRanges, CopiesAndRepeatedDeclarationsKeepOneRangePerRegion)
{
    LoadDsdt({
        Region("MEM1", kMemory, 0x1000, 0x100),
        Region("MEM1", kMemory, 0x1000, 0x100),
        Name("CPY0", Zero()),
        Method("COPY", 0, false, 0, {Op(AML_COPY_OBJECT_OP, {NameString("MEM1"), NameString("CPY0")})}),
        Method("DROP", 0, false, 0, {Op(AML_COPY_OBJECT_OP, {Zero(), NameString("CPY0")})}),
        Method("TMPC", 0, false, 0,
               {Region("TREG", kMemory, 0x7000, 0x10),
                Op(AML_COPY_OBJECT_OP, {NameString("TREG"), NameString("CPY0")})}),
    });
    EXPECT_EQ(RangeCount(kMemory), 1u) << capture_.Text();

    // After this CPY0 holds a region object of its own that still names MEM1's node.
    ASSERT_EQ(Run("\\COPY"), AE_OK) << capture_.Text();
    ASSERT_EQ(ObjectAt("\\CPY0")->common.type, ACPI_TYPE_REGION);
    // Storing an integer over CPY0 deletes the copied region, which must not remove the record
    // under MEM1's node.
    ASSERT_EQ(Run("\\DROP"), AE_OK) << capture_.Text();
    ASSERT_EQ(ObjectAt("\\CPY0")->common.type, ACPI_TYPE_INTEGER) << "the copy is gone";
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x1000, 1, false), 1u) << "the original's range stays";

    // A copy that outlives the method whose region it copied.
    ASSERT_EQ(Run("\\TMPC"), AE_OK) << capture_.Text();
    EXPECT_EQ(AcpiUtCheckAddressRange(kMemory, 0x7000, 1, false), 0u) << "the method's region is gone";
    // TREG's node went with the method, so this deletes a copy whose original no longer exists.
    // MEM1's record must come through untouched.
    ASSERT_EQ(Run("\\DROP"), AE_OK) << capture_.Text();
    EXPECT_EQ(RangeCount(kMemory), 1u);

    AcpiNsDetachObject(Node("\\MEM1"));
    EXPECT_EQ(RangeCount(kMemory), 0u) << "one removal took all there was";
}

}  // namespace
}  // namespace zgtest
