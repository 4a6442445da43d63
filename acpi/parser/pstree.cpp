// Links of the parse tree: argument lists and a depth-first successor.
#include <cassert>

#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("pstree", ACPI_PARSER);

namespace {

// The row of an op whose argument list may be used, or null.
const AcpiOpcodeInfo* ArgumentRow(const AcpiParseObject* op)
{
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    if (op_info->op_class == AML_CLASS_UNKNOWN || !(op_info->flags & AML_HAS_ARGS)) {
        return nullptr;
    }
    return op_info;
}

void AppendArguments(AcpiParseObject* op, AcpiParseObject* arg)
{
    if (!op) {
        return;
    }
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    if (op_info->op_class == AML_CLASS_UNKNOWN) {
        AcpiError(ACPI_HERE, "Invalid AML Opcode: 0x%2.2X", op->common.aml_opcode);
        return;
    }
    if (!(op_info->flags & AML_HAS_ARGS)) {
        return;
    }

    AcpiParseObject* last = nullptr;
    if (op->common.value.arg) {
        last = op->common.last_arg;
        assert(last && last->common.parent == op && !last->common.next);
        last->common.next = arg;
    } else {
        op->common.value.arg = arg;
    }
    for (AcpiParseObject* appended = arg; appended; appended = appended->common.next) {
        appended->common.parent = op;
        appended->common.previous_arg = last;
        op->common.arg_list_length++;
        last = appended;
    }
    op->common.last_arg = last;
}

}  // namespace

// The argument at a zero-based index; null when there is none.
AcpiParseObject* AcpiPsGetArg(AcpiParseObject* op, uint32_t argn)
{
    if (!ArgumentRow(op)) {
        return nullptr;
    }
    AcpiParseObject* arg = op->common.value.arg;
    while (arg && argn) {
        argn--;
        arg = arg->common.next;
    }
    return arg;
}

// Appends an argument and every sibling chained after it.
void AcpiPsAppendArg(AcpiParseObject* op, AcpiParseObject* arg)
{
    // Appending prints no debug line, so unless functions are traced it needs no trace scope.
    if (!AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, kThisModule.component)) {
        AppendArguments(op, arg);
        return;
    }
    AcpiTraceScope trace(kThisModule);
    AppendArguments(op, arg);
}

// The op after `op` in a depth-first walk of origin's subtree; null at the end.
AcpiParseObject* AcpiPsGetDepthNext(AcpiParseObject* origin, AcpiParseObject* op)
{
    if (!op) {
        return nullptr;
    }
    if (AcpiParseObject* child = AcpiPsGetArg(op, 0)) {
        return child;
    }
    if (op == origin) {
        return nullptr;
    }
    if (op->common.next) {
        return op->common.next;
    }
    for (AcpiParseObject* parent = op->common.parent; parent; parent = parent->common.parent) {
        if (parent == origin) {
            return nullptr;
        }
        if (parent->common.next) {
            return parent->common.next;
        }
    }
    return nullptr;
}

// Appends arguments to an op; an op that keeps no argument list (internal
// opcodes reached through damaged AML) cannot own them, so they are freed.
void AcpiPsAppendArgOrDelete(AcpiParseObject* op, AcpiParseObject* arg)
{
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
    if (op_info->op_class != AML_CLASS_UNKNOWN && (op_info->flags & AML_HAS_ARGS)) {
        AcpiPsAppendArg(op, arg);
        return;
    }
    while (arg) {
        AcpiParseObject* next = arg->common.next;
        arg->common.next = nullptr;
        AcpiPsDeleteParseTree(arg);
        arg = next;
    }
}

// Takes an op out of its parent's argument list, putting replacement (if
// any) in its place; the op's own subtree is left alone.
void AcpiPsReplaceArg(AcpiParseObject* arg, AcpiParseObject* replacement)
{
    AcpiParseObject* parent = arg->common.parent;
    if (!parent) {
        return;
    }
    if (replacement) {
        replacement->common.parent = parent;
        replacement->common.value.arg = nullptr;
        replacement->common.last_arg = nullptr;
        replacement->common.node = arg->common.node;
        replacement->common.next = arg->common.next;
    }
    AcpiParseObject* const successor = replacement ? replacement : arg->common.next;
    AcpiParseObject* previous = arg->common.previous_arg;
    if (parent->common.value.arg == arg) {
        previous = nullptr;
        parent->common.value.arg = successor;
    } else {
        assert(previous && previous->common.next == arg);
        previous->common.next = successor;
    }
    if (replacement) {
        replacement->common.previous_arg = previous;
    }
    if (arg->common.next) {
        arg->common.next->common.previous_arg = replacement ? replacement : previous;
    }
    if (parent->common.last_arg == arg) {
        parent->common.last_arg = replacement ? replacement : previous;
    }
    arg->common.parent = nullptr;
    arg->common.next = nullptr;
    arg->common.previous_arg = nullptr;
}
