// The simple repairs run directly on prepared requests: the names with their
// own converter, conversions to an expected type, defaults for empty
// elements, wrapping, and what a replaced slot does to reference counts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acpi/evaluate/predefined.h"
#include "tests/acpi/evaluate/repair_fixture.h"

namespace {

using namespace zgtest::aml;
using namespace zgtest::objects;

// Passed as the package index for an object that was returned itself. The message then names no
// package index, and the slot is the caller's own pointer.
constexpr uint32_t kReturned = ACPI_NOT_PACKAGE_ELEMENT;

struct SimpleCase {
    const char* label;
    const char* path;
    uint32_t expected;        // the row's return bits
    uint32_t package_index;   // kReturned, or the slot in a package of filler Integers
    std::function<AcpiOperandObject*()> input;  // null: no object
    AcpiStatus status;
    // Read from the slot, so it covers a replacement as well as an input that was left in place
    // after a failure.
    const char* result;       // the slot afterwards
    uint32_t flags;           // return flags afterwards
    const char* printed;      // a text that must be printed, or null for nothing at all
    bool flagged_node = false;  // the node was checked before (ANOBJ_EVALUATED)
};

constexpr uint32_t kRepaired = ACPI_OBJECT_REPAIRED;
// Wrapping sets both flags, while a plain conversion sets just the first.
constexpr uint32_t kWrapped = ACPI_OBJECT_REPAIRED | ACPI_OBJECT_WRAPPED;

// Each case is one call of AcpiNsSimpleRepair with the expected types, the place of the object and
// what the slot holds afterwards. When a conversion fails, the original object stays in the slot
// and the flags stay 0.
std::vector<SimpleCase> SimpleCases()
{
    // Where several types are allowed, Integer is tried first: {01 02} with Integer or String
    // allowed becomes 0x201, read as little-endian. A package of the Integer 7 becomes a buffer of
    // four bytes. The _STR converter widens each character to 16 bits and adds a terminator, so
    // "Hi" takes six bytes. Wrapping is silent, hence the null text in its cases.
    return {
        // Conversions to the expected type, returned object.
        {"string to integer", "\\DEV0._STA", ACPI_RTYPE_INTEGER, kReturned, [] { return Str("0x0F"); }, AE_OK,
         "Integer 0xF", kRepaired, "\\DEV0._STA: Converted String to expected Integer\n"},
        {"buffer to integer", "\\DEV0._STA", ACPI_RTYPE_INTEGER, kReturned, [] { return Buf({0x0F}); }, AE_OK,
         "Integer 0xF", kRepaired, "Converted Buffer to expected Integer"},
        {"unconvertible", "\\DEV0._STA", ACPI_RTYPE_INTEGER, kReturned, [] { return Pkg({Int(1)}); },
         AE_AML_OPERAND_TYPE, "Package {Integer 0x1}", 0, nullptr},
        {"right type already", "\\DEV0._UID", ACPI_RTYPE_INTEGER | ACPI_RTYPE_STRING, kReturned,
         [] { return Int(1); }, AE_OK, "Integer 0x1", 0, nullptr},
        {"integer tried first", "\\DEV0._UID", ACPI_RTYPE_INTEGER | ACPI_RTYPE_STRING, kReturned,
         [] { return Buf({1, 2}); }, AE_OK, "Integer 0x201", kRepaired, "Converted Buffer to expected Integer"},
        {"integer 0 to string", "\\DEV0._DDN", ACPI_RTYPE_STRING, kReturned, [] { return Int(0); }, AE_OK,
         "String \"\"", kRepaired, "Converted Integer to expected String"},
        {"string to buffer", "\\DEV0._MAT", ACPI_RTYPE_BUFFER, kReturned, [] { return Str("AB"); }, AE_OK,
         "Buffer {41 42}", kRepaired, "Converted String to expected Buffer"},
        {"package to buffer", "\\DEV0._MAT", ACPI_RTYPE_BUFFER, kReturned, [] { return Pkg({Int(7)}); }, AE_OK,
         "Buffer {07 00 00 00}", kRepaired, "Converted Package to expected Buffer"},
        {"lone object wrapped", "\\DEV0._BCL", ACPI_RTYPE_PACKAGE, kReturned, [] { return Int(5); }, AE_OK,
         "Package {Integer 0x5}", kWrapped, nullptr},
        // Nothing returned.
        {"nothing where nothing is allowed", "\\DEV0._WAK", ACPI_RTYPE_NONE | ACPI_RTYPE_INTEGER, kReturned, nullptr,
         AE_OK, "none", 0, nullptr},
        {"nothing where an Integer belongs", "\\DEV0._STA", ACPI_RTYPE_INTEGER, kReturned, nullptr,
         AE_AML_NO_RETURN_VALUE, "none", 0,
         "ACPI Warning: \\DEV0._STA: Missing expected return value (20190703/nsrepair-"},
        {"nothing, node checked before", "\\DEV0._STA", ACPI_RTYPE_INTEGER, kReturned, nullptr,
         AE_AML_NO_RETURN_VALUE, "none", 0, nullptr, true},
        // Names with their own converter.
        {"_CRS integer 0", "\\DEV0._CRS", ACPI_RTYPE_BUFFER, kReturned, [] { return Int(0); }, AE_OK, "Buffer {79 00}",
         kRepaired, "Converted Integer to expected Buffer"},
        {"_CRS integer 1", "\\DEV0._CRS", ACPI_RTYPE_BUFFER, kReturned, [] { return Int(1); }, AE_AML_OPERAND_TYPE,
         "Integer 0x1", 0, "ACPI Error: AE_AML_OPERAND_TYPE, During return object analysis (20190703/nsrepair-"},
        {"_CRS nothing, warned even for a checked node", "\\DEV0._CRS", ACPI_RTYPE_BUFFER, kReturned, nullptr, AE_OK,
         "Buffer {79 00}", kRepaired, "ACPI Warning: \\DEV0._CRS: Missing expected return value", true},
        {"_CRS template", "\\DEV0._CRS", ACPI_RTYPE_BUFFER, kReturned, [] { return Buf({0x79, 0}); }, AE_OK,
         "Buffer {79 00}", 0, nullptr},
        {"_PRS string", "\\DEV0._PRS", ACPI_RTYPE_BUFFER, kReturned, [] { return Str("x"); }, AE_AML_OPERAND_TYPE,
         "String \"x\"", 0, "During return object analysis"},
        {"_STR string", "\\DEV0._STR", ACPI_RTYPE_BUFFER, kReturned, [] { return Str("Hi"); }, AE_OK,
         "Buffer {48 00 69 00 00 00}", kRepaired, "Converted String to expected Buffer"},
        {"_STR short buffer", "\\DEV0._STR", ACPI_RTYPE_BUFFER, kReturned, [] { return Buf({1}); },
         AE_AML_OPERAND_VALUE, "Buffer {01}", 0, "During return object analysis"},
        {"_DEP element", "\\DEV0._DEP", ACPI_RTYPE_REFERENCE, 1, [] { return Str("DEV1"); }, AE_OK,
         "Reference Named DEV1", kRepaired, "Converted String to expected Reference at Package index 1"},
        {"_DEP element not found", "\\DEV0._DEP", ACPI_RTYPE_REFERENCE, 0, [] { return Str("NONE"); }, AE_NOT_FOUND,
         "String \"NONE\"", 0, "During return object analysis"},
        {"_MLS language text is not converted", "\\DEV0._MLS", ACPI_RTYPE_STRING, 0, [] { return Str("EN"); },
         AE_OK, "String \"EN\"", 0, nullptr},
        {"_MLS description", "\\DEV0._MLS", ACPI_RTYPE_BUFFER, 1, [] { return Str("A"); }, AE_OK,
         "Buffer {41 00 00 00}", kRepaired, "Converted String to expected Buffer at Package index 1"},
        // Package elements.
        {"element converted", "\\DEV0._BCL", ACPI_RTYPE_INTEGER, 2, [] { return Str("12"); }, AE_OK, "Integer 0xC",
         kRepaired, "Converted String to expected Integer at Package index 2"},
        {"empty element, Integer default", "\\DEV0._BCL", ACPI_RTYPE_INTEGER, 1, nullptr, AE_OK, "Integer 0x0",
         kRepaired, "ACPI Warning: \\DEV0._BCL: Found unexpected NULL package element"},
        {"empty element, String default", "\\DEV0._BIF", ACPI_RTYPE_STRING, 0, nullptr, AE_OK, "String \"\"", kRepaired,
         "Found unexpected NULL package element"},
        {"empty element, Buffer default", "\\DEV0._PLD", ACPI_RTYPE_BUFFER | ACPI_RTYPE_PACKAGE, 0, nullptr, AE_OK,
         "Buffer {}", kRepaired, "Found unexpected NULL package element"},
        {"empty element, no default", "\\DEV0._TRT", ACPI_RTYPE_PACKAGE, 0, nullptr, AE_AML_NO_RETURN_VALUE, "none",
         0, "Found unexpected NULL package element"},
        {"empty element where nothing is allowed", "\\DEV0._WAK", ACPI_RTYPE_NONE | ACPI_RTYPE_INTEGER, 0, nullptr,
         AE_OK, "none", 0, nullptr},
        {"element wrapped", "\\DEV0._TRT", ACPI_RTYPE_PACKAGE, 0, [] { return Int(3); }, AE_OK,
         "Package {Integer 0x3}", kWrapped, nullptr},
    };
}

// The nodes supply names and paths for the requests. What they hold does not matter, since each
// test passes its own object.
class SimpleRepair : public zgtest::RepairTest {
protected:
    void SetUp() override
    {
        RepairTest::SetUp();
        std::vector<Aml> names;
        for (const char* name : {"_STA", "_UID", "_DDN", "_MAT", "_BCL", "_WAK", "_CRS", "_PRS", "_STR", "_DEP",
                                 "_MLS", "_BIF", "_PLD", "_TRT"}) {
            names.push_back(Name(name, Zero()));
        }
        // DEV1 exists so that the _DEP case can turn the string "DEV1" into a reference. No node
        // is called NONE, which makes the other _DEP case fail with AE_NOT_FOUND.
        LoadDsdt({Device("DEV0", names), Device("DEV1", {})});
    }
};

TEST_F(SimpleRepair, EveryStep)
{
    for (const SimpleCase& item : SimpleCases()) {
        SCOPED_TRACE(item.label);
        AcpiOperandObject* object = item.input ? item.input() : nullptr;
        AcpiEvaluateInfo info = Request(item.path, object);
        // The returned object, or the package around the element.
        AcpiOperandObject* top = object;
        // The repair writes its replacement through this pointer. For a returned object that is
        // top itself, so top is what must be released in the end.
        AcpiOperandObject** slot = &top;
        if (item.package_index != kReturned) {
            std::vector<AcpiOperandObject*> elements;
            // One filler more than the index needs: index 2 gives elements 0 to 3, with the object
            // under test at 2.
            for (uint32_t index = 0; index <= item.package_index + 1; index++) {
                elements.push_back(index == item.package_index ? object : Int(0x99));
            }
            top = PkgOf(elements);
            // Points into the package's own array, so a replacement lands in the package and is
            // released together with it.
            slot = &top->package.elements[item.package_index];
            info.parent_package = top;
        }
        if (item.flagged_node) {
            // A node checked before silences the warning about a missing value, except for _CRS,
            // whose own converter warns regardless.
            info.node_flags |= ANOBJ_EVALUATED;
        }

        AcpiStatus status;
        {
            InterpreterLock lock;
            status = AcpiNsSimpleRepair(&info, item.expected, item.package_index, slot);
        }
        EXPECT_EQ(status, item.status);
        // Goes through the slot, because the original object may have been freed when it was
        // replaced.
        EXPECT_EQ(Describe(*slot), item.result);
        EXPECT_EQ(info.return_flags, item.flags);
        const std::string printed = capture_.Take();
        if (item.printed) {
            EXPECT_NE(printed.find(item.printed), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        // One release serves both layouts: top is either the returned object, replaced or not, or
        // the package with the slot inside.
        ObjectRef release(top);
    }
}

// In a package held twice (a named object also being returned), each
// element holds two references: a replacement and a wrapper take both.
TEST_F(SimpleRepair, ReplacedElementsOfASharedPackageKeepItsReferences)
{
    // Holds the first of two references. AcpiUtAddReference adds the one that second_holder gives
    // back.
    ObjectRef list(Pkg({Str("7"), Int(1)}));
    AcpiUtAddReference(list.get());
    ObjectRef second_holder(list.get());

    AcpiEvaluateInfo info = Request("\\DEV0._BCL", list->package.elements[0]);
    info.parent_package = list.get();
    // The string "7" is replaced in the package's own array by the Integer 7.
    ASSERT_EQ(AcpiNsSimpleRepair(&info, ACPI_RTYPE_INTEGER, 0, &list->package.elements[0]), AE_OK);
    EXPECT_EQ(Describe(list.get()), "Package {Integer 0x7, Integer 0x1}");
    // Both holders of the package will release this element, so the new Integer needs the two
    // references the string had.
    EXPECT_EQ(list->package.elements[0]->common.reference_count, 2);

    // A list entry is its own parent while it is checked.
    AcpiOperandObject* entry = list->package.elements[1];
    // A fresh request, so nothing from the first repair, such as its flags, carries over into the
    // second.
    info = Request("\\DEV0._TRT", entry);
    info.parent_package = entry;
    ASSERT_EQ(AcpiNsSimpleRepair(&info, ACPI_RTYPE_PACKAGE, 1, &list->package.elements[1]), AE_OK);
    AcpiOperandObject* wrapper = list->package.elements[1];
    ASSERT_NE(wrapper, entry);
    // The same object, not a copy: the wrapper takes over the entry that was in the slot.
    EXPECT_EQ(wrapper->package.elements[0], entry);
    // Wrapper and entry both need two references, because each holder's release passes from the
    // list through the wrapper down to the entry.
    EXPECT_EQ(wrapper->common.reference_count, 2);
    EXPECT_EQ(entry->common.reference_count, 2);
    // Both holders let go; the leak check and the sanitizer see the rest.
}

struct NullRemovalCase {
    const char* label;
    uint8_t kind;
    // Whether empty elements of this kind are closed up. In the other kinds the position carries
    // meaning, so removing a slot would shift its neighbours into the wrong place.
    bool removes;
};

TEST_F(SimpleRepair, EmptyElementsRemovedInOnePassForListKinds)
{
    const NullRemovalCase cases[] = {
        {"fixed layout keeps its slots", ACPI_PTYPE1_FIXED, false},
        {"variable list", ACPI_PTYPE1_VAR, true},
        {"option layout keeps its slots", ACPI_PTYPE1_OPTION, false},
        {"sub-package list", ACPI_PTYPE2, true},
        {"fixed then variable", ACPI_PTYPE2_FIX_VAR, true},
        {"unchecked list keeps its slots", ACPI_PTYPE2_VAR_VAR, false},
        {"UUID pairs keep their slots", ACPI_PTYPE2_UUID_PAIR, false},
    };
    for (const NullRemovalCase& item : cases) {
        SCOPED_TRACE(item.label);
        // Empty elements at the front, side by side in the middle and at the end: four out of six,
        // leaving 1 and 2.
        ObjectRef list(Pkg({nullptr, Int(1), nullptr, nullptr, Int(2), nullptr}));
        AcpiEvaluateInfo info = Request("\\DEV0._BCL");
        AcpiNsRemoveNullElements(&info, item.kind, list.get());
        const std::string printed = capture_.Take();
        if (!item.removes) {
            // The count must stay at 6, empty slots included, and nothing may be printed.
            EXPECT_EQ(list->package.count, 6u);
            EXPECT_EQ(printed, "");
            continue;
        }
        EXPECT_EQ(Describe(list.get()), "Package {Integer 0x1, Integer 0x2}");
        // Runs from the new end at 2 up to 6, one past the old count, so stale pointers behind the
        // shortened list are found as well.
        for (uint32_t index = 2; index <= 6; index++) {
            EXPECT_EQ(list->package.elements[index], nullptr) << index;
        }
        EXPECT_NE(printed.find("\\DEV0._BCL: Found and removed 4 NULL elements\n"), std::string::npos) << printed;
    }

    // Nothing to remove prints nothing.
    ObjectRef full(Pkg({Int(1)}));
    AcpiEvaluateInfo info = Request("\\DEV0._BCL");
    AcpiNsRemoveNullElements(&info, ACPI_PTYPE1_VAR, full.get());
    EXPECT_EQ(capture_.Take(), "");
    EXPECT_EQ(full->package.count, 1u);
}

TEST_F(SimpleRepair, WrappingTakesTheObjectWithoutCopying)
{
    ObjectRef lone(Int(4));
    AcpiEvaluateInfo info = Request("\\DEV0._TRT");
    AcpiOperandObject* package = nullptr;
    // On success the new package has taken over the caller's reference to the object.
    ASSERT_EQ(AcpiNsWrapWithPackage(&info, lone.get(), &package), AE_OK);
    // Gives up ownership without lowering the count. If lone kept it, the object would be released
    // twice, once here and once through the wrapper.
    AcpiOperandObject* element = lone.release();
    ObjectRef wrapper(package);
    EXPECT_EQ(wrapper->package.count, 1u);
    EXPECT_EQ(wrapper->package.elements[0], element);
    // Still 1: the reference moved into the package and no second one was added.
    EXPECT_EQ(element->common.reference_count, 1);
    EXPECT_EQ(info.return_flags, kWrapped);

    // Without memory for the package the object stays where it was.
    ObjectRef other(Int(5));
    // Empties the operand cache so that the new package needs a real allocation, which is then
    // made to fail.
    ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
    AcpiOsTestFailAllocation(1);
    package = nullptr;
    // After the failure the caller still owns the object, so other keeps it and releases it at the
    // end of the test.
    EXPECT_EQ(AcpiNsWrapWithPackage(&info, other.get(), &package), AE_NO_MEMORY);
    AcpiOsTestFailAllocation(0);
    EXPECT_EQ(package, nullptr);
}

}  // namespace
