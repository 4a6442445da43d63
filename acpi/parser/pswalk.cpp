// Deletion of a parse subtree, children before parents, without recursion.
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("pswalk", ACPI_PARSER);

namespace {

void DumpOp(const AcpiParseObject* op, uint32_t level)
{
    if (!AcpiUtDebugEnabled(ACPI_LV_PARSE_TREES, kThisModule.component)) {
        return;
    }
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_PARSE_TREES, "        %*s%s %p", 4 * static_cast<int>(level), "",
                         AcpiPsGetOpcodeName(op->common.aml_opcode), static_cast<const void*>(op));
    if (op->common.aml_opcode == AML_INT_NAMEPATH_OP && op->common.value.name) {
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_PARSE_TREES, "  %4.4s", op->common.value.name);
    }
    if (op->common.aml_opcode == AML_STRING_OP && op->common.value.string) {
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_PARSE_TREES, "  %s", op->common.value.string);
    }
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_PARSE_TREES, "\n");
}

}  // namespace

// Frees every op of the subtree.  Nesting as deep as the AML allows costs no
// native stack: the walk climbs back up through the parent links.
void AcpiPsDeleteParseTree(AcpiParseObject* subtree_root)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{subtree_root});

    AcpiParseObject* op = subtree_root;
    uint32_t level = 0;
    bool ascending = false;
    while (op) {
        if (!ascending) {
            DumpOp(op, level);
            if (AcpiParseObject* child = AcpiPsGetArg(op, 0)) {
                op = child;
                level++;
                continue;
            }
        }
        // Every argument of op is gone: free it and go on with its sibling or parent.
        AcpiParseObject* const parent = op->common.parent;
        AcpiParseObject* const next = op->common.next;
        const bool at_root = op == subtree_root;
        AcpiPsFreeOp(op);
        if (at_root) {
            return;
        }
        if (next) {
            op = next;
            ascending = false;
        } else {
            op = parent;
            ascending = true;
            level--;
        }
    }
}
