// Arg and Local slots: argument passing, slot lookup, reads of empty slots,
// and stores that copy shared values or go through RefOf references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {
namespace {

// Works on a bare walk state that belongs to no method and no thread, so the tests reach the Arg
// and Local slots directly through the dispatcher calls. A slot holds its own reference to its
// object, apart from the test's, and much of what is checked here are those counts.
class MethodDataTest : public MethodTest {
protected:
    void SetUp() override
    {
        MethodTest::SetUp();
        walk_ = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
        ASSERT_NE(walk_, nullptr);
    }
    void TearDown() override
    {
        // The slots still hold references, so they are emptied while the walk exists and before
        // the base fixture is torn down.
        AcpiDsMethodDataDeleteAll(walk_);
        AcpiDsDeleteWalkState(walk_);
        MethodTest::TearDown();
    }

    AcpiWalkState* walk_ = nullptr;
};

TEST_F(MethodDataTest, ParametersFillArgZeroToSixByReference)
{
    std::vector<AcpiOperandObject*> parameters;
    // Offers nine parameters to seven slots. The null added afterwards ends the list, but the
    // limit of seven is reached first, so parameters 7 and 8 are left alone.
    for (uint64_t i = 0; i < 9; i++) {
        parameters.push_back(Hold(AcpiUtCreateIntegerObject(i)));
    }
    parameters.push_back(nullptr);
    ASSERT_EQ(AcpiDsMethodDataInitArgs(parameters.data(), ACPI_METHOD_NUM_ARGS, walk_), AE_OK);
    for (uint32_t i = 0; i < ACPI_METHOD_NUM_ARGS; i++) {
        EXPECT_EQ(walk_->arguments[i].object, parameters[i]) << i;
        // One reference is the test's and one the slot's: the object is shared, not copied.
        EXPECT_EQ(parameters[i]->common.reference_count, 2) << i;
    }
    EXPECT_EQ(parameters[7]->common.reference_count, 1);  // beyond Arg6: ignored
    // The last character of a slot's name is its index, so slot 3 of the arguments is __A3.
    EXPECT_EQ(std::string(walk_->arguments[3].name.ascii, 4), "__A3");
    EXPECT_EQ(std::string(walk_->local_variables[5].name.ascii, 4), "__L5");

    // Emptying the slots gives the references back.
    AcpiDsMethodDataDeleteAll(walk_);
    EXPECT_EQ(parameters[0]->common.reference_count, 1);
    EXPECT_EQ(walk_->arguments[0].object, nullptr);
}

TEST_F(MethodDataTest, SlotsOutsideTheRangeAreRefused)
{
    struct Case {
        uint8_t type;
        uint32_t index;
        AcpiStatus status;
        const char* message;
    };
    // Tests both sides of each limit: 7 is the last Local and 6 the last Arg. A RefOf class names
    // no slot at all, so it fails on its type even with index 0.
    const Case cases[] = {
        {ACPI_REFCLASS_LOCAL, 7, AE_OK, nullptr},
        {ACPI_REFCLASS_LOCAL, 8, AE_AML_INVALID_INDEX, "Local index 8 is invalid (max 7)"},
        {ACPI_REFCLASS_ARG, 6, AE_OK, nullptr},
        {ACPI_REFCLASS_ARG, 7, AE_AML_INVALID_INDEX, "Arg index 7 is invalid (max 6)"},
        {ACPI_REFCLASS_REFOF, 0, AE_TYPE, "Type 2 is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        AcpiNsNode* node = nullptr;
        EXPECT_EQ(AcpiDsMethodDataGetNode(c.type, c.index, walk_, &node), c.status);
        const std::string output = capture_.Take();
        if (c.message) {
            EXPECT_NE(output.find(c.message), std::string::npos) << output;
        } else {
            // The node returned is the slot inside the walk itself, so a change made through it
            // changes the Arg or Local.
            EXPECT_EQ(node, c.type == ACPI_REFCLASS_LOCAL ? &walk_->local_variables[c.index]
                                                          : &walk_->arguments[c.index]);
        }
    }
}

TEST_F(MethodDataTest, ReadingAnEmptySlot)
{
    AcpiOperandObject* value = nullptr;
    EXPECT_EQ(AcpiDsMethodDataGetValue(ACPI_REFCLASS_LOCAL, 1, walk_, &value), AE_AML_UNINITIALIZED_LOCAL);
    EXPECT_EQ(capture_.Take(), "");  // a Local says nothing
    EXPECT_EQ(AcpiDsMethodDataGetValue(ACPI_REFCLASS_ARG, 2, walk_, &value), AE_AML_UNINITIALIZED_ARG);
    EXPECT_NE(capture_.Take().find("Uninitialized Arg[2] at node"), std::string::npos);
    // The slot is just as empty as before, but the missing destination is reported instead.
    EXPECT_EQ(AcpiDsMethodDataGetValue(ACPI_REFCLASS_ARG, 2, walk_, nullptr), AE_BAD_PARAMETER);

    // Slack mode makes an empty slot read as a stored 0.
    AcpiGbl_EnableInterpreterSlack = true;
    // The read creates the 0 and puts it into the slot, so the slot is no longer empty afterwards.
    ASSERT_EQ(AcpiDsMethodDataGetValue(ACPI_REFCLASS_LOCAL, 1, walk_, &value), AE_OK);
    EXPECT_EQ(value->integer.value, 0u);
    EXPECT_EQ(walk_->local_variables[1].object, value);
    EXPECT_EQ(value->common.reference_count, 2);  // the slot's and ours
    // The reader owns the reference it was given and has to release it. The slot keeps its own
    // until it is emptied.
    AcpiUtRemoveReference(value);
}

TEST_F(MethodDataTest, StoresCopyOnlySharedValues)
{
    AcpiOperandObject* fresh = AcpiUtCreateIntegerObject(1);
    ASSERT_EQ(AcpiDsStoreObjectToLocal(ACPI_REFCLASS_LOCAL, 0, fresh, walk_), AE_OK);
    EXPECT_EQ(walk_->local_variables[0].object, fresh);  // made by the expression: taken as it is
    // Gives up the test's reference, which leaves the slot as the holder of the object.
    AcpiUtRemoveReference(fresh);

    AcpiOperandObject* shared = Hold(AcpiUtCreateIntegerObject(2));
    // A second reference makes the value count as shared. The store then has to copy it, so that a
    // later change to the Local cannot reach the other holder.
    AcpiUtAddReference(shared);
    ASSERT_EQ(AcpiDsStoreObjectToLocal(ACPI_REFCLASS_LOCAL, 0, shared, walk_), AE_OK);
    AcpiOperandObject* stored = walk_->local_variables[0].object;
    EXPECT_NE(stored, shared);
    EXPECT_EQ(stored->integer.value, 2u);
    // Drops only the extra reference taken above, not the one that Hold looks after.
    AcpiUtRemoveReference(shared);

    EXPECT_EQ(AcpiDsStoreObjectToLocal(ACPI_REFCLASS_LOCAL, 0, nullptr, walk_), AE_BAD_PARAMETER);
}

// Puts the same kind of reference into an Arg and a Local and then stores 0x55 to both. The Arg
// passes the store on to the named object, while the Local loses its reference and takes the
// value.
TEST_F(MethodDataTest, AnArgHoldingRefOfStoresThroughItAndALocalIsReplaced)
{
    AcpiNsNode* target = NamedObject("\\TGT_", AcpiUtCreateIntegerObject(1));
    auto make_ref_of = [&] {
        AcpiOperandObject* reference = AcpiUtCreateInternalObjectDbg("method_test", 0, ACPI_DISPATCHER,
                                                                     ACPI_TYPE_LOCAL_REFERENCE);
        reference->reference.reference_class = ACPI_REFCLASS_REFOF;
        reference->reference.object = target;
        reference->reference.node = target;
        return reference;
    };
    AcpiOperandObject* arg_reference = make_ref_of();
    AcpiOperandObject* local_reference = make_ref_of();
    // Sets the slots directly. A store would apply the rules under test already while the slots
    // are being prepared.
    ASSERT_EQ(AcpiDsMethodDataSetValue(ACPI_REFCLASS_ARG, 0, arg_reference, walk_), AE_OK);
    ASSERT_EQ(AcpiDsMethodDataSetValue(ACPI_REFCLASS_LOCAL, 0, local_reference, walk_), AE_OK);
    AcpiUtRemoveReference(arg_reference);
    AcpiUtRemoveReference(local_reference);

    AcpiOperandObject* value = AcpiUtCreateIntegerObject(0x55);
    ASSERT_EQ(AcpiDsStoreObjectToLocal(ACPI_REFCLASS_ARG, 0, value, walk_), AE_OK) << capture_.Text();
    ASSERT_EQ(AcpiDsStoreObjectToLocal(ACPI_REFCLASS_LOCAL, 0, value, walk_), AE_OK);
    AcpiUtRemoveReference(value);

    EXPECT_EQ(walk_->arguments[0].object, arg_reference);  // the Arg keeps its reference
    auto* target_value = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(target));
    EXPECT_EQ(target_value->integer.value, 0x55u);
    // The Local holds the very object and not a copy, so the value was not shared at that point:
    // the store through the Arg had kept no reference to it.
    EXPECT_EQ(walk_->local_variables[0].object, value);  // the Local is simply overwritten
}

}  // namespace
}  // namespace zgtest
