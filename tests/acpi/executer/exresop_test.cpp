/*
 * Pushes operands on the walk state's stack and checks how AcpiExResolveOperands turns them into
 * the types an opcode asks for. The usual path is to push, set the opcode, discard old log text
 * and resolve from the top of the stack, then to inspect the entries and the captured messages.
 * The stack owns what is pushed, so operands need no Hold, and it must be cleared before the next
 * set is pushed, or the old entries stay below the new ones. A conversion replaces an entry in
 * place, so comparing pointers shows which operands were left alone.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/acpi/executer/executor_fixture.h"

namespace {

using zgtest::BytesOf;
using zgtest::TextOf;

class OperandResolution : public zgtest::ExecutorTest {
protected:
    void TearDown() override
    {
        // Clearing the stack uses walk_, so it comes before the base class's teardown.
        ClearOperands();
        ExecutorTest::TearDown();
    }

    // Releases the operands and starts the stack afresh.
    void ClearOperands()
    {
        // Passes the current count, so the whole stack goes whether the resolve before it
        // succeeded or failed.
        AcpiDsObjStackPopAndDelete(walk_->num_operands, walk_);
    }

    // Pushes the operands first to last, as the dispatcher does, and
    // resolves them for the opcode.
    AcpiStatus ResolveFor(uint16_t opcode, std::initializer_list<AcpiOperandObject*> operands)
    {
        for (AcpiOperandObject* operand : operands) {
            EXPECT_EQ(AcpiDsObjStackPush(operand, walk_), AE_OK);
        }
        // Resolving a value reads the opcode from the walk state as well, for example to decide
        // whether an Index reference stays one, so it must agree with the argument below.
        walk_->opcode = opcode;
        // Drops text logged while the operands were built or pushed, so that Printed sees only
        // what the resolver says.
        capture_.Take();
        // The resolver is given the top entry, which is the last operand, and works down to entry
        // 0. With three operands it starts at entry 2. At least one operand must be on the stack.
        return AcpiExResolveOperands(opcode, &walk_->operands[walk_->num_operands - 1], walk_);
    }

    // Counts from the first operand pushed, so in a three-operand Add the target is entry 2. The
    // index is not checked.
    AcpiOperandObject* Operand(uint32_t index) { return walk_->operands[index]; }

    bool Printed(const std::string& text) { return capture_.Take().find(text) != std::string::npos; }
};

TEST_F(OperandResolution, IntegerOperandsAreConvertedAndTargetsLeftAlone)
{
    SetLocal(0, Buffer({0x01, 0x02}));
    // Local1 is empty and would fail if it were read, so the success below also shows that a
    // target is not resolved to its value.
    AcpiOperandObject* target = SlotReference(ACPI_REFCLASS_LOCAL, 1);
    ASSERT_EQ(ResolveFor(AML_ADD_OP, {String("10"), SlotReference(ACPI_REFCLASS_LOCAL, 0), target}), AE_OK);

    ASSERT_EQ(Operand(0)->common.type, ACPI_TYPE_INTEGER);
    // The digits of an implicitly converted string are read as hexadecimal, so "10" gives 16.
    EXPECT_EQ(Operand(0)->integer.value, 0x10u);
    ASSERT_EQ(Operand(1)->common.type, ACPI_TYPE_INTEGER);
    // The first byte of a buffer is the lowest: 0x01 plus 0x02 shifted left by 8 is 0x0201.
    EXPECT_EQ(Operand(1)->integer.value, 0x0201u);
    EXPECT_EQ(Operand(2), target);
    // The Local's buffer lost the slot's count when the Integer replaced it.
    EXPECT_EQ(walk_->local_variables[0].object->common.reference_count, 1);
}

TEST_F(OperandResolution, ConversionKinds)
{
    AcpiNsNode* name = Node("BUF0", ACPI_TYPE_BUFFER, Buffer({0x41, 0x42}));

    // Three String operands, converted implicitly to hexadecimal text.
    ASSERT_EQ(ResolveFor(AML_DATA_REGION_OP, {Integer(0xAB), String("s"), AsObject(name)}), AE_OK);
    // An Integer is written with all its digits, two for each of eight bytes, and padded with
    // zeros.
    EXPECT_EQ(TextOf(Operand(0)), "00000000000000AB");
    EXPECT_EQ(TextOf(Operand(1)), "s");
    // Each byte of the buffer becomes a prefixed hexadecimal number, with a space between them.
    EXPECT_EQ(TextOf(Operand(2)), "0x41 0x42");
    ClearOperands();

    // Buffer operands.
    ASSERT_EQ(ResolveFor(AML_CONCATENATE_TEMPLATE_OP, {String("A"), Integer(1), SlotReference(ACPI_REFCLASS_LOCAL, 0)}),
              AE_OK);
    // The string's closing null is copied too, so one character gives two bytes.
    EXPECT_EQ(BytesOf(Operand(0)), (std::vector<uint8_t>{0x41, 0x00}));
    // An Integer fills eight bytes in 64-bit mode, lowest byte first.
    EXPECT_EQ(BytesOf(Operand(1)), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    ClearOperands();

    // Buffer-or-string: only an Integer changes.
    ASSERT_EQ(ResolveFor(AML_MID_OP, {Integer(0x0201), Integer(0), Integer(1), SlotReference(ACPI_REFCLASS_LOCAL, 0)}),
              AE_OK);
    EXPECT_EQ(BytesOf(Operand(0)), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
    ClearOperands();

    AcpiOperandObject* string = String("x");
    ASSERT_EQ(ResolveFor(AML_MID_OP, {string, Integer(0), Integer(1), SlotReference(ACPI_REFCLASS_LOCAL, 0)}),
              AE_OK);
    // The same pointer comes back, so the string was neither converted nor copied.
    EXPECT_EQ(Operand(0), string);
}

TEST_F(OperandResolution, ConversionInThirtyTwoBitMode)
{
    // Revision 1 selects 32-bit integers, as for definition blocks with a revision below 2.
    AcpiUtSetIntegerWidth(1);
    ASSERT_EQ(ResolveFor(AML_LOGICAL_AND_OP, {String("123456789"), Buffer({1, 2, 3, 4, 5})}), AE_OK);
    // Eight hexadecimal digits fill 32 bits, so the ninth is ignored. In the same way the buffer
    // below gives only its first four bytes, and the 5 is left out.
    EXPECT_EQ(Operand(0)->integer.value, 0x12345678u);
    EXPECT_EQ(Operand(1)->integer.value, 0x04030201u);
}

// What each multi-type kind refuses, and the message that says so.
TEST_F(OperandResolution, TypeFailuresByKind)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        // A function and not a ready list, so that a row's objects are made only when the row runs
        // and can go straight to the stack that owns them.
        std::function<std::vector<AcpiOperandObject*>()> operands;
        const char* message;
    };
    // Serves as an acceptable target, so a row that uses it fails because of its source operand.
    const auto target = [this] { return SlotReference(ACPI_REFCLASS_LOCAL, 7); };
    const Case cases[] = {
        {"integer", AML_ADD_OP, [&] { return std::vector{Package({}), Integer(1), target()}; },
         "Needed [Integer/String/Buffer], found [Package]"},
        {"buffer or string", AML_MID_OP,
         [&] { return std::vector{Package({}), Integer(0), Integer(1), target()}; },
         "Needed [Integer/String/Buffer], found [Package]"},
        {"computational data", AML_LOGICAL_EQUAL_OP, [] { return std::vector{Integer(1), Package({})}; },
         "Needed [Integer/String/Buffer], found [Package]"},
        {"data object", AML_SIZE_OF_OP, [] { return std::vector{Integer(1)}; },
         "Needed [Buffer/String/Package/Reference], found [Integer]"},
        {"complex object", AML_INDEX_OP, [&] { return std::vector{Integer(1), Integer(0), target()}; },
         "Needed [Buffer/String/Package], found [Integer]"},
        {"region or buffer", AML_LOAD_OP, [&] { return std::vector{String("x"), target()}; },
         "Needed [Region/Buffer], found [String]"},
        {"data or reference", AML_STORE_OP, [&] { return std::vector{Object(ACPI_TYPE_EVENT), target()}; },
         "Needed Integer/Buffer/String/Package/Ref/Ddb], found [Event]"},
        {"package", AML_MATCH_OP,
         [] {
             // All six operands are supplied because resolving starts at the last one; the string
             // in the package's place is reached only after the five Integers have passed.
             return std::vector{String("p"), Integer(0), Integer(0), Integer(0), Integer(0), Integer(0)};
         },
         "Needed type [Package], found [String]"},
        {"event", AML_SIGNAL_OP, [] { return std::vector{Object(ACPI_TYPE_MUTEX)}; },
         "Needed type [Event], found [Mutex]"},
        {"mutex", AML_RELEASE_OP, [] { return std::vector{Object(ACPI_TYPE_EVENT)}; },
         "Needed type [Mutex], found [Event]"},
        {"DDB handle", AML_UNLOAD_OP, [] { return std::vector{Integer(1)}; },
         "Needed type [Reference], found [Integer]"},
        {"target", AML_ADD_OP, [] { return std::vector{Integer(1), Integer(2), Integer(3)}; },
         "Needed type [Reference], found [Integer]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ResolveFor takes an initializer list, which cannot be made from a row's vector, so its
        // steps are repeated here.
        walk_->opcode = c.opcode;
        for (AcpiOperandObject* operand : c.operands()) {
            ASSERT_EQ(AcpiDsObjStackPush(operand, walk_), AE_OK);
        }
        capture_.Take();
        EXPECT_EQ(AcpiExResolveOperands(c.opcode, &walk_->operands[walk_->num_operands - 1], walk_),
                  AE_AML_OPERAND_TYPE);
        EXPECT_TRUE(Printed(c.message));
        ClearOperands();
    }
}

TEST_F(OperandResolution, TargetsAcceptNamesReferencesAndConstants)
{
    AcpiNsNode* name = Node("TGT0", ACPI_TYPE_INTEGER, Integer(0));
    AcpiOperandObject* constant = Integer(0);
    // The flag is what makes an Integer acceptable as a target. The target row of
    // TypeFailuresByKind passes a plain Integer in the same place and is refused.
    constant->common.flags |= AOPOBJ_AML_CONSTANT;

    for (AcpiOperandObject* target : {AsObject(name), SlotReference(ACPI_REFCLASS_ARG, 0), constant}) {
        SCOPED_TRACE(AcpiUtGetObjectTypeName(target));
        ASSERT_EQ(ResolveFor(AML_ADD_OP, {Integer(1), Integer(2), target}), AE_OK);
        EXPECT_EQ(Operand(2), target);
        ClearOperands();
    }
}

TEST_F(OperandResolution, StoreSources)
{
    // The Index reference made from the package is deleted with the stack, while the package
    // itself stays with the fixture.
    AcpiOperandObject* package = Hold(Package({Integer(4)}));

    // Store of an Index reference stores the reference itself.
    AcpiOperandObject* index = PackageIndex(package, 0);
    ASSERT_EQ(ResolveFor(AML_STORE_OP, {index, SlotReference(ACPI_REFCLASS_LOCAL, 0)}), AE_OK);
    EXPECT_EQ(Operand(0), index);
    ClearOperands();

    // Anything may be stored to the Debug object, but not elsewhere.
    AcpiNsNode* device = Node("DEV0", ACPI_TYPE_DEVICE, Object(ACPI_TYPE_DEVICE));
    ASSERT_EQ(ResolveFor(AML_STORE_OP, {AsObject(device), Reference(ACPI_REFCLASS_DEBUG)}), AE_OK);
    // A device node stands for itself, so the entry still holds the node and not the object
    // attached to it.
    EXPECT_EQ(Operand(0), AsObject(device));
    ClearOperands();

    EXPECT_EQ(ResolveFor(AML_STORE_OP, {AsObject(device), SlotReference(ACPI_REFCLASS_LOCAL, 0)}),
              AE_AML_OPERAND_TYPE);
    ClearOperands();

    // Set only after the strict check, because slack lets the very same operands pass.
    AcpiGbl_EnableInterpreterSlack = true;
    EXPECT_EQ(ResolveFor(AML_STORE_OP, {AsObject(device), SlotReference(ACPI_REFCLASS_LOCAL, 0)}), AE_OK);
}

TEST_F(OperandResolution, DerefOfTakesAStringOrAReference)
{
    AcpiOperandObject* string = String("\\INT0");
    ASSERT_EQ(ResolveFor(AML_DEREF_OF_OP, {string}), AE_OK);
    // Only the operand's type is settled at this stage. The test creates no INT0, and the string
    // still comes back untouched, so the name has not been looked up.
    EXPECT_EQ(Operand(0), string);
    ClearOperands();

    AcpiOperandObject* package = Hold(Package({Integer(4)}));
    AcpiOperandObject* index = PackageIndex(package, 0);
    ASSERT_EQ(ResolveFor(AML_DEREF_OF_OP, {index}), AE_OK);
    EXPECT_EQ(Operand(0), index);
    ClearOperands();

    EXPECT_EQ(ResolveFor(AML_DEREF_OF_OP, {Integer(3)}), AE_AML_OPERAND_TYPE);
}

TEST_F(OperandResolution, AliasOperandIsReplacedByItsTarget)
{
    AcpiNsNode* integer = Node("INT0", ACPI_TYPE_INTEGER, Integer(0x44));
    AcpiNsNode* alias = Alias("ALI0", integer);

    // Unresolved kinds see the target node, resolved ones its value.
    ASSERT_EQ(ResolveFor(AML_REF_OF_OP, {AsObject(alias)}), AE_OK);
    EXPECT_EQ(Operand(0), AsObject(integer));
    ClearOperands();

    ASSERT_EQ(ResolveFor(AML_LOGICAL_NOT_OP, {AsObject(alias)}), AE_OK);
    // Two steps happen here: the alias gives way to INT0, and INT0 to its attached Integer. The
    // equal pointers show that the value is shared and not copied.
    EXPECT_EQ(Operand(0), integer->object);
}

TEST_F(OperandResolution, MalformedOperandStacks)
{
    struct Case {
        const char* name;
        uint16_t opcode;
        std::function<std::vector<AcpiOperandObject*>()> operands;
        AcpiStatus status;
        // Null for a row that checks only the status.
        const char* message;
    };
    const Case cases[] = {
        {"unknown reference class", AML_LOGICAL_NOT_OP, [] { return std::vector{Reference(9)}; },
         AE_AML_OPERAND_TYPE, "Unknown Reference Class 0x09"},
        {"bad object type", AML_LOGICAL_NOT_OP,
         [] {
             AcpiOperandObject* object = Integer(1);
             // The type is changed after creation, so the object is a real one in all but its type
             // and has to get its type back before it is deleted.
             object->common.type = 0x40;
             return std::vector{object};
         },
         AE_AML_OPERAND_TYPE, "Bad operand object type [0x40]"},
        {"too few operands", AML_ADD_OP, [this] { return std::vector{SlotReference(ACPI_REFCLASS_LOCAL, 0)}; },
         AE_AML_INTERNAL,
         "Null stack entry"},
        {"not an opcode", 0x5BFF, [] { return std::vector{Integer(1)}; }, AE_AML_BAD_OPCODE, nullptr},
        {"never resolved", AML_IF_OP, [] { return std::vector{Integer(1)}; }, AE_AML_INTERNAL,
         "Unknown AML opcode 0xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept beyond the push, so that the first operand's type can be looked at after the
        // resolve.
        std::vector<AcpiOperandObject*> operands = c.operands();
        for (AcpiOperandObject* operand : operands) {
            ASSERT_EQ(AcpiDsObjStackPush(operand, walk_), AE_OK);
        }
        capture_.Take();
        EXPECT_EQ(AcpiExResolveOperands(c.opcode, &walk_->operands[walk_->num_operands - 1], walk_), c.status);
        if (c.message) {
            EXPECT_TRUE(Printed(c.message));
        }
        if (operands[0]->common.type == 0x40) {
            operands[0]->common.type = ACPI_TYPE_INTEGER;  // so that it can be deleted
        }
        ClearOperands();
    }

    // A walk state is not an operand.
    AcpiOperandObject* fake = reinterpret_cast<AcpiOperandObject*>(walk_);
    // Written straight into the entry while the operand count is zero, so that ClearOperands does
    // not try to delete the walk state as an operand.
    walk_->operands[0] = fake;
    EXPECT_EQ(AcpiExResolveOperands(AML_LOGICAL_NOT_OP, &walk_->operands[0], walk_), AE_AML_OPERAND_TYPE);
    EXPECT_TRUE(Printed("Invalid descriptor"));
    // Removes the false operand and at the same time sets up the null entry for the next check.
    walk_->operands[0] = nullptr;

    EXPECT_EQ(AcpiExResolveOperands(AML_LOGICAL_NOT_OP, &walk_->operands[0], walk_), AE_AML_INTERNAL);
    EXPECT_TRUE(Printed("Null stack entry"));

    // Operators without operands need nothing.
    EXPECT_EQ(AcpiExResolveOperands(AML_TIMER_OP, nullptr, walk_), AE_OK);
}

// Shows both the order and the lack of a rollback. The target in entry 2 is accepted, the string
// "7" behind Local0 becomes the Integer 7, and only then is the package in entry 0 refused. A
// caller must not treat the stack as unchanged after a failure.
TEST_F(OperandResolution, FailureMidwayKeepsWhatWasResolved)
{
    SetLocal(0, String("7"));
    ASSERT_EQ(ResolveFor(AML_ADD_OP, {Package({}), SlotReference(ACPI_REFCLASS_LOCAL, 0),
                                      SlotReference(ACPI_REFCLASS_LOCAL, 1)}),
              AE_AML_OPERAND_TYPE);
    ASSERT_EQ(Operand(1)->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(Operand(1)->integer.value, 7u);
    EXPECT_EQ(Operand(0)->common.type, ACPI_TYPE_PACKAGE);
}

}  // namespace
