// Parser operations other subsystems call: opcode rows and argument decoding.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "acpi/include/opcodes.h"
#include "acpi/include/status.h"

// Opcode table (psopcode).  The row of every opcode byte, and of every
// second byte after the extended prefix, for the inline look-up.
constexpr uint32_t ACPI_LONG_OPCODE_ROWS = 0x89;  // second bytes 0x00 to 0x88
extern const std::array<const AcpiOpcodeInfo*, 256> AcpiGbl_ShortOpcodeRows;
extern const std::array<const AcpiOpcodeInfo*, ACPI_LONG_OPCODE_ROWS> AcpiGbl_LongOpcodeRows;
const AcpiOpcodeInfo* AcpiPsGetUnknownOpcodeInfo(uint16_t opcode);

// Returns the row of an opcode; unknown opcodes get the unknown row, never null.
inline const AcpiOpcodeInfo* AcpiPsGetOpcodeInfo(uint16_t opcode)
{
    if (opcode < AcpiGbl_ShortOpcodeRows.size()) {
        return AcpiGbl_ShortOpcodeRows[opcode];
    }
    if ((opcode >> 8) == AML_EXTENDED_PREFIX && (opcode & 0xFF) < ACPI_LONG_OPCODE_ROWS) {
        return AcpiGbl_LongOpcodeRows[opcode & 0xFF];
    }
    return AcpiPsGetUnknownOpcodeInfo(opcode);
}
// The row's name as a parse op holds it: ACPI_MAX_PARSEOP_NAME bytes, zero-filled.
const char* AcpiPsGetOpName(const AcpiOpcodeInfo* op_info);
const char* AcpiPsGetOpcodeName(uint16_t opcode);
uint32_t AcpiPsGetOpcodeSize(uint32_t opcode);
uint32_t AcpiPsGetArgumentCount(uint32_t op_type);

// Largest value a package length can encode (four bytes, 28 bits).
constexpr uint32_t ACPI_MAX_PACKAGE_LENGTH = 0x0FFFFFFF;

// A window of AML being decoded.  Decoders read only below `end` (the end of
// the enclosing package or table), move `position` past what they decoded on
// success and leave it alone on failure.
struct AcpiAmlCursor {
    const uint8_t* position;
    const uint8_t* end;

    // The bytes a decoder may still read; none once the position has reached the end.
    std::span<const uint8_t> Rest() const
    {
        return position < end ? std::span<const uint8_t>(position, end) : std::span<const uint8_t>();
    }
};

// Where a name string lies and what it is made of; nothing is copied.
struct AcpiAmlNameInfo {
    const uint8_t* start;       // first byte (a prefix or a segment); null for a bare null name
    uint32_t length;            // bytes of the whole name string, prefixes included
    uint32_t prefix_count;      // leading '\' and '^' bytes
    bool rooted;                // the first prefix byte is '\'
    uint32_t parent_count;      // '^' bytes among the prefixes
    uint32_t segment_count;     // four-byte segments; 0 for a null name
    const uint8_t* segments;    // first segment, or null when there is none
};

// How a Connection element gives its resource.
enum class AcpiConnectionForm : uint8_t {
    kNone,      // not a Connection, or one whose buffer is empty: no resource
    kName,      // a name string
    kByteList,  // the byte list of a buffer, which may hold no bytes
};

// One element of a field list, decoded in place.
struct AcpiFieldElement {
    uint16_t opcode;                     // AML_INT_*FIELD_OP or AML_INT_CONNECTION_OP
    const uint8_t* aml;                  // first byte of the element
    uint32_t name;                       // segment of a named field, as four bytes in AML order
    uint64_t value;                      // width in bits (named, reserved) or packed access value
    AcpiConnectionForm connection;       // Connection: how the resource is given
    const uint8_t* resource_name;        // kName: the name string; null for a null name
    std::span<const uint8_t> byte_list;  // kByteList: the bytes the size term covers
};

// Byte decoders (psargs_decode): they read only the cursor's window and need
// no walk state.
bool AcpiPsIsLeadingChar(uint32_t character);
bool AcpiPsIsPrefixChar(uint32_t character);
ACPI_MUST_CHECK AcpiStatus AcpiPsPeekOpcodeChecked(const AcpiAmlCursor* cursor, uint16_t* opcode);
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodePackageLength(AcpiAmlCursor* cursor, uint32_t* length, uint32_t* byte_count);
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodePackageEnd(AcpiAmlCursor* cursor, const uint8_t** package_end);
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodeFixedData(AcpiAmlCursor* cursor, uint32_t byte_count, uint64_t* value);
// The text lies inside the AML; its terminating 0 follows it there.
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodeString(AcpiAmlCursor* cursor, std::string_view* text);
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodeNameString(AcpiAmlCursor* cursor, AcpiAmlNameInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiPsDecodeFieldElement(AcpiAmlCursor* cursor, AcpiFieldElement* element);

// The parse loop and the parse tree.  Declared after the decoders above so
// that they stay usable without walk states.
#include "acpi/include/evalinfo.h"
#include "acpi/include/parseop.h"
#include "acpi/include/walkstate.h"

// Decoders over a walk's parser state, building its ops (psargs).  Every
// read is bounded by the package the current op stands in (at most the end
// of the walk's AML); a decoder that meets it fails with AE_AML_PACKAGE_LIMIT
// and leaves the position alone.
uint16_t AcpiPsPeekOpcode(const AcpiParseState* parser_state);
ACPI_MUST_CHECK AcpiStatus AcpiPsGetNextPackageEnd(AcpiParseState* parser_state, const uint8_t** package_end);
ACPI_MUST_CHECK AcpiStatus AcpiPsGetNextNamestring(AcpiParseState* parser_state, const char** name_string);
ACPI_MUST_CHECK AcpiStatus AcpiPsGetNextSimpleArg(AcpiParseState* parser_state, uint32_t arg_type, AcpiParseObject* arg);
ACPI_MUST_CHECK AcpiStatus AcpiPsGetNextNamepath(AcpiWalkState* walk_state, AcpiParseState* parser_state, AcpiParseObject* arg,
                                 bool possible_method_call);
ACPI_MUST_CHECK AcpiStatus AcpiPsGetNextArg(AcpiWalkState* walk_state, AcpiParseState* parser_state, uint32_t arg_type,
                            AcpiParseObject** return_arg);

// Parse scope stack (psscope).  The queries are asked for every op, so they are inline.

// The argument end of a scope that ends by its count, which no position reaches.
inline const uint8_t* AcpiPsNoArgumentEnd()
{
    return reinterpret_cast<const uint8_t*>(~uintptr_t{0});
}

// True for a scope that gathers a list up to its package end.
inline bool AcpiPsScopeIsList(const AcpiGenericState* scope)
{
    return scope->parse_scope.arg_end != AcpiPsNoArgumentEnd();
}

// The end that no argument of the current op may pass.
inline const uint8_t* AcpiPsPackageLimit(const AcpiParseState* parser_state)
{
    return parser_state->scope ? parser_state->scope->parse_scope.package_limit : parser_state->aml_end;
}

// The window a walk's decoders may read: from the position to AcpiPsPackageLimit.
inline AcpiAmlCursor AcpiPsWalkCursor(const AcpiParseState* parser_state)
{
    return AcpiAmlCursor{parser_state->aml, AcpiPsPackageLimit(parser_state)};
}

// The op whose arguments are being gathered.
inline AcpiParseObject* AcpiPsGetParentScope(AcpiParseState* parser_state)
{
    return parser_state->scope->parse_scope.op;
}

// True when the current scope has all its arguments: the position reached
// its argument end, or no more arguments are expected.
inline bool AcpiPsHasCompletedScope(AcpiParseState* parser_state)
{
    const AcpiPscopeState& scope = parser_state->scope->parse_scope;
    return parser_state->aml >= scope.arg_end || !scope.arg_count;
}

ACPI_MUST_CHECK AcpiStatus AcpiPsInitScope(AcpiParseState* parser_state, AcpiParseObject* root_op);
ACPI_MUST_CHECK AcpiStatus AcpiPsPushScope(AcpiParseState* parser_state, AcpiParseObject* op, uint32_t remaining_args,
                           uint32_t arg_count);
void AcpiPsPopScope(AcpiParseState* parser_state, AcpiParseObject** op, uint32_t* arg_list, uint32_t* arg_count);
void AcpiPsCleanupScope(AcpiParseState* parser_state);

// Tree links (pstree).
AcpiParseObject* AcpiPsGetArg(AcpiParseObject* op, uint32_t argn);
void AcpiPsAppendArg(AcpiParseObject* op, AcpiParseObject* arg);
// Appends args, or frees them when the op keeps no argument list.
void AcpiPsAppendArgOrDelete(AcpiParseObject* op, AcpiParseObject* arg);
AcpiParseObject* AcpiPsGetDepthNext(AcpiParseObject* origin, AcpiParseObject* op);
void AcpiPsReplaceArg(AcpiParseObject* arg, AcpiParseObject* replacement);

// Ops and their caches (psutils).
ACPI_MUST_CHECK AcpiStatus AcpiPsInitializeCaches();
AcpiParseObject* AcpiPsCreateScopeOp(const uint8_t* aml);
void AcpiPsInitOp(AcpiParseObject* op, uint16_t opcode);
AcpiParseObject* AcpiPsAllocOp(uint16_t opcode, const uint8_t* aml);
void AcpiPsFreeOp(AcpiParseObject* op);
uint32_t AcpiPsGetName(const AcpiParseObject* op);
void AcpiPsSetName(AcpiParseObject* op, uint32_t name);

// Subtree deletion (pswalk).
void AcpiPsDeleteParseTree(AcpiParseObject* subtree_root);

// Ops one at a time (psobject) and the loop over them (psloop).
ACPI_MUST_CHECK AcpiStatus AcpiPsCreateOp(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject** new_op);
ACPI_MUST_CHECK AcpiStatus AcpiPsBuildNamedOp(AcpiWalkState* walk_state, const uint8_t* aml_op_start, AcpiParseObject* unnamed_op,
                              AcpiParseObject** op);
ACPI_MUST_CHECK AcpiStatus AcpiPsCompleteOp(AcpiWalkState* walk_state, AcpiParseObject** op, AcpiStatus status);
ACPI_MUST_CHECK AcpiStatus AcpiPsCompleteFinalOp(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiStatus status);
void AcpiPsDropFailedRegion(AcpiWalkState* walk_state, AcpiParseObject* op);
bool AcpiPsForgivenAtModuleLevel(AcpiStatus status);
ACPI_MUST_CHECK AcpiStatus AcpiPsParseLoop(AcpiWalkState* walk_state);

// Control statuses, subtree completion and the walk driver (psparse).
// Whether the walk runs a control method: what Control-C aborts and what
// AcpiGbl_MethodsRunning counts.  Table bodies and deferred operands are not methods.
bool AcpiPsIsMethodWalk(const AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiPsCompleteThisOp(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiPsNextParseState(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiStatus callback_status);
ACPI_MUST_CHECK AcpiStatus AcpiPsParseAml(AcpiWalkState* walk_state);

// Method and table execution (psxface).
ACPI_MUST_CHECK AcpiStatus AcpiPsExecuteMethod(AcpiEvaluateInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiPsExecuteTable(AcpiEvaluateInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiDebugTrace(const char* name, uint32_t debug_level, uint32_t debug_layer, uint32_t flags);

// Method-trace settings stored by AcpiDebugTrace.
extern const char* AcpiGbl_TraceMethodName;
extern uint32_t AcpiGbl_TraceDbgLevel;
extern uint32_t AcpiGbl_TraceDbgLayer;
extern uint32_t AcpiGbl_TraceFlags;
