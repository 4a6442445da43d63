// What an evaluation of a reserved name says about the object it returned:
// one case per package layout, the type of the returned object, the
// once-per-node rule, and packages no firmware should hand back (huge or
// deeply nested), which must still be checked in one pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acpi/evaluate/predefined.h"
#include "acpi/include/node.h"
#include "tests/acpi/evaluate/predefined_fixture.h"

namespace {

using namespace zgtest::aml;

std::vector<Aml> Ints(size_t count)
{
    std::vector<Aml> elements;
    for (size_t index = 0; index < count; index++) {
        elements.push_back(Integer(index + 1));
    }
    return elements;
}

std::vector<Aml> Strs(size_t count)
{
    return std::vector<Aml>(count, String("text"));
}

std::vector<Aml> Cat(std::initializer_list<std::vector<Aml>> parts)
{
    std::vector<Aml> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A name in a package that stays a reference: it names a Device.
Aml Ref()
{
    return NameString("\\RDEV");
}

Aml Uuid(size_t length)
{
    return Buffer(std::vector<uint8_t>(length, 0xA5));
}

Aml Empty()
{
    return Package({});
}

// Package(Package(... Package(1) ...)) with depth enclosing packages, in
// linear time: the headers are worked out from the inside, then joined.
Aml NestedPackage(uint32_t depth)
{
    const Aml innermost = Package({Integer(1)});
    std::vector<Aml> headers;
    size_t length = innermost.size();
    for (uint32_t level = 0; level < depth; level++) {
        const size_t body = 1 + length;  // the element count, then the inner package
        Aml package_length;
        for (uint32_t width = 1; width <= 4; width++) {
            package_length = EncodePkgLength(static_cast<uint32_t>(body + width));
            if (package_length.size() == width) {
                break;
            }
        }
        Aml header = Opcode(AML_PACKAGE_OP);
        header.insert(header.end(), package_length.begin(), package_length.end());
        header.push_back(1);
        length += header.size();
        headers.push_back(std::move(header));
    }
    Aml nested;
    nested.reserve(length);
    for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
        nested.insert(nested.end(), header->begin(), header->end());
    }
    nested.insert(nested.end(), innermost.begin(), innermost.end());
    return nested;
}

// A _TRT entry: two references and six Integers.
Aml TrtEntry()
{
    return Package(Cat({{Ref(), Ref()}, Ints(6)}));
}

struct ReturnCase {
    const char* label;
    const char* name;     // the reserved name evaluated
    Aml object;           // its definition (and any helper objects beside it)
    const char* warning;  // the one message printed, or null for none
    const char* module = "nsprepkg";
    // The name has a repair of its own, which runs after the check: it may
    // add lines, and its status decides whether the node is flagged.
    bool own_repair = false;
    AcpiStatus status = AE_OK;  // of the evaluation; checks alone never fail one
    const char* debug = nullptr;  // a debug line expected instead of a message
};

std::vector<ReturnCase> ReturnCases()
{
    return {
        // Kind 1: a fixed number of elements of two types.
        {"fixed, valid", "_BIF", Name("_BIF", Package(Cat({Ints(9), Strs(4)}))), nullptr},
        {"fixed, larger than needed", "_BIF", Name("_BIF", Package(Cat({Ints(9), Strs(4), Ints(1)}))), nullptr,
         "nsprepkg", false, AE_OK, "Return Package is larger than needed - found 14, expected 13"},
        {"fixed, too small", "_BIF", Name("_BIF", Package(Ints(3))),
         "Return Package is too small - found 3 elements, expected 13"},
        {"fixed, wrong element", "_BIF", Name("_BIF", Package(Cat({Ints(9), {Empty()}, Strs(3)}))),
         "Return Package type mismatch at index 9 - found Package, expected String", "nspredef"},
        {"fixed, empty", "_BIF", Name("_BIF", Empty()), "Return Package has no elements (empty)"},
        // Kind 2: any number of one type; the only kind that may be empty.
        {"variable, valid", "_BCL", Name("_BCL", Package(Ints(3))), nullptr},
        {"variable, empty", "_BCL", Name("_BCL", Empty()), nullptr},
        {"variable, wrong element", "_BCL", Name("_BCL", Package({Integer(1), Empty()})),
         "Return Package type mismatch at index 1 - found Package, expected Integer", "nspredef"},
        {"variable references, valid", "_PR0", Name("_PR0", Package({Ref(), Ref()})), nullptr},
        {"variable references, wrong element", "_PR0", Name("_PR0", Package({Integer(1)})),
         "Return Package type mismatch at index 0 - found Integer, expected Reference", "nspredef"},
        // Kind 3: two leading elements, then a tail type.
        {"option, valid", "_PRW", Name("_PRW", Package({Integer(0x0D), Integer(3)})), nullptr},
        {"option, package first and a tail", "_PRW", Name("_PRW", Package({Package({Ref(), Integer(0x0D)}), Integer(3), Ref()})),
         nullptr},
        {"option, too small", "_PRW", Name("_PRW", Package({Integer(0x0D)})),
         "Return Package is too small - found 1 elements, expected 2"},
        {"option, wrong tail", "_PRW", Name("_PRW", Package({Integer(0x0D), Integer(3), Integer(5)})),
         "Return Package type mismatch at index 2 - found Integer, expected Reference", "nspredef"},
        // Kind 4: sub-packages of a fixed layout.
        {"list, valid", "_TRT", Name("_TRT", Package({TrtEntry(), TrtEntry()})), nullptr},
        {"list, sub-package too small", "_TRT", Name("_TRT", Package({Package({Ref(), Ref(), Integer(1)})})),
         "Return SubPackage[0] is too small - found 3 elements, expected 8"},
        {"list, wrong field", "_TRT", Name("_TRT", Package({Package(Cat({Ints(1), {Ref()}, Ints(6)}))})),
         "Return Package type mismatch at index 0 - found Integer, expected Reference", "nspredef"},
        {"list, element wrapped into a short sub-package", "_TRT", Name("_TRT", Package({TrtEntry(), Integer(1)})),
         "Return SubPackage[1] is too small - found 1 elements, expected 8"},
        // Kind 5: sub-packages led by their own element count.
        {"counted, valid", "_PSD", Name("_PSD", Package({Package(Cat({{Integer(5)}, Ints(4)}))})), nullptr},
        {"counted, fewer than counted", "_PSD", Name("_PSD", Package({Package({Integer(5), Integer(0), Integer(0)})})),
         "Return SubPackage[0] is too small - found 3 elements, expected 5"},
        {"counted, below the minimum", "_TSD", Name("_TSD", Package({Package({Integer(3), Integer(1), Integer(2)})})),
         "Return SubPackage[0] is too small - found 3 elements, expected 5"},
        {"counted, wrong field", "_PSD", Name("_PSD", Package({Package({Integer(3), Integer(1), Empty()})})),
         "Return Package type mismatch at index 2 - found Package, expected Integer", "nspredef"},
        {"counted, empty sub-package", "_PSD", Name("_PSD", Package({Empty()})),
         "Return SubPackage[0] is too small - found 0 elements, expected 1"},
        // Kind 6: a count of sub-packages, then the sub-packages.
        {"package count, valid", "_CST",
         Name("_CST", Package({Integer(1), Package({Uuid(4), Integer(1), Integer(2), Integer(3)})})), nullptr},
        {"package count, count not below the length", "_CST",
         Name("_CST", Package({Integer(2), Package({Uuid(4), Integer(1), Integer(2), Integer(3)})})),
         "Return Package is too small - found 2 elements, expected 2", "nsprepkg", true},
        {"package count, sub-package too small", "_CST",
         Name("_CST", Package({Integer(1), Package({Uuid(4), Integer(1)})})),
         "Return SubPackage[0] is too small - found 2 elements, expected 4", "nsprepkg", true},
        // Kind 7: sub-packages with a type per field.
        {"typed fields, valid", "_PRT", Name("_PRT", Package({Package({Integer(0xFFFF), Zero(), Ref(), Zero()})})),
         nullptr},
        {"typed fields, too small", "_PRT", Name("_PRT", Package({Package({Integer(0xFFFF), Zero(), Zero()})})),
         "Return SubPackage[0] is too small - found 3 elements, expected 4", "nsprepkg", true},
        {"typed fields, wrong field", "_PRT", Name("_PRT", Package({Package({Empty(), Zero(), Zero(), Zero()})})),
         "Return Package type mismatch at index 0 - found Package, expected Integer", "nspredef", true},
        // Kind 8: sub-packages of a minimum length, all of one type.
        {"minimum, valid", "_HPX", Name("_HPX", Package({Package(Ints(5)), Package(Ints(7))})), nullptr},
        {"minimum, too small", "_HPX", Name("_HPX", Package({Package(Ints(4))})),
         "Return SubPackage[0] is too small - found 4 elements, expected 5"},
        {"minimum, wrong element past the minimum", "_HPX", Name("_HPX", Package({Package(Cat({Ints(5), {Empty()}}))})),
         "Return Package type mismatch at index 5 - found Package, expected Integer", "nspredef"},
        // Kind 9: a revision, then sub-packages.
        {"revision, valid", "_FPS", Name("_FPS", Package({Zero(), Package(Ints(5))})), nullptr},
        {"revision, not an Integer", "_FPS", Name("_FPS", Package({Empty(), Package(Ints(5))})),
         "Return Package type mismatch at index 0 - found Package, expected Integer", "nspredef"},
        {"revision, sub-package too small", "_FPS", Name("_FPS", Package({Zero(), Package(Ints(2))})),
         "Return SubPackage[0] is too small - found 2 elements, expected 5"},
        // Kind 10: sub-packages of fixed fields, then a variable tail.
        {"fixed then variable, valid", "_DLM",
         Name("_DLM", Package({Package({Ref()}), Package({Ref(), Uuid(2), Ref()})})), nullptr},
        {"fixed then variable, too small", "_DLM", Name("_DLM", Package({Empty()})),
         "Return SubPackage[0] is too small - found 0 elements, expected 1"},
        // (An empty Package, or one of Integers, would convert to a Buffer.)
        {"fixed then variable, wrong tail", "_DLM", Name("_DLM", Package({Package({Ref(), Package({String("x")})})})),
         "Return Package type mismatch at index 1 - found Package, expected Buffer/Reference", "nspredef"},
        // Kind 11: not checked beyond being a non-empty Package.
        {"unchecked, anything", "_LPI", Name("_LPI", Package({Integer(1)})), nullptr},
        {"unchecked, empty", "_LPI", Name("_LPI", Empty()), "Return Package has no elements (empty)"},
        // Kind 12: UUID and object pairs.
        {"pairs, valid", "_DSD", Name("_DSD", Package({Uuid(16), Empty(), Uuid(16), Package({Integer(1)})})), nullptr},
        {"pairs, odd count", "_DSD", Name("_DSD", Package({Uuid(16)})),
         "Return Package is too small - found 1 elements, expected 2"},
        {"pairs, short UUID", "_DSD", Name("_DSD", Package({Uuid(4), Empty()})), "Invalid length for UUID Buffer"},
        // Kind 13: _BIX, whose length follows its version.
        {"_BIX version 0", "_BIX", Name("_BIX", Package(Cat({{Zero()}, Ints(15), Strs(4)}))), nullptr},
        {"_BIX version 1", "_BIX", Name("_BIX", Package(Cat({{One()}, Ints(15), Strs(4), Ints(1)}))), nullptr},
        {"_BIX version 1 without its last field", "_BIX", Name("_BIX", Package(Cat({{One()}, Ints(15), Strs(4)}))),
         "Return Package is too small - found 20 elements, expected 21"},
        {"_BIX version not an Integer", "_BIX", Name("_BIX", Package(Cat({{String("1")}, Ints(15), Strs(4)}))),
         "Return Package has invalid object type for version number"},
        {"_BIX last field of the wrong type", "_BIX",
         Name("_BIX", Package(Cat({{One()}, Ints(15), Strs(4), {Empty()}}))),
         "Return Package type mismatch at index 20 - found Package, expected Integer", "nspredef"},
        // The returned object itself.
        {"not a package where an Integer belongs", "_STA", Name("_STA", Empty()),
         "Return type mismatch - found Package, expected Integer", "nspredef"},
        {"not a package where an Integer or String belongs", "_HID", Name("_HID", Package({Integer(1)})),
         "Return type mismatch - found Package, expected Integer/String", "nspredef"},
        {"a reference of another class", "_TZM",
         Seq({Name("TZV0", Integer(1)), Method("_TZM", 0, false, 0, {Return(Op(AML_REF_OF_OP, {NameString("TZV0")}))})}),
         "Return type mismatch - unexpected reference object type [RefOf] 02", "nspredef"},
        {"a namespace node", "_STA", Method("_STA", 0, false, 0, {Return(NameString("\\RDEV"))}),
         "Invalid return type - Found a Namespace node [RDEV] type Device", "nspredef", false, AE_TYPE},
    };
}

class PredefinedReturn : public zgtest::PredefinedNameTest {};

TEST_F(PredefinedReturn, EveryPackageLayout)
{
    const std::vector<ReturnCase> cases = ReturnCases();
    std::vector<Aml> terms = {Device("RDEV", {})};
    std::vector<std::string> paths;
    for (size_t index = 0; index < cases.size(); index++) {
        char device[16];  // four characters used
        std::snprintf(device, sizeof(device), "C%03zu", index % 1000);
        terms.push_back(Device(device, {cases[index].object}));
        paths.push_back(std::string("\\") + device + "." + cases[index].name);
    }
    LoadDsdt(terms);

    for (size_t index = 0; index < cases.size(); index++) {
        const ReturnCase& c = cases[index];
        SCOPED_TRACE(c.label);
        std::string printed;
        EXPECT_EQ(Evaluate(paths[index].c_str(), &printed), c.status);
        AcpiNsNode* node = Node(paths[index].c_str());
        ASSERT_NE(node, nullptr);
        if (c.debug) {
            EXPECT_NE(printed.find(c.debug), std::string::npos) << printed;
        }
        if (!c.warning) {
            EXPECT_EQ(Messages(printed), 0u) << printed;
            EXPECT_FALSE(node->flags & ANOBJ_EVALUATED);
            continue;
        }
        const std::string expected = Message("ACPI Warning: ", paths[index], c.warning, c.module);
        EXPECT_NE(printed.find(expected), std::string::npos) << "expected " << expected << "\nprinted " << printed;
        if (!c.own_repair) {
            EXPECT_EQ(Messages(printed), 1u) << printed;
            EXPECT_TRUE(node->flags & ANOBJ_EVALUATED) << "a warned node is flagged";
        }
    }
}

TEST_F(PredefinedReturn, WarningsComeOncePerNode)
{
    LoadDsdt({Device("BAT0", {Name("_BIF", Package(Ints(3)))})});
    std::string printed;
    ASSERT_EQ(Evaluate("\\BAT0._BIF", &printed), AE_OK);
    EXPECT_EQ(Messages(printed), 1u) << printed;
    ASSERT_EQ(Evaluate("\\BAT0._BIF", &printed), AE_OK);
    EXPECT_EQ(Messages(printed), 0u) << "the node warned already: " << printed;
}

TEST_F(PredefinedReturn, NothingIsCheckedWithAutoRepairDisabled)
{
    LoadDsdt({Device("BAT0", {Name("_BIF", Package(Ints(3)))})});
    AcpiGbl_DisableAutoRepair = true;
    std::string printed;
    const AcpiStatus status = Evaluate("\\BAT0._BIF", &printed);
    AcpiGbl_DisableAutoRepair = false;
    EXPECT_EQ(status, AE_OK);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(Node("\\BAT0._BIF")->flags & ANOBJ_EVALUATED);
}

TEST_F(PredefinedReturn, ThermalObjectsAreNotReservedNames)
{
    // Shapes that would fail several rows of the table, were these names in it.
    LoadDsdt({Scope("\\_SB", {Device("IETM", {
                                  Name("PSVT", Package({Integer(2), Empty(), String("x")})),
                                  Method("GDDV", 0, false, 0, {Return(Package({Uuid(3)}))}),
                              })})});
    for (const char* path : {"\\_SB.IETM.PSVT", "\\_SB.IETM.GDDV"}) {
        std::string printed;
        const AcpiObject* result = nullptr;
        ASSERT_EQ(Evaluate(path, &printed, &result), AE_OK) << path;
        EXPECT_EQ(printed, "") << path;
        ASSERT_NE(result, nullptr) << path;
        EXPECT_EQ(result->type, ACPI_TYPE_PACKAGE) << path;
        EXPECT_FALSE(Node(path)->flags & ANOBJ_EVALUATED) << path;
    }
}

TEST_F(PredefinedReturn, ZeroElementCountIsTheSubPackagesLength)
{
    LoadDsdt({Device("CPU0", {Name("_PSD", Package({Package({Zero(), Integer(7), Integer(8)})}))})});
    std::string printed;
    const AcpiObject* result = nullptr;
    ASSERT_EQ(Evaluate("\\CPU0._PSD", &printed, &result), AE_OK);
    EXPECT_EQ(Messages(printed), 0u) << printed;
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->package.count, 1u);
    const AcpiObject& entry = result->package.elements[0];
    ASSERT_EQ(entry.type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(entry.package.count, 3u);
    EXPECT_EQ(entry.package.elements[0].integer.value, 3u);
}

TEST_F(PredefinedReturn, LoneSubPackageBecomesAListOfOne)
{
    LoadDsdt({Device("RDEV", {}), Device("TZ00", {Name("_TRT", TrtEntry())})});
    std::string printed;
    const AcpiObject* result = nullptr;
    ASSERT_EQ(Evaluate("\\TZ00._TRT", &printed, &result), AE_OK);
    EXPECT_EQ(Messages(printed), 0u) << printed;
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(result->package.count, 1u);
    EXPECT_EQ(result->package.elements[0].type, ACPI_TYPE_PACKAGE);
    EXPECT_EQ(result->package.elements[0].package.count, 8u);
}

// Hostile sizes: packages built directly and checked the way an evaluation
// checks them, so the test needs no AML loop of its own.
class HostilePackages : public zgtest::PredefinedNameTest {
protected:
    // Checks package as what the reserved name returned; the package is
    // consumed.  Returns what was printed.
    std::string Check(const char* name, AcpiOperandObject* package)
    {
        AcpiNsNode node{};
        node.descriptor_type = ACPI_DESC_TYPE_NAMED;
        node.type = ACPI_TYPE_PACKAGE;
        std::memcpy(node.name.ascii, name, 4);
        std::string path = std::string("\\HUGE.") + name;
        AcpiEvaluateInfo info{};
        info.node = &node;
        info.full_pathname = path.data();
        info.predefined = AcpiUtMatchPredefinedMethod(name);
        info.return_object = package;
        EXPECT_NE(info.predefined, nullptr) << name;
        (void)AcpiNsCheckReturnValue(&node, &info, 0, AE_CTRL_RETURN_VALUE, &info.return_object);
        AcpiUtRemoveReference(info.return_object);
        return capture_.Take();
    }

    static AcpiOperandObject* Integers(uint32_t count)
    {
        AcpiOperandObject* package = AcpiUtCreatePackageObject(count);
        for (uint32_t index = 0; index < count; index++) {
            package->package.elements[index] = AcpiUtCreateIntegerObject(index);
        }
        return package;
    }
};

TEST_F(HostilePackages, HugePackagesAreCheckedToTheirLastElement)
{
    constexpr uint32_t kCount = 100000;

    // Every element is looked at: the last one is the wrong type.
    AcpiOperandObject* levels = Integers(kCount);
    AcpiUtRemoveReference(levels->package.elements[kCount - 1]);
    levels->package.elements[kCount - 1] = AcpiUtCreatePackageObject(0);
    EXPECT_NE(Check("_BCL", levels).find("Return Package type mismatch at index 99999 - found Package, expected Integer"),
              std::string::npos);

    // The same for a list of sub-packages.
    constexpr uint32_t kSubPackages = 20000;
    AcpiOperandObject* list = AcpiUtCreatePackageObject(kSubPackages);
    for (uint32_t index = 0; index < kSubPackages; index++) {
        list->package.elements[index] = Integers(index == kSubPackages - 1 ? 4 : 5);
    }
    EXPECT_NE(Check("_HPX", list).find("Return SubPackage[19999] is too small - found 4 elements, expected 5"),
              std::string::npos);

    // Empty slots by the hundred thousand, dropped before the check.
    AcpiOperandObject* sparse = AcpiUtCreatePackageObject(kCount);
    sparse->package.elements[kCount / 2] = AcpiUtCreateIntegerObject(1);
    EXPECT_EQ(Messages(Check("_BCL", sparse)), 0u);
}

TEST_F(PredefinedReturn, DeeplyNestedPackageIsNotDescended)
{
    // Ten thousand levels: the check looks at two of them.
    LoadDsdt({Device("TZ00", {Name("_TRT", NestedPackage(10000))})});
    std::string printed;
    EXPECT_EQ(Evaluate("\\TZ00._TRT", &printed), AE_OK);
    EXPECT_NE(printed.find("Return SubPackage[0] is too small - found 1 elements, expected 8"), std::string::npos)
        << printed;
}

}  // namespace
