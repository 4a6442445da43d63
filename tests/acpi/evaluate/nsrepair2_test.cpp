// The repairs of particular names run directly on prepared requests: each
// name's repair, the sorted-list rule with its refusals of mixed elements,
// and lists no firmware should return (100,000 entries), which must still
// be repaired in one pass or a sort.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "acpi/evaluate/predefined.h"
#include "tests/acpi/evaluate/repair_fixture.h"

namespace {

using namespace zgtest::aml;
using namespace zgtest::objects;

// Return flags expected wherever a repair replaced or reordered something. Dropping _CST entries
// or correcting the _CST count alone leaves the flags at 0, as the cases below show.
constexpr uint32_t kRepaired = ACPI_OBJECT_REPAIRED;

// A _CST entry of the given C-state type.
AcpiOperandObject* Cst(uint64_t type, uint64_t latency = 1)
{
    // The type sits at element 1, where the _CST repair looks for it. The latency at element 2
    // plays no part in the order, so a test can use it to tag an entry.
    return Pkg({Buf({0}), Int(type), Int(latency), Int(1000)});
}
// Expected text of Cst(type, latency), built to match Describe. The digits are decimal behind a 0x
// prefix, so it fits values from 0 to 9: for 10 it would give 0x10 where Describe prints 0xA.
std::string CstText(uint64_t type, uint64_t latency = 1)
{
    return "Package {Buffer {00}, Integer 0x" + std::to_string(type) + ", Integer 0x" + std::to_string(latency) +
           ", Integer 0x3E8}";
}

// A _PSS entry: frequency and power, then four more Integers.
AcpiOperandObject* Pss(uint64_t frequency, uint64_t power)
{
    // The list is sorted by element 0, highest frequency first. Element 1 is then compared between
    // neighbours for the power warning, so both must be Integers.
    return Pkg({Int(frequency), Int(power), Int(10), Int(10), Int(0), Int(0)});
}

// A _TSS entry: percentage and power, then three more Integers.
AcpiOperandObject* Tss(uint64_t percent, uint64_t power)
{
    // The sort value is the power at element 1, highest first, unlike _PSS, which sorts by its
    // first element.
    return Pkg({Int(percent), Int(power), Int(0), Int(0), Int(0)});
}

// An _ALR entry. The list is sorted ascending by the second value, so the first one is free to
// show which entry went where.
AcpiOperandObject* Pair(uint64_t first, uint64_t second)
{
    return Pkg({Int(first), Int(second)});
}

struct ComplexCase {
    const char* label;
    const char* path;
    // A function rather than a ready object: the repair may free or replace its input, so each
    // object is built when its case runs and released when the case ends.
    std::function<AcpiOperandObject*()> input;
    AcpiStatus status;
    // Describe's text of the object in the slot afterwards. In the failing cases it is the input
    // unchanged, which shows that a refusal moves nothing.
    std::string result;
    // Compared for equality, so an extra flag fails a case as surely as a missing one.
    uint32_t flags;
    std::vector<std::string> printed;  // in this order; empty: nothing at all
};

// The order test, with numbers: _ALR values 0x100000001 and 2 count as sorted, because the first
// is remembered at 32 bits as 1 and 2 is not below it. A single _PSS entry of 0x100000000 counts
// as unsorted, since it exceeds even the value the descending test starts from. Sorting one entry
// changes nothing, but the flag and the message still appear.
std::vector<ComplexCase> ComplexCases()
{
    // Each input byte becomes one little-endian dword, so the five bytes 1 to 5 grow to 20 bytes.
    // A buffer of 20 is left alone, and a length that is neither 5 nor 20, such as 7, is refused.
    const std::string five_dwords =
        "Buffer {01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00}";
    // A _CST example: {4, type 3, empty, type 0, type 1} loses its entries 1 and 2, the count
    // drops from 4 to 2, and sorting gives types 1, 3. The warnings keep the indices 1 and 2
    // although the list closes up meanwhile. For _PSS, sorting by frequency gives powers 1500,
    // 1600, 500; the rise from entry 0 to entry 1 is warned about but not changed. Expected
    // warnings stop after the module name, so the rest of the suffix is not compared.
    return {
        // _HID and _CID.
        {"_HID asterisk and lower case", "\\DEV0._HID", [] { return Str("*pnp0c0a"); }, AE_OK, "String \"PNP0C0A\"",
         kRepaired, {"\\DEV0._HID: Removed invalid leading asterisk\n"}},
        {"_HID zero length", "\\DEV0._HID", [] { return Str(""); }, AE_OK, "String \"\"", kRepaired,
         {"ACPI Warning: \\DEV0._HID: Invalid zero-length _HID or _CID string (20190703/nsrepair2-"}},
        {"_HID integer", "\\DEV0._HID", [] { return Int(0x0A0CD041); }, AE_OK, "Integer 0xA0CD041", 0, {}},
        {"_CID string", "\\DEV0._CID", [] { return Str("pnp0c09"); }, AE_OK, "String \"PNP0C09\"", kRepaired, {}},
        {"_CID package, each string", "\\DEV0._CID",
         [] { return Pkg({Str("*pnp0a03"), Int(5), Str("acpi0003")}); }, AE_OK,
         "Package {String \"PNP0A03\", Integer 0x5, String \"ACPI0003\"}", kRepaired,
         {"Removed invalid leading asterisk"}},
        {"_CID buffer", "\\DEV0._CID", [] { return Buf({1}); }, AE_OK, "Buffer {01}", 0, {}},
        // _FDE and _GTM.
        {"_FDE bytes to dwords", "\\DEV0._FDE", [] { return Buf({1, 2, 3, 4, 5}); }, AE_OK, five_dwords, kRepaired,
         {"\\DEV0._FDE Expanded Byte Buffer to expected DWord Buffer\n"}},
        {"_GTM bytes to dwords", "\\DEV0._GTM", [] { return Buf({1, 2, 3, 4, 5}); }, AE_OK, five_dwords, kRepaired,
         {"Expanded Byte Buffer to expected DWord Buffer"}},
        {"_FDE long enough", "\\DEV0._FDE", [] { return Buf(std::vector<uint8_t>(20, 7)); }, AE_OK,
         "Buffer {07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07}", 0, {}},
        {"_FDE wrong length", "\\DEV0._FDE", [] { return Buf({1, 2, 3, 4, 5, 6, 7}); }, AE_AML_OPERAND_TYPE,
         "Buffer {01 02 03 04 05 06 07}", 0,
         {"ACPI Warning: \\DEV0._FDE: Incorrect return buffer length 7, expected 20 (20190703/nsrepair2-"}},
        {"_FDE not a buffer", "\\DEV0._FDE", [] { return Int(1); }, AE_AML_OPERAND_TYPE, "Integer 0x1", 0, {}},
        // _PRT.
        {"_PRT reversed entry", "\\DEV0._PRT",
         [] {
             // Entry 1 has its String in the last place and an Integer before it, so the two are
             // swapped. Entry 0 has Integers in both places and stays. The bare Integer and the
             // entry of three elements are passed over without failing the whole list.
             return Pkg({Pkg({Int(0xFFFF), Int(0), Int(0), Int(10)}), Pkg({Int(0xFFFF), Int(1), Int(0), Str("LNKA")}),
                         Int(3), Pkg({Int(0xFFFF), Int(2), Int(0)})});
         },
         AE_OK,
         "Package {Package {Integer 0xFFFF, Integer 0x0, Integer 0x0, Integer 0xA}, "
         "Package {Integer 0xFFFF, Integer 0x1, String \"LNKA\", Integer 0x0}, Integer 0x3, "
         "Package {Integer 0xFFFF, Integer 0x2, Integer 0x0}}",
         kRepaired, {"ACPI Warning: \\DEV0._PRT: PRT[1]: Fixed reversed SourceName and SourceIndex"}},
        {"_PRT empty source index", "\\DEV0._PRT",
         [] { return Pkg({Pkg({Int(0xFFFF), Int(1), Str("LNKB"), nullptr})}); },
         AE_OK, "Package {Package {Integer 0xFFFF, Integer 0x1, none, String \"LNKB\"}}", kRepaired, {"PRT[0]"}},
        // _CST: removals name each entry by its place in the firmware's list.
        {"_CST entries removed, counted and sorted", "\\DEV0._CST",
         [] { return Pkg({Int(4), Cst(3), Pkg({}), Cst(0), Cst(1)}); }, AE_OK,
         "Package {Integer 0x2, " + CstText(1) + ", " + CstText(3) + "}", kRepaired,
         {"SubPackage[1] - removing entry due to zero count", "SubPackage[2] - removing entry due to invalid Type(0)",
          "\\DEV0._CST: Repaired unsorted list - now sorted by C-State Type\n"}},
        {"_CST neighbours both removed", "\\DEV0._CST", [] { return Pkg({Int(3), Pkg({}), Cst(0), Cst(2)}); }, AE_OK,
         "Package {Integer 0x1, " + CstText(2) + "}", 0,
         {"SubPackage[0] - removing entry due to zero count", "SubPackage[1] - removing entry due to invalid Type(0)"}},
        {"_CST count corrected", "\\DEV0._CST", [] { return Pkg({Int(7), Cst(1), Cst(2)}); }, AE_OK,
         "Package {Integer 0x2, " + CstText(1) + ", " + CstText(2) + "}", 0, {}},
        {"_CST count not an Integer", "\\DEV0._CST", [] { return Pkg({Str("x"), Cst(1)}); }, AE_OK,
         "Package {String \"x\", " + CstText(1) + "}", 0, {}},
        {"_CST entry not a package", "\\DEV0._CST", [] { return Pkg({Int(2), Cst(2), Int(5)}); }, AE_AML_OPERAND_TYPE,
         "Package {Integer 0x2, " + CstText(2) + ", Integer 0x5}", 0, {}},
        {"_CST type not an Integer", "\\DEV0._CST",
         [] { return Pkg({Int(1), Pkg({Buf({0}), Str("0"), Int(1), Int(1)})}); }, AE_AML_OPERAND_TYPE,
         "Package {Integer 0x1, Package {Buffer {00}, String \"0\", Integer 0x1, Integer 0x1}}", 0, {}},
        {"_CST only a count", "\\DEV0._CST", [] { return Pkg({Int(0)}); }, AE_AML_PACKAGE_LIMIT,
         "Package {Integer 0x0}", 0, {}},
        // _ALR, _PSS and _TSS.
        {"_ALR sorted ascending", "\\DEV0._ALR", [] { return Pkg({Pair(70, 300), Pair(20, 100)}); }, AE_OK,
         "Package {Package {Integer 0x14, Integer 0x64}, Package {Integer 0x46, Integer 0x12C}}", kRepaired,
         {"\\DEV0._ALR: Repaired unsorted list - now sorted by AmbientIlluminance\n"}},
        {"_ALR equal values keep their order", "\\DEV0._ALR",
         [] { return Pkg({Pair(1, 5), Pair(2, 3), Pair(3, 5), Pair(4, 3)}); }, AE_OK,
         "Package {Package {Integer 0x2, Integer 0x3}, Package {Integer 0x4, Integer 0x3}, "
         "Package {Integer 0x1, Integer 0x5}, Package {Integer 0x3, Integer 0x5}}",
         kRepaired, {"sorted by AmbientIlluminance"}},
        {"_ALR in order", "\\DEV0._ALR", [] { return Pkg({Pair(1, 3), Pair(2, 3), Pair(0, 9)}); }, AE_OK,
         "Package {Package {Integer 0x1, Integer 0x3}, Package {Integer 0x2, Integer 0x3}, "
         "Package {Integer 0x0, Integer 0x9}}",
         0, {}},
        // The order test keeps the previous value at 32 bits.
        {"_ALR in order at 32 bits is left", "\\DEV0._ALR", [] { return Pkg({Pair(1, 0x100000001), Pair(2, 2)}); },
         AE_OK, "Package {Package {Integer 0x1, Integer 0x100000001}, Package {Integer 0x2, Integer 0x2}}", 0, {}},
        {"_PSS wide frequency counts as unsorted", "\\DEV0._PSS", [] { return Pkg({Pss(0x100000000, 1)}); }, AE_OK,
         "Package {Package {Integer 0x100000000, Integer 0x1, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}}",
         kRepaired, {"now sorted by CpuFrequency"}},
        {"_PSS sorted descending, power warned", "\\DEV0._PSS",
         [] { return Pkg({Pss(800, 500), Pss(2000, 1500), Pss(1200, 1600)}); }, AE_OK,
         "Package {Package {Integer 0x7D0, Integer 0x5DC, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}, "
         "Package {Integer 0x4B0, Integer 0x640, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}, "
         "Package {Integer 0x320, Integer 0x1F4, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}}",
         kRepaired,
         {"\\DEV0._PSS: Repaired unsorted list - now sorted by CpuFrequency\n",
          "ACPI Warning: \\DEV0._PSS: SubPackage[0,1] - suspicious power dissipation values (20190703/nsrepair2-"}},
        {"_TSS beside _PSS left alone", "\\DEV0._TSS",
         [] { return Pkg({Tss(50, 100), Tss(100, 900)}); },
         AE_OK,
         "Package {Package {Integer 0x32, Integer 0x64, Integer 0x0, Integer 0x0, Integer 0x0}, "
         "Package {Integer 0x64, Integer 0x384, Integer 0x0, Integer 0x0, Integer 0x0}}",
         0, {}},
        {"_TSS alone sorted by power", "\\CPU1._TSS",
         [] { return Pkg({Tss(50, 100), Tss(100, 900)}); },
         AE_OK,
         "Package {Package {Integer 0x64, Integer 0x384, Integer 0x0, Integer 0x0, Integer 0x0}, "
         "Package {Integer 0x32, Integer 0x64, Integer 0x0, Integer 0x0, Integer 0x0}}",
         kRepaired, {"\\CPU1._TSS: Repaired unsorted list - now sorted by PowerDissipation\n"}},
        // Refusals of the sorted-list rule; nothing moves.
        {"not a package", "\\DEV0._ALR", [] { return Int(1); }, AE_AML_OPERAND_TYPE, "Integer 0x1", 0, {}},
        {"empty package", "\\DEV0._ALR", [] { return Pkg({}); }, AE_AML_PACKAGE_LIMIT, "Package {}", 0, {}},
        {"entry not a package", "\\DEV0._ALR", [] { return Pkg({Pair(2, 9), Pair(1, 1), Int(3)}); },
         AE_AML_OPERAND_TYPE,
         "Package {Package {Integer 0x2, Integer 0x9}, Package {Integer 0x1, Integer 0x1}, Integer 0x3}", 0, {}},
        {"entry too short", "\\DEV0._ALR", [] { return Pkg({Pair(2, 9), Pkg({Int(1)})}); }, AE_AML_PACKAGE_LIMIT,
         "Package {Package {Integer 0x2, Integer 0x9}, Package {Integer 0x1}}", 0, {}},
        {"sort value not an Integer", "\\DEV0._ALR", [] { return Pkg({Pair(2, 9), Pkg({Int(1), Str("1")})}); },
         AE_AML_OPERAND_TYPE, "Package {Package {Integer 0x2, Integer 0x9}, Package {Integer 0x1, String \"1\"}}", 0,
         {}},
        {"sort value empty", "\\DEV0._PSS",
         [] { return Pkg({Pss(1, 1), Pkg({nullptr, Int(1), Int(1), Int(1), Int(1), Int(1)})}); },
         AE_AML_OPERAND_TYPE,
         "Package {Package {Integer 0x1, Integer 0x1, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}, "
         "Package {none, Integer 0x1, Integer 0x1, Integer 0x1, Integer 0x1, Integer 0x1}}",
         0, {}},
    };
}

// Gives the repairs a real namespace, because they choose their work by the node's name and may
// look at its siblings. The objects under repair come from the tests, not from the nodes.
class ComplexRepair : public zgtest::RepairTest {
protected:
    void SetUp() override
    {
        RepairTest::SetUp();
        std::vector<Aml> names;
        for (const char* name : {"_HID", "_CID", "_FDE", "_GTM", "_PRT", "_CST", "_ALR", "_PSS", "_TSS", "_STA"}) {
            // The value Zero is a placeholder: a request needs the node and its path, while the
            // object to repair is passed separately.
            names.push_back(Name(name, Zero()));
        }
        // DEV0 holds both _TSS and _PSS, and CPU1 holds _TSS alone. The _TSS repair leaves its
        // list untouched when a _PSS sits beside it, so both parents are needed to reach both
        // outcomes.
        LoadDsdt({Device("DEV0", names), Processor("CPU1", 1, 0, 0, {Name("_TSS", Zero())})});
    }

    // Runs the repair for the name at the end of path. The slot may point to a different object
    // afterwards, so callers read and release *slot after the call, not the pointer they passed
    // in. so_far is the status of the checks made before.
    AcpiStatus Repair(const char* path, AcpiOperandObject** slot, AcpiStatus so_far = AE_OK, uint8_t node_flags = 0)
    {
        info_ = Request(path, *slot);
        // Added to whatever Request set, not put in its place.
        info_.node_flags |= node_flags;
        // Held until the function returns, so the whole repair runs under the interpreter lock.
        InterpreterLock lock;
        return AcpiNsComplexRepairs(&info_, info_.node, so_far, slot);
    }

    // Kept as a member so that tests can read return_flags after Repair. The next Repair
    // overwrites it.
    AcpiEvaluateInfo info_{};
};

TEST_F(ComplexRepair, EveryName)
{
    for (const ComplexCase& item : ComplexCases()) {
        SCOPED_TRACE(item.label);
        AcpiOperandObject* object = item.input();
        EXPECT_EQ(Repair(item.path, &object), item.status);
        // Taken after the repair, when object is what the slot now holds. Taken before, it would
        // release an input that may already have been replaced and freed.
        ObjectRef release(object);
        EXPECT_EQ(Describe(object), item.result);
        EXPECT_EQ(info_.return_flags, item.flags);
        // Taking the text also empties the capture, so the output of one case does not leak into
        // the next.
        const std::string printed = capture_.Take();
        if (item.printed.empty()) {
            EXPECT_EQ(printed, "");
        }
        // Each search starts where the last text was found, which makes the order of the messages
        // part of the check. A text printed earlier than its predecessor in the list is not found.
        size_t at = 0;
        for (const std::string& text : item.printed) {
            at = printed.find(text, at);
            // Stops the test at once, because after a miss there is no position from which to look
            // for the next text.
            ASSERT_NE(at, std::string::npos) << text << "\nin\n" << printed;
        }
    }
}

TEST_F(ComplexRepair, OtherNamesKeepTheStatusSoFar)
{
    AcpiOperandObject* object = Str("x");
    // An error goes in as the status so far and must come back unchanged. With AE_OK going in, a
    // repair that returned a success of its own would look the same.
    EXPECT_EQ(Repair("\\DEV0._STA", &object, AE_AML_OPERAND_VALUE), AE_AML_OPERAND_VALUE);
    ObjectRef release(object);
    EXPECT_EQ(Describe(object), "String \"x\"");
    EXPECT_EQ(capture_.Take(), "");
}

// A named _CID package also held by the namespace: the repaired element
// takes both references, and the old one is freed (the leak check and the
// sanitizer see the rest).
TEST_F(ComplexRepair, SharedPackageElementsReplacedWithTheirReferences)
{
    // The package starts with one reference and gains a second, one for each ObjectRef below. Both
    // may be taken before the repair because the package itself stays and just its element is
    // replaced.
    AcpiOperandObject* ids = Pkg({Str("pnp0a03")});
    AcpiUtAddReference(ids);
    ObjectRef first(ids);
    ObjectRef second(ids);
    ASSERT_EQ(Repair("\\DEV0._CID", &ids), AE_OK);
    EXPECT_EQ(Describe(ids), "Package {String \"PNP0A03\"}");
    // The old string was held once for each holder of the package. With one reference instead of
    // two, the second release would reach an element that is already freed.
    EXPECT_EQ(ids->package.elements[0]->common.reference_count, 2);

    // The same with a removal: the dropped type 0 entry must give up both its references, or it
    // would leak when the package goes.
    AcpiOperandObject* states = Pkg({Int(2), Cst(0), Cst(1)});
    AcpiUtAddReference(states);
    ObjectRef third(states);
    ObjectRef fourth(states);
    ASSERT_EQ(Repair("\\DEV0._CST", &states), AE_OK);
    EXPECT_EQ(Describe(states), "Package {Integer 0x1, " + CstText(1) + "}");
}

// A repair that needs a new object and cannot have one leaves the old.
TEST_F(ComplexRepair, WithoutMemoryTheObjectStays)
{
    // Three repairs that have to create an object: a new string, a new string inside a package,
    // and a longer buffer.
    const std::pair<const char*, std::function<AcpiOperandObject*()>> cases[] = {
        {"\\DEV0._HID", [] { return Str("*pnp0c0a"); }},
        {"\\DEV0._CID", [] { return Pkg({Str("pnp0a03")}); }},
        {"\\DEV0._FDE", [] { return Buf({1, 2, 3, 4, 5}); }},
    };
    for (const auto& [path, input] : cases) {
        SCOPED_TRACE(path);
        AcpiOperandObject* object = input();
        const std::string before = Describe(object);
        // With a filled cache a new object could be had without an allocation, and the failure set
        // up below would not strike it.
        ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
        // Repair() is not used here because the failure must be set up between building the
        // request and running the repair.
        info_ = Request(path, object);
        AcpiStatus status;
        {
            InterpreterLock lock;
            // Set up after the input, the request and the lock are in place, so that the repair's
            // own allocation is the one to fail.
            AcpiOsTestFailAllocation(1);
            status = AcpiNsComplexRepairs(&info_, info_.node, AE_OK, &object);
            // Switched off before the object is described and released, so that the failure stays
            // within the repair.
            AcpiOsTestFailAllocation(0);
        }
        ObjectRef release(object);
        EXPECT_EQ(status, AE_NO_MEMORY);
        EXPECT_EQ(Describe(object), before);
        // A repair that failed must not report the object as repaired.
        EXPECT_EQ(info_.return_flags, 0u);
    }
}

// Worst case for adjacent swaps: 100,000 entries in the opposite order,
// with pairs of equal values that must keep their order.
TEST_F(ComplexRepair, HugeListsSortedWithoutQuadraticWork)
{
    constexpr uint32_t kEntries = 100000;
    std::vector<AcpiOperandObject*> entries;
    for (uint32_t index = 0; index < kEntries; index++) {
        // Index 0 and 1 give frequency 0, index 2 and 3 give frequency 1, and so on up to 49999.
        entries.push_back(Pss(index / 2, index));  // ascending frequencies, power tags the original place
    }
    AcpiOperandObject* list = PkgOf(entries);
    // After sorting, power rises inside each pair, 99998 then 99999, the pattern the _PSS check
    // finds suspicious. The node is therefore passed as already evaluated.
    ASSERT_EQ(Repair("\\DEV0._PSS", &list, AE_OK, ANOBJ_EVALUATED), AE_OK);
    ObjectRef release(list);
    EXPECT_EQ(info_.return_flags, kRepaired);
    for (uint32_t index = 0; index < kEntries; index++) {
        const AcpiOperandObject* entry = list->package.elements[index];
        const uint64_t frequency = entry->package.elements[0]->integer.value;
        // The original index, needed because equal frequencies alone cannot show a swap. Places 0
        // to 3 must hold tags 99998, 99999, 99996, 99997: pairs in reverse order, each pair still
        // ascending inside.
        const uint64_t tag = entry->package.elements[1]->integer.value;
        // Index 0 gives 99999 / 2 = 49999, index 1 gives 99998 / 2 = 49999, and index 99999 gives
        // 0.
        ASSERT_EQ(frequency, (kEntries - 1 - index) / 2) << index;
        // Of two equal frequencies the earlier one stays first.
        ASSERT_EQ(tag, index % 2 == 0 ? kEntries - 2 - index : kEntries - index) << index;
    }
}

// Every other entry of a huge _CST is removed in one pass; the warnings
// come in order with the firmware's indices.
TEST_F(ComplexRepair, HugeCstClosedUpInOnePass)
{
    constexpr uint32_t kEntries = 100000;
    // The count comes first, so the entry with index n sits at element n + 1.
    std::vector<AcpiOperandObject*> elements = {Int(kEntries)};
    for (uint32_t index = 0; index < kEntries; index++) {
        // Odd indices get the invalid type 0 and are removed. Even ones stay, all of type 1, with
        // their index as latency. Since the types are equal, the sort has nothing to move.
        elements.push_back(index % 2 ? Cst(0) : Cst(1, index));
    }
    AcpiOperandObject* list = PkgOf(elements);
    ASSERT_EQ(Repair("\\DEV0._CST", &list), AE_OK);
    ObjectRef release(list);
    // 50,000 entries remain, plus the count in front of them.
    ASSERT_EQ(list->package.count, kEntries / 2 + 1);
    EXPECT_EQ(list->package.elements[0]->integer.value, kEntries / 2);
    for (uint32_t index = 1; index <= kEntries / 2; index++) {
        // Survivors keep their order: element 1 carries latency 0, element 2 carries 2, and
        // element 50000 carries 99998.
        ASSERT_EQ(list->package.elements[index]->package.elements[2]->integer.value, 2 * (index - 1)) << index;
    }
    // The slot just past the shortened list must be cleared. Left as it was, it would still point
    // to an entry that has moved or been freed.
    EXPECT_EQ(list->package.elements[kEntries / 2 + 1], nullptr);
    const std::string printed = capture_.Take();
    // Counts the warnings, one for each removed entry, so neither a skipped nor a doubled one goes
    // unnoticed.
    size_t warnings = 0;
    for (size_t at = printed.find("removing entry due to invalid Type(0)"); at != std::string::npos;
         at = printed.find("removing entry due to invalid Type(0)", at + 1)) {
        warnings++;
    }
    EXPECT_EQ(warnings, kEntries / 2);
    // Warnings number the entries from 0 without the count. The removed ones are 1, 3, 5 and so on
    // to 99999; numbering by the place in the shrinking list would not reach 99999.
    const size_t first = printed.find("SubPackage[1] - removing");
    const size_t second = printed.find("SubPackage[3] - removing");
    const size_t last = printed.find("SubPackage[99999] - removing");
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(last, std::string::npos);
}

}  // namespace
