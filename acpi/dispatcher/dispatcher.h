// Dispatcher operations other subsystems call: walk states, their stacks and
// the generic state records those stacks are made of.
#pragma once

#include <cstdint>

#include "acpi/include/evalinfo.h"
#include "acpi/include/parseop.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"
#include "acpi/include/walkstate.h"

union AcpiOperandObject;
struct AcpiNsNode;

// Generic states from the "Acpi-State" cache (dswstate).
AcpiGenericState* AcpiUtCreateGenericState();
AcpiThreadState* AcpiUtCreateThreadState();
AcpiGenericState* AcpiUtCreateUpdateState(AcpiOperandObject* object, uint16_t action);
AcpiGenericState* AcpiUtCreatePkgState(void* internal_object, void* external_object, uint32_t index);
AcpiGenericState* AcpiUtCreateControlState();
void AcpiUtDeleteGenericState(AcpiGenericState* state);
void AcpiUtPushGenericState(AcpiGenericState** list_head, AcpiGenericState* state);
AcpiGenericState* AcpiUtPopGenericState(AcpiGenericState** list_head);

// Walk states (dswstate).
AcpiWalkState* AcpiDsCreateWalkState(uint8_t owner_id, AcpiParseObject* origin, AcpiOperandObject* method_desc,
                                     AcpiThreadState* thread);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitAmlWalk(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiNsNode* method_node,
                             const uint8_t* aml_start, uint32_t aml_length, AcpiEvaluateInfo* info,
                             uint8_t pass_number);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitCallbacks(AcpiWalkState* walk_state, uint32_t pass_number);
void AcpiDsDeleteWalkState(AcpiWalkState* walk_state);

// The thread's list of walk states (dswstate).
void AcpiDsPushWalkState(AcpiWalkState* walk_state, AcpiThreadState* thread);
AcpiWalkState* AcpiDsPopWalkState(AcpiThreadState* thread);
AcpiWalkState* AcpiDsGetCurrentWalkState(AcpiThreadState* thread);

// Result stack and operand stack (dswstate).
ACPI_MUST_CHECK AcpiStatus AcpiDsResultPush(AcpiOperandObject* object, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsResultPop(AcpiOperandObject** object, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsObjStackPush(void* object, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsObjStackPop(uint32_t pop_count, AcpiWalkState* walk_state);
void AcpiDsObjStackPopAndDelete(uint32_t pop_count, AcpiWalkState* walk_state);

// Walk scopes: the namespace scopes of a walk (dswscope).
ACPI_MUST_CHECK AcpiStatus AcpiDsScopeStackPush(AcpiNsNode* node, AcpiObjectType type, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsScopeStackPop(AcpiWalkState* walk_state);
void AcpiDsScopeStackClear(AcpiWalkState* walk_state);

// Method data: the Arg and Local slots of a walk (dsmthdat).  Slot classes
// are ACPI_REFCLASS_LOCAL and ACPI_REFCLASS_ARG.
void AcpiDsMethodDataInit(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsMethodDataInitArgs(AcpiOperandObject** params, uint32_t max_param_count, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsMethodDataGetNode(uint8_t type, uint32_t index, AcpiWalkState* walk_state,
                                   AcpiNsNode** node);
ACPI_MUST_CHECK AcpiStatus AcpiDsMethodDataSetValue(uint8_t type, uint32_t index, AcpiOperandObject* object,
                                    AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsMethodDataGetValue(uint8_t type, uint32_t index, AcpiWalkState* walk_state,
                                    AcpiOperandObject** dest_desc);
void AcpiDsMethodDataDeleteAll(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsStoreObjectToLocal(uint8_t type, uint32_t index, AcpiOperandObject* obj_desc,
                                    AcpiWalkState* walk_state);

// Control methods (dsmethod).
extern uint32_t AcpiGbl_MethodCount;  // invocations started since start-up
ACPI_MUST_CHECK AcpiStatus AcpiDsBeginMethodExecution(AcpiNsNode* method_node, AcpiOperandObject* obj_desc,
                                      AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsCallControlMethod(AcpiThreadState* thread, AcpiWalkState* this_walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsRestartControlMethod(AcpiWalkState* walk_state, AcpiOperandObject* return_desc);
// A nested call's trace path, built only when its lines could print or the
// allocation statistics are kept for display; the walk must be nested.
void AcpiDsBuildNestedPath(AcpiWalkState* walk_state);
void AcpiDsTerminateControlMethod(AcpiOperandObject* method_desc, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsMethodError(AcpiStatus status, AcpiWalkState* walk_state);
void AcpiDsDumpMethodStack(AcpiStatus status, AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsAutoSerializeMethod(AcpiNsNode* node, AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsDetectNamedOpcodes(AcpiWalkState* walk_state, AcpiParseObject** out_op);

// Control statements (dscontrol).
ACPI_MUST_CHECK AcpiStatus AcpiDsExecBeginControlOp(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsExecEndControlOp(AcpiWalkState* walk_state, AcpiParseObject* op);

// The execution pass (dswexec).  The executor routine of each execution
// shape, indexed by AML_TYPE_EXEC_*.
using AcpiOpHandler = AcpiStatus (*)(AcpiWalkState* walk_state);
extern const AcpiOpHandler AcpiGbl_OpTypeDispatch[AML_TYPE_EXEC_MAX + 1];
ACPI_MUST_CHECK AcpiStatus AcpiDsExecBeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op);
ACPI_MUST_CHECK AcpiStatus AcpiDsExecEndOp(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetPredicateValue(AcpiWalkState* walk_state, AcpiOperandObject* result_obj);

// Operands and results (dsutils).
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateOperands(AcpiWalkState* walk_state, AcpiParseObject* first_arg);
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateOperand(AcpiWalkState* walk_state, AcpiParseObject* arg, uint32_t operand_index);
ACPI_MUST_CHECK AcpiStatus AcpiDsResolveOperands(AcpiWalkState* walk_state);
void AcpiDsClearOperands(AcpiWalkState* walk_state);
void AcpiDsDropStackedArguments(AcpiWalkState* walk_state, AcpiParseObject* first_arg);
void AcpiDsReleasePackageElements(AcpiParseObject* op);
AcpiOperandObject** AcpiDsLastOperandSlot(AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsEvaluateNamePath(AcpiWalkState* walk_state);
bool AcpiDsIsResultUsed(AcpiParseObject* op, AcpiWalkState* walk_state);
void AcpiDsDeleteResultIfNotUsed(AcpiParseObject* op, AcpiOperandObject* result_obj, AcpiWalkState* walk_state);
bool AcpiDsDoImplicitReturn(AcpiOperandObject* return_desc, AcpiWalkState* walk_state, bool add_reference);
void AcpiDsClearImplicitReturn(AcpiWalkState* walk_state);

// Data objects from ops (dsobject).
void AcpiDsAbandonDataObject(AcpiOperandObject* obj_desc, bool created, AcpiNsNode* node, uint32_t aml_length,
                             AcpiOperandObject** obj_desc_ptr);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitObjectFromOp(AcpiWalkState* walk_state, AcpiParseObject* op, uint16_t opcode,
                                  AcpiOperandObject** ret_obj_desc);

// Declaration handlers of execute-mode walks (dswload2).
ACPI_MUST_CHECK AcpiStatus AcpiDsLoad2BeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op);
ACPI_MUST_CHECK AcpiStatus AcpiDsLoad2EndOp(AcpiWalkState* walk_state);
bool AcpiDsNameHasNoSegment(const char* name_string);

// ---- Deferred arguments, data objects and field declarations --------------
// (dsargs, dsobject, dspkginit, dsopcode, dsfield)

// Deferred operands, evaluated by a private walk over the object's own AML,
// at most once per object (dsargs).
ACPI_MUST_CHECK AcpiStatus AcpiDsGetBufferFieldArguments(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetBankFieldArguments(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetBufferArguments(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetPackageArguments(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetRegionArguments(AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsExecuteArguments(AcpiNsNode* node, AcpiNsNode* scope_node, uint32_t aml_length,
                                  const uint8_t* aml_start);

// Operand evaluation of declarations and data objects (dsopcode).
ACPI_MUST_CHECK AcpiStatus AcpiDsEvalBufferFieldOperands(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsEvalRegionOperands(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsEvalTableRegionOperands(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsEvalBankFieldOperands(AcpiWalkState* walk_state, AcpiParseObject* op);
ACPI_MUST_CHECK AcpiStatus AcpiDsEvalDataObjectOperands(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiOperandObject* obj_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitBufferField(uint16_t aml_opcode, AcpiOperandObject* obj_desc, AcpiOperandObject* buffer_desc,
                                 AcpiOperandObject* offset_desc, AcpiOperandObject* length_desc,
                                 AcpiOperandObject* result_desc);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitializeRegion(AcpiHandle obj_handle);

// Data objects from ops (dsobject, dspkginit).
ACPI_MUST_CHECK AcpiStatus AcpiDsBuildInternalObject(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiOperandObject** obj_desc_ptr);
ACPI_MUST_CHECK AcpiStatus AcpiDsBuildInternalBufferObj(AcpiWalkState* walk_state, AcpiParseObject* op, uint32_t buffer_length,
                                        AcpiOperandObject** obj_desc_ptr);
ACPI_MUST_CHECK AcpiStatus AcpiDsBuildInternalPackageObj(AcpiWalkState* walk_state, AcpiParseObject* op, uint32_t element_count,
                                         AcpiOperandObject** obj_desc_ptr);
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateNode(AcpiWalkState* walk_state, AcpiNsNode* node, AcpiParseObject* op);
// Package-tree walk callback: resolves the visited slot (the slot given as
// context when called without a walk state).  Always AE_OK.
ACPI_MUST_CHECK AcpiStatus AcpiDsInitPackageElement(uint8_t object_type, AcpiOperandObject* source_object, AcpiPkgState* state,
                                    void* context);
// Unresolvable named package elements are dropped silently when set (default off).
extern bool AcpiGbl_IgnorePackageResolutionErrors;

// Field declarations (dsfield).
struct AcpiCreateFieldInfo {
    AcpiNsNode* region_node;
    AcpiNsNode* field_node;
    AcpiNsNode* register_node;
    AcpiNsNode* data_register_node;
    AcpiNsNode* connection_node;
    uint8_t* resource_buffer;
    uint32_t bank_value;
    uint32_t field_bit_position;
    uint32_t field_bit_length;
    uint16_t resource_length;
    uint16_t pin_number_index;
    uint8_t field_flags;
    uint8_t attribute;
    uint8_t field_type;
    uint8_t access_length;
};
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateBufferField(AcpiParseObject* op, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitFieldObjects(AcpiParseObject* op, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateBankField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsCreateIndexField(AcpiParseObject* op, AcpiNsNode* region_node, AcpiWalkState* walk_state);
ACPI_MUST_CHECK AcpiStatus AcpiDsGetFieldNames(AcpiCreateFieldInfo* info, AcpiWalkState* walk_state, AcpiParseObject* arg);

// ---- Table loading (dswload) -----------------------------------------------

// Declaration handlers of the parse-only walk of deferred arguments: the
// declaration met takes the walk's deferred node; nothing is entered or created.
ACPI_MUST_CHECK AcpiStatus AcpiDsLoad1BeginOp(AcpiWalkState* walk_state, AcpiParseObject** out_op);
ACPI_MUST_CHECK AcpiStatus AcpiDsLoad1EndOp(AcpiWalkState* walk_state);
// The deferred node, for the declaration of opcode below parent in a
// deferred-argument walk; AE_AML_BAD_OPCODE for one nested in its operands.
ACPI_MUST_CHECK AcpiStatus AcpiDsGetDeferredNode(AcpiWalkState* walk_state, const AcpiParseObject* parent, uint16_t opcode,
                                 AcpiNsNode** node);
// Counts and prepares the objects a table created below start_node
// (serialization scan of methods, region initialization); the caller holds
// the interpreter lock.
ACPI_MUST_CHECK AcpiStatus AcpiDsInitializeObjects(uint32_t table_index, AcpiNsNode* start_node);
ACPI_MUST_CHECK AcpiStatus AcpiDsInitOneObject(AcpiHandle object_handle, uint32_t level, void* context, void** return_value);
// Methods are scanned at load and serialized when they declare names (default on).
extern bool AcpiGbl_AutoSerializeMethods;
