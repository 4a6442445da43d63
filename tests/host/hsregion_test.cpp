// The simulated region handler: what AML reads back from memory-like
// spaces, how records of a space grow and merge, the canned replies of the
// serial and mailbox spaces, and that hostile regions end in a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace {

// Buffers are filled with this before an access, so a byte that still holds it was not written. It
// proves something only just past a reply: a long counting reply passes through 0xEE itself, for
// example 0xA0 + 78.
constexpr uint8_t kUntouched = 0xEE;
// The last address of a 64-bit space. A region at kTop - 0xF may be 0x10 bytes long and ends
// exactly here; one byte more and address plus length wraps past zero.
constexpr uint64_t kTop = ~uint64_t{0};

// Calls HsRegionHandler directly on hand-made region objects, with no namespace or AML between.
// The state under test is the global HsRegions list: a region object alone adds nothing to it, the
// first access that gets far enough creates, grows or merges a record, and the tests then look at
// the list itself.
class HsRegion : public ::testing::Test {
protected:
    // The record list is global, so records left by an earlier test in the same process would
    // otherwise supply old bytes and spoil the counts.
    void SetUp() override { HsResetSimulatedRegions(); }

    void TearDown() override
    {
        // Disarms the allocation failure first: a test left early by a failed ASSERT may still
        // have it set, and it would then strike in a later test.
        AcpiOsTestFailAllocation(0);
        for (AcpiOperandObject* region : regions_) {
            AcpiUtRemoveReference(region);
        }
        // The records are never freed in a run; here they go so the next test starts empty.
        HsResetSimulatedRegions();
    }

    // Makes a region object without touching the records. The fixture keeps the reference and
    // drops it in TearDown, so a test must not release the object itself. Several regions may
    // describe the same addresses; that is how the overlap tests work.
    AcpiOperandObject* Region(uint8_t space_id, uint64_t address, uint32_t length)
    {
        AcpiOperandObject* region = AcpiUtCreateInternalObjectDbg("hsregion_test", 0, ACPI_TOOLS, ACPI_TYPE_REGION);
        EXPECT_NE(region, nullptr);
        if (!region) {
            return nullptr;
        }
        region->region.space_id = space_id;
        region->region.address = address;
        region->region.length = length;
        regions_.push_back(region);
        return region;
    }

    // Takes void* so that a test can hand over a byte array for accesses wider than 64 bits; the
    // handler's signature wants uint64_t*. Passing HsMyContext as the handler context keeps the
    // "incorrect context" report out of the output.
    static AcpiStatus Access(AcpiOperandObject* region, uint32_t function, uint64_t address, uint32_t bit_width,
                             void* value)
    {
        return HsRegionHandler(function, address, bit_width, static_cast<uint64_t*>(value), &HsMyContext, region);
    }

    // Expects success and returns the value. It starts at zero because a narrow access fills only
    // its own low bytes: an 8-bit read of 0x56 must come back as 0x56. Use it for at most 64 bits,
    // as a wider read would run past the local.
    static uint64_t Read(AcpiOperandObject* region, uint64_t address, uint32_t bit_width)
    {
        uint64_t value = 0;
        EXPECT_EQ(Access(region, ACPI_READ, address, bit_width, &value), AE_OK)
            << "read at 0x" << std::hex << address;
        return value;
    }

    // Hands the handler the address of its own by-value parameter, which limits it to 64 bits;
    // wider writes go through Access with an array.
    static void Write(AcpiOperandObject* region, uint64_t address, uint32_t bit_width, uint64_t value)
    {
        EXPECT_EQ(Access(region, ACPI_WRITE, address, bit_width, &value), AE_OK)
            << "write at 0x" << std::hex << address;
    }

    // Inclusive end, for a record of at least one byte. For a record that ends on kTop the sum
    // wraps to 0 and the subtraction brings it back to kTop, so the result still holds there.
    static uint64_t LastOfRecord(const SimulatedRegion* record) { return record->Address + record->Length - 1; }

    // The record of the space that holds address, or null.
    static const SimulatedRegion* RecordAt(uint8_t space_id, uint64_t address)
    {
        for (const SimulatedRegion* record = HsRegions.RegionList; record; record = record->Next) {
            // Compares the offset with the length instead of address with Address + Length, since
            // that sum is 0 for a record ending on kTop. Testing address >= Address first keeps
            // the subtraction from wrapping.
            if (record->SpaceId == space_id && address >= record->Address &&
                address - record->Address < record->Length) {
                return record;
            }
        }
        return nullptr;
    }

    // TearDown runs before any member is destroyed, so the region objects and the record buffers
    // are given back while all of these still exist. Members go in reverse order: leaks_ before
    // environment_, and capture_ last of the three.
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;

private:
    std::vector<AcpiOperandObject*> regions_;
};

TEST_F(HsRegion, MemoryStartsZeroedAndReadsBackWhatWasWritten)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
    EXPECT_EQ(Read(region, 0x1000, 32), 0u);
    // Stored low byte first: 0x1000 to 0x1003 hold 78 56 34 12. Hence 0x56 at 0x1001, 0x5678 for
    // the low 16 bits, and zeros from 0x1004 on.
    Write(region, 0x1000, 32, 0x12345678);
    EXPECT_EQ(Read(region, 0x1001, 8), 0x56u);
    EXPECT_EQ(Read(region, 0x1000, 16), 0x5678u);
    EXPECT_EQ(Read(region, 0x1004, 16), 0u);
    // A narrow write changes only its own bytes.
    Write(region, 0x1002, 8, 0xAB);
    // Only the 0x34 at 0x1002 was replaced by 0xAB, so the bytes are now 78 56 AB 12.
    EXPECT_EQ(Read(region, 0x1000, 32), 0x12AB5678u);

    // A read copies exactly its width: the bytes behind it stay as they were.
    uint8_t wide[8];
    memset(wide, kUntouched, sizeof(wide));
    // 24 bits is three bytes, a width that is no power of two. Were it rounded up to 32 bits,
    // wide[3] would become 0x12 instead of keeping its fill value.
    ASSERT_EQ(Access(region, ACPI_READ, 0x1000, 24, wide), AE_OK);
    EXPECT_EQ(wide[0], 0x78);
    EXPECT_EQ(wide[2], 0xAB);
    EXPECT_EQ(wide[3], kUntouched);
}

TEST_F(HsRegion, EmbeddedControlFieldsWiderThanAnIntegerCopyAllTheirBytes)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_EC, 0, 0x100);
    uint8_t written[20];
    for (size_t i = 0; i < sizeof(written); i++) {
        written[i] = static_cast<uint8_t>(0x30 + i);
    }
    // 160 bits is 20 bytes, more than the uint64_t the handler's parameter points to. The handler
    // has to treat that pointer as the start of a byte buffer and copy by width.
    ASSERT_EQ(Access(region, ACPI_WRITE, 0x10, 160, written), AE_OK);
    uint8_t read[24];
    memset(read, kUntouched, sizeof(read));
    ASSERT_EQ(Access(region, ACPI_READ, 0x10, 160, read), AE_OK);
    EXPECT_EQ(memcmp(read, written, sizeof(written)), 0);
    EXPECT_EQ(read[20], kUntouched);
}

// A second region of the same space that overlaps the first record: the
// record takes the union and keeps the bytes at their addresses.
struct OverlapCase {
    const char* name;
    uint64_t address;
    uint32_t length;
    // The expected union of the two regions. For "ends beyond", 0x1000..0x100F and 0x1008..0x1017
    // together give address 0x1000 and length 0x18.
    uint64_t record_address;
    uint32_t record_length;
};

TEST_F(HsRegion, OverlappingRegionsGrowOneRecordAndKeepItsBytes)
{
    constexpr OverlapCase kCases[] = {
        {"ends beyond", 0x1008, 0x10, 0x1000, 0x18},
        {"starts before", 0x0FF8, 0x10, 0x0FF8, 0x18},
        {"covers both sides", 0x0FF0, 0x30, 0x0FF0, 0x30},
        {"inside", 0x1008, 0x08, 0x1000, 0x10},
        {"touches the last byte", 0x100F, 0x04, 0x1000, 0x13},
    };
    for (const OverlapCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh first record; otherwise it would start from the one the previous
        // case had grown. The region objects of earlier cases stay alive until TearDown, which
        // does no harm because only records carry bytes.
        HsResetSimulatedRegions();
        AcpiOperandObject* first = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
        // This access creates the record. The pattern at its start and the 0xA5 in its last byte
        // mark both ends, so bytes moved to a different offset during growth would show.
        Write(first, 0x1000, 32, 0x12345678);
        Write(first, 0x100F, 8, 0xA5);

        AcpiOperandObject* second = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, c.address, c.length);
        // Its last byte: the first region's 0xA5 where they share it, zero where the record grew.
        EXPECT_EQ(Read(second, c.address + c.length - 1, 8), c.address + c.length == 0x1010 ? 0xA5u : 0u);

        EXPECT_EQ(HsRegions.Count, 1u);
        ASSERT_NE(HsRegions.RegionList, nullptr);
        EXPECT_EQ(HsRegions.RegionList->Address, c.record_address);
        EXPECT_EQ(HsRegions.RegionList->Length, c.record_length);
        EXPECT_EQ(Read(first, 0x1000, 32), 0x12345678u);
        EXPECT_EQ(Read(first, 0x100F, 8), 0xA5u);
        // A write through the second region where both overlap is seen through the first.
        const uint64_t shared = std::max<uint64_t>(c.address, 0x1004);
        Write(second, shared, 8, 0x5A);
        EXPECT_EQ(Read(first, shared, 8), 0x5Au);
    }
}

TEST_F(HsRegion, SpacesNeverShareBytes)
{
    AcpiOperandObject* memory = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x18);
    Write(memory, 0x1000, 32, 0x12345678);
    for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_PCI_CONFIG, ACPI_ADR_SPACE_EC,
                             ACPI_ADR_SPACE_CMOS, ACPI_ADR_SPACE_FIXED_HARDWARE, uint8_t{0x80}}) {
        SCOPED_TRACE(static_cast<int>(space_id));
        AcpiOperandObject* other = Region(space_id, 0x1000, 0x18);
        EXPECT_EQ(Read(other, 0x1000, 32), 0u);
        // The space number in the low byte makes each value distinct, so a read that reached
        // another space's record could not match by chance.
        Write(other, 0x1000, 32, 0xCAFE0000u | space_id);
        EXPECT_EQ(Read(other, 0x1000, 32), 0xCAFE0000u | space_id);
        ASSERT_NE(RecordAt(space_id, 0x1000), nullptr);
        EXPECT_NE(RecordAt(space_id, 0x1000), RecordAt(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000));
    }
    // Checked after the loop, when each of the other spaces has written to the same address.
    EXPECT_EQ(Read(memory, 0x1000, 32), 0x12345678u);
}

TEST_F(HsRegion, RegionSpanningTwoRecordsMergesThemIntoOne)
{
    // Two records apart, then a region bridging them: neither record's bytes may be lost.
    AcpiOperandObject* low = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x00, 0x10);
    AcpiOperandObject* high = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x20, 0x10);
    AcpiOperandObject* unrelated = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x100, 0x10);
    Write(low, 0x00, 32, 0x11111111);
    Write(high, 0x2C, 32, 0x22222222);
    Write(unrelated, 0x100, 8, 0x33);
    EXPECT_EQ(HsRegions.Count, 3u);

    // Covers 0x08..0x27 and so overlaps the tail of the low record and the head of the high one.
    // Growing the first match alone would leave two records holding the same addresses; they have
    // to become a single 0x00..0x2F, and the count drops from 3 to 2.
    AcpiOperandObject* bridge = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x08, 0x20);
    // Eight bytes at 0x0C..0x13: four fall in the old low record, four in the gap that had no
    // buffer before.
    Write(bridge, 0x0C, 64, 0x4444444444444444);
    EXPECT_EQ(HsRegions.Count, 2u);
    const SimulatedRegion* record = RecordAt(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x00);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Address, 0x00u);
    EXPECT_EQ(record->Length, 0x30u);
    // The same record must answer for the first and the last byte of the union, which shows that
    // the high record was absorbed and not merely shortened.
    EXPECT_EQ(RecordAt(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x2F), record);

    EXPECT_EQ(Read(low, 0x00, 32), 0x11111111u);
    EXPECT_EQ(Read(high, 0x2C, 32), 0x22222222u);
    EXPECT_EQ(Read(low, 0x0C, 32), 0x44444444u);
    EXPECT_EQ(Read(high, 0x20, 8), 0x00u);
    // The region object high starts at 0x20, yet 0x10 can be read through it: the limit check
    // works on the record, not on the region that was passed in.
    EXPECT_EQ(Read(high, 0x10, 8), 0x44u);  // the record is the union now
    EXPECT_EQ(Read(unrelated, 0x100, 8), 0x33u);
}

TEST_F(HsRegion, BufferOutlivesTheRegionThatMadeIt)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x2000, 8);
    void* region_context = nullptr;
    // Activation hands out the region object itself as the region context; that is the pointer the
    // handler later receives as its last argument.
    ASSERT_EQ(HsRegionInit(region, ACPI_REGION_ACTIVATE, &HsMyContext, &region_context), AE_OK);
    EXPECT_EQ(region_context, region);
    Write(static_cast<AcpiOperandObject*>(region_context), 0x2004, 32, 0xDEADBEEF);

    ASSERT_EQ(HsRegionInit(region, ACPI_REGION_DEACTIVATE, &HsMyContext, &region_context), AE_OK);
    EXPECT_EQ(region_context, nullptr);
    // A deactivated region's context is null: the handler ignores it.
    uint64_t value = 7;
    EXPECT_EQ(HsRegionHandler(ACPI_READ, 0x2004, 32, &value, &HsMyContext, region_context), AE_OK);
    EXPECT_EQ(value, 7u);

    // A new object over part of the old addresses. Its bytes come from the record, which
    // deactivation left in the list.
    AcpiOperandObject* later = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x2004, 4);
    EXPECT_EQ(Read(later, 0x2004, 32), 0xDEADBEEFu);
}

struct LimitCase {
    const char* name;
    uint64_t address;
    uint32_t bit_width;
    // The part of the warning that carries the numbers: requested address and byte count, then the
    // base and length of the record. The expected texts show the address cut to its low 32 bits,
    // so kTop - 1 appears as 0xFFFFFFFE.
    const char* warning;
};

TEST_F(HsRegion, AccessesOutsideTheRecordAreRefusedBeforeAnyCopy)
{
    // Widths are rounded up to whole bytes: 136 bits is 0x11, one more than the record holds. For
    // 0xFFFFFFFF bits the rounding must not be done in 32 bits, as adding 7 would wrap to 6 and
    // give zero bytes instead of 0x20000000. For "far above", address plus size wraps to 2, so a
    // check on the plain sum would let it through.
    constexpr LimitCase kCases[] = {
        {"runs past the end", 0x100E, 32, "Req-0x100E+0x4, Base=0x1000, Len-0x10"},
        {"starts at the end", 0x1010, 8, "Req-0x1010+0x1, Base=0x1000, Len-0x10"},
        {"starts below", 0x0FFF, 16, "Req-0xFFF+0x2, Base=0x1000, Len-0x10"},
        {"wider than the record", 0x1000, 136, "Req-0x1000+0x11, Base=0x1000, Len-0x10"},
        {"width near 2^32 bits", 0x1000, 0xFFFFFFFF, "Req-0x1000+0x20000000, Base=0x1000, Len-0x10"},
        {"far above", kTop - 1, 32, "Req-0xFFFFFFFE+0x4, Base=0x1000, Len-0x10"},
    };
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint64_t value = 0xFFFFFFFFFFFFFFFF;
        // The refusal has to come before the copy for the caller's sake as well: value has only
        // eight bytes, while some of these widths ask for 0x11 or 0x20000000.
        EXPECT_EQ(Access(region, ACPI_WRITE, c.address, c.bit_width, &value), AE_AML_REGION_LIMIT);
        const std::string output = capture_.Take();
        EXPECT_NE(output.find("is beyond region limit"), std::string::npos) << output;
        EXPECT_NE(output.find(c.warning), std::string::npos) << output;
        value = 0x5555;
        EXPECT_EQ(Access(region, ACPI_READ, c.address, c.bit_width, &value), AE_AML_REGION_LIMIT);
        // A refused read leaves the caller's value alone, so the 0x5555 set before the call must
        // survive.
        EXPECT_EQ(value, 0x5555u);
    }
    // None of the refused writes left a byte behind.
    for (uint64_t address = 0x1000; address < 0x1010; address += 8) {
        EXPECT_EQ(Read(region, address, 64), 0u);
    }
}

TEST_F(HsRegion, SystemIoPassesThePortChecksThenReadsTheBuffer)
{
    AcpiOperandObject* ports = Region(ACPI_ADR_SPACE_SYSTEM_IO, 0x800, 0x10);
    // The port stub answers all ones; AML sees the simulated byte instead.
    EXPECT_EQ(Read(ports, 0x800, 8), 0u);
    Write(ports, 0x800, 8, 0x5A);
    EXPECT_EQ(Read(ports, 0x800, 8), 0x5Au);
    Write(ports, 0x802, 16, 0xBEEF);
    // Bytes 5A 00 EF BE: the byte written at 0x800, the untouched one at 0x801 and the 16-bit
    // value at 0x802.
    EXPECT_EQ(Read(ports, 0x800, 32), 0xBEEF005Au);
    EXPECT_EQ(capture_.Take().find("Unexpected"), std::string::npos);

    // Four bytes from 0xFFFE reach 0x10001, past the last port 0xFFFF. The region itself is long
    // enough for the access, so the AE_LIMIT can only come from the port check and not from the
    // record's limit.
    AcpiOperandObject* top = Region(ACPI_ADR_SPACE_SYSTEM_IO, 0xFFFE, 4);
    for (uint32_t function : {ACPI_READ, ACPI_WRITE}) {
        uint64_t value = 0;
        EXPECT_EQ(Access(top, function, 0xFFFE, 32, &value), AE_LIMIT);
        const std::string output = capture_.Take();
        // The expected text stops at the dash after the file name, so whatever the message prints
        // there may change without breaking the test.
        const char* expected = function == ACPI_READ ? "Unexpected AE_LIMIT from AcpiHwReadPort (hsregion-"
                                                     : "Unexpected AE_LIMIT from AcpiHwWritePort (hsregion-";
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    }
    // A width the ports refuse never reaches the buffer.
    uint64_t value = 0;
    // System memory takes a 24-bit access, but here the port check comes first and its status is
    // returned as it is.
    EXPECT_EQ(Access(ports, ACPI_WRITE, 0x800, 24, &value), AE_BAD_PARAMETER);
    EXPECT_NE(capture_.Take().find("Unexpected AE_BAD_PARAMETER from AcpiHwWritePort"), std::string::npos);
}

struct PortAccessRecord {
    bool is_write;
    AcpiIoAddress address;
    uint32_t value;
    uint32_t bit_width;
};
// At namespace scope because the observer is a plain function with nowhere else to keep state. A
// test has to clear it before use.
std::vector<PortAccessRecord> ObservedPorts;

void ObservePort(bool is_write, AcpiIoAddress address, uint32_t value, uint32_t bit_width)
{
    ObservedPorts.push_back({is_write, address, value, bit_width});
}

TEST_F(HsRegion, SixtyFourBitSystemIoIsTwoPortAccessesLowHalfFirst)
{
    // Entries of an earlier run in the same process would shift the indexes checked below.
    ObservedPorts.clear();
    AcpiHwSetPortObserver(ObservePort);
    AcpiOperandObject* ports = Region(ACPI_ADR_SPACE_SYSTEM_IO, 0x900, 0x10);
    Write(ports, 0x900, 64, 0x1122334455667788);
    EXPECT_EQ(Read(ports, 0x900, 64), 0x1122334455667788u);
    EXPECT_EQ(Read(ports, 0x904, 32), 0x11223344u);
    // Removed before the first ASSERT, which could leave the test early with the observer still
    // set. It also keeps the accesses to the top ports further down out of the list.
    AcpiHwSetPortObserver(nullptr);

    // Two for the 64-bit write, two for the 64-bit read and one for the 32-bit read at 0x904.
    ASSERT_EQ(ObservedPorts.size(), 5u);
    EXPECT_TRUE(ObservedPorts[0].is_write);
    EXPECT_EQ(ObservedPorts[0].address, 0x900u);
    // 0x1122334455667788 splits into 0x55667788 at 0x900 and 0x11223344 four ports higher, which
    // matches the little-endian layout of the buffer.
    EXPECT_EQ(ObservedPorts[0].value, 0x55667788u);
    EXPECT_EQ(ObservedPorts[0].bit_width, 32u);
    EXPECT_TRUE(ObservedPorts[1].is_write);
    EXPECT_EQ(ObservedPorts[1].address, 0x904u);
    EXPECT_EQ(ObservedPorts[1].value, 0x11223344u);
    EXPECT_FALSE(ObservedPorts[2].is_write);
    EXPECT_EQ(ObservedPorts[2].address, 0x900u);
    EXPECT_EQ(ObservedPorts[3].address, 0x904u);
    EXPECT_EQ(ObservedPorts[4].address, 0x904u);

    // An upper half past the last port fails the whole access.
    AcpiOperandObject* top = Region(ACPI_ADR_SPACE_SYSTEM_IO, 0xFFF8, 8);
    Write(top, 0xFFF8, 64, 0x0102030405060708);
    EXPECT_EQ(Read(top, 0xFFF8, 64), 0x0102030405060708u);
    uint64_t value = 0;
    // The low half at 0xFFFC..0xFFFF is valid and the upper half would start at 0x10000. The
    // record also ends at 0xFFFF, so AE_LIMIT instead of AE_AML_REGION_LIMIT shows that the port
    // checks run before the record's.
    EXPECT_EQ(Access(top, ACPI_READ, 0xFFFC, 64, &value), AE_LIMIT);
    const std::string output = capture_.Take();
    EXPECT_NE(output.find("Unexpected AE_LIMIT from AcpiHwReadPort"), std::string::npos) << output;
}

// Reply of one serial-bus access: the status byte, the length byte and how
// many counting bytes follow.
struct SerialCase {
    const char* name;
    uint8_t space_id;
    // Travels in the upper 16 bits of the handler's function argument; the low bits carry the
    // direction.
    uint32_t protocol;
    // Kept apart from data_bytes because the two can differ: the GenericSerialBus block reply
    // announces 32 in its length byte but fills 255 bytes.
    uint8_t length_byte;
    uint32_t data_bytes;
};

TEST_F(HsRegion, SerialBusRepliesFollowTheProtocolLength)
{
    constexpr SerialCase kCases[] = {
        {"SMBus quick", ACPI_ADR_SPACE_SMBUS, 2, 0, 0},
        {"SMBus send/receive", ACPI_ADR_SPACE_SMBUS, 4, 1, 1},
        {"SMBus byte", ACPI_ADR_SPACE_SMBUS, 6, 1, 1},
        {"SMBus word", ACPI_ADR_SPACE_SMBUS, 8, 2, 2},
        {"SMBus block", ACPI_ADR_SPACE_SMBUS, 10, 32, 32},
        {"SMBus raw bytes", ACPI_ADR_SPACE_SMBUS, 15, 32, 32},
        {"GenericSerialBus word", ACPI_ADR_SPACE_GSBUS, 12, 2, 2},
        {"GenericSerialBus block", ACPI_ADR_SPACE_GSBUS, 10, 32, 255},
        {"GenericSerialBus byte", ACPI_ADR_SPACE_GSBUS, 6, 1, 1},
    };
    for (const SerialCase& c : kCases) {
        for (uint32_t direction : {ACPI_READ, ACPI_WRITE}) {
            SCOPED_TRACE(std::string(c.name) + (direction == ACPI_READ ? " read" : " write"));
            AcpiOperandObject* region = Region(c.space_id, 0x16, 0x100);
            // Room for the header and the longest reply of 255 bytes, plus eight spare bytes so
            // that the check behind the data stays inside the vector.
            std::vector<uint8_t> buffer(ACPI_SERIAL_HEADER_SIZE + 255 + 8, kUntouched);
            // A write gets the same reply as a read, stored over the caller's buffer, so both
            // directions share the checks below. For protocol 10 and a read the argument is 10 <<
            // 16 | ACPI_READ.
            ASSERT_EQ(Access(region, c.protocol << 16 | direction, 0x16, 8, buffer.data()), AE_OK);
            EXPECT_EQ(buffer[0], 0);
            EXPECT_EQ(buffer[1], c.length_byte);
            for (uint32_t i = 0; i < c.data_bytes; i++) {
                // The count starts at 0xA0 and wraps at 8 bits: i = 95 gives 0xFF and i = 96 gives
                // 0. The cast is needed for the 255-byte reply.
                ASSERT_EQ(buffer[2 + i], static_cast<uint8_t>(0xA0 + i)) << i;
            }
            EXPECT_EQ(buffer[2 + c.data_bytes], kUntouched);
        }
    }
    EXPECT_EQ(HsRegions.Count, 0u);  // no buffer behind these spaces
}

TEST_F(HsRegion, SerialBusRefusesAnInvalidProtocol)
{
    for (uint8_t space_id : {ACPI_ADR_SPACE_SMBUS, ACPI_ADR_SPACE_GSBUS}) {
        // 0 is no protocol at all, 3 and 9 lie between accepted numbers, 16 is just above the
        // highest one accepted here, and 0xFFFF fills the whole upper half of the function.
        for (uint32_t protocol : {0u, 3u, 9u, 16u, 0xFFFFu}) {
            SCOPED_TRACE(protocol);
            AcpiOperandObject* region = Region(space_id, 0, 0x100);
            std::vector<uint8_t> buffer(ACPI_SMBUS_BUFFER_SIZE, kUntouched);
            EXPECT_EQ(Access(region, protocol << 16 | ACPI_READ, 0, 8, buffer.data()), AE_AML_PROTOCOL);
            char expected[64];
            snprintf(expected, sizeof(expected), "Amlhost: Invalid SMbus/GSbus protocol ID: 0x%X\n", protocol);
            const std::string output = capture_.Take();
            EXPECT_NE(output.find(expected), std::string::npos) << output;
            // The whole buffer is compared: on a refused protocol not even the status or length
            // byte may be set.
            EXPECT_EQ(buffer, std::vector<uint8_t>(ACPI_SMBUS_BUFFER_SIZE, kUntouched));
        }
    }
}

TEST_F(HsRegion, IpmiAndPccGetCannedReplies)
{
    AcpiOperandObject* ipmi = Region(ACPI_ADR_SPACE_IPMI, 0, 0x100);
    for (uint32_t direction : {ACPI_READ, ACPI_WRITE}) {
        std::vector<uint8_t> buffer(ACPI_IPMI_BUFFER_SIZE + 4, kUntouched);
        ASSERT_EQ(Access(ipmi, 1u << 16 | direction, 0, 8, buffer.data()), AE_OK);
        // Four fixed bytes lead the IPMI reply; from index 4 on each byte holds its own index.
        std::vector<uint8_t> expected = {0x00, 0x40, 0x00, 0x00};
        for (uint8_t i = 4; i < ACPI_IPMI_BUFFER_SIZE; i++) {
            expected.push_back(i);
        }
        // Extends the expectation with the fill value over the four spare bytes, so one comparison
        // also shows that the reply stops at ACPI_IPMI_BUFFER_SIZE.
        expected.resize(buffer.size(), kUntouched);
        EXPECT_EQ(buffer, expected);
    }

    // The reply is as long as the region, whatever the bit width of 8 says. At length 300 the
    // count wraps, and byte 256 holds 0 again.
    for (uint32_t length : {1u, 5u, 300u}) {
        SCOPED_TRACE(length);
        AcpiOperandObject* pcc = Region(ACPI_ADR_SPACE_PLATFORM_COMM, 0, length);
        std::vector<uint8_t> buffer(length + 4, kUntouched);
        ASSERT_EQ(Access(pcc, ACPI_WRITE, 0, 8, buffer.data()), AE_OK);
        for (uint32_t i = 0; i < length; i++) {
            ASSERT_EQ(buffer[i], static_cast<uint8_t>(i)) << i;
        }
        EXPECT_EQ(buffer[length], kUntouched);
    }
    EXPECT_EQ(HsRegions.Count, 0u);
}

TEST_F(HsRegion, ContextThatIsNotARegionIsIgnored)
{
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(0x1000);
    ASSERT_NE(integer, nullptr);
    // A namespace node whose own type field says region. It must be turned down because it is no
    // operand object, so looking at a type number alone would not be enough.
    AcpiNsNode node{};
    node.descriptor_type = ACPI_DESC_TYPE_NAMED;
    node.type = ACPI_TYPE_REGION;
    for (void* context : {static_cast<void*>(nullptr), static_cast<void*>(integer), static_cast<void*>(&node)}) {
        for (uint32_t direction : {ACPI_READ, ACPI_WRITE}) {
            uint64_t value = 0x0123456789ABCDEF;
            EXPECT_EQ(HsRegionHandler(direction, 0x1000, 32, &value, &HsMyContext, context), AE_OK);
            EXPECT_EQ(value, 0x0123456789ABCDEFu);
        }
    }
    EXPECT_EQ(HsRegions.Count, 0u);
    // Being ignored also means being silent: AE_OK, no record and no message.
    EXPECT_EQ(capture_.Take(), "");
    // Created here and not through Region(), so the fixture does not release it.
    AcpiUtRemoveReference(integer);
}

TEST_F(HsRegion, ForeignHandlerContextIsReportedAndServed)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 8);
    int foreign = 0;
    uint64_t value = 0x77;
    // A handler context other than HsMyContext only brings a report. The write is still carried
    // out, as the read at the end shows.
    ASSERT_EQ(HsRegionHandler(ACPI_WRITE, 0x1000, 8, &value, &foreign, region), AE_OK);
    const std::string output = capture_.Take();
    EXPECT_NE(output.find("Region handler received incorrect context"), std::string::npos) << output;
    EXPECT_EQ(Read(region, 0x1000, 8), 0x77u);
}

TEST_F(HsRegion, GpioPinsAnywhereStayInsideTheBuffer)
{
    // The region says pin 0..0 but a field may name any pin of its connection.
    AcpiOperandObject* gpio = Region(ACPI_ADR_SPACE_GPIO, 0x20, 1);
    // The region covers only 0x20, so the record is stretched to reach the pin that was asked for:
    // 0x20..0xFFFF, 0xFFE0 bytes with one byte per pin address.
    Write(gpio, 0xFFFF, 8, 0x01);
    EXPECT_EQ(Read(gpio, 0xFFFF, 8), 0x01u);
    const SimulatedRegion* record = RecordAt(ACPI_ADR_SPACE_GPIO, 0xFFFF);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Address, 0x20u);
    EXPECT_EQ(record->Length, 0xFFFFu - 0x20 + 1);

    // Below the region's first pin the record grows downwards and keeps its bytes.
    Write(gpio, 0x02, 1, 0x01);
    // Growing changes address, length and buffer inside the record but keeps the record itself, so
    // the pointer taken earlier stays valid and compares equal.
    EXPECT_EQ(RecordAt(ACPI_ADR_SPACE_GPIO, 0x02), record);
    EXPECT_EQ(record->Address, 0x02u);
    EXPECT_EQ(Read(gpio, 0xFFFF, 8), 0x01u);

    // A wide field at the last pins: every byte of the access lies in the buffer.
    std::vector<uint8_t> pins(0x100, 0x3C);
    // 0x800 bits is 0x100 bytes, and from 0xFFF0 they run to 0x100EF. Only the first pin is held
    // to 16 bits, so the buffer has to extend beyond 0xFFFF to take the tail of the access.
    ASSERT_EQ(Access(gpio, ACPI_WRITE, 0xFFF0, 0x800, pins.data()), AE_OK);
    std::vector<uint8_t> back(0x100, 0);
    ASSERT_EQ(Access(gpio, ACPI_READ, 0xFFF0, 0x800, back.data()), AE_OK);
    EXPECT_EQ(back, pins);
    EXPECT_GE(LastOfRecord(record), 0xFFF0u + 0xFF);

    // Pin indexes are 16-bit; widths are bounded by a 64 Ki-pin connection.
    uint64_t value = 0;
    EXPECT_EQ(Access(gpio, ACPI_READ, 0x10000, 8, &value), AE_AML_REGION_LIMIT);
    EXPECT_EQ(Access(gpio, ACPI_READ, 0, 0xFFFFFFFF, &value), AE_AML_REGION_LIMIT);
    EXPECT_EQ(Access(gpio, ACPI_READ, kTop, 8, &value), AE_AML_REGION_LIMIT);
    EXPECT_EQ(HsRegions.Count, 1u);
}

struct HostileCase {
    const char* name;
    uint64_t address;
    uint32_t length;
    uint64_t access;
    uint32_t bit_width;
    // Expected for system memory and EC. GPIO stretches its record to the pin that was accessed
    // and may fail for another reason, so there the test asks only for some failure.
    AcpiStatus status;
};

TEST_F(HsRegion, HostileRegionsEndInAStatusWithoutAHugeBuffer)
{
    // The wrapping rows have a sum of address and length beyond 2^64: kTop - 0xF plus 0x20 comes
    // out as 0x10. The oversized rows must be stopped by the bound on the length, not by trying a
    // real allocation of that size. A zero width is refused although its region is valid.
    constexpr HostileCase kCases[] = {
        {"empty region", 0x1000, 0, 0x1000, 8, AE_AML_REGION_LIMIT},
        {"empty region at the top", kTop, 0, kTop, 8, AE_AML_REGION_LIMIT},
        {"wraps past 2^64", kTop - 0xF, 0x20, kTop - 0xF, 8, AE_AML_REGION_LIMIT},
        {"wraps by one byte", kTop, 2, kTop, 8, AE_AML_REGION_LIMIT},
        {"4 GiB long", 0x1000, 0xFFFFFFFF, 0x1000, 8, AE_NO_MEMORY},
        {"one byte above the bound", 0, ACPI_MAX_AML_OBJECT_SIZE + 1, 0, 8, AE_NO_MEMORY},
        {"zero bit width", 0x1000, 0x10, 0x1000, 0, AE_BAD_PARAMETER},
        {"ends at the top, access runs over", kTop - 0xF, 0x10, kTop - 1, 32, AE_AML_REGION_LIMIT},
    };
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_EC, ACPI_ADR_SPACE_GPIO}) {
            AcpiOperandObject* region = Region(space_id, c.address, c.length);
            uint64_t value = 0;
            const AcpiStatus status = Access(region, ACPI_READ, c.access, c.bit_width, &value);
            if (space_id != ACPI_ADR_SPACE_GPIO) {
                EXPECT_EQ(status, c.status) << AcpiFormatException(status);
            } else {
                EXPECT_TRUE(AcpiFailure(status)) << AcpiFormatException(status);
            }
            // None of these reads may store anything, whatever the status.
            EXPECT_EQ(value, 0u);
        }
    }
    // Only the valid 16-byte regions at the top got buffers.
    EXPECT_EQ(HsRegions.Count, 2u);
    for (const SimulatedRegion* record = HsRegions.RegionList; record; record = record->Next) {
        EXPECT_EQ(record->Address, kTop - 0xF);
        EXPECT_EQ(record->Length, 0x10u);
    }

    // A region ending on the last address of the space is fine.
    AcpiOperandObject* top = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, kTop - 0xF, 0x10);
    // The last four bytes of the address space, kTop - 3 to kTop. The end of the access wraps to 0
    // when computed as address plus size, yet the access is valid. It uses the record the loop
    // left behind.
    Write(top, kTop - 3, 32, 0xA1B2C3D4);
    EXPECT_EQ(Read(top, kTop - 3, 32), 0xA1B2C3D4u);

    // A region exactly at the bound gets its buffer.
    AcpiOperandObject* largest = Region(ACPI_ADR_SPACE_CMOS, 0, ACPI_MAX_AML_OBJECT_SIZE);
    // Touches the last eight bytes, so the buffer must really have the full length. The CMOS space
    // has no record yet, which keeps a merge out of this check.
    Write(largest, ACPI_MAX_AML_OBJECT_SIZE - 8, 64, 0x0807060504030201);
    EXPECT_EQ(Read(largest, ACPI_MAX_AML_OBJECT_SIZE - 8, 64), 0x0807060504030201u);
}

TEST_F(HsRegion, MergePastTheBoundIsRefusedAndChangesNothing)
{
    AcpiOperandObject* small = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0, 0x10);
    Write(small, 0, 32, 0x600DF00D);
    const SimulatedRegion* record = HsRegions.RegionList;
    // Remembered to show that the refusal comes before the buffer is replaced.
    const uint8_t* buffer = record->Buffer;
    // Within the bound on its own, beyond it together with the record it overlaps.
    AcpiOperandObject* large = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 8, ACPI_MAX_AML_OBJECT_SIZE);
    uint64_t value = 0;
    EXPECT_EQ(Access(large, ACPI_READ, 8, 8, &value), AE_NO_MEMORY);
    EXPECT_EQ(HsRegions.Count, 1u);
    EXPECT_EQ(record->Address, 0u);
    EXPECT_EQ(record->Length, 0x10u);
    EXPECT_EQ(record->Buffer, buffer);
    EXPECT_EQ(Read(small, 0, 32), 0x600DF00Du);
}

TEST_F(HsRegion, FunctionOtherThanReadOrWriteIsRefused)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
    AcpiOperandObject* ports = Region(ACPI_ADR_SPACE_SYSTEM_IO, 0x800, 0x10);
    // 1 << 16 has a zero low half and a protocol number above it. Memory and ports take no
    // protocol, so the whole argument has to match and must not be masked down first.
    for (uint32_t function : {2u, 3u, 1u << 16}) {
        uint64_t value = 0x99;
        EXPECT_EQ(Access(region, function, 0x1000, 8, &value), AE_BAD_PARAMETER);
        EXPECT_EQ(Access(ports, function, 0x800, 8, &value), AE_BAD_PARAMETER);
        EXPECT_EQ(value, 0x99u);
    }
    // No record was made for either region: the function is checked before the list is touched.
    EXPECT_EQ(HsRegions.Count, 0u);
    EXPECT_EQ(Access(region, ACPI_READ, 0x1000, 8, nullptr), AE_BAD_PARAMETER);
}

TEST_F(HsRegion, AllocationFailureLeavesTheRecordsAsTheyWere)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
    uint64_t value = 0;
    // The record, then its buffer.
    for (uint32_t nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        // The argument counts allocations from here on: 1 fails the next one, 2 lets one through
        // and fails the second. Passing 0 switches it off again, which has to happen before any
        // step that must succeed.
        AcpiOsTestFailAllocation(nth);
        EXPECT_EQ(Access(region, ACPI_READ, 0x1000, 8, &value), AE_NO_MEMORY);
        AcpiOsTestFailAllocation(0);
        EXPECT_EQ(HsRegions.Count, 0u);
        // With the second allocation failing, the record exists but has no buffer. It has to be
        // given back and must not stay in the list.
        EXPECT_EQ(HsRegions.RegionList, nullptr);
    }

    Write(region, 0x1000, 32, 0x12345678);
    const SimulatedRegion* record = HsRegions.RegionList;
    AcpiOperandObject* wider = Region(ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x0FF0, 0x40);
    // Growing an existing record needs a new buffer but no new record, so the first allocation is
    // already the one to fail. The old buffer may be dropped only once the new one is there.
    AcpiOsTestFailAllocation(1);
    EXPECT_EQ(Access(wider, ACPI_READ, 0x1000, 32, &value), AE_NO_MEMORY);
    AcpiOsTestFailAllocation(0);
    EXPECT_EQ(record->Address, 0x1000u);
    EXPECT_EQ(record->Length, 0x10u);
    EXPECT_EQ(Read(region, 0x1000, 32), 0x12345678u);
    // Once memory is there again the same access succeeds.
    EXPECT_EQ(Read(wider, 0x1000, 32), 0x12345678u);
    // The pointer still refers to the same record, now extended down to the start of the wider
    // region.
    EXPECT_EQ(record->Address, 0x0FF0u);
}

TEST_F(HsRegion, InitStoresTheRegionWhileActive)
{
    AcpiOperandObject* region = Region(ACPI_ADR_SPACE_EC, 0, 0x100);
    // Starts as a non-null dummy so that a call which stored nothing would be noticed. It is only
    // compared, not followed.
    void* region_context = reinterpret_cast<void*>(uintptr_t{0x1});
    EXPECT_EQ(HsRegionInit(region, ACPI_REGION_ACTIVATE, &HsMyContext, &region_context), AE_OK);
    EXPECT_EQ(region_context, region);
    EXPECT_EQ(HsRegionInit(region, ACPI_REGION_DEACTIVATE, &HsMyContext, &region_context), AE_OK);
    EXPECT_EQ(region_context, nullptr);
    // The handler context plays no part here: with null the region is still stored.
    EXPECT_EQ(HsRegionInit(region, ACPI_REGION_ACTIVATE, nullptr, &region_context), AE_OK);
    EXPECT_EQ(region_context, region);
}

// Installation on a loaded namespace with two embedded controllers and two PCI Express root bridges.
class HsRegionInstall : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        using namespace zgtest::aml;
        InstallDsdt({Scope("\\_SB", {
            Device("EC0_", {Name("_HID", String("PNP0C09"))}),
            Device("EC1_", {Name("_HID", String("PNP0C09"))}),
            Device("PCI0", {Name("_HID", String("PNP0A08"))}),
            Device("PCI1", {Name("_HID", String("PNP0A08"))}),
        })});
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        // Drops what loading printed, so the counts in the tests see only messages of the
        // installers.
        capture_.Take();
    }

    // The handler object for the space on the node, or null.
    static const AcpiOperandObject* HandlerOn(AcpiNsNode* node, uint8_t space_id)
    {
        // Handlers hang in a list on the object attached to the node. A node with no attached
        // object has no handlers, which is reported as null like a space that is not in the list.
        const auto* object = static_cast<const AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        return object ? AcpiEvFindRegionHandler(space_id, object->common_notify.handler) : nullptr;
    }

    // Whether our handler, setup and context serve the space on the node.
    static bool OursOn(AcpiNsNode* node, uint8_t space_id)
    {
        const AcpiOperandObject* handler = HandlerOn(node, space_id);
        // All three are compared: a handler installed with another setup function or context would
        // not get the region object it relies on.
        return handler && handler->address_space.handler == HsRegionHandler &&
               handler->address_space.setup == HsRegionInit && handler->address_space.context == &HsMyContext;
    }

    // Stands for a handler somebody else installed. Occupying a space with it makes our own
    // installation there fail.
    static AcpiStatus OtherHandler(uint32_t, AcpiPhysicalAddress, uint32_t, uint64_t*, void*, void*) { return AE_OK; }
};

TEST_F(HsRegionInstall, OverrideTriesEverySpaceAndReportsEachFailure)
{
    // Takes SystemIO beforehand, so one of the four spaces is bound to fail while the other three
    // must still be installed.
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_SYSTEM_IO, OtherHandler, nullptr,
                                             nullptr),
              AE_OK);
    HsOverrideRegionHandlers();
    EXPECT_EQ(Count("Could not install an OpRegion handler"), 1u) << capture_.Text();
    EXPECT_EQ(Count("AE_ALREADY_EXISTS, Could not install an OpRegion handler for SystemIO space(1)"), 1u)
        << capture_.Text();
    for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_PCI_CONFIG, ACPI_ADR_SPACE_EC}) {
        EXPECT_TRUE(OursOn(AcpiGbl_RootNode, space_id)) << static_cast<int>(space_id);
    }

    // Again: every space is already ours, each is reported and none is skipped.
    capture_.Take();
    HsOverrideRegionHandlers();
    EXPECT_EQ(Count("AE_SAME_HANDLER, Could not install an OpRegion handler for SystemMemory space(0)"), 1u)
        << capture_.Text();
    EXPECT_EQ(Count("AE_SAME_HANDLER, Could not install an OpRegion handler for EmbeddedControl space(3)"), 1u);
    // Memory, PCI config and EC are held by our own handler from the first round, and SystemIO
    // still by OtherHandler, which makes four failures.
    EXPECT_EQ(Count("Could not install an OpRegion handler"), 4u) << capture_.Text();
}

TEST_F(HsRegionInstall, LateInstallationStopsAtTheFirstFailure)
{
    // CMOS comes second in the order, after SMBus and before the PCI BAR target. Occupying it
    // shows both sides of the stop: the space before it is served, the one after it is not.
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_CMOS, OtherHandler, nullptr, nullptr),
              AE_OK);
    HsInstallRegionHandlers();
    EXPECT_EQ(Count("Could not install an OpRegion handler for SystemCMOS space(5)"), 1u) << capture_.Text();
    EXPECT_EQ(Count("Could not install an OpRegion handler"), 1u) << capture_.Text();
    EXPECT_TRUE(OursOn(AcpiGbl_RootNode, ACPI_ADR_SPACE_SMBUS));
    EXPECT_EQ(HandlerOn(AcpiGbl_RootNode, ACPI_ADR_SPACE_PCI_BAR_TARGET), nullptr);

    // Freeing CMOS does not help a second call, since it stops at SMBus before reaching CMOS. The
    // function cannot be used to fill gaps; it needs a root node on which none of its spaces is
    // taken.
    ASSERT_EQ(AcpiRemoveAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_CMOS, OtherHandler), AE_OK);
    capture_.Take();
    HsInstallRegionHandlers();
    // SMBus is ours already: that first failure ends this round too.
    EXPECT_EQ(Count("AE_SAME_HANDLER, Could not install an OpRegion handler for SMBus space(4)"), 1u)
        << capture_.Text();
    EXPECT_EQ(Count("Could not install an OpRegion handler"), 1u) << capture_.Text();
    EXPECT_EQ(HandlerOn(AcpiGbl_RootNode, ACPI_ADR_SPACE_CMOS), nullptr);
}

TEST_F(HsRegionInstall, LateInstallationCoversTheHostSpacesInOrder)
{
    HsInstallRegionHandlers();
    EXPECT_EQ(Count("Could not install"), 0u) << capture_.Text();
    for (uint8_t space_id : {ACPI_ADR_SPACE_SMBUS, ACPI_ADR_SPACE_CMOS, ACPI_ADR_SPACE_PCI_BAR_TARGET,
                             ACPI_ADR_SPACE_IPMI, ACPI_ADR_SPACE_GPIO, ACPI_ADR_SPACE_GSBUS,
                             ACPI_ADR_SPACE_PLATFORM_COMM, ACPI_ADR_SPACE_FIXED_HARDWARE, uint8_t{0x80},
                             uint8_t{0xE4}}) {
        EXPECT_TRUE(OursOn(AcpiGbl_RootNode, space_id)) << static_cast<int>(space_id);
    }
    // These stay out of the late round: memory and EC belong to HsOverrideRegionHandlers, and the
    // data table space gets its handler from AcpiEvInstallRegionHandlers.
    for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_EC, ACPI_ADR_SPACE_DATA_TABLE}) {
        EXPECT_EQ(HandlerOn(AcpiGbl_RootNode, space_id), nullptr) << static_cast<int>(space_id);
    }
}

TEST_F(HsRegionInstall, DeviceHandlersGoOnEveryControllerAndTheFirstRootBridge)
{
    HsInstallDeviceHandlers();
    EXPECT_EQ(Count("Could not install"), 0u) << capture_.Text();
    EXPECT_TRUE(OursOn(Node("\\_SB.EC0_"), ACPI_ADR_SPACE_EC));
    EXPECT_TRUE(OursOn(Node("\\_SB.EC1_"), ACPI_ADR_SPACE_EC));
    EXPECT_TRUE(OursOn(Node("\\_SB.PCI0"), ACPI_ADR_SPACE_SYSTEM_IO));
    EXPECT_TRUE(OursOn(Node("\\_SB.PCI0"), ACPI_ADR_SPACE_SYSTEM_MEMORY));
    // Each kind of device gets its own spaces only: EC on the controllers, SystemIO and
    // SystemMemory on the first bridge.
    EXPECT_EQ(HandlerOn(Node("\\_SB.PCI0"), ACPI_ADR_SPACE_EC), nullptr);
    EXPECT_EQ(HandlerOn(Node("\\_SB.PCI1"), ACPI_ADR_SPACE_SYSTEM_IO), nullptr);
    EXPECT_EQ(HandlerOn(Node("\\_SB.PCI1"), ACPI_ADR_SPACE_SYSTEM_MEMORY), nullptr);

    // Again: the controller walk ends at its first failure; the bridge reports both spaces.
    HsInstallDeviceHandlers();
    // EC0_ already has the handler, so the walk stops there and EC1_ is not tried: one message.
    // The bridge tries SystemIO and SystemMemory independently and gives two. The first round
    // printed none, so these are totals.
    EXPECT_EQ(Count("Could not install an OpRegion handler for EC device"), 1u) << capture_.Text();
    EXPECT_EQ(Count("Could not install an OpRegion handler for PCI device"), 2u) << capture_.Text();
}

}  // namespace

// The whole road from AML: the host's handlers installed as start-up does,
// fields read and written by methods.
class HsRegionFromAml : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        // The base fixture has to come first because the handlers are installed on the root node
        // of its namespace. They are in place before a test loads a table, so regions declared
        // there find them.
        LoadedNamespaceTest::SetUp();
        HsResetSimulatedRegions();
        HsOverrideRegionHandlers();
        HsInstallRegionHandlers();
    }
    void TearDown() override
    {
        LoadedNamespaceTest::TearDown();
        HsResetSimulatedRegions();
    }

    void LoadTable(const std::vector<zgtest::aml::Aml>& terms)
    {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(Load(InstallDsdt(terms)), AE_OK) << capture_.Text();
    }

    // Runs Method \TST_ made of body; the Integer it returns, or ~0 on failure.
    uint64_t Run(const std::vector<zgtest::aml::Aml>& body)
    {
        using namespace zgtest::aml;
        // The body is wrapped in a small table of its own because AcpiInstallMethod takes a table.
        // Each call installs \TST_ anew, so a test can run one body after another under the same
        // name.
        const Aml table = Dsdt({Method("\\TST_", 0, false, 0, body)});
        EXPECT_EQ(AcpiInstallMethod(table.data()), AE_OK);
        AcpiOperandObject* value = nullptr;
        const AcpiStatus status = zgtest::ExecuteMethod("\\TST_", {}, &value);
        // All ones stands for "no Integer came back". A method that really returns all ones cannot
        // be told apart from that, so expect other values.
        uint64_t result = ~uint64_t{0};
        if (value) {
            if (value->common.type == ACPI_TYPE_INTEGER) {
                result = value->integer.value;
            }
            // The returned object belongs to the caller; its number has been copied out by now.
            AcpiUtRemoveReference(value);
        }
        // A method that ends in Return may report AE_CTRL_RETURN_VALUE, which is a success here.
        EXPECT_TRUE(status == AE_OK || status == AE_CTRL_RETURN_VALUE) << AcpiFormatException(status)
                                                                       << capture_.Text();
        return result;
    }
};

// A 32-bit field at the region's start and an 8-bit one, for a region named name.
std::vector<zgtest::aml::Aml> FieldsOf(const char* region, const char* dword, const char* byte, uint8_t space,
                                       uint64_t address, uint32_t length)
{
    using namespace zgtest::aml;
    // The 8-bit field lies at offset 1 because ReservedField skips the first byte. After
    // 0x12345678 is stored through the 32-bit field, it reads 0x56.
    return {OperationRegion(region, space, Integer(address), Integer(length)),
            Field(region, FieldFlags(3, false, 0), {NamedField(dword, 32)}),
            Field(region, FieldFlags(1, false, 0), {ReservedField(8), NamedField(byte, 8)})};
}

TEST_F(HsRegionFromAml, OverlappingRegionsShareBytesAndSpacesKeepThemApart)
{
    using namespace zgtest::aml;
    std::vector<Aml> terms = FieldsOf("MEMA", "MADW", "MABY", ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 0x10);
    for (const std::vector<Aml>& more : {FieldsOf("MEMB", "MBDW", "MBBY", ACPI_ADR_SPACE_SYSTEM_MEMORY, 0x1000, 8),
                                         FieldsOf("IOA_", "IADW", "IABY", ACPI_ADR_SPACE_SYSTEM_IO, 0x1000, 0x10),
                                         FieldsOf("ECA_", "EADW", "EABY", ACPI_ADR_SPACE_EC, 0x1000, 0x10)}) {
        terms.insert(terms.end(), more.begin(), more.end());
    }
    LoadTable(terms);

    // MEMA and MEMB both start at 0x1000 and differ in length, so the store through one must be
    // visible in the other's byte field.
    EXPECT_EQ(Run({Store(Integer(0x12345678), NameString("MADW")), Return(NameString("MBBY"))}), 0x56u)
        << "written through one region, read through the other";
    EXPECT_EQ(Run({Return(NameString("MBDW"))}), 0x12345678u);
    EXPECT_EQ(Run({Return(NameString("IADW"))}), 0u) << "the same address in SystemIO is its own";
    // The byte field sits at offset 1, so 0xA5 shows up as 0xA500 in the 32-bit field; the other
    // bytes are still zero.
    EXPECT_EQ(Run({Store(Integer(0xA5), NameString("IABY")), Return(NameString("IADW"))}), 0xA500u)
        << "SystemIO reads back what was written, not the port stub's ones";
    EXPECT_EQ(Run({Return(NameString("EADW"))}), 0u);
    EXPECT_EQ(Run({Return(NameString("MADW"))}), 0x12345678u) << "other spaces left memory alone";
}

TEST_F(HsRegionFromAml, NoFirmwareAddressReachesThisProcess)
{
    using namespace zgtest::aml;
    // Volatile, so the check at the end reads memory again and cannot be answered from the known
    // initial value.
    volatile uint64_t secret = 0x1122334455667788;
    const auto live = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&secret));
    struct Case {
        const char* region;
        const char* dword;
        const char* byte;
        uint8_t space;
        uint64_t address;
    };
    // Regions of the same space must not overlap here: the loop expects zeros in each one before
    // its own store, and a shared record would show the value of an earlier row.
    const Case cases[] = {
        {"LIVM", "LMDW", "LMBY", ACPI_ADR_SPACE_SYSTEM_MEMORY, live},
        {"ZERM", "ZMDW", "ZMBY", ACPI_ADR_SPACE_SYSTEM_MEMORY, 0},
        {"TOPM", "TMDW", "TMBY", ACPI_ADR_SPACE_SYSTEM_MEMORY, 0xFFFFFFFFFFFFFFF0},
        // Never port 0: ZERI's simulated ports would then be the same ones.
        {"LIVI", "LIDW", "LIBY", ACPI_ADR_SPACE_SYSTEM_IO, (live & 0xFF00) | 0x100},
        {"ZERI", "ZIDW", "ZIBY", ACPI_ADR_SPACE_SYSTEM_IO, 0},
        {"LIVP", "LPDW", "LPBY", ACPI_ADR_SPACE_PCI_CONFIG, live},
        {"TOPP", "TPDW", "TPBY", ACPI_ADR_SPACE_PCI_CONFIG, 0xFFFFFFFFFFFFFFF0},
    };
    std::vector<Aml> terms;
    for (const Case& c : cases) {
        const std::vector<Aml> fields = FieldsOf(c.region, c.dword, c.byte, c.space, c.address, 0x10);
        terms.insert(terms.end(), fields.begin(), fields.end());
    }
    LoadTable(terms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        EXPECT_EQ(Run({Return(NameString(c.dword))}), 0u) << "the simulated space starts as zeros";
        // 0xCAFEF00D is stored as 0D F0 FE CA, and the byte field reads offset 1.
        EXPECT_EQ(Run({Store(Integer(0xCAFEF00D), NameString(c.dword)), Return(NameString(c.byte))}), 0xF0u);
    }
    EXPECT_EQ(secret, 0x1122334455667788u) << "the variable at the region's address is untouched";
}

TEST_F(HsRegionFromAml, DataTableRegionReadsTheTableItNames)
{
    using namespace zgtest::aml;
    // The host's installers leave the data table space without a handler, so the interpreter's own
    // has to be installed for this test.
    ASSERT_EQ(AcpiEvInstallRegionHandlers(), AE_OK);
    // Installed before the DSDT that refers to it by signature and the two OEM strings, so the
    // region can be matched to it.
    const uint32_t ssdt = Install(Ssdt({Name("XXXX", One())}, TableOptions{2, "ZGTEST", "DATATBL0"}));
    LoadTable({DataTableRegion("DTRG", String("SSDT"), String("ZGTEST"), String("DATATBL0")),
               Field("DTRG", FieldFlags(1, false, 0), {NamedField("SIGN", 32), NamedField("TLEN", 32)})});
    AcpiTableHeader* table = nullptr;
    ASSERT_EQ(AcpiGetTableByIndex(ssdt, &table), AE_OK);
    // The region starts at the table header: the bytes 53 53 44 54 read low byte first as
    // 0x54445353, and the next 32 bits are the table's length.
    EXPECT_EQ(Run({Return(NameString("SIGN"))}), 0x54445353u) << "\"SSDT\"";
    EXPECT_EQ(Run({Return(NameString("TLEN"))}), table->length);
}

TEST_F(HsRegionFromAml, SerialBusFieldsReadTheHostsCannedReplies)
{
    using namespace zgtest::aml;
    constexpr uint8_t kBufferAcc = 5;
    LoadTable({OperationRegion("SMB0", ACPI_ADR_SPACE_SMBUS, Zero(), Integer(0x100)),
               Field("SMB0", FieldFlags(kBufferAcc, false, 0), {AccessField(kBufferAcc, 6), NamedField("SBYT", 8),
                                                                AccessField(kBufferAcc, 10), NamedField("SBLK", 8)}),
               OperationRegion("IPM0", ACPI_ADR_SPACE_IPMI, Zero(), Integer(0x100)),
               Field("IPM0", FieldFlags(kBufferAcc, false, 0), {NamedField("IPMF", 8)}),
               OperationRegion("GSB0", ACPI_ADR_SPACE_GSBUS, Zero(), Integer(0x100)),
               Field("GSB0", FieldFlags(kBufferAcc, false, 0), {AccessField(kBufferAcc, 11), NamedField("GBLK", 8)})});

    // Like Run, but for methods that return a Buffer. Any other result gives an empty vector,
    // which then fails the comparison.
    const auto bytes_of = [&](const char* field) {
        const Aml table = Dsdt({Method("\\TST_", 0, false, 0, {Return(NameString(field))})});
        EXPECT_EQ(AcpiInstallMethod(table.data()), AE_OK);
        AcpiOperandObject* value = nullptr;
        zgtest::ExecuteMethod("\\TST_", {}, &value);
        std::vector<uint8_t> bytes;
        if (value && value->common.type == ACPI_TYPE_BUFFER) {
            // Copied out before the reference is dropped below, since the bytes belong to the
            // returned object.
            bytes.assign(value->buffer.pointer, value->buffer.pointer + value->buffer.length);
        }
        if (value) {
            AcpiUtRemoveReference(value);
        }
        return bytes;
    };
    // Builds an expected reply: size zero bytes, then count bytes from index from that start at
    // first and wrap at 8 bits. The rest is zero, not the fill value of the direct tests, because
    // the interpreter supplies the buffer here.
    const auto counting = [](size_t size, size_t from, uint8_t first, size_t count) {
        std::vector<uint8_t> bytes(size, 0);
        for (size_t i = 0; i < count; i++) {
            bytes[from + i] = static_cast<uint8_t>(first + i);
        }
        return bytes;
    };

    // Status 0, length 1 and the single data byte 0xA0 at index 2; the remainder of the SMBus
    // buffer stays zero.
    std::vector<uint8_t> byte_read = counting(ACPI_SMBUS_BUFFER_SIZE, 2, 0xA0, 1);
    byte_read[1] = 1;
    EXPECT_EQ(bytes_of("SBYT"), byte_read) << "SMBus byte protocol";
    std::vector<uint8_t> block_read = counting(ACPI_SMBUS_BUFFER_SIZE, 2, 0xA0, 32);
    block_read[1] = 32;
    EXPECT_EQ(bytes_of("SBLK"), block_read) << "SMBus block protocol";
    // From index 4 on each byte equals its index, so start and first value are both 4; only the
    // 0x40 at index 1 has to be added.
    std::vector<uint8_t> ipmi = counting(ACPI_IPMI_BUFFER_SIZE, 4, 4, ACPI_IPMI_BUFFER_SIZE - 4);
    ipmi[1] = 0x40;
    EXPECT_EQ(bytes_of("IPMF"), ipmi);
    std::vector<uint8_t> gsbus = counting(ACPI_SERIAL_HEADER_SIZE + 255, 2, 0xA0, 255);
    gsbus[1] = 32;
    EXPECT_EQ(bytes_of("GBLK"), gsbus) << "GenericSerialBus block protocol: 255 bytes, length byte 32";
}
