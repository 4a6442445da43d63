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
struct AcpiNamespaceNode;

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
AcpiStatus AcpiDsInitAmlWalk(AcpiWalkState* walk_state, AcpiParseObject* op, AcpiNamespaceNode* method_node,
                             const uint8_t* aml_start, uint32_t aml_length, AcpiEvaluateInfo* info,
                             uint8_t pass_number);
AcpiStatus AcpiDsInitCallbacks(AcpiWalkState* walk_state, uint32_t pass_number);
void AcpiDsDeleteWalkState(AcpiWalkState* walk_state);

// The thread's list of walk states (dswstate).
void AcpiDsPushWalkState(AcpiWalkState* walk_state, AcpiThreadState* thread);
AcpiWalkState* AcpiDsPopWalkState(AcpiThreadState* thread);
AcpiWalkState* AcpiDsGetCurrentWalkState(AcpiThreadState* thread);

// Result stack and operand stack (dswstate).
AcpiStatus AcpiDsResultPush(AcpiOperandObject* object, AcpiWalkState* walk_state);
AcpiStatus AcpiDsResultPop(AcpiOperandObject** object, AcpiWalkState* walk_state);
AcpiStatus AcpiDsObjStackPush(void* object, AcpiWalkState* walk_state);
AcpiStatus AcpiDsObjStackPop(uint32_t pop_count, AcpiWalkState* walk_state);
void AcpiDsObjStackPopAndDelete(uint32_t pop_count, AcpiWalkState* walk_state);

// Walk scopes: the namespace scopes of a walk (dswscope).
AcpiStatus AcpiDsScopeStackPush(AcpiNamespaceNode* node, AcpiObjectType type, AcpiWalkState* walk_state);
AcpiStatus AcpiDsScopeStackPop(AcpiWalkState* walk_state);
void AcpiDsScopeStackClear(AcpiWalkState* walk_state);
