// Status codes: the result of every interpreter and host operation.
#pragma once

#include <cstdint>

using AcpiStatus = uint32_t;

// Marks a function whose status a caller must test (or say in a comment why not).
#define ACPI_MUST_CHECK [[nodiscard]]

// Bits 12..15 hold the class, bits 0..11 the index within it.
constexpr AcpiStatus AE_CODE_ENVIRONMENT = 0x0000;
constexpr AcpiStatus AE_CODE_PROGRAMMER = 0x1000;
constexpr AcpiStatus AE_CODE_ACPI_TABLES = 0x2000;
constexpr AcpiStatus AE_CODE_AML = 0x3000;
constexpr AcpiStatus AE_CODE_CONTROL = 0x4000;
// Cuts a status down to its class. The class is a number in the top four bits, not a set of flags:
// 0x3000 shares bits with both 0x1000 and 0x2000, so mask first and compare for equality. For
// AE_AML_BAD_NAME, 0x300D & 0xF000 gives AE_CODE_AML and the remaining 0x00D is the index. An
// index means nothing without its class: index 4 is AE_NO_MEMORY, AE_BAD_DATA, AE_BAD_VALUE,
// AE_AML_OPERAND_VALUE or AE_CTRL_TRUE.
constexpr AcpiStatus AE_CODE_MASK = 0xF000;

// Only zero counts as success, so the two tests are exact opposites for every value. Control codes
// are non-zero and therefore count as failures here; a loop that expects one must compare for it
// before it takes the AcpiFailure path.
constexpr bool AcpiSuccess(AcpiStatus status) { return status == 0; }
constexpr bool AcpiFailure(AcpiStatus status) { return status != 0; }

// Environment codes.  ORDER: the environment name table follows these values.
constexpr AcpiStatus AE_OK = 0x0000;
// The environment class is zero, so in this group the whole status equals its index.
constexpr AcpiStatus AE_ERROR = 0x0001;
constexpr AcpiStatus AE_NO_ACPI_TABLES = 0x0002;
constexpr AcpiStatus AE_NO_NAMESPACE = 0x0003;
constexpr AcpiStatus AE_NO_MEMORY = 0x0004;
constexpr AcpiStatus AE_NOT_FOUND = 0x0005;
constexpr AcpiStatus AE_NOT_EXIST = 0x0006;
constexpr AcpiStatus AE_ALREADY_EXISTS = 0x0007;
constexpr AcpiStatus AE_TYPE = 0x0008;
constexpr AcpiStatus AE_NULL_OBJECT = 0x0009;
constexpr AcpiStatus AE_NULL_ENTRY = 0x000A;
constexpr AcpiStatus AE_BUFFER_OVERFLOW = 0x000B;
constexpr AcpiStatus AE_STACK_OVERFLOW = 0x000C;
constexpr AcpiStatus AE_STACK_UNDERFLOW = 0x000D;
constexpr AcpiStatus AE_NOT_IMPLEMENTED = 0x000E;
constexpr AcpiStatus AE_SUPPORT = 0x000F;
constexpr AcpiStatus AE_LIMIT = 0x0010;
constexpr AcpiStatus AE_TIME = 0x0011;
constexpr AcpiStatus AE_ACQUIRE_DEADLOCK = 0x0012;
constexpr AcpiStatus AE_RELEASE_DEADLOCK = 0x0013;
constexpr AcpiStatus AE_NOT_ACQUIRED = 0x0014;
constexpr AcpiStatus AE_ALREADY_ACQUIRED = 0x0015;
constexpr AcpiStatus AE_NO_HARDWARE_RESPONSE = 0x0016;
constexpr AcpiStatus AE_NO_GLOBAL_LOCK = 0x0017;
constexpr AcpiStatus AE_ABORT_METHOD = 0x0018;
constexpr AcpiStatus AE_SAME_HANDLER = 0x0019;
constexpr AcpiStatus AE_NO_HANDLER = 0x001A;
constexpr AcpiStatus AE_OWNER_ID_LIMIT = 0x001B;
constexpr AcpiStatus AE_NOT_CONFIGURED = 0x001C;
constexpr AcpiStatus AE_ACCESS = 0x001D;
constexpr AcpiStatus AE_IO_ERROR = 0x001E;
constexpr AcpiStatus AE_NUMERIC_OVERFLOW = 0x001F;
constexpr AcpiStatus AE_HEX_OVERFLOW = 0x0020;
constexpr AcpiStatus AE_DECIMAL_OVERFLOW = 0x0021;
constexpr AcpiStatus AE_OCTAL_OVERFLOW = 0x0022;
constexpr AcpiStatus AE_END_OF_TABLE = 0x0023;
// Highest index of this group, equal to AE_END_OF_TABLE. A code added at the end must raise it
// too, since nothing here ties the two together at compile time.
constexpr AcpiStatus AE_CODE_ENV_MAX = 0x0023;

// Programmer codes.
constexpr AcpiStatus AE_BAD_PARAMETER = 0x1001;
constexpr AcpiStatus AE_BAD_CHARACTER = 0x1002;
constexpr AcpiStatus AE_BAD_PATHNAME = 0x1003;
constexpr AcpiStatus AE_BAD_DATA = 0x1004;
constexpr AcpiStatus AE_BAD_HEX_CONSTANT = 0x1005;
constexpr AcpiStatus AE_BAD_OCTAL_CONSTANT = 0x1006;
constexpr AcpiStatus AE_BAD_DECIMAL_CONSTANT = 0x1007;
constexpr AcpiStatus AE_MISSING_ARGUMENTS = 0x1008;
constexpr AcpiStatus AE_BAD_ADDRESS = 0x1009;
// An index without class bits, unlike the codes above: AE_BAD_ADDRESS is 0x1009 and its index is
// 0x0009. Take the class off a status before comparing it with this bound. Numbering starts at 1
// here and in the later groups, so index 0 names no code.
constexpr AcpiStatus AE_CODE_PGM_MAX = 0x0009;

// ACPI table codes.
constexpr AcpiStatus AE_BAD_SIGNATURE = 0x2001;
constexpr AcpiStatus AE_BAD_HEADER = 0x2002;
constexpr AcpiStatus AE_BAD_CHECKSUM = 0x2003;
constexpr AcpiStatus AE_BAD_VALUE = 0x2004;
constexpr AcpiStatus AE_INVALID_TABLE_LENGTH = 0x2005;
constexpr AcpiStatus AE_CODE_TBL_MAX = 0x0005;

// AML codes.
constexpr AcpiStatus AE_AML_BAD_OPCODE = 0x3001;
constexpr AcpiStatus AE_AML_NO_OPERAND = 0x3002;
constexpr AcpiStatus AE_AML_OPERAND_TYPE = 0x3003;
constexpr AcpiStatus AE_AML_OPERAND_VALUE = 0x3004;
constexpr AcpiStatus AE_AML_UNINITIALIZED_LOCAL = 0x3005;
constexpr AcpiStatus AE_AML_UNINITIALIZED_ARG = 0x3006;
constexpr AcpiStatus AE_AML_UNINITIALIZED_ELEMENT = 0x3007;
// A different value from AE_NUMERIC_OVERFLOW (0x001F); a test for one does not catch the other.
constexpr AcpiStatus AE_AML_NUMERIC_OVERFLOW = 0x3008;
constexpr AcpiStatus AE_AML_REGION_LIMIT = 0x3009;
constexpr AcpiStatus AE_AML_BUFFER_LIMIT = 0x300A;
constexpr AcpiStatus AE_AML_PACKAGE_LIMIT = 0x300B;
constexpr AcpiStatus AE_AML_DIVIDE_BY_ZERO = 0x300C;
constexpr AcpiStatus AE_AML_BAD_NAME = 0x300D;
constexpr AcpiStatus AE_AML_NAME_NOT_FOUND = 0x300E;
constexpr AcpiStatus AE_AML_INTERNAL = 0x300F;
constexpr AcpiStatus AE_AML_INVALID_SPACE_ID = 0x3010;
constexpr AcpiStatus AE_AML_STRING_LIMIT = 0x3011;
constexpr AcpiStatus AE_AML_NO_RETURN_VALUE = 0x3012;
constexpr AcpiStatus AE_AML_METHOD_LIMIT = 0x3013;
constexpr AcpiStatus AE_AML_NOT_OWNER = 0x3014;
constexpr AcpiStatus AE_AML_MUTEX_ORDER = 0x3015;
// Separate from AE_NOT_ACQUIRED (0x0014), which belongs to the environment class.
constexpr AcpiStatus AE_AML_MUTEX_NOT_ACQUIRED = 0x3016;
constexpr AcpiStatus AE_AML_INVALID_RESOURCE_TYPE = 0x3017;
constexpr AcpiStatus AE_AML_INVALID_INDEX = 0x3018;
constexpr AcpiStatus AE_AML_REGISTER_LIMIT = 0x3019;
constexpr AcpiStatus AE_AML_NO_WHILE = 0x301A;
constexpr AcpiStatus AE_AML_ALIGNMENT = 0x301B;
constexpr AcpiStatus AE_AML_NO_RESOURCE_END_TAG = 0x301C;
constexpr AcpiStatus AE_AML_BAD_RESOURCE_VALUE = 0x301D;
constexpr AcpiStatus AE_AML_CIRCULAR_REFERENCE = 0x301E;
constexpr AcpiStatus AE_AML_BAD_RESOURCE_LENGTH = 0x301F;
constexpr AcpiStatus AE_AML_ILLEGAL_ADDRESS = 0x3020;
constexpr AcpiStatus AE_AML_LOOP_TIMEOUT = 0x3021;
constexpr AcpiStatus AE_AML_UNINITIALIZED_NODE = 0x3022;
constexpr AcpiStatus AE_AML_TARGET_TYPE = 0x3023;
constexpr AcpiStatus AE_AML_PROTOCOL = 0x3024;
constexpr AcpiStatus AE_AML_BUFFER_LENGTH = 0x3025;
// Indexes run from 1 to 0x25 without a gap, which makes 37 codes; a new one continues at 0x3026
// and moves this bound to 0x0026.
constexpr AcpiStatus AE_CODE_AML_MAX = 0x0025;

// Control codes: signals between loops, not failures.
constexpr AcpiStatus AE_CTRL_RETURN_VALUE = 0x4001;
constexpr AcpiStatus AE_CTRL_PENDING = 0x4002;
constexpr AcpiStatus AE_CTRL_TERMINATE = 0x4003;
// The answer is in the code itself, not in success or failure: this and AE_CTRL_FALSE are both
// non-zero, so AcpiSuccess returns false for either. Compare with the exact constant.
constexpr AcpiStatus AE_CTRL_TRUE = 0x4004;
constexpr AcpiStatus AE_CTRL_FALSE = 0x4005;
constexpr AcpiStatus AE_CTRL_DEPTH = 0x4006;
constexpr AcpiStatus AE_CTRL_END = 0x4007;
constexpr AcpiStatus AE_CTRL_TRANSFER = 0x4008;
constexpr AcpiStatus AE_CTRL_BREAK = 0x4009;
constexpr AcpiStatus AE_CTRL_CONTINUE = 0x400A;
constexpr AcpiStatus AE_CTRL_PARSE_CONTINUE = 0x400B;
constexpr AcpiStatus AE_CTRL_PARSE_PENDING = 0x400C;
// Index of AE_CTRL_PARSE_PENDING, 0x400C without its class bits.
constexpr AcpiStatus AE_CODE_CTRL_MAX = 0x000C;
