// Argument lists: appending and replacing keep the list, its tail and each
// op's link to the op before it in step, wherever in the list they happen.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "acpi/parser/parser.h"
#include "tests/acpi/parser/walk_fixture.h"

namespace zgtest {
namespace {

using ArgListTest = WalkTest;

std::vector<AcpiParseObject*> Listed(AcpiParseObject* op)
{
    std::vector<AcpiParseObject*> listed;
    for (AcpiParseObject* arg = op->common.value.arg; arg; arg = arg->common.next) {
        listed.push_back(arg);
    }
    return listed;
}

// Random appends (single ops and chains) and replacements (by a placeholder
// or by nothing) at the head, the tail and in between, checked against a
// plain vector after every step.
TEST_F(ArgListTest, AppendAndReplaceKeepTheListsLinksInStep)
{
    AcpiParseObject* package = AcpiPsAllocOp(AML_PACKAGE_OP, nullptr);
    ASSERT_NE(package, nullptr);
    std::vector<AcpiParseObject*> model;
    std::vector<AcpiParseObject*> removed;
    std::mt19937 random(25);

    for (int step = 0; step < 2000; step++) {
        if (model.empty() || random() % 2 == 0) {
            // A chain of one to three ops, linked before it is appended.
            AcpiParseObject* first = nullptr;
            AcpiParseObject* last = nullptr;
            for (uint32_t i = 0, length = 1 + random() % 3; i < length; i++) {
                AcpiParseObject* op = AcpiPsAllocOp(AML_ONE_OP, nullptr);
                ASSERT_NE(op, nullptr);
                (last ? last->common.next : first) = op;
                last = op;
                model.push_back(op);
            }
            AcpiPsAppendArg(package, first);
        } else {
            const size_t pick = random() % 3 == 0 ? 0 : random() % 2 ? model.size() - 1 : random() % model.size();
            AcpiParseObject* replacement = nullptr;
            if (random() % 2) {
                replacement = AcpiPsAllocOp(AML_INT_RETURN_VALUE_OP, nullptr);
                ASSERT_NE(replacement, nullptr);
            }
            AcpiPsReplaceArg(model[pick], replacement);
            EXPECT_EQ(model[pick]->common.parent, nullptr);
            EXPECT_EQ(model[pick]->common.next, nullptr);
            removed.push_back(model[pick]);
            if (replacement) {
                model[pick] = replacement;
            } else {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(pick));
            }
        }

        ASSERT_EQ(Listed(package), model) << "list lost its order at step " << step;
        ASSERT_EQ(package->common.last_arg, model.empty() ? nullptr : model.back()) << "step " << step;
        for (size_t i = 0; i < model.size(); i++) {
            ASSERT_EQ(model[i]->common.parent, package) << "step " << step;
            ASSERT_EQ(model[i]->common.previous_arg, i ? model[i - 1] : nullptr) << i << " at step " << step;
        }
    }

    for (AcpiParseObject* op : removed) {
        AcpiPsFreeOp(op);
    }
    AcpiPsDeleteParseTree(package);
}

}  // namespace
}  // namespace zgtest
