// Executor operations other subsystems call: operand resolution, implicit
// conversion between Integer, String and Buffer, the integer width, the
// string-to-integer converters and the 64-bit arithmetic helpers.
#pragma once

#include <cstdint>

#include "acpi/include/object.h"  // handler and setup callback types
#include "acpi/include/status.h"
#include "acpi/include/types.h"

union AcpiOperandObject;
struct AcpiNsNode;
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
ACPI_MUST_CHECK AcpiStatus AcpiExResolveOperands(uint16_t opcode, AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExResolveToValue(AcpiOperandObject** stack_ptr, AcpiWalkState* walk_state);
// On success the slot holds the node's value as an operand object, or the
// node itself for objects that stand for themselves (Device, Method, Thermal).
ACPI_MUST_CHECK AcpiStatus AcpiExResolveNodeToValue(AcpiNsNode** object_ptr, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExResolveMultiple(AcpiWalkState* walk_state, AcpiOperandObject* operand, AcpiObjectType* return_type,
                                 AcpiOperandObject** return_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExCheckObjectType(AcpiObjectType type_needed, AcpiObjectType this_type, const void* object);

// Conversions (exconvrt).  The result is the source itself when it already
// has the wanted type, otherwise a new object; the caller releases the
// source when the two differ.  AE_TYPE means the source type cannot be converted.
ACPI_MUST_CHECK AcpiStatus AcpiExConvertToInteger(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc,
                                  uint32_t implicit_conversion);
ACPI_MUST_CHECK AcpiStatus AcpiExConvertToBuffer(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExConvertToString(AcpiOperandObject* obj_desc, AcpiOperandObject** result_desc, uint32_t type);
ACPI_MUST_CHECK AcpiStatus AcpiExConvertToTargetType(AcpiObjectType destination_type, AcpiOperandObject* source_desc,
                                     AcpiOperandObject** result_desc, AcpiWalkState* walk_state);
// Digits of an integer of data_width bytes in base 10 or 16, terminated;
// returns their count.  The string must hold 21 bytes.
uint32_t AcpiExConvertToAscii(uint64_t integer, uint16_t base, char* string, uint8_t data_width);
// A String or Buffer an operator builds stays below ACPI_MAX_AML_OBJECT_SIZE:
// AE_NO_MEMORY with a message otherwise, before anything is allocated.
ACPI_MUST_CHECK AcpiStatus AcpiExCheckResultSize(const char* what, uint64_t size);
bool AcpiExTruncateFor32bitTable(AcpiOperandObject* obj_desc);
void AcpiExEisaIdToString(char* out_string, uint64_t compressed_id);
void AcpiExIntegerToString(char* out_string, uint64_t value);
void AcpiExPciClsToString(char* out_string, const uint8_t class_code[3]);

// Field reads and writes (exfield).  A write may hand back a value (the
// serial-bus protocols) in *result_desc, which may be null.
ACPI_MUST_CHECK AcpiStatus AcpiExReadDataFromField(AcpiWalkState* walk_state, AcpiOperandObject* obj_desc,
                                   AcpiOperandObject** ret_buffer_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExWriteDataToField(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                                  AcpiOperandObject** result_desc);

// String to integer (utstrtoul64).  The first two are AML's and never fail;
// AcpiUtStrtoul64 always uses 64 bits and reports overflow.
uint64_t AcpiUtImplicitStrtoul64(const char* string);
uint64_t AcpiUtExplicitStrtoul64(const char* string);
ACPI_MUST_CHECK AcpiStatus AcpiUtStrtoul64(const char* string, uint64_t* return_value);

// 64-bit arithmetic without undefined behaviour (utmath).  Out pointers may
// be null when the caller does not want that part of the result.
ACPI_MUST_CHECK AcpiStatus AcpiUtShortDivide(uint64_t dividend, uint32_t divisor, uint64_t* out_quotient, uint32_t* out_remainder);
ACPI_MUST_CHECK AcpiStatus AcpiUtDivide(uint64_t in_dividend, uint64_t in_divisor, uint64_t* out_quotient, uint64_t* out_remainder);
ACPI_MUST_CHECK AcpiStatus AcpiUtShortMultiply(uint64_t multiplicand, uint32_t multiplier, uint64_t* out_product);
ACPI_MUST_CHECK AcpiStatus AcpiUtShortShiftLeft(uint64_t operand, uint32_t count, uint64_t* out_result);
ACPI_MUST_CHECK AcpiStatus AcpiUtShortShiftRight(uint64_t operand, uint32_t count, uint64_t* out_result);

// ---- Object creation, synchronization and system operators ---------------
// (excreate, exmutex, exsystem, exnames, extrace, exdump)

struct AcpiThreadState;
union AcpiParseObject;

// Creation of declared objects.  Operands come from walk_state->operands:
// Alias (new node, target node), Event (node), Mutex (node, sync flags),
// Processor (node, id, block address, block length), PowerResource (node,
// system level, resource order), Method (node, method flags; the flags
// operand is released).  A Region takes its node from walk_state->op.
ACPI_MUST_CHECK AcpiStatus AcpiExCreateAlias(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreateEvent(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreateMutex(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreateRegion(const uint8_t* aml_start, uint32_t aml_length, uint8_t space_id,
                              AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreateProcessor(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreatePowerResource(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExCreateMethod(const uint8_t* aml_start, uint32_t aml_length, AcpiWalkState* walk_state);

// AML mutexes (exmutex).  Time-outs in milliseconds, ACPI_WAIT_FOREVER blocks.
ACPI_MUST_CHECK AcpiStatus AcpiExAcquireMutex(AcpiOperandObject* time_desc, AcpiOperandObject* obj_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExAcquireMutexObject(uint16_t timeout, AcpiOperandObject* obj_desc, AcpiThreadId thread_id);
ACPI_MUST_CHECK AcpiStatus AcpiExReleaseMutex(AcpiOperandObject* obj_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExReleaseMutexObject(AcpiOperandObject* obj_desc);
void AcpiExReleaseAllMutexes(AcpiThreadState* thread);
void AcpiExUnlinkMutex(AcpiOperandObject* obj_desc);

// The global lock (exmutex).  The platform part is always granted on this host.
extern bool AcpiGbl_GlobalLockPresent;
extern bool AcpiGbl_GlobalLockAcquired;
extern bool AcpiGbl_GlobalLockPending;
extern AcpiSpinlock AcpiGbl_GlobalLockPendingLock;
extern uint16_t AcpiGbl_GlobalLockHandle;  // wraps from 0xFFFF to 1, never 0
ACPI_MUST_CHECK AcpiStatus AcpiEvAcquireGlobalLock(uint16_t timeout);
ACPI_MUST_CHECK AcpiStatus AcpiEvReleaseGlobalLock();
uint32_t AcpiEvGlobalLockHandler(void* context);
ACPI_MUST_CHECK AcpiStatus AcpiEvInitGlobalLockHandler();
ACPI_MUST_CHECK AcpiStatus AcpiEvRemoveGlobalLockHandler();
// Field accesses whose flags carry the lock rule (bit 4) take the global lock around them.
void AcpiExAcquireGlobalLock(uint32_t field_flags);
void AcpiExReleaseGlobalLock(uint32_t field_flags);
// Public calls: a plain wait or signal of the mutex, no AML bookkeeping.
ACPI_MUST_CHECK AcpiStatus AcpiAcquireMutex(AcpiHandle handle, const char* pathname, uint16_t timeout);
ACPI_MUST_CHECK AcpiStatus AcpiReleaseMutex(AcpiHandle handle, const char* pathname);

// The interpreter lock and waits that give it up (exsystem).
void AcpiExEnterInterpreter();
void AcpiExExitInterpreter();

// Holds the interpreter lock for one scope.
class InterpreterLock {
public:
    InterpreterLock() noexcept { AcpiExEnterInterpreter(); }
    ~InterpreterLock() { AcpiExExitInterpreter(); }
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;
};

// Gives the interpreter lock up for one scope (around a handler, a sleep, a
// wait or a nested evaluation) and takes it back when the scope ends.
class InterpreterUnlock {
public:
    InterpreterUnlock() noexcept { AcpiExExitInterpreter(); }
    ~InterpreterUnlock() { AcpiExEnterInterpreter(); }
    InterpreterUnlock(const InterpreterUnlock&) = delete;
    InterpreterUnlock& operator=(const InterpreterUnlock&) = delete;
};
ACPI_MUST_CHECK AcpiStatus AcpiExSystemWaitSemaphore(AcpiSemaphore semaphore, uint16_t timeout);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemWaitMutex(AcpiMutex mutex, uint16_t timeout);

// Events, time, Notify and Fatal (exsystem).  A null Event is success.
ACPI_MUST_CHECK AcpiStatus AcpiExSystemSignalEvent(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemWaitEvent(AcpiOperandObject* time_desc, AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemResetEvent(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemDoSleep(uint64_t milliseconds);  // cut to 2 s; gives up the interpreter lock
ACPI_MUST_CHECK AcpiStatus AcpiExSystemDoStall(uint32_t microseconds);  // at most 255; keeps the interpreter lock
bool AcpiEvIsNotifyObject(AcpiNsNode* node);
ACPI_MUST_CHECK AcpiStatus AcpiEvQueueNotifyRequest(AcpiNsNode* node, uint32_t notify_value);
void AcpiEvNotifyDispatch(void* context);

// The record AcpiOsSignal gets for the AML Fatal operator.
constexpr uint32_t ACPI_SIGNAL_FATAL = 0;
constexpr uint32_t ACPI_SIGNAL_BREAKPOINT = 1;
struct AcpiSignalFatalInfo {
    uint32_t type;
    uint32_t code;
    uint32_t argument;
};
ACPI_MUST_CHECK AcpiStatus AcpiExFatal(uint32_t type, uint32_t code, uint32_t argument);

// AML name strings to internal name strings (exnames).  Reads only below
// aml_end; *out_name_string is tracked memory the caller frees.
ACPI_MUST_CHECK AcpiStatus AcpiExGetNameString(AcpiObjectType data_type, const uint8_t* in_aml_address, const uint8_t* aml_end,
                               char** out_name_string, uint32_t* out_name_length);

// Method tracing (extrace).
void AcpiExStartTraceMethod(AcpiNsNode* method_node, AcpiOperandObject* obj_desc, AcpiWalkState* walk_state);
void AcpiExStopTraceMethod(AcpiNsNode* method_node, AcpiOperandObject* obj_desc, AcpiWalkState* walk_state);
void AcpiExStartTraceOpcode(AcpiParseObject* op, AcpiWalkState* walk_state);
void AcpiExStopTraceOpcode(AcpiParseObject* op, AcpiWalkState* walk_state);
void AcpiExTracePoint(uint32_t type, bool begin, const uint8_t* aml, const char* pathname);

// Object dumps (exdump): debug output only, nothing changes.
void AcpiExDumpOperand(AcpiOperandObject* obj_desc, uint32_t depth);
void AcpiExDumpOperands(AcpiOperandObject** operands, const char* opcode_name, uint32_t num_operands);
void AcpiExDumpObjectDescriptor(AcpiOperandObject* obj_desc, uint32_t flags);

// ---- Operator families and the store engine (exoparg1 to exoparg6, exmisc, exstore) ----
// Operands come from walk_state->operands, already resolved; a value an
// operator produces goes to its targets and becomes walk_state->result_obj.
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_0A_0T_1R(AcpiWalkState* walk_state);  // exoparg1
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_1A_0T_0R(AcpiWalkState* walk_state);  // exoparg1
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_1A_0T_1R(AcpiWalkState* walk_state);  // exoparg1
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_1A_1T_0R(AcpiWalkState* walk_state);  // exoparg1
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_1A_1T_1R(AcpiWalkState* walk_state);  // exoparg1
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_2A_0T_0R(AcpiWalkState* walk_state);  // exoparg2
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_2A_0T_1R(AcpiWalkState* walk_state);  // exoparg2
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_2A_1T_1R(AcpiWalkState* walk_state);  // exoparg2
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_2A_2T_1R(AcpiWalkState* walk_state);  // exoparg2
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_3A_0T_0R(AcpiWalkState* walk_state);  // exoparg3
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_3A_1T_1R(AcpiWalkState* walk_state);  // exoparg3
ACPI_MUST_CHECK AcpiStatus AcpiExOpcode_6A_0T_1R(AcpiWalkState* walk_state);  // exoparg6

// The result protocol of every family (exmisc).  SetResultObject makes the
// value the walk's result unless one is there already (then the value is
// released).  FinishResult does that on success; on failure it releases the
// value (which may be null) and clears the result.  Both return status.
void AcpiExSetResultObject(AcpiWalkState* walk_state, AcpiOperandObject* value);
ACPI_MUST_CHECK AcpiStatus AcpiExFinishResult(AcpiWalkState* walk_state, AcpiOperandObject* value, AcpiStatus status);
// Stores value into target, then finishes the result with the store's status.
ACPI_MUST_CHECK AcpiStatus AcpiExStoreResult(AcpiWalkState* walk_state, AcpiOperandObject* value, AcpiOperandObject* target);

// Helpers of the families (exmisc, exoparg6).
uint64_t AcpiExDoMathOp(uint16_t opcode, uint64_t integer0, uint64_t integer1);
ACPI_MUST_CHECK AcpiStatus AcpiExDoLogicalNumericOp(uint16_t opcode, uint64_t integer0, uint64_t integer1, bool* logical_result);
ACPI_MUST_CHECK AcpiStatus AcpiExDoLogicalOp(uint16_t opcode, AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                             bool* logical_result);
bool AcpiExDoMatch(uint32_t match_op, AcpiOperandObject* package_obj, AcpiOperandObject* match_obj);
ACPI_MUST_CHECK AcpiStatus AcpiExDoConcatenate(AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                               AcpiOperandObject** actual_return_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExConcatTemplate(AcpiOperandObject* operand0, AcpiOperandObject* operand1,
                                AcpiOperandObject** actual_return_desc, AcpiWalkState* walk_state);
// The byte an Index reference into a Buffer or String names, read from the
// target's current data (a store may have given it new storage since):
// false when the target has become too short for the index.
bool AcpiExGetIndexedByte(const AcpiOperandObject* reference, uint8_t* byte);
ACPI_MUST_CHECK AcpiStatus AcpiExGetObjectReference(AcpiOperandObject* obj_desc, AcpiOperandObject** return_desc,
                                    AcpiWalkState* walk_state);

// What a store to the Debug object prints (exdump): silent unless the
// Debug-object setting is on or the debug level has ACPI_LV_DEBUG_OBJECT.
// level is the indentation, index 0 for a top-level value, i + 1 for element i.
void AcpiExDoDebugObject(AcpiOperandObject* source_desc, uint32_t level, uint32_t index);

// The store engine (exstore).  A store never takes over the caller's
// reference on the source; holders that keep the value take their own.
ACPI_MUST_CHECK AcpiStatus AcpiExStore(AcpiOperandObject* source_desc, AcpiOperandObject* dest_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExStoreObjectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node,
                                   AcpiWalkState* walk_state, uint8_t implicit_conversion);
ACPI_MUST_CHECK AcpiStatus AcpiExStoreDirectToNode(AcpiOperandObject* source_desc, AcpiNsNode* node, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExStoreObjectToObject(AcpiOperandObject* source_desc, AcpiOperandObject* dest_desc,
                                     AcpiOperandObject** new_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExStoreBufferToBuffer(AcpiOperandObject* source_desc, AcpiOperandObject* target_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExStoreStringToString(AcpiOperandObject* source_desc, AcpiOperandObject* target_desc);

// ---- Dynamic tables (exconfig) ---------------------------------------------
// Load(source, target), LoadTable (operands in walk_state->operands, result
// a DdbHandle or the Integer 0) and Unload; all give up the interpreter
// lock while the table manager works.
ACPI_MUST_CHECK AcpiStatus AcpiExLoadOp(AcpiOperandObject* obj_desc, AcpiOperandObject* target, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiExLoadTableOp(AcpiWalkState* walk_state, AcpiOperandObject** return_desc);
ACPI_MUST_CHECK AcpiStatus AcpiExUnloadTable(AcpiOperandObject* ddb_handle);
ACPI_MUST_CHECK AcpiStatus AcpiExAddTable(uint32_t table_index, AcpiOperandObject** ddb_handle);
// Reads length bytes from offset 0 of a region, one byte access at a time.
ACPI_MUST_CHECK AcpiStatus AcpiExRegionRead(AcpiOperandObject* obj_desc, uint32_t length, uint8_t* buffer);

// ---- Operation regions and address-space handlers (evhandler, evregion, exregion) ----

// Handler function codes: bit 0 is the direction; SMBus, IPMI and
// GenericSerialBus accesses carry the access attribute in bits 16 to 31.
constexpr uint32_t ACPI_READ = 0;
constexpr uint32_t ACPI_WRITE = 1;
constexpr uint32_t ACPI_IO_MASK = 1;

// Handler context of GeneralPurposeIo and GenericSerialBus handlers: the
// dispatch fills it from the field before each access.
struct AcpiConnectionInfo {
    uint8_t* connection;  // the field's connection resource template
    uint16_t length;
    uint8_t access_length;
};

// Region context of the SystemMemory default handler.
struct AcpiMemSpaceContext {
    uint32_t length;
    AcpiPhysicalAddress address;
    AcpiPhysicalAddress mapped_physical_address;
    uint8_t* mapped_logical_address;
    AcpiSize mapped_length;
};

// Pass null as the handler for the library default of a space.
ACPI_MUST_CHECK AcpiStatus AcpiInstallAddressSpaceHandler(AcpiHandle device, uint8_t space_id, AcpiAdrSpaceHandler handler,
                                          AcpiAdrSpaceSetup setup, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiRemoveAddressSpaceHandler(AcpiHandle device, uint8_t space_id, AcpiAdrSpaceHandler handler);
// The caller holds the namespace mutex.
ACPI_MUST_CHECK AcpiStatus AcpiEvInstallSpaceHandler(AcpiNsNode* node, uint8_t space_id, AcpiAdrSpaceHandler handler,
                                     AcpiAdrSpaceSetup setup, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiEvInstallRegionHandlers();
ACPI_MUST_CHECK AcpiStatus AcpiEvInitializeOpRegions();
bool AcpiEvHasDefaultHandler(AcpiNsNode* node, uint8_t space_id);
AcpiOperandObject* AcpiEvFindRegionHandler(uint8_t space_id, AcpiOperandObject* handler_obj);

// Connects a region to the nearest handler above it (runs _REG once the
// namespace is initialized); called with the interpreter lock held.
ACPI_MUST_CHECK AcpiStatus AcpiEvInitializeRegion(AcpiOperandObject* region_obj);
ACPI_MUST_CHECK AcpiStatus AcpiEvAttachRegion(AcpiOperandObject* handler_obj, AcpiOperandObject* region_obj);
void AcpiEvDetachRegion(AcpiOperandObject* region_obj, bool acpi_ns_is_locked);
ACPI_MUST_CHECK AcpiStatus AcpiEvExecuteRegMethod(AcpiOperandObject* region_obj, uint32_t function);
void AcpiEvExecuteRegMethods(AcpiNsNode* node, uint8_t space_id, uint32_t function);
// One access: field_obj may be null (Load from a region); value points to a
// 64-bit integer, or to the data buffer of the buffered spaces.
ACPI_MUST_CHECK AcpiStatus AcpiEvAddressSpaceDispatch(AcpiOperandObject* region_obj, AcpiOperandObject* field_obj, uint32_t function,
                                      uint32_t region_offset, uint32_t bit_width, uint64_t* value);

// PNP0A03 or PNP0A08, by _HID or one of the _CID values.
bool AcpiUtIsPciRootBridge(const char* id);
bool AcpiEvIsPciRootBridge(AcpiNsNode* node);

// _REG function codes.
constexpr uint32_t ACPI_REG_DISCONNECT = 0;
constexpr uint32_t ACPI_REG_CONNECT = 1;

// The library's default setup callbacks (evregion) and handlers (exregion).
ACPI_MUST_CHECK AcpiStatus AcpiEvSystemMemoryRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context,
                                         void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiEvIoSpaceRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context,
                                    void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiEvPciConfigRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context,
                                      void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiEvCmosRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context, void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiEvPciBarRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context,
                                   void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiEvDefaultRegionSetup(AcpiHandle handle, uint32_t function, void* handler_context,
                                    void** region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemMemorySpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                          uint64_t* value, void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExSystemIoSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                      uint64_t* value, void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExPciConfigSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                       uint64_t* value, void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExCmosSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                  uint64_t* value, void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExPciBarSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                    uint64_t* value, void* handler_context, void* region_context);
ACPI_MUST_CHECK AcpiStatus AcpiExDataTableSpaceHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width,
                                       uint64_t* value, void* handler_context, void* region_context);

// ---- Field units and field access (exprep, exfield, exfldio, exserial) ----

struct AcpiCreateFieldInfo;

// Buffer sizes of the buffered spaces.
constexpr uint32_t ACPI_SMBUS_BUFFER_SIZE = 34;
constexpr uint32_t ACPI_IPMI_BUFFER_SIZE = 66;
constexpr uint32_t ACPI_SERIAL_HEADER_SIZE = 2;  // GenericSerialBus: status and length bytes
// AE_AML_PROTOCOL with a message for an attribute above 15 or an invalid one.
ACPI_MUST_CHECK AcpiStatus AcpiExGetProtocolBufferLength(uint32_t protocol_id, uint32_t* return_length);

ACPI_MUST_CHECK AcpiStatus AcpiExPrepFieldValue(AcpiCreateFieldInfo* info);
ACPI_MUST_CHECK AcpiStatus AcpiExPrepCommonFieldObject(AcpiOperandObject* obj_desc, uint8_t field_flags, uint8_t field_attribute,
                                       uint32_t field_bit_position, uint32_t field_bit_length);
ACPI_MUST_CHECK AcpiStatus AcpiExExtractFromField(AcpiOperandObject* obj_desc, void* buffer, uint32_t buffer_length);
ACPI_MUST_CHECK AcpiStatus AcpiExInsertIntoField(AcpiOperandObject* obj_desc, void* buffer, uint32_t buffer_length);
ACPI_MUST_CHECK AcpiStatus AcpiExFieldDatumIo(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                              uint32_t read_write);
ACPI_MUST_CHECK AcpiStatus AcpiExWriteWithUpdateRule(AcpiOperandObject* obj_desc, uint64_t mask, uint64_t field_value,
                                     uint32_t field_datum_byte_offset);
ACPI_MUST_CHECK AcpiStatus AcpiExAccessRegion(AcpiOperandObject* obj_desc, uint32_t field_datum_byte_offset, uint64_t* value,
                              uint32_t function);
ACPI_MUST_CHECK AcpiStatus AcpiExReadGpio(AcpiOperandObject* obj_desc, void* buffer);
ACPI_MUST_CHECK AcpiStatus AcpiExWriteGpio(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                           AcpiOperandObject** return_buffer);
ACPI_MUST_CHECK AcpiStatus AcpiExReadSerialBus(AcpiOperandObject* obj_desc, AcpiOperandObject** return_buffer);
ACPI_MUST_CHECK AcpiStatus AcpiExWriteSerialBus(AcpiOperandObject* source_desc, AcpiOperandObject* obj_desc,
                                AcpiOperandObject** return_buffer);
