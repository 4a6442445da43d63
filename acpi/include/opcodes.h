// AML opcode values, argument-grammar and operand-kind codes, and the opcode
// row that the parser and the dispatcher read instead of testing opcodes.
#pragma once

#include <cstdint>
#include <initializer_list>

// One-byte opcodes keep their value; 0x5B-prefixed ones are 0x5B00 plus the
// second byte; internal opcodes are values the parser gives to ops it makes.
constexpr uint16_t AML_ZERO_OP = 0x00;
constexpr uint16_t AML_ONE_OP = 0x01;
constexpr uint16_t AML_ALIAS_OP = 0x06;
constexpr uint16_t AML_NAME_OP = 0x08;
constexpr uint16_t AML_BYTE_OP = 0x0A;
constexpr uint16_t AML_WORD_OP = 0x0B;
constexpr uint16_t AML_DWORD_OP = 0x0C;
constexpr uint16_t AML_STRING_OP = 0x0D;
constexpr uint16_t AML_QWORD_OP = 0x0E;
constexpr uint16_t AML_SCOPE_OP = 0x10;
constexpr uint16_t AML_BUFFER_OP = 0x11;
constexpr uint16_t AML_PACKAGE_OP = 0x12;
constexpr uint16_t AML_VARIABLE_PACKAGE_OP = 0x13;
constexpr uint16_t AML_METHOD_OP = 0x14;
constexpr uint16_t AML_EXTERNAL_OP = 0x15;
constexpr uint16_t AML_DUAL_NAME_PREFIX = 0x2E;
constexpr uint16_t AML_MULTI_NAME_PREFIX = 0x2F;
constexpr uint16_t AML_EXTENDED_PREFIX = 0x5B;
constexpr uint16_t AML_ROOT_PREFIX = 0x5C;
constexpr uint16_t AML_PARENT_PREFIX = 0x5E;
constexpr uint16_t AML_LOCAL0 = 0x60;
constexpr uint16_t AML_LOCAL1 = 0x61;
constexpr uint16_t AML_LOCAL2 = 0x62;
constexpr uint16_t AML_LOCAL3 = 0x63;
constexpr uint16_t AML_LOCAL4 = 0x64;
constexpr uint16_t AML_LOCAL5 = 0x65;
constexpr uint16_t AML_LOCAL6 = 0x66;
constexpr uint16_t AML_LOCAL7 = 0x67;
constexpr uint16_t AML_ARG0 = 0x68;
constexpr uint16_t AML_ARG1 = 0x69;
constexpr uint16_t AML_ARG2 = 0x6A;
constexpr uint16_t AML_ARG3 = 0x6B;
constexpr uint16_t AML_ARG4 = 0x6C;
constexpr uint16_t AML_ARG5 = 0x6D;
constexpr uint16_t AML_ARG6 = 0x6E;
constexpr uint16_t AML_STORE_OP = 0x70;
constexpr uint16_t AML_REF_OF_OP = 0x71;
constexpr uint16_t AML_ADD_OP = 0x72;
constexpr uint16_t AML_CONCATENATE_OP = 0x73;
constexpr uint16_t AML_SUBTRACT_OP = 0x74;
constexpr uint16_t AML_INCREMENT_OP = 0x75;
constexpr uint16_t AML_DECREMENT_OP = 0x76;
constexpr uint16_t AML_MULTIPLY_OP = 0x77;
constexpr uint16_t AML_DIVIDE_OP = 0x78;
constexpr uint16_t AML_SHIFT_LEFT_OP = 0x79;
constexpr uint16_t AML_SHIFT_RIGHT_OP = 0x7A;
constexpr uint16_t AML_BIT_AND_OP = 0x7B;
constexpr uint16_t AML_BIT_NAND_OP = 0x7C;
constexpr uint16_t AML_BIT_OR_OP = 0x7D;
constexpr uint16_t AML_BIT_NOR_OP = 0x7E;
constexpr uint16_t AML_BIT_XOR_OP = 0x7F;
constexpr uint16_t AML_BIT_NOT_OP = 0x80;
constexpr uint16_t AML_FIND_SET_LEFT_BIT_OP = 0x81;
constexpr uint16_t AML_FIND_SET_RIGHT_BIT_OP = 0x82;
constexpr uint16_t AML_DEREF_OF_OP = 0x83;
constexpr uint16_t AML_CONCATENATE_TEMPLATE_OP = 0x84;
constexpr uint16_t AML_MOD_OP = 0x85;
constexpr uint16_t AML_NOTIFY_OP = 0x86;
constexpr uint16_t AML_SIZE_OF_OP = 0x87;
constexpr uint16_t AML_INDEX_OP = 0x88;
constexpr uint16_t AML_MATCH_OP = 0x89;
constexpr uint16_t AML_CREATE_DWORD_FIELD_OP = 0x8A;
constexpr uint16_t AML_CREATE_WORD_FIELD_OP = 0x8B;
constexpr uint16_t AML_CREATE_BYTE_FIELD_OP = 0x8C;
constexpr uint16_t AML_CREATE_BIT_FIELD_OP = 0x8D;
constexpr uint16_t AML_OBJECT_TYPE_OP = 0x8E;
constexpr uint16_t AML_CREATE_QWORD_FIELD_OP = 0x8F;
constexpr uint16_t AML_LOGICAL_AND_OP = 0x90;
constexpr uint16_t AML_LOGICAL_OR_OP = 0x91;
constexpr uint16_t AML_LOGICAL_NOT_OP = 0x92;
constexpr uint16_t AML_LOGICAL_EQUAL_OP = 0x93;
constexpr uint16_t AML_LOGICAL_GREATER_OP = 0x94;
constexpr uint16_t AML_LOGICAL_LESS_OP = 0x95;
constexpr uint16_t AML_TO_BUFFER_OP = 0x96;
constexpr uint16_t AML_TO_DECIMAL_STRING_OP = 0x97;
constexpr uint16_t AML_TO_HEX_STRING_OP = 0x98;
constexpr uint16_t AML_TO_INTEGER_OP = 0x99;
constexpr uint16_t AML_TO_STRING_OP = 0x9C;
constexpr uint16_t AML_COPY_OBJECT_OP = 0x9D;
constexpr uint16_t AML_MID_OP = 0x9E;
constexpr uint16_t AML_CONTINUE_OP = 0x9F;
constexpr uint16_t AML_IF_OP = 0xA0;
constexpr uint16_t AML_ELSE_OP = 0xA1;
constexpr uint16_t AML_WHILE_OP = 0xA2;
constexpr uint16_t AML_NOOP_OP = 0xA3;
constexpr uint16_t AML_RETURN_OP = 0xA4;
constexpr uint16_t AML_BREAK_OP = 0xA5;
constexpr uint16_t AML_COMMENT_OP = 0xA9;
constexpr uint16_t AML_BREAKPOINT_OP = 0xCC;
constexpr uint16_t AML_ONES_OP = 0xFF;

// Logical operators the firmware writes as LNot of another comparison; the
// parser has rows for them under these values.
constexpr uint16_t AML_LOGICAL_NOT_EQUAL_OP = 0xA6;
constexpr uint16_t AML_LOGICAL_LESS_EQUAL_OP = 0xA7;
constexpr uint16_t AML_LOGICAL_GREATER_EQUAL_OP = 0xA8;

// Internal opcodes; the short index maps these byte values to their rows too.
constexpr uint16_t AML_INT_NAMEPATH_OP = 0x2D;
constexpr uint16_t AML_INT_NAMEDFIELD_OP = 0x30;
constexpr uint16_t AML_INT_RESERVEDFIELD_OP = 0x31;
constexpr uint16_t AML_INT_ACCESSFIELD_OP = 0x32;
constexpr uint16_t AML_INT_BYTELIST_OP = 0x33;
constexpr uint16_t AML_INT_STATICSTRING_OP = 0x34;
constexpr uint16_t AML_INT_METHODCALL_OP = 0x35;
constexpr uint16_t AML_INT_RETURN_VALUE_OP = 0x36;
constexpr uint16_t AML_INT_EVAL_SUBTREE_OP = 0x37;
constexpr uint16_t AML_INT_CONNECTION_OP = 0x38;
constexpr uint16_t AML_INT_EXTACCESSFIELD_OP = 0x39;

// Two-byte opcodes.
constexpr uint16_t AML_MUTEX_OP = 0x5B01;
constexpr uint16_t AML_EVENT_OP = 0x5B02;
constexpr uint16_t AML_COND_REF_OF_OP = 0x5B12;
constexpr uint16_t AML_CREATE_FIELD_OP = 0x5B13;
constexpr uint16_t AML_LOAD_TABLE_OP = 0x5B1F;
constexpr uint16_t AML_LOAD_OP = 0x5B20;
constexpr uint16_t AML_STALL_OP = 0x5B21;
constexpr uint16_t AML_SLEEP_OP = 0x5B22;
constexpr uint16_t AML_ACQUIRE_OP = 0x5B23;
constexpr uint16_t AML_SIGNAL_OP = 0x5B24;
constexpr uint16_t AML_WAIT_OP = 0x5B25;
constexpr uint16_t AML_RESET_OP = 0x5B26;
constexpr uint16_t AML_RELEASE_OP = 0x5B27;
constexpr uint16_t AML_FROM_BCD_OP = 0x5B28;
constexpr uint16_t AML_TO_BCD_OP = 0x5B29;
constexpr uint16_t AML_UNLOAD_OP = 0x5B2A;
constexpr uint16_t AML_REVISION_OP = 0x5B30;
constexpr uint16_t AML_DEBUG_OP = 0x5B31;
constexpr uint16_t AML_FATAL_OP = 0x5B32;
constexpr uint16_t AML_TIMER_OP = 0x5B33;
constexpr uint16_t AML_REGION_OP = 0x5B80;
constexpr uint16_t AML_FIELD_OP = 0x5B81;
constexpr uint16_t AML_DEVICE_OP = 0x5B82;
constexpr uint16_t AML_PROCESSOR_OP = 0x5B83;
constexpr uint16_t AML_POWER_RESOURCE_OP = 0x5B84;
constexpr uint16_t AML_THERMAL_ZONE_OP = 0x5B85;
constexpr uint16_t AML_INDEX_FIELD_OP = 0x5B86;
constexpr uint16_t AML_BANK_FIELD_OP = 0x5B87;
constexpr uint16_t AML_DATA_REGION_OP = 0x5B88;

// First bytes of the elements of a field list.
constexpr uint8_t AML_FIELD_OFFSET_OP = 0x00;
constexpr uint8_t AML_FIELD_ACCESS_OP = 0x01;
constexpr uint8_t AML_FIELD_CONNECTION_OP = 0x02;
constexpr uint8_t AML_FIELD_EXT_ACCESS_OP = 0x03;

// Method flags byte: argument count, serialization, sync level.
constexpr uint8_t AML_METHOD_ARG_COUNT = 0x07;
constexpr uint8_t AML_METHOD_SERIALIZED = 0x08;
constexpr uint8_t AML_METHOD_SYNC_LEVEL = 0xF0;

// Argument-grammar codes, the kinds of argument as they appear in the byte
// stream.  ORDER: the argument-kind name table (utdecode) follows these values.
constexpr uint32_t ARGP_BYTEDATA = 0x01;
constexpr uint32_t ARGP_BYTELIST = 0x02;
constexpr uint32_t ARGP_CHARLIST = 0x03;
constexpr uint32_t ARGP_DATAOBJ = 0x04;
constexpr uint32_t ARGP_DATAOBJLIST = 0x05;
constexpr uint32_t ARGP_DWORDDATA = 0x06;
constexpr uint32_t ARGP_FIELDLIST = 0x07;
constexpr uint32_t ARGP_NAME = 0x08;
constexpr uint32_t ARGP_NAMESTRING = 0x09;
constexpr uint32_t ARGP_OBJLIST = 0x0A;
constexpr uint32_t ARGP_PKGLENGTH = 0x0B;
constexpr uint32_t ARGP_SUPERNAME = 0x0C;
constexpr uint32_t ARGP_TARGET = 0x0D;
constexpr uint32_t ARGP_TERMARG = 0x0E;
constexpr uint32_t ARGP_TERMLIST = 0x0F;
constexpr uint32_t ARGP_WORDDATA = 0x10;
constexpr uint32_t ARGP_QWORDDATA = 0x11;
constexpr uint32_t ARGP_SIMPLENAME = 0x12;
constexpr uint32_t ARGP_NAME_OR_REF = 0x13;
constexpr uint32_t ARGP_COMMENT = 0x14;
constexpr uint32_t ARGP_MAX = 0x14;

// Operand kinds checked and converted by operand resolution.
constexpr uint32_t ARGI_ANY = 0x01;
constexpr uint32_t ARGI_PACKAGE = 0x02;
constexpr uint32_t ARGI_EVENT = 0x03;
constexpr uint32_t ARGI_MUTEX = 0x04;
constexpr uint32_t ARGI_DDBHANDLE = 0x05;
constexpr uint32_t ARGI_INTEGER = 0x06;
constexpr uint32_t ARGI_STRING = 0x07;
constexpr uint32_t ARGI_BUFFER = 0x08;
constexpr uint32_t ARGI_BUFFER_OR_STRING = 0x09;
constexpr uint32_t ARGI_COMPUTEDATA = 0x0A;
constexpr uint32_t ARGI_INTEGER_REF = 0x0B;
constexpr uint32_t ARGI_OBJECT_REF = 0x0C;
constexpr uint32_t ARGI_DEVICE_REF = 0x0D;
constexpr uint32_t ARGI_REFERENCE = 0x0E;
constexpr uint32_t ARGI_TARGETREF = 0x0F;
constexpr uint32_t ARGI_FIXED_TARGET = 0x10;
constexpr uint32_t ARGI_SIMPLE_TARGET = 0x11;
constexpr uint32_t ARGI_STORE_TARGET = 0x12;
constexpr uint32_t ARGI_DATAOBJECT = 0x13;
constexpr uint32_t ARGI_COMPLEXOBJ = 0x14;
constexpr uint32_t ARGI_REF_OR_STRING = 0x15;
constexpr uint32_t ARGI_REGION_OR_BUFFER = 0x16;
constexpr uint32_t ARGI_DATAREFOBJ = 0x17;
constexpr uint32_t ARGI_MAX = 0x17;

// Runtime-operand value of operators that never go through operand resolution.
constexpr uint32_t ARGI_INVALID_OPCODE = 0xFFFFFFFF;

// Both lists pack up to six 5-bit codes; a 0 code ends a list.
constexpr uint32_t AML_ARG_BITS = 5;
constexpr uint32_t AML_ARG_MASK = 0x1F;
constexpr uint32_t AML_MAX_ARGS = 6;

// Packs parse arguments, the first in the lowest five bits.
constexpr uint32_t AcpiArgpList(std::initializer_list<uint32_t> codes)
{
    uint32_t list = 0;
    uint32_t shift = 0;
    for (uint32_t code : codes) {
        list |= code << shift;
        shift += AML_ARG_BITS;
    }
    return list;
}

// Packs runtime operands given first to last; the last lands in the lowest five bits.
constexpr uint32_t AcpiArgiList(std::initializer_list<uint32_t> kinds)
{
    uint32_t list = 0;
    for (uint32_t kind : kinds) {
        list = (list << AML_ARG_BITS) | kind;
    }
    return list;
}

// The code at the head of a packed list, and the list without it.
constexpr uint32_t AcpiArgCurrent(uint32_t list) { return list & AML_ARG_MASK; }
constexpr uint32_t AcpiArgNext(uint32_t list) { return list >> AML_ARG_BITS; }

// Opcode properties tested by the parser and the dispatcher.
constexpr uint16_t AML_LOGICAL = 0x0001;
constexpr uint16_t AML_LOGICAL_NUMERIC = 0x0002;
constexpr uint16_t AML_MATH = 0x0004;
constexpr uint16_t AML_CREATE = 0x0008;
constexpr uint16_t AML_FIELD = 0x0010;
constexpr uint16_t AML_DEFER = 0x0020;
constexpr uint16_t AML_NAMED = 0x0040;
constexpr uint16_t AML_NSNODE = 0x0080;
constexpr uint16_t AML_NSOPCODE = 0x0100;
constexpr uint16_t AML_NSOBJECT = 0x0200;
constexpr uint16_t AML_HAS_RETVAL = 0x0400;
constexpr uint16_t AML_HAS_TARGET = 0x0800;
constexpr uint16_t AML_HAS_ARGS = 0x1000;
constexpr uint16_t AML_CONSTANT = 0x2000;
constexpr uint16_t AML_NO_OPERAND_RESOLVE = 0x4000;

// Dispatch classes.
constexpr uint8_t AML_CLASS_EXECUTE = 0x00;
constexpr uint8_t AML_CLASS_CREATE = 0x01;
constexpr uint8_t AML_CLASS_ARGUMENT = 0x02;
constexpr uint8_t AML_CLASS_NAMED_OBJECT = 0x03;
constexpr uint8_t AML_CLASS_CONTROL = 0x04;
constexpr uint8_t AML_CLASS_ASCII = 0x05;
constexpr uint8_t AML_CLASS_PREFIX = 0x06;
constexpr uint8_t AML_CLASS_INTERNAL = 0x07;
constexpr uint8_t AML_CLASS_RETURN_VALUE = 0x08;
constexpr uint8_t AML_CLASS_METHOD_CALL = 0x09;
constexpr uint8_t AML_CLASS_UNKNOWN = 0x0A;

// Execution shapes; the twelve executable ones name their arguments (A),
// targets (T) and results (R).
constexpr uint8_t AML_TYPE_EXEC_0A_0T_1R = 0x00;
constexpr uint8_t AML_TYPE_EXEC_1A_0T_0R = 0x01;
constexpr uint8_t AML_TYPE_EXEC_1A_0T_1R = 0x02;
constexpr uint8_t AML_TYPE_EXEC_1A_1T_0R = 0x03;
constexpr uint8_t AML_TYPE_EXEC_1A_1T_1R = 0x04;
constexpr uint8_t AML_TYPE_EXEC_2A_0T_0R = 0x05;
constexpr uint8_t AML_TYPE_EXEC_2A_0T_1R = 0x06;
constexpr uint8_t AML_TYPE_EXEC_2A_1T_1R = 0x07;
constexpr uint8_t AML_TYPE_EXEC_2A_2T_1R = 0x08;
constexpr uint8_t AML_TYPE_EXEC_3A_0T_0R = 0x09;
constexpr uint8_t AML_TYPE_EXEC_3A_1T_1R = 0x0A;
constexpr uint8_t AML_TYPE_EXEC_6A_0T_1R = 0x0B;
constexpr uint8_t AML_TYPE_EXEC_MAX = 0x0B;
constexpr uint8_t AML_TYPE_LITERAL = 0x0C;
constexpr uint8_t AML_TYPE_CONSTANT = 0x0D;
constexpr uint8_t AML_TYPE_METHOD_ARGUMENT = 0x0E;
constexpr uint8_t AML_TYPE_LOCAL_VARIABLE = 0x0F;
constexpr uint8_t AML_TYPE_DATA_TERM = 0x10;
constexpr uint8_t AML_TYPE_METHOD_CALL = 0x11;
constexpr uint8_t AML_TYPE_CREATE_FIELD = 0x12;
constexpr uint8_t AML_TYPE_CREATE_OBJECT = 0x13;
constexpr uint8_t AML_TYPE_CONTROL = 0x14;
constexpr uint8_t AML_TYPE_NAMED_NO_OBJ = 0x15;
constexpr uint8_t AML_TYPE_NAMED_FIELD = 0x16;
constexpr uint8_t AML_TYPE_NAMED_SIMPLE = 0x17;
constexpr uint8_t AML_TYPE_NAMED_COMPLEX = 0x18;
constexpr uint8_t AML_TYPE_RETURN = 0x19;
constexpr uint8_t AML_TYPE_UNDEFINED = 0x1A;
constexpr uint8_t AML_TYPE_BOGUS = 0x1B;

// Opcode value of the pseudo rows, which stand for bytes that are not operators.
constexpr uint16_t AML_PSEUDO_OPCODE = 0xFFFF;

// One row of the opcode table.  The first seven fields are what the parser
// and dispatcher read; the opcode lets the index tables be built from the rows.
struct AcpiOpcodeInfo {
    const char* name;       // printed in messages and dumps
    uint32_t parse_args;    // ARGP_* codes, first argument lowest
    uint32_t runtime_args;  // ARGI_* codes, last operand lowest; ARGI_INVALID_OPCODE if never resolved
    uint16_t flags;         // AML_* properties
    uint8_t object_type;    // ACPI_TYPE_* the op creates or stands for
    uint8_t op_class;       // AML_CLASS_*
    uint8_t type;           // AML_TYPE_*
    uint16_t opcode;        // AML_* value, AML_PSEUDO_OPCODE for the pseudo rows
};
