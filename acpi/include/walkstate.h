// The walk state of one parse or execution walk, the parser state inside it,
// and the generic state record from which the interpreter's stacks are built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acpi/include/node.h"
#include "acpi/include/opcodes.h"
#include "acpi/include/parseop.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"
#include "acpi/utilities/utilities.h"

union AcpiOperandObject;
union AcpiGenericState;
struct AcpiWalkState;

// Control state codes of a control record.
constexpr uint16_t ACPI_CONTROL_NORMAL = 0xC0;
constexpr uint16_t ACPI_CONTROL_CONDITIONAL_EXECUTING = 0xC1;
constexpr uint16_t ACPI_CONTROL_PREDICATE_EXECUTING = 0xC2;
constexpr uint16_t ACPI_CONTROL_PREDICATE_FALSE = 0xC3;
constexpr uint16_t ACPI_CONTROL_PREDICATE_TRUE = 0xC4;

// Expected-argument count that means "as many as fit before the package end".
constexpr uint32_t ACPI_VAR_ARGS = ACPI_UINT32_MAX;

// Stack sizes.
constexpr uint32_t ACPI_OBJ_NUM_OPERANDS = 8;
constexpr uint32_t ACPI_RESULTS_FRAME_OBJ_NUM = 8;
constexpr uint32_t ACPI_RESULTS_OBJ_NUM_MAX = 255;
constexpr uint32_t ACPI_METHOD_NUM_LOCALS = 8;
constexpr uint32_t ACPI_METHOD_NUM_ARGS = 7;
constexpr uint32_t ACPI_METHOD_MAX_LOCAL = 7;
constexpr uint32_t ACPI_METHOD_MAX_ARG = 6;

// Every generic state kind starts with these fields.
#define ACPI_STATE_COMMON                                                   \
    AcpiGenericState* next;   /* next record of the stack or list */       \
    uint8_t descriptor_type;  /* ACPI_DESC_TYPE_STATE_* */                 \
    uint8_t flags;                                                          \
    uint16_t value;           /* predicate value, scope type, action */    \
    uint16_t state            /* control state */

struct AcpiCommonState {
    ACPI_STATE_COMMON;
};

struct AcpiUpdateState {
    ACPI_STATE_COMMON;
    AcpiOperandObject* object;
};

struct AcpiControlState {
    ACPI_STATE_COMMON;
    uint16_t opcode;                     // If, Else or While
    AcpiParseObject* predicate_op;
    const uint8_t* aml_predicate_start;  // position of the If/While opcode
    const uint8_t* package_end;
    uint64_t loop_timeout;               // deadline in 100 ns timer units
};

// Walk scope: a namespace scope of the walk; value is the node's type.
struct AcpiScopeState {
    ACPI_STATE_COMMON;
    AcpiNsNode* node;
};

// Parse scope: an op whose arguments are being gathered.
struct AcpiPscopeState {
    ACPI_STATE_COMMON;
    AcpiParseObject* op;
    const uint8_t* arg_end;  // the scope is complete when the position reaches it
    const uint8_t* pkg_end;  // package end restored when the scope is popped
    uint32_t arg_list;       // remaining argument-grammar codes
    uint32_t arg_count;      // complex arguments still expected, ACPI_VAR_ARGS for a list
    // No argument of the op may reach past this: its own package end, or the
    // limit of the scope it stands in.
    const uint8_t* package_limit;
    // For a statement list: where the statement being parsed in it started,
    // and the walk's stacks as they were then, so that module-level code can
    // give up a failed statement and nothing else.
    const uint8_t* statement_aml;
    AcpiGenericState* statement_control;
    AcpiGenericState* statement_scope;
    uint8_t statement_results;
};

struct AcpiResultValues {
    ACPI_STATE_COMMON;
    AcpiOperandObject* obj_desc[ACPI_RESULTS_FRAME_OBJ_NUM];
};

// Notify dispatch record of the events subsystem.
struct AcpiNotifyInfo {
    ACPI_STATE_COMMON;
    uint8_t handler_list_id;
    AcpiNsNode* node;
    void* global;
};

struct AcpiThreadState {
    ACPI_STATE_COMMON;
    uint8_t current_sync_level;
    AcpiWalkState* walk_state_list;         // the thread's current walk state
    AcpiOperandObject* acquired_mutex_list;
    AcpiThreadId thread_id;
};

// One record size for all kinds, so all come from the "Acpi-State" cache.
union AcpiGenericState {
    AcpiCommonState common;
    AcpiUpdateState update;
    AcpiPkgState pkg;
    AcpiControlState control;
    AcpiScopeState scope;
    AcpiPscopeState parse_scope;
    AcpiResultValues results;
    AcpiNotifyInfo notify;
    AcpiThreadState thread;
};

static_assert(offsetof(AcpiCommonState, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));
static_assert(offsetof(AcpiPkgState, descriptor_type) == offsetof(AcpiCommonState, descriptor_type));
static_assert(offsetof(AcpiPkgState, state) == offsetof(AcpiCommonState, state));

// The parser's position inside the walk's AML.
struct AcpiParseState {
    const uint8_t* aml_start;
    const uint8_t* aml;        // current position
    const uint8_t* aml_end;
    const uint8_t* pkg_start;
    const uint8_t* pkg_end;    // end of the package being decoded
    AcpiParseObject* start_op;  // root of the tree
    AcpiNsNode* start_node;
    AcpiGenericState* scope;    // top of the parse scope stack
    AcpiParseObject* start_scope;
    uint32_t aml_size;
};

// Callbacks of the parse loop: when an op begins (out op null for a named
// op being built, which the callback creates) and when it is complete.
using AcpiParseDownwards = AcpiStatus (*)(AcpiWalkState* walk_state, AcpiParseObject** out_op);
using AcpiParseUpwards = AcpiStatus (*)(AcpiWalkState* walk_state);

// Walk types.
constexpr uint8_t ACPI_WALK_NON_METHOD = 0x00;
constexpr uint8_t ACPI_WALK_METHOD = 0x01;
constexpr uint8_t ACPI_WALK_METHOD_RESTART = 0x02;

// Pass number of a walk that only parses (the other modes are the lookup's
// interpreter modes: 1 load pass 1, 3 execute).
constexpr uint8_t ACPI_IMODE_PARSE_ONLY = 0;

// Parse flags.
constexpr uint32_t ACPI_PARSE_TREE_MASK = 0x0001;
constexpr uint32_t ACPI_PARSE_NO_TREE_DELETE = 0x0000;
constexpr uint32_t ACPI_PARSE_DELETE_TREE = 0x0001;
constexpr uint32_t ACPI_PARSE_MODE_MASK = 0x0030;
constexpr uint32_t ACPI_PARSE_LOAD_PASS = 0x0010;
constexpr uint32_t ACPI_PARSE_EXECUTE = 0x0030;
constexpr uint32_t ACPI_PARSE_DEFERRED_OP = 0x0100;
constexpr uint32_t ACPI_PARSE_DISASSEMBLE = 0x0200;
constexpr uint32_t ACPI_PARSE_MODULE_LEVEL = 0x0400;

struct AcpiWalkState {
    AcpiWalkState* next;  // the caller's walk on the thread's list
    uint8_t descriptor_type;  // ACPI_DESC_TYPE_WALK
    uint8_t walk_type;        // ACPI_WALK_*
    uint16_t opcode;          // of the current op
    uint8_t next_op_info;
    uint8_t num_operands;
    uint8_t operand_index;
    uint8_t owner_id;
    bool last_predicate;
    uint8_t current_result;
    bool return_used;
    uint8_t scope_depth;
    uint8_t pass_number;       // ACPI_IMODE_PARSE_ONLY, ACPI_IMODE_LOAD_PASS1 or ACPI_IMODE_EXECUTE
    bool namespace_override;
    uint8_t result_size;       // capacity of the result stack, a multiple of 8
    uint8_t result_count;
    const uint8_t* aml;        // start of the current op
    uint32_t arg_types;        // remaining argument-grammar codes of the current op
    uint32_t method_breakpoint;
    uint32_t user_breakpoint;
    uint32_t parse_flags;
    AcpiParseState parser_state;
    uint32_t prev_arg_types;
    uint32_t arg_count;        // complex arguments still expected, ACPI_VAR_ARGS for a list
    uint16_t method_nesting_depth;
    bool method_is_nested;
    // Module level: the statement at the position is parsed again without
    // being executed (its op, once made, is skipped_op), after it failed.
    bool skipping;
    bool skip_after_call;  // a method this walk called failed; its statement goes on resume
    AcpiParseObject* skipped_op;
    AcpiNsNode arguments[ACPI_METHOD_NUM_ARGS];
    AcpiNsNode local_variables[ACPI_METHOD_NUM_LOCALS];
    AcpiOperandObject* operands[ACPI_OBJ_NUM_OPERANDS + 1];
    AcpiOperandObject** params;
    const uint8_t* aml_last_while;
    AcpiOperandObject** caller_return_desc;
    AcpiGenericState* control_state;
    AcpiNsNode* deferred_node;
    AcpiOperandObject* implicit_return_obj;
    AcpiNsNode* method_call_node;
    AcpiParseObject* method_call_op;
    AcpiOperandObject* method_desc;
    AcpiNsNode* method_node;
    char* method_pathname;
    AcpiParseObject* op;
    const AcpiOpcodeInfo* op_info;
    AcpiParseObject* origin;
    AcpiOperandObject* result_obj;
    AcpiGenericState* results;
    AcpiOperandObject* return_desc;
    AcpiGenericState* scope_info;
    AcpiParseObject* prev_op;
    AcpiParseObject* next_op;
    AcpiThreadState* thread;
    AcpiParseDownwards descending_callback;
    AcpiParseUpwards ascending_callback;
};

static_assert(offsetof(AcpiWalkState, descriptor_type) == offsetof(AcpiDescriptorHeader, descriptor_type));

// The thread record of the walk this thread most recently started.  Per
// thread: walks on two threads interleave while one sleeps, and a shared
// record would be put back out of order, naming a finished walk.
extern thread_local AcpiThreadState* AcpiGbl_CurrentWalkList;
