// Checks of the arguments an evaluation passes, and the messages that name
// the object they concern.  Problems are reported, never failed.
#include <algorithm>
#include <cstdarg>

#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Compares the definition and call arguments of a namespace object with its row of the
// predefined-name table, or the argument count with the method's own declaration when there is no
// row, and prints what does not fit. The three checks return nothing, so a caller cannot tell from
// them whether a complaint was made. They share the ANOBJ_EVALUATED bit in the node's flags: each
// returns early when it is set, and the type check sets it on a mismatch. The type check therefore
// has to run last, or its mismatch would silence the other two. Messages go through three variadic
// printers that differ only in their prefix.
ACPI_MODULE("nsarguments", ACPI_NAMESPACE);

namespace {

void PredefinedReport(const char* prefix, const char* module, uint32_t line, const char* pathname,
                      uint8_t node_flags, const char* format, va_list args)
{
    // A node checked once stays quiet, so a repeated evaluation does not repeat its complaints.
    if (node_flags & ANOBJ_EVALUATED) {
        return;
    }
    // A null path is replaced because passing null to %s is undefined.
    AcpiOsPrintf("%s%s: ", prefix, pathname ? pathname : "[NULL NAME]");
    AcpiOsVprintf(format, args);
    // The suffix ends the line, so the callers' format strings carry no newline of their own.
    AcpiOsPrintf(" (%8.8X/%s-%u)\n", ACPI_CA_VERSION, module, line);
}

}  // namespace

// Callers pass ACPI_HERE for both module and line, so the suffix names the place of the check and
// not this function.
void AcpiUtPredefinedWarning(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                             const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A variadic function cannot hand on its "..." directly, hence the va_list. The callee
    // consumes it, so it must not be read again before va_end.
    PredefinedReport("ACPI Warning: ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

void AcpiUtPredefinedInfo(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                          const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PredefinedReport("ACPI: ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

void AcpiUtPredefinedBiosError(const char* module, uint32_t line, const char* pathname, uint8_t node_flags,
                               const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PredefinedReport("Firmware Error (ACPI): ", module, line, pathname, node_flags, format, args);
    va_end(args);
}

// Compares a reserved name's definition with what the name requires: a
// method declaring the required argument count, or a data object only
// where the name takes no arguments and returns a value.
void AcpiNsCheckAcpiCompliance(const char* pathname, AcpiNsNode* node, const AcpiPredefinedInfo* predefined)
{
    if (!predefined || (node->flags & ANOBJ_EVALUATED)) {
        return;
    }
    const uint32_t required = AcpiPredefinedArgumentCount(predefined);
    if (node->type != ACPI_TYPE_METHOD) {
        // A data object has no way to take arguments, so any required count above zero rules it
        // out.
        if (required > 0) {
            AcpiUtPredefinedBiosError(ACPI_HERE, pathname, node->flags,
                                      "Object (%s) must be a control method with %u arguments",
                                      AcpiUtGetTypeName(node->type), required);
        } else if (predefined->info.expected_btypes == 0) {
            // No expected return types means the name returns nothing, while a data object always
            // yields a value. With zero arguments and some return type, a data object is accepted
            // silently.
            AcpiUtPredefinedBiosError(ACPI_HERE, pathname, node->flags,
                                      "Object (%s) must be a control method with no arguments and no return value",
                                      AcpiUtGetTypeName(node->type));
        }
        return;
    }
    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    // The declared count is kept in the attached method object; without one there is nothing to
    // compare.
    if (!method) {
        return;
    }
    const uint32_t declared = method->method.param_count;
    // With 2 required, declaring 1 is insufficient and 3 is excess, unless the table marks the
    // count as a minimum; then 3 passes too.
    if (declared < required) {
        AcpiUtPredefinedBiosError(ACPI_HERE, pathname, node->flags,
                                  "Insufficient arguments - ASL declared %u, ACPI requires %u", declared, required);
    } else if (declared > required && !(AcpiPredefinedArguments(predefined) & ACPI_ARG_COUNT_IS_MINIMUM)) {
        AcpiUtPredefinedBiosError(ACPI_HERE, pathname, node->flags,
                                  "Excess arguments - ASL declared %u, ACPI requires %u", declared, required);
    }
}

// Compares the caller's argument count with what the reserved name
// requires, or for other methods with what the method declares.
void AcpiNsCheckArgumentCount(const char* pathname, AcpiNsNode* node, uint32_t user_param_count,
                              const AcpiPredefinedInfo* predefined)
{
    if (node->flags & ANOBJ_EVALUATED) {
        return;
    }
    if (node->type != ACPI_TYPE_METHOD) {
        // The object can still be read, so surplus arguments rate only an informational message.
        if (user_param_count) {
            AcpiUtPredefinedInfo(ACPI_HERE, pathname, node->flags,
                                 "%u arguments were passed to a non-method ACPI object (%s)", user_param_count,
                                 AcpiUtGetTypeName(node->type));
        }
        return;
    }
    // For a reserved name the table decides, even if the method declares another count; that
    // disagreement is reported by AcpiNsCheckAcpiCompliance.
    if (predefined) {
        const uint32_t required = AcpiPredefinedArgumentCount(predefined);
        // Too few arguments is a warning, too many only information, and not even that where the
        // count is a minimum.
        if (user_param_count < required) {
            AcpiUtPredefinedWarning(ACPI_HERE, pathname, node->flags,
                                    "Insufficient arguments - Caller passed %u, ACPI requires %u", user_param_count,
                                    required);
        } else if (user_param_count > required &&
                   !(AcpiPredefinedArguments(predefined) & ACPI_ARG_COUNT_IS_MINIMUM)) {
            AcpiUtPredefinedInfo(ACPI_HERE, pathname, node->flags,
                                 "Excess arguments - Caller passed %u, ACPI requires %u", user_param_count, required);
        }
        return;
    }
    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (!method) {
        return;
    }
    // A method without a table row has no minimum marking, so any surplus is mentioned.
    const uint32_t required = method->method.param_count;
    if (user_param_count < required) {
        AcpiUtPredefinedWarning(ACPI_HERE, pathname, node->flags,
                                "Insufficient arguments - Caller passed %u, method requires %u", user_param_count,
                                required);
    } else if (user_param_count > required) {
        AcpiUtPredefinedInfo(ACPI_HERE, pathname, node->flags,
                             "Excess arguments - Caller passed %u, method requires %u", user_param_count, required);
    }
}

// The argument type codes of the table are the object type codes.
static_assert(ACPI_TYPE_ARG_INTEGER == ACPI_TYPE_INTEGER && ACPI_TYPE_ARG_STRING == ACPI_TYPE_STRING &&
              ACPI_TYPE_ARG_BUFFER == ACPI_TYPE_BUFFER && ACPI_TYPE_ARG_PACKAGE == ACPI_TYPE_PACKAGE);

// A mismatch flags the node: its later evaluations are not checked again.
void AcpiNsCheckArgumentTypes(AcpiEvaluateInfo* info)
{
    if (!info->predefined || (info->node->flags & ANOBJ_EVALUATED)) {
        return;
    }
    // The smaller count keeps the index inside both the passed parameters and the required types.
    // With 3 passed and 2 required, indexes 0 and 1 are checked; with 1 passed and 4 required,
    // only index 0. Extra arguments to a name with a minimum count are not type-checked.
    const uint32_t checked = std::min<uint32_t>(info->param_count, AcpiPredefinedArgumentCount(info->predefined));
    for (uint32_t index = 0; index < checked; index++) {
        const uint8_t required = AcpiPredefinedArgumentType(info->predefined, index);
        if (required == ACPI_TYPE_ARG_ANY) {
            continue;
        }
        // The entry is dereferenced without a test, so each parameter below the checked count must
        // be non-null.
        const AcpiObjectType passed = info->parameters[index]->common.type;
        if (passed == required) {
            continue;
        }
        // The printer is given info->node_flags, which the assignment below leaves alone, so a
        // second mismatch in the same call is still printed. Arguments are numbered from 1 in the
        // message.
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Argument #%u type mismatch - Found [%s], ACPI requires [%s]", index + 1,
                                AcpiUtGetTypeName(passed), AcpiUtGetTypeName(required));
        // The flag goes on the node itself, which outlasts this evaluation, and so also quiets
        // later count and compliance checks.
        info->node->flags |= ANOBJ_EVALUATED;
    }
}
