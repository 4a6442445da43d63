// Packages: element count rules, and named elements resolved at once in
// methods or later for module-level code.
#include "tests/acpi/dispatcher/data_object_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Checks how a Package op becomes a package object: how the declared count is reconciled with the
// element list, and when names in the list turn into objects. Tests build AML, parse it and pass
// the op to Evaluate, which hands over the result; the test then owns that package and releases it
// with AcpiUtRemoveReference. Names are normally resolved during evaluation. With
// ACPI_PARSE_MODULE_LEVEL set on the shared walk state they stay unresolved references until
// AcpiUtWalkPackageTree applies AcpiDsInitPackageElement to them.
class PackageTest : public DataObjectTest {
protected:
    // Evaluates the Package op as the execution pass would; the package or null.
    AcpiOperandObject* Evaluate(AcpiParseObject* op, AcpiStatus expected = AE_OK)
    {
        walk_->result_obj = nullptr;
        EXPECT_EQ(AcpiDsEvalDataObjectOperands(walk_, op, nullptr), expected);
        AcpiOperandObject* package = walk_->result_obj;
        // The package moves to the caller. Left here as well, it would have two holders for a
        // single count.
        walk_->result_obj = nullptr;
        return package;
    }
};

// A Package whose count byte says `count` whatever the list holds.
Aml PackageWithCount(uint8_t count, const std::vector<Aml>& elements)
{
    std::vector<Aml> contents{Aml{count}};
    contents.insert(contents.end(), elements.begin(), elements.end());
    return PkgOp(AML_PACKAGE_OP, Seq(contents));
}

TEST_F(PackageTest, PackageOf255Elements)
{
    // 255 is the largest count the one-byte NumElements can hold. The values i * 3 differ for each
    // element and outgrow a byte from index 86 on (258), so more than one integer encoding is
    // covered.
    std::vector<Aml> elements;
    for (uint32_t i = 0; i < 255; i++) {
        elements.push_back(aml::Integer(i * 3));
    }
    AcpiOperandObject* package = Evaluate(Parse(aml::Package(elements)));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->package.count, 255u);
    EXPECT_TRUE(package->common.flags & AOPOBJ_DATA_VALID);
    for (uint32_t i = 0; i < 255; i++) {
        ASSERT_NE(package->package.elements[i], nullptr) << i;
        EXPECT_EQ(package->package.elements[i]->integer.value, i * 3) << i;
    }
    // The element array has one slot more than the count, and it holds a null terminator.
    EXPECT_EQ(package->package.elements[255], nullptr);
    AcpiUtRemoveReference(package);
}

TEST_F(PackageTest, CountAgainstTheElementList)
{
    AcpiOperandObject* padded = Evaluate(Parse(PackageWithCount(3, {One()})));
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->package.count, 3u);
    EXPECT_EQ(padded->package.elements[0]->integer.value, 1u);
    EXPECT_EQ(padded->package.elements[1], nullptr);
    EXPECT_EQ(padded->package.elements[2], nullptr);
    AcpiUtRemoveReference(padded);

    capture_.Take();
    // The count byte wins over the list: with 1 declared and 3 present, the last two elements are
    // dropped, and slot 1 is the terminator rather than the Integer 2.
    AcpiOperandObject* truncated = Evaluate(Parse(PackageWithCount(1, {One(), aml::Integer(2), aml::String("X")})));
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->package.count, 1u);
    EXPECT_EQ(truncated->package.elements[0]->integer.value, 1u);
    EXPECT_EQ(truncated->package.elements[1], nullptr);
    EXPECT_NE(capture_.Take().find("Actual Package length (3) is larger than NumElements field (1), truncated"),
              std::string::npos);
    AcpiUtRemoveReference(truncated);
}

TEST_F(PackageTest, VarPackageCountComesFromARuntimeValue)
{
    SetLocal(2, Integer(4));
    AcpiOperandObject* package = Evaluate(Parse(VarPackage(Local(2), {One(), Zero()})));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->package.count, 4u);
    EXPECT_EQ(package->package.elements[0]->integer.value, 1u);
    EXPECT_EQ(package->package.elements[1]->integer.value, 0u);
    EXPECT_EQ(package->package.elements[2], nullptr);
    AcpiUtRemoveReference(package);

    // A count no allocation should be attempted for.
    SetLocal(3, Integer(~uint64_t{0}));
    // The huge count is turned down with an error status and no package, so there is nothing to
    // release here.
    EXPECT_EQ(Evaluate(Parse(VarPackage(Local(3), {One()})), AE_NO_MEMORY), nullptr);
}

TEST_F(PackageTest, NamedElementsResolveAtOnceInMethods)
{
    AcpiNsNode* device = Declare("DEV0", ACPI_TYPE_DEVICE);
    AcpiNsNode* integer = Declare("INT0", ACPI_TYPE_INTEGER, Integer(42));
    AcpiNsNode* mutex = Declare("MUT0", ACPI_TYPE_ANY);
    // AcpiExCreateMutex takes the node from operand 0 and the sync level from operand 1, and
    // attaches the new mutex to that node. The slots are cleared afterwards so that the Package
    // evaluation does not start with stale operands.
    walk_->operands[0] = AsObject(mutex);
    walk_->operands[1] = Hold(Integer(0));
    ASSERT_EQ(AcpiExCreateMutex(walk_), AE_OK);
    walk_->operands[0] = walk_->operands[1] = nullptr;

    // The four names cover the different outcomes: a Device and a Mutex stay references to their
    // nodes, an Integer is replaced by its object, and an unknown name leaves a null slot while
    // the package as a whole still succeeds.
    AcpiOperandObject* package = Evaluate(
        Parse(aml::Package({NameString("DEV0"), NameString("INT0"), NameString("MISS"), NameString("MUT0")})));
    ASSERT_NE(package, nullptr);
    AcpiOperandObject** elements = package->package.elements;

    ASSERT_NE(elements[0], nullptr);
    EXPECT_EQ(elements[0]->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_TRUE(elements[0]->reference.resolved);
    EXPECT_EQ(elements[0]->reference.node, device);

    // The named Integer itself, shared with its node.
    EXPECT_EQ(elements[1], AttachedTo(integer));
    EXPECT_EQ(AttachedTo(integer)->common.reference_count, 2);

    EXPECT_EQ(elements[2], nullptr);
    EXPECT_NE(capture_.Take().find("While resolving a named reference package element - MISS"),
              std::string::npos);

    ASSERT_NE(elements[3], nullptr);
    EXPECT_EQ(elements[3]->reference.node, mutex);
    EXPECT_EQ(AttachedTo(mutex)->common.reference_count, 1) << "the resolution's extra reference is dropped";
    AcpiUtRemoveReference(package);
    // Releasing the package gives back its share of the Integer, which leaves the node's own
    // count.
    EXPECT_EQ(AttachedTo(integer)->common.reference_count, 1);
}

TEST_F(PackageTest, ModuleLevelElementsWaitForLaterDeclarations)
{
    walk_->parse_flags |= ACPI_PARSE_MODULE_LEVEL;
    AcpiOperandObject* package = Evaluate(Parse(aml::Package({NameString("LATE"), NameString("GONE")})));
    walk_->parse_flags &= ~ACPI_PARSE_MODULE_LEVEL;
    ASSERT_NE(package, nullptr);
    EXPECT_FALSE(package->common.flags & AOPOBJ_DATA_VALID);
    AcpiOperandObject** elements = package->package.elements;
    ASSERT_NE(elements[0], nullptr);
    EXPECT_EQ(elements[0]->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_FALSE(elements[0]->reference.resolved);

    // Declared after the package, as later in the same table.
    AcpiNsNode* late = Declare("LATE", ACPI_TYPE_STRING, String("later"));
    capture_.Take();
    // This second step replaces the references in place, so the elements pointer taken earlier
    // remains good. LATE now exists and its String takes the slot; GONE was never declared, so its
    // slot becomes null, yet the walk still returns AE_OK.
    ASSERT_EQ(AcpiUtWalkPackageTree(package, nullptr, AcpiDsInitPackageElement, nullptr), AE_OK);
    EXPECT_EQ(elements[0], AttachedTo(late));
    EXPECT_EQ(elements[1], nullptr);
    EXPECT_NE(capture_.Take().find("While resolving a named reference package element - GONE"),
              std::string::npos);

    // With the setting on, an unresolvable element is dropped without a message.
    AcpiOperandObject* quiet = nullptr;
    walk_->parse_flags |= ACPI_PARSE_MODULE_LEVEL;
    quiet = Evaluate(Parse(aml::Package({NameString("NONE")})));
    walk_->parse_flags &= ~ACPI_PARSE_MODULE_LEVEL;
    ASSERT_NE(quiet, nullptr);
    AcpiGbl_IgnorePackageResolutionErrors = true;
    ASSERT_EQ(AcpiUtWalkPackageTree(quiet, nullptr, AcpiDsInitPackageElement, nullptr), AE_OK);
    // The setting is global and would silence the message in later tests if it stayed on.
    AcpiGbl_IgnorePackageResolutionErrors = false;
    EXPECT_EQ(quiet->package.elements[0], nullptr);
    EXPECT_EQ(capture_.Take().find("While resolving"), std::string::npos);

    AcpiUtRemoveReference(quiet);
    AcpiUtRemoveReference(package);
}

TEST_F(PackageTest, ExpressionElementIsRefused)
{
    AcpiParseObject* op = Parse(aml::Package({One()}));
    ASSERT_NE(op, nullptr);
    // What the parse loop leaves for an element that was an expression.
    AcpiParseObject* element = op->common.value.arg->common.next;
    // The op's first argument is the element count, so the argument after it is the package's only
    // element. Changing its opcode imitates an evaluated expression without running one.
    element->common.aml_opcode = AML_INT_RETURN_VALUE_OP;
    capture_.Take();
    EXPECT_EQ(Evaluate(op, AE_SUPPORT), nullptr);
    EXPECT_NE(capture_.Take().find("Expressions within package elements are not supported"), std::string::npos);
    EXPECT_EQ(op->common.node, nullptr);
    // Put the parsed opcode back, so that the tree is again as the parser built it.
    element->common.aml_opcode = AML_ONE_OP;
}

}  // namespace
}  // namespace zgtest
