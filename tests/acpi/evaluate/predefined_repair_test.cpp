// Repairs seen from outside: reserved names loaded from AML and evaluated
// through the public interface, with what the caller gets and what was
// printed; and the second evaluation of a node that warned.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "acpi/include/node.h"
#include "tests/acpi/evaluate/describe.h"
#include "tests/acpi/evaluate/predefined_fixture.h"

namespace {

using namespace zgtest::aml;

// The external object as text, in the form the direct repair tests use.
std::string Describe(const AcpiObject* object)
{
    // Evaluate hands back a null result when the evaluation left a buffer of zero length, so a
    // null object is a legal input and gets a text of its own.
    if (!object) {
        return "none";
    }
    // The callback sends a package element back into this function, which is how nested packages
    // come out in the same form at any depth. It reads the package member of the object, so it is
    // valid just for objects of package type.
    const auto element = [object](uint32_t index) { return Describe(&object->package.elements[index]); };
    // An empty optional means that DescribeData has no text for this type; the object then falls
    // through to the cases below.
    if (std::optional<std::string> text = zgtest::DescribeData(object->type, *object, element)) {
        return *text;
    }
    if (object->type == ACPI_TYPE_LOCAL_REFERENCE) {
        // The handle of an external reference is read here as the namespace node itself. Its name
        // is four characters without a terminator, so the length is passed explicitly. The text
        // holds the last segment alone: a reference to \LNKA becomes "Reference LNKA".
        const auto* node = static_cast<const AcpiNsNode*>(object->reference.handle);
        return "Reference " + std::string(node->name.ascii, ACPI_NAMESEG_SIZE);
    }
    // An unexpected type still yields a text, so the comparison fails with the type number in its
    // output.
    return "type " + std::to_string(object->type);
}

// Turns plain numbers into Integer terms, in order, so that package contents can be written as
// number lists.
std::vector<Aml> Ints(std::initializer_list<uint64_t> values)
{
    std::vector<Aml> elements;
    for (uint64_t value : values) {
        elements.push_back(Integer(value));
    }
    return elements;
}

// Six Integers, the shape the _PSS row of the name table asks for. The first two vary because the
// sort goes by frequency and the warning about suspicious values goes by power; the other four are
// filler.
Aml PssEntry(uint64_t frequency, uint64_t power)
{
    return Package(Ints({frequency, power, 10, 10, 0, 0}));
}
// The text Describe gives for PssEntry with the same arguments, so the two must change together;
// the filler 10 appears as 0xA. Two values of sixteen hexadecimal digits would make 116
// characters, which fits the buffer.
std::string PssText(uint64_t frequency, uint64_t power)
{
    char text[128];
    std::snprintf(text, sizeof(text),
                  "Package {Integer 0x%llX, Integer 0x%llX, Integer 0xA, Integer 0xA, Integer 0x0, Integer 0x0}",
                  static_cast<unsigned long long>(frequency), static_cast<unsigned long long>(power));
    return text;
}

// Five Integers, as the _TSS row asks. The repair sorts by power, the second one, and not by
// percent.
Aml TssEntry(uint64_t percent, uint64_t power)
{
    return Package(Ints({percent, power, 0, 0, 0}));
}
// Must mirror TssEntry, including its three trailing zeros.
std::string TssText(uint64_t percent, uint64_t power)
{
    char text[128];
    std::snprintf(text, sizeof(text), "Package {Integer 0x%llX, Integer 0x%llX, Integer 0x0, Integer 0x0, Integer 0x0}",
                  static_cast<unsigned long long>(percent), static_cast<unsigned long long>(power));
    return text;
}

// One Buffer and three Integers, as the _CST row asks. The type is the second element, which both
// the removal of invalid entries and the sort depend on.
Aml CstEntry(uint64_t type)
{
    return Package({Buffer({0x82}), Integer(type), Integer(1), Integer(1000)});
}
// The type is printed in decimal behind 0x, which equals the hexadecimal form for 0 to 9; the
// cases below expect types 1 and 3. The last element, 1000, is 0x3E8.
std::string CstText(uint64_t type)
{
    return "Package {Buffer {82}, Integer 0x" + std::to_string(type) + ", Integer 0x1, Integer 0x3E8}";
}

// A method builds its value anew at each evaluation, whereas a Name keeps one object in the
// namespace. Cases that need a fresh, unrepaired value the second time use this.
Aml Returning(const char* name, const Aml& value)
{
    return Method(name, 0, false, 0, {Return(value)});
}

// One row of the test below. Rows are filled by position, so the order of the members matters, and
// the two with defaults come last so that rows can leave them out.
struct RepairCase {
    const char* label;
    // The last segment of the path to evaluate, so the terms must define an object of this name.
    const char* name;
    std::vector<Aml> terms;              // the device's contents
    std::string result;                  // what the caller gets
    std::vector<const char*> messages;   // texts of the message lines, in order
    const char* debug = nullptr;         // a debug line that must be printed
    bool flagged = true;                 // the node is quiet from now on
};

// The _CST row shows several repairs at once. Its count of 4 is followed by entries of type 3,
// empty, type 0 and type 1. The empty entry and type 0 are removed, the count becomes 2, and the
// sort puts type 1 before type 3. The indexes in the messages are those before removal and skip
// the leading count, so type 0 is SubPackage[2].
std::vector<RepairCase> RepairCases()
{
    // Some results need arithmetic. Five _FDE bytes grow to five dwords, 20 bytes, while three
    // bytes fit neither length and come back unchanged. _STR gets two bytes per character and a
    // two-byte terminator, and E9 becomes E9 FF, a negative signed char widened. _BCL declares
    // four slots and fills two, so two are removed. _BIF declares 13 and fills 12, and the missing
    // String becomes an empty one.
    return {
        {"_STA as text", "_STA", {Returning("_STA", String("0x0F"))}, "Integer 0xF", {},
         "Converted String to expected Integer"},
        {"_HID asterisk and lower case", "_HID", {Name("_HID", String("*pnp0c0a"))}, "String \"PNP0C0A\"", {},
         "Removed invalid leading asterisk"},
        {"_HID empty", "_HID", {Name("_HID", String(""))}, "String \"\"", {"Invalid zero-length _HID or _CID string"}},
        {"_CID each string", "_CID",
         {Name("_CID", Package({String("*pnp0a03"), Integer(0x080AD041), String("pnp0a08")}))},
         "Package {String \"PNP0A03\", Integer 0x80AD041, String \"PNP0A08\"}", {}},
        {"_PSS sorted by frequency", "_PSS",
         {Returning("_PSS", Package({PssEntry(800, 500), PssEntry(2000, 1500), PssEntry(1200, 1600)}))},
         "Package {" + PssText(2000, 1500) + ", " + PssText(1200, 1600) + ", " + PssText(800, 500) + "}",
         {"SubPackage[0,1] - suspicious power dissipation values"}, "now sorted by CpuFrequency"},
        {"_TSS beside _PSS left alone", "_TSS",
         {Name("_PSS", Package({PssEntry(2000, 1500)})), Name("_TSS", Package({TssEntry(50, 100), TssEntry(100, 900)}))},
         "Package {" + TssText(50, 100) + ", " + TssText(100, 900) + "}", {}, nullptr, false},
        {"_TSS alone sorted by power", "_TSS", {Name("_TSS", Package({TssEntry(50, 100), TssEntry(100, 900)}))},
         "Package {" + TssText(100, 900) + ", " + TssText(50, 100) + "}", {}, "now sorted by PowerDissipation"},
        // The package check complains about the empty entry first.
        {"_CST invalid entries removed", "_CST",
         {Name("_CST", Package({Integer(4), CstEntry(3), Package({}), CstEntry(0), CstEntry(1)}))},
         "Package {Integer 0x2, " + CstText(1) + ", " + CstText(3) + "}",
         {"Return SubPackage[1] is too small - found 0 elements, expected 4",
          "SubPackage[1] - removing entry due to zero count", "SubPackage[2] - removing entry due to invalid Type(0)"},
         "now sorted by C-State Type"},
        {"_ALR sorted by illuminance", "_ALR",
         {Name("_ALR", Package({Package(Ints({70, 300})), Package(Ints({20, 100}))}))},
         "Package {Package {Integer 0x14, Integer 0x64}, Package {Integer 0x46, Integer 0x12C}}", {},
         "now sorted by AmbientIlluminance"},
        {"_FDE bytes to dwords", "_FDE", {Name("_FDE", Buffer({1, 2, 3, 4, 5}))},
         "Buffer {01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00}", {},
         "Expanded Byte Buffer to expected DWord Buffer"},
        {"_FDE wrong length", "_FDE", {Name("_FDE", Buffer({1, 2, 3}))}, "Buffer {01 02 03}",
         {"Incorrect return buffer length 3, expected 20"}},
        {"_PRT reversed source fields", "_PRT",
         {Name("_PRT", Package({Package({Integer(0xFFFF), Zero(), Zero(), NameString("\\LNKA")})}))},
         "Package {Package {Integer 0xFFFF, Integer 0x0, Reference LNKA, Integer 0x0}}",
         {"Return Package type mismatch at index 3 - found Reference, expected Integer",
          "PRT[0]: Fixed reversed SourceName and SourceIndex"}},
        {"_CRS Integer 0", "_CRS", {Name("_CRS", Zero())}, "Buffer {79 00}", {}, "Converted Integer to expected Buffer"},
        {"_CRS Integer 1", "_CRS", {Name("_CRS", One())}, "Integer 0x1",
         {"ACPI Error: AE_AML_OPERAND_TYPE, During return object analysis",
          "Return type mismatch - found Integer, expected Buffer"}},
        {"_DEP names to references", "_DEP", {Name("_DEP", Package({String("\\DEVA"), String("DEVB")}))},
         "Package {Reference DEVA, Reference DEVB}", {}, "Converted String to expected Reference at Package index 1"},
        {"_MLS description to unicode", "_MLS", {Name("_MLS", Package({Package({String("en"), String("Hi")})}))},
         "Package {Package {String \"en\", Buffer {48 00 69 00 00 00}}}", {}},
        {"_STR to unicode", "_STR", {Name("_STR", String("Hi\xE9"))}, "Buffer {48 00 69 00 E9 FF 00 00}", {}},
        {"_BCL empty slots removed", "_BCL", {Returning("_BCL", VarPackage(Integer(4), Ints({100, 50})))},
         "Package {Integer 0x64, Integer 0x32}", {}, "Found and removed 2 NULL elements", false},
        {"missing element filled", "_BIF",
         {Returning("_BIF", VarPackage(Integer(13), {Integer(0), Integer(1), Integer(2), Integer(3), Integer(4),
                                                     Integer(5), Integer(6), Integer(7), Integer(8), String("a"),
                                                     String("b"), String("c")}))},
         "Package {Integer 0x0, Integer 0x1, Integer 0x2, Integer 0x3, Integer 0x4, Integer 0x5, Integer 0x6, "
         "Integer 0x7, Integer 0x8, String \"a\", String \"b\", String \"c\", String \"\"}",
         {"Found unexpected NULL package element"}},
        {"_TRT lone entry wrapped", "_TRT",
         {Name("_TRT", Package({NameString("\\DEVA"), NameString("\\DEVB"), Integer(1), Integer(2), Integer(3),
                                Integer(4), Integer(5), Integer(6)}))},
         "Package {Package {Reference DEVA, Reference DEVB, Integer 0x1, Integer 0x2, Integer 0x3, Integer 0x4, "
         "Integer 0x5, Integer 0x6}}",
         {}},
    };
}

class PredefinedRepair : public zgtest::PredefinedNameTest {};

TEST_F(PredefinedRepair, WhatTheCallerGets)
{
    const std::vector<RepairCase> cases = RepairCases();
    // Targets for the references in the _DEP, _TRT and _PRT rows. They sit at the root, where the
    // name DEVB, written without a backslash, is also found from inside a case's device by the
    // upward search.
    std::vector<Aml> terms = {Device("DEVA", {}), Device("DEVB", {}), Device("LNKA", {})};
    std::vector<std::string> paths;
    for (size_t index = 0; index < cases.size(); index++) {
        char device[24];  // four characters used
        // Each case gets its own device, such as \R002 for the third, so two rows can both define
        // _HID, and the _PSS of one row does not influence the _TSS of another. A name segment has
        // four characters, which limits the table to 1000 rows.
        std::snprintf(device, sizeof(device), "R%03zu", index);
        terms.push_back(Device(device, cases[index].terms));
        paths.push_back(std::string("\\") + device + "." + cases[index].name);
    }
    LoadDsdt(terms);
    // The bits are added to those already set, and after loading, so that the debug lines of
    // repairs reach the captured output searched below.
    AcpiDbgLevel |= ACPI_LV_REPAIR;
    AcpiDbgLayer |= ACPI_NAMESPACE;

    for (size_t index = 0; index < cases.size(); index++) {
        const RepairCase& item = cases[index];
        SCOPED_TRACE(item.label);
        std::string printed;
        const AcpiObject* result = nullptr;
        // AE_OK is expected even where the value cannot be repaired, as with _CRS Integer 1: the
        // caller gets the mismatched object and the problem is just printed.
        EXPECT_EQ(Evaluate(paths[index].c_str(), &printed, &result), AE_OK);
        EXPECT_EQ(Describe(result), item.result);
        // The exact count catches extra messages, which the search below would miss. A row without
        // messages thus demands that none is printed.
        EXPECT_EQ(Messages(printed), item.messages.size()) << printed;
        size_t at = 0;
        for (const char* message : item.messages) {
            // Each search starts where the last match began, so the texts must appear in the order
            // of the row. A miss ends the whole test, since there is no position left to go on
            // from.
            at = printed.find(message, at);
            ASSERT_NE(at, std::string::npos) << message << "\nin\n" << printed;
        }
        if (item.debug) {
            EXPECT_NE(printed.find(item.debug), std::string::npos) << printed;
        }
        // The flag does not follow from the messages: the _STA row prints none and is still
        // flagged, while _BCL is repaired and stays unflagged.
        EXPECT_EQ((Node(paths[index].c_str())->flags & ANOBJ_EVALUATED) != 0, item.flagged);
    }
}

// A node that warned is flagged: the next evaluation prints no message
// (debug lines still come), and the method's fresh result is repaired all the same.
TEST_F(PredefinedRepair, SecondEvaluationQuietButRepaired)
{
    LoadDsdt({Device("CPU0", {Returning("_PSS", Package({PssEntry(800, 500), PssEntry(2000, 1500),
                                                          PssEntry(1200, 1600)}))})});
    // Frequencies must fall from entry to entry. In that order power goes from 1500 up to 1600
    // between entries 0 and 1, which is what the warning reports.
    const std::string sorted =
        "Package {" + PssText(2000, 1500) + ", " + PssText(1200, 1600) + ", " + PssText(800, 500) + "}";
    std::string printed;
    const AcpiObject* result = nullptr;
    ASSERT_EQ(Evaluate("\\CPU0._PSS", &printed, &result), AE_OK);
    EXPECT_EQ(Describe(result), sorted);
    // Compares the line from its prefix to the module name, so the path and the source of the
    // warning are checked as well as its text.
    EXPECT_NE(printed.find(Message("ACPI Warning: ", "\\CPU0._PSS",
                                   "SubPackage[0,1] - suspicious power dissipation values", "nsrepair2")),
              std::string::npos)
        << printed;

    // The first evaluation flagged the node. The method returns the entries in their original
    // order again, so a sorted result proves that the repair ran a second time.
    ASSERT_EQ(Evaluate("\\CPU0._PSS", &printed, &result), AE_OK);
    EXPECT_EQ(Describe(result), sorted);
    EXPECT_EQ(Messages(printed), 0u) << printed;
    EXPECT_NE(printed.find("now sorted by CpuFrequency"), std::string::npos) << printed;
}

}  // namespace
