// Executor operations other subsystems call: operand resolution, implicit
// conversion between Integer, String and Buffer, the integer width, the
// string-to-integer converters and the 64-bit arithmetic helpers.
#pragma once

#include <cstdint>

#include "acpi/include/status.h"
#include "acpi/include/types.h"

union AcpiOperandObject;
struct AcpiNamespaceNode;
struct AcpiWalkState;

// Width of AML integers: 64 bits, or 32 when the DSDT's revision is below 2
// (exconvrt).  Integer objects always hold 64 bits; results are cut to the width.
extern uint8_t AcpiGbl_IntegerBitWidth;
extern uint8_t AcpiGbl_IntegerByteWidth;
extern uint8_t AcpiGbl_IntegerNybbleWidth;
void AcpiUtSetIntegerWidth(uint8_t revision);

// How AcpiExConvertToInteger reads a String.
constexpr uint32_t ACPI_NO_IMPLICIT_CONVERSION = 0;  // ToInteger: "0x" selects hex, otherwise decimal
constexpr uint32_t ACPI_IMPLICIT_CONVERSION = 1;     // always hexadecimal

// String kinds of AcpiExConvertToString.
constexpr uint32_t ACPI_EXPLICIT_CONVERT_HEX = 1;      // ToHexString
constexpr uint32_t ACPI_IMPLICIT_CONVERT_HEX = 2;      // implicit conversion
constexpr uint32_t ACPI_EXPLICIT_CONVERT_DECIMAL = 3;  // ToDecimalString

// Bytes an AcpiExIntegerToString text needs, terminator included.
constexpr uint32_t ACPI_MAX_DECIMAL_DIGITS = 20;
constexpr uint32_t ACPI_INTEGER_TEXT_SIZE = ACPI_MAX_DECIMAL_DIGITS + 1;
constexpr uint32_t ACPI_EISAID_STRING_SIZE = 8;
constexpr uint32_t ACPI_PCICLS_STRING_SIZE = 7;

// Operand resolution (exresop, exresolv).  Slots hold operand objects or
// namespace nodes; resolution may replace what a slot holds, moving the
// slot's reference from the old object to the new one.
AcpiStatus AcpiExResolveOperands(uint16_t opcode, AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state);
AcpiStatus AcpiExResolveToValue(AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state);
// On success the slot holds the node's value as an operand object, or the
// node itself for objects that stand for themselves (Device, Method, Thermal).
AcpiStatus AcpiExResolveNodeToValue(AcpiNamespaceNode** object_ptr, AcpiWalkState* walk_state);
AcpiStatus AcpiExResolveMultiple(AcpiWalkState* walk_state, AcpiOperandObject* operand, AcpiObjectType* return_type,
                                 AcpiOperandObject** return_desc);
AcpiStatus AcpiExCheckObjectType(AcpiObjectType type_needed, AcpiObjectType this_type, const void* object);

// Conversions (exconvrt).  The result is the source itself when it already
// has the wanted type, otherwise a new object; the caller releases the
// source when the two differ.  AE_TYPE means the source type cannot be converted.
AcpiStatus AcpiExConvertToInteger(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc,
                                  uint32_t implicit_conversion);
AcpiStatus AcpiExConvertToBuffer(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc);
AcpiStatus AcpiExConvertToString(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc, uint32_t type);
AcpiStatus AcpiExConvertToTargetType(AcpiObjectType destination_type, AcpiOperandObject* source_desc,
                                     AcpiOperandObject** result_desc, AcpiWalkState* walk_state);
// Digits of an integer of data_width bytes in base 10 or 16, terminated;
// returns their count.  The string must hold 21 bytes.
uint32_t AcpiExConvertToAscii(uint64_t integer, uint16_t base, char* string, uint8_t data_width);
bool AcpiExTruncateFor32bitTable(AcpiOperandObject* obj_desc);
void AcpiExEisaIdToString(char* out_string, uint64_t compressed_id);
void AcpiExIntegerToString(char* out_string, uint64_t value);
void AcpiExPciClsToString(char* out_string, const uint8_t class_code[3]);

// Field reads (exfield).
AcpiStatus AcpiExReadDataFromField(AcpiWalkState* walk_state, AcpiOperandObject* obj_desc,
                                   AcpiOperandObject** ret_buffer_desc);

// String to integer (utstrtoul64).  The first two are AML's and never fail;
// AcpiUtStrtoul64 always uses 64 bits and reports overflow.
uint64_t AcpiUtImplicitStrtoul64(const char* string);
uint64_t AcpiUtExplicitStrtoul64(const char* string);
AcpiStatus AcpiUtStrtoul64(const char* string, uint64_t* return_value);

// 64-bit arithmetic without undefined behaviour (utmath).  Out pointers may
// be null when the caller does not want that part of the result.
AcpiStatus AcpiUtShortDivide(uint64_t dividend, uint32_t divisor, uint64_t* out_quotient, uint32_t* out_remainder);
AcpiStatus AcpiUtDivide(uint64_t in_dividend, uint64_t in_divisor, uint64_t* out_quotient, uint64_t* out_remainder);
AcpiStatus AcpiUtShortMultiply(uint64_t multiplicand, uint32_t multiplier, uint64_t* out_product);
AcpiStatus AcpiUtShortShiftLeft(uint64_t operand, uint32_t count, uint64_t* out_result);
AcpiStatus AcpiUtShortShiftRight(uint64_t operand, uint32_t count, uint64_t* out_result);
