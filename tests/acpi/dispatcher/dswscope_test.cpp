// The walk-scope stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/dispatcher/dispatcher.h"
#include "tests/acpi/parser/walk_fixture.h"

namespace zgtest {
namespace {

// Checks how a walk state stacks namespace scopes: a push puts a record with the node and its type
// in front, a pop uncovers the one below, and a clear drops whatever is left. Both tests work on
// the walk state made in SetUp, which TearDown deletes before the base class's own TearDown, so
// that it does not count as a leftover.
class ScopeStackTest : public WalkTest {
protected:
    void SetUp() override { walk_state_ = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr); }
    void TearDown() override
    {
        AcpiDsDeleteWalkState(walk_state_);
        WalkTest::TearDown();
    }
    AcpiWalkState* walk_state_ = nullptr;
};

TEST_F(ScopeStackTest, PushPopAndClear)
{
    // A pushed scope keeps the node's address, so local nodes will do and can be told apart by
    // pointer.
    AcpiNsNode outer{};
    AcpiNsNode inner{};
    std::memcpy(outer.name.ascii, "OUTR", 4);
    std::memcpy(inner.name.ascii, "INNR", 4);

    ASSERT_EQ(AcpiDsScopeStackPush(&outer, ACPI_TYPE_DEVICE, walk_state_), AE_OK);
    ASSERT_EQ(AcpiDsScopeStackPush(&inner, ACPI_TYPE_METHOD, walk_state_), AE_OK);
    EXPECT_EQ(walk_state_->scope_depth, 2u);
    EXPECT_EQ(walk_state_->scope_info->scope.node, &inner);
    EXPECT_EQ(walk_state_->scope_info->common.value, ACPI_TYPE_METHOD);
    EXPECT_EQ(walk_state_->scope_info->common.descriptor_type, ACPI_DESC_TYPE_STATE_WSCOPE);

    ASSERT_EQ(AcpiDsScopeStackPop(walk_state_), AE_OK);
    EXPECT_EQ(walk_state_->scope_info->scope.node, &outer);
    ASSERT_EQ(AcpiDsScopeStackPop(walk_state_), AE_OK);
    EXPECT_EQ(AcpiDsScopeStackPop(walk_state_), AE_STACK_UNDERFLOW);

    ASSERT_EQ(AcpiDsScopeStackPush(&outer, ACPI_TYPE_DEVICE, walk_state_), AE_OK);
    ASSERT_EQ(AcpiDsScopeStackPush(&inner, ACPI_TYPE_DEVICE, walk_state_), AE_OK);
    AcpiDsScopeStackClear(walk_state_);
    EXPECT_EQ(walk_state_->scope_info, nullptr);
    // An empty list is not enough: both records must be back in their cache.
    EXPECT_EQ(CacheInUse(AcpiGbl_StateCache), 0u);
}

TEST_F(ScopeStackTest, BadArgumentsToPush)
{
    EXPECT_EQ(AcpiDsScopeStackPush(nullptr, ACPI_TYPE_DEVICE, walk_state_), AE_BAD_PARAMETER);
    EXPECT_NE(capture_.Take().find("Null scope parameter"), std::string::npos);

    // An odd type only warns; the scope is still entered.
    AcpiNsNode node{};
    EXPECT_EQ(AcpiDsScopeStackPush(&node, ACPI_TYPE_INVALID, walk_state_), AE_OK);
    EXPECT_NE(capture_.Take().find("Invalid object type: 0x1E"), std::string::npos);
    EXPECT_EQ(walk_state_->scope_info->scope.node, &node);
    // The scope was entered in spite of the warning, so it is dropped before its local node ends.
    AcpiDsScopeStackClear(walk_state_);
}

}  // namespace
}  // namespace zgtest
