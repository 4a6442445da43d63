// Walks AML terms with the opcode table and the argument decoders, the way
// the parse loop reads them, but without ops or a namespace: a name is never
// taken for a method call.  Nested terms recurse; test inputs are small.
#pragma once

#include "acpi/parser/parser.h"

namespace zgtest {

inline AcpiStatus WalkTerm(AcpiAmlCursor* cursor);

// Walks terms until the cursor's end.
inline AcpiStatus WalkTermList(AcpiAmlCursor* cursor)
{
    while (cursor->position < cursor->end) {
        const AcpiStatus status = WalkTerm(cursor);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// Walks one term: its opcode, then every argument its row's grammar lists.
// On failure the cursor is left where it was.
inline AcpiStatus WalkTerm(AcpiAmlCursor* cursor)
{
    uint16_t opcode = 0;
    AcpiStatus status = AcpiPsPeekOpcodeChecked(cursor, &opcode);
    if (AcpiFailure(status)) {
        return status;
    }
    const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(opcode);
    if (info->op_class == AML_CLASS_ASCII || info->op_class == AML_CLASS_PREFIX) {
        AcpiAmlNameInfo name{};
        return AcpiPsDecodeNameString(cursor, &name);
    }
    if (info->op_class == AML_CLASS_UNKNOWN) {
        return AE_AML_BAD_OPCODE;
    }

    AcpiAmlCursor term{cursor->position + AcpiPsGetOpcodeSize(opcode), cursor->end};
    for (uint32_t list = info->parse_args; list != 0 && AcpiSuccess(status); list = AcpiArgNext(list)) {
        uint64_t value = 0;
        switch (AcpiArgCurrent(list)) {
        case ARGP_PKGLENGTH: {
            const uint8_t* package_end = nullptr;
            status = AcpiPsDecodePackageEnd(&term, &package_end);
            if (AcpiSuccess(status)) {
                term.end = package_end;
            }
            break;
        }
        case ARGP_BYTEDATA:
            status = AcpiPsDecodeFixedData(&term, 1, &value);
            break;
        case ARGP_WORDDATA:
            status = AcpiPsDecodeFixedData(&term, 2, &value);
            break;
        case ARGP_DWORDDATA:
            status = AcpiPsDecodeFixedData(&term, 4, &value);
            break;
        case ARGP_QWORDDATA:
            status = AcpiPsDecodeFixedData(&term, 8, &value);
            break;
        case ARGP_CHARLIST: {
            std::string_view text;
            status = AcpiPsDecodeString(&term, &text);
            break;
        }
        case ARGP_NAME:
        case ARGP_NAMESTRING: {
            AcpiAmlNameInfo name{};
            status = AcpiPsDecodeNameString(&term, &name);
            break;
        }
        case ARGP_TERMARG:
        case ARGP_SUPERNAME:
        case ARGP_TARGET:
        case ARGP_SIMPLENAME:
        case ARGP_NAME_OR_REF:
        case ARGP_DATAOBJ:
            status = WalkTerm(&term);
            break;
        case ARGP_TERMLIST:
        case ARGP_OBJLIST:
        case ARGP_DATAOBJLIST:
            status = WalkTermList(&term);
            break;
        case ARGP_BYTELIST:
            term.position = term.end;
            break;
        case ARGP_FIELDLIST:
            while (AcpiSuccess(status) && term.position < term.end) {
                AcpiFieldElement element{};
                status = AcpiPsDecodeFieldElement(&term, &element);
            }
            break;
        default:
            status = AE_AML_OPERAND_TYPE;
            break;
        }
    }
    if (AcpiFailure(status)) {
        return status;
    }
    cursor->position = term.position;
    return AE_OK;
}

}  // namespace zgtest
