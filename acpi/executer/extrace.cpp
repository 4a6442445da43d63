// Method tracing: trace points for methods and opcodes, and the debug masks
// swapped in while the selected method runs.
#include <cstring>
#include <iterator>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/parseop.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Logs the start and end of AML methods and opcodes, and changes the debug output while a chosen
// method runs. The start call saves the debug masks, installs the tracing ones and remembers the
// method object; the stop call for that object puts them back. Opcodes are logged just between
// these two, so starts and stops must be paired.
ACPI_MODULE("extrace", ACPI_EXECUTER);

namespace {

constexpr uint32_t kTraceOpcode = 0x01;
constexpr uint32_t kTraceOneShot = 0x02;
constexpr uint32_t kTraceEnabled = 0x04;
// Masks used when the trace settings leave them 0.
constexpr uint32_t kTraceAllLevels = 0x00FFFF5F;
constexpr uint32_t kTraceAllLayers = 0x000001FF;

// Non-null while the swapped masks are in force; the two saved values below are meaningful just
// then.
AcpiOperandObject* traced_method = nullptr;
uint32_t saved_debug_level = 0;
uint32_t saved_debug_layer = 0;

const char* const kTraceKindNames[] = {"Method", "Opcode", "Region"};  // ORDER: ACPI_TRACE_AML_*

// Tracing applies to this method: enabled, and no name set or the name matches.
bool TraceThisMethod(const char* pathname)
{
    if (!(AcpiGbl_TraceFlags & kTraceEnabled)) {
        return false;
    }
    if (!AcpiGbl_TraceMethodName) {
        return true;
    }
    // A method without a path never matches a set name. The whole path is compared, including
    // case.
    return pathname && std::strcmp(pathname, AcpiGbl_TraceMethodName) == 0;
}

// The method's full path in tracked memory; null without a node.
char* MethodPath(AcpiNsNode* method_node)
{
    return method_node ? AcpiNsGetNormalizedPathname(method_node, true) : nullptr;
}

}  // namespace

void AcpiExTracePoint(uint32_t type, bool begin, const uint8_t* aml, const char* pathname)
{
    const char* kind = type < std::size(kTraceKindNames) ? kTraceKindNames[type] : "Unknown";
    const char* phase = begin ? "Begin" : "End";
    if (pathname) {
        ACPI_DEBUG_PRINT(ACPI_LV_TRACE_POINT, "%s %s [0x%p:%s] execution.\n", kind, phase,
                         static_cast<const void*>(aml), pathname);
        return;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_TRACE_POINT, "%s %s [0x%p] execution.\n", kind, phase, static_cast<const void*>(aml));
}

void AcpiExStartTraceMethod(AcpiNsNode* method_node, AcpiOperandObject* obj_desc, AcpiWalkState*)
{
    AcpiTraceScope trace(kThisModule);
    if (!(AcpiGbl_TraceFlags & kTraceEnabled)) {
        return;
    }
    char* pathname = MethodPath(method_node);
    if (TraceThisMethod(pathname)) {
        // If traced method A calls B and B matches too, B is logged but A's swap stays. Saving
        // again would store the tracing masks as the originals.
        if (!traced_method && obj_desc) {
            // Only the outermost traced method swaps the masks.
            saved_debug_level = AcpiDbgLevel;
            saved_debug_layer = AcpiDbgLayer;
            AcpiDbgLevel = AcpiGbl_TraceDbgLevel ? AcpiGbl_TraceDbgLevel : kTraceAllLevels;
            AcpiDbgLayer = AcpiGbl_TraceDbgLayer ? AcpiGbl_TraceDbgLayer : kTraceAllLayers;
            traced_method = obj_desc;
        }
        // Comes after the swap, so the Begin message is filtered by the tracing masks.
        // AcpiExStopTraceMethod logs End before restoring them for the same reason.
        AcpiExTracePoint(ACPI_TRACE_AML_METHOD, true, obj_desc ? obj_desc->method.aml_start : nullptr, pathname);
    }
    if (pathname) {
        ACPI_FREE(pathname);
    }
}

void AcpiExStopTraceMethod(AcpiNsNode* method_node, AcpiOperandObject* obj_desc, AcpiWalkState*)
{
    AcpiTraceScope trace(kThisModule);
    // Goes on if tracing was switched off while the method ran, since the saved masks must still
    // be restored.
    if (!(AcpiGbl_TraceFlags & kTraceEnabled) && !traced_method) {
        return;
    }
    char* pathname = MethodPath(method_node);
    if (TraceThisMethod(pathname)) {
        AcpiExTracePoint(ACPI_TRACE_AML_METHOD, false, obj_desc ? obj_desc->method.aml_start : nullptr, pathname);
    }
    // A nested method has another object, so its end leaves the masks alone. The first test keeps
    // a null obj_desc from matching an empty traced_method and restoring masks that were never
    // saved.
    if (traced_method && traced_method == obj_desc) {
        AcpiDbgLevel = saved_debug_level;
        AcpiDbgLayer = saved_debug_layer;
        traced_method = nullptr;
        if (AcpiGbl_TraceFlags & kTraceOneShot) {
            AcpiGbl_TraceMethodName = nullptr;
        }
    }
    if (pathname) {
        ACPI_FREE(pathname);
    }
}

void AcpiExStartTraceOpcode(AcpiParseObject* op, AcpiWalkState*)
{
    // Depends on a swap being in force, not on a name, so opcodes of methods called by the traced
    // one are logged too.
    if (traced_method && (AcpiGbl_TraceFlags & kTraceOpcode)) {
        AcpiExTracePoint(ACPI_TRACE_AML_OPCODE, true, op->common.aml, op->common.aml_op_name);
    }
}

void AcpiExStopTraceOpcode(AcpiParseObject* op, AcpiWalkState*)
{
    if (traced_method && (AcpiGbl_TraceFlags & kTraceOpcode)) {
        AcpiExTracePoint(ACPI_TRACE_AML_OPCODE, false, op->common.aml, op->common.aml_op_name);
    }
}
