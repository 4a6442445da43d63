// Links of the parse tree: argument lists and a depth-first successor.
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
    AcpiTraceScope trace(kThisModule);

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

    if (op->common.value.arg) {
        AcpiParseObject* last = op->common.value.arg;
        while (last->common.next) {
            last = last->common.next;
        }
        last->common.next = arg;
    } else {
        op->common.value.arg = arg;
    }
    for (AcpiParseObject* appended = arg; appended; appended = appended->common.next) {
        appended->common.parent = op;
        op->common.arg_list_length++;
    }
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
        replacement->common.node = arg->common.node;
        replacement->common.next = arg->common.next;
    }
    AcpiParseObject* const successor = replacement ? replacement : arg->common.next;
    if (parent->common.value.arg == arg) {
        parent->common.value.arg = successor;
    } else {
        for (AcpiParseObject* previous = parent->common.value.arg; previous; previous = previous->common.next) {
            if (previous->common.next == arg) {
                previous->common.next = successor;
                break;
            }
        }
    }
    arg->common.parent = nullptr;
    arg->common.next = nullptr;
}
