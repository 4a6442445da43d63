// Parse ops: allocation from the two op caches, initialization and names.
#include <cstring>

#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psutils", ACPI_PARSER);

namespace {

bool UsesExtendedForm(const AcpiParseObject* op)
{
    return !(op->common.flags & ACPI_PARSEOP_GENERIC);
}

}  // namespace

// Creates the generic-state and parse-op caches when start-up has not made
// them yet; AcpiUtDeleteCaches deletes them with the others.
AcpiStatus AcpiPsInitializeCaches()
{
    AcpiTraceScope trace(kThisModule);

    struct CacheRow {
        const char* name;
        AcpiObjectCache** cache;
        uint16_t object_size;
    };
    // ORDER: creation order among the library's caches.
    const CacheRow rows[] = {
        {"Acpi-State", &AcpiGbl_StateCache, sizeof(AcpiGenericState)},
        {"Acpi-Parse", &AcpiGbl_PsNodeCache, sizeof(AcpiParseObjCommon)},
        {"Acpi-ParseExt", &AcpiGbl_PsNodeExtCache, sizeof(AcpiParseObjNamed)},
    };
    for (const CacheRow& row : rows) {
        if (*row.cache) {
            continue;
        }
        const AcpiStatus status = AcpiOsCreateCache(row.name, row.object_size, ACPI_MAX_CACHE_DEPTH, row.cache);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}

// The root op of a walk: a Scope op named "\___" at the start of the AML.
AcpiParseObject* AcpiPsCreateScopeOp(const uint8_t* aml)
{
    AcpiParseObject* scope_op = AcpiPsAllocOp(AML_SCOPE_OP, aml);
    if (!scope_op) {
        return nullptr;
    }
    scope_op->named.name = ACPI_ROOT_NAME;
    return scope_op;
}

// Gives an op its descriptor, opcode and, for dumps, the opcode's name.
void AcpiPsInitOp(AcpiParseObject* op, uint16_t opcode)
{
    op->common.descriptor_type = ACPI_DESC_TYPE_PARSER;
    op->common.aml_opcode = opcode;
    std::memcpy(op->common.aml_op_name, AcpiPsGetOpName(AcpiPsGetOpcodeInfo(opcode)), ACPI_MAX_PARSEOP_NAME);
}

// A zeroed op of the form its opcode needs: deferred and named ops and byte
// lists carry the extended fields, all others are generic.
AcpiParseObject* AcpiPsAllocOp(uint16_t opcode, const uint8_t* aml)
{
    const AcpiOpcodeInfo* op_info = AcpiPsGetOpcodeInfo(opcode);
    uint8_t flags = ACPI_PARSEOP_GENERIC;
    if (op_info->flags & AML_DEFER) {
        flags = ACPI_PARSEOP_DEFERRED;
    } else if (op_info->flags & AML_NAMED) {
        flags = ACPI_PARSEOP_NAMED_OBJECT;
    } else if (opcode == AML_INT_BYTELIST_OP) {
        flags = ACPI_PARSEOP_BYTELIST;
    }

    AcpiObjectCache* cache = flags == ACPI_PARSEOP_GENERIC ? AcpiGbl_PsNodeCache : AcpiGbl_PsNodeExtCache;
    auto* op = static_cast<AcpiParseObject*>(AcpiOsAcquireObject(cache));
    if (!op) {
        return nullptr;
    }
    AcpiPsInitOp(op, opcode);
    op->common.aml = aml;
    op->common.flags = flags;
    return op;
}

// Gives an op back to the cache of its form.  Its arguments are not touched.
void AcpiPsFreeOp(AcpiParseObject* op)
{
    if (op->common.aml_opcode == AML_INT_RETURN_VALUE_OP) {
        ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "Free retval op: %p\n", static_cast<void*>(op));
    }
    // Fails only once the caches are gone, and no caller could do anything about it.
    (void)AcpiOsReleaseObject(UsesExtendedForm(op) ? AcpiGbl_PsNodeExtCache : AcpiGbl_PsNodeCache, op);
}

// The op's name segment; 0 for generic ops, which have none.
uint32_t AcpiPsGetName(const AcpiParseObject* op)
{
    return UsesExtendedForm(op) ? op->named.name : 0;
}

void AcpiPsSetName(AcpiParseObject* op, uint32_t name)
{
    if (UsesExtendedForm(op)) {
        op->named.name = name;
    }
}
