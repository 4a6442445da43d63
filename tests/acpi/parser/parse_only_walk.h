// A walk that only parses: its callbacks count ops and build named ops the
// way a loader would, but enter nothing anywhere.  Shared by the parser
// tests, the parse fuzz target and the parse benchmark; needs no test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/parser/parser.h"

namespace zgtest {

// What the callbacks saw during one walk.
struct ParseOnlyCounts {
    uint64_t begun = 0;                     // ops the descending callback saw
    uint64_t completed = 0;                 // ops the ascending callback saw
    const uint8_t* last_position = nullptr; // parser position after the last completion
};

inline thread_local ParseOnlyCounts g_parse_only_counts;

// The last segment of the name string at the position, which the walk
// steps over; the root name for "\" alone and 0 for a null name.
inline AcpiStatus ReadDeclaredName(AcpiParseState* parser_state, uint32_t* name)
{
    AcpiAmlCursor cursor{parser_state->aml, parser_state->aml_end};
    AcpiAmlNameInfo info{};
    const AcpiStatus status = AcpiPsDecodeNameString(&cursor, &info);
    if (AcpiFailure(status)) {
        return status;
    }
    parser_state->aml = cursor.position;
    *name = 0;
    if (info.segment_count) {
        std::memcpy(name, info.segments + (info.segment_count - 1) * ACPI_NAMESEG_SIZE, ACPI_NAMESEG_SIZE);
    } else if (info.rooted) {
        *name = 0x5F5F5F5C;  // "\___"
    }
    return AE_OK;
}

// Counts each op; for a named op being built, reads its name, makes the op
// and appends it to the op of the current scope, as a loader would.
inline AcpiStatus ParseOnlyBeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op)
{
    g_parse_only_counts.begun++;
    if (*out_op) {
        return AE_OK;
    }
    uint32_t name = 0;
    const AcpiStatus status = ReadDeclaredName(&walk_state->parser_state, &name);
    if (AcpiFailure(status)) {
        return status;
    }
    AcpiParseObject* op = AcpiPsAllocOp(walk_state->opcode, walk_state->aml);
    if (!op) {
        return AE_NO_MEMORY;
    }
    AcpiPsSetName(op, name);
    AcpiPsAppendArg(AcpiPsGetParentScope(&walk_state->parser_state), op);
    *out_op = op;
    return AE_OK;
}

inline AcpiStatus ParseOnlyEndOp(AcpiWalkState* walk_state)
{
    g_parse_only_counts.completed++;
    g_parse_only_counts.last_position = walk_state->parser_state.aml;
    return AE_OK;
}

// A parse-only walk over the AML with the counting callbacks, ready for the
// loop or the driver; null when memory is short.  The root op comes back in
// *root_op and belongs to the caller.
inline AcpiWalkState* CreateParseOnlyWalk(std::span<const uint8_t> aml, AcpiParseObject** root_op)
{
    *root_op = AcpiPsCreateScopeOp(aml.data());
    if (!*root_op) {
        return nullptr;
    }
    AcpiWalkState* walk_state = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
    if (!walk_state) {
        AcpiPsFreeOp(*root_op);
        *root_op = nullptr;
        return nullptr;
    }
    const AcpiStatus status = AcpiDsInitAmlWalk(walk_state, *root_op, nullptr, aml.data(),
                                                static_cast<uint32_t>(aml.size()), nullptr, ACPI_IMODE_PARSE_ONLY);
    if (AcpiFailure(status)) {
        AcpiPsCleanupScope(&walk_state->parser_state);
        AcpiDsDeleteWalkState(walk_state);
        AcpiPsFreeOp(*root_op);
        *root_op = nullptr;
        return nullptr;
    }
    walk_state->descending_callback = ParseOnlyBeginOp;
    walk_state->ascending_callback = ParseOnlyEndOp;
    return walk_state;
}

// Runs the whole parse-only walk through the driver, which deletes the walk
// state; the root op is freed here too.  Counts start from zero.
inline AcpiStatus RunParseOnlyWalk(std::span<const uint8_t> aml, ParseOnlyCounts* counts = nullptr)
{
    g_parse_only_counts = ParseOnlyCounts{};
    AcpiParseObject* root_op = nullptr;
    AcpiWalkState* walk_state = CreateParseOnlyWalk(aml, &root_op);
    if (!walk_state) {
        return AE_NO_MEMORY;
    }
    const AcpiStatus status = AcpiPsParseAml(walk_state);
    AcpiPsDeleteParseTree(root_op);
    if (counts) {
        *counts = g_parse_only_counts;
    }
    return status;
}

}  // namespace zgtest
