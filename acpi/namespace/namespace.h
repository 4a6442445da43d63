// Namespace operations other subsystems call.
#pragma once

#include <cstdint>

#include "acpi/include/node.h"

// The published namespace root; null until root initialization publishes it.
extern AcpiNamespaceNode* AcpiGbl_RootNode;

// Relaxed handling of faulty AML; off by default and never turned on here.
extern bool AcpiGbl_EnableInterpreterSlack;

// Name segments (nsutils).
bool AcpiUtValidNameChar(char character, uint32_t position);
bool AcpiUtValidNameseg(const char* name);
void AcpiUtRepairName(char* name);
