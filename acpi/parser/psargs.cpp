// Argument decoding over a walk's parser state: each decoded argument
// becomes an op, a name may turn out to be a method call, and a field list
// becomes a chain of element ops.  The byte decoders underneath are in
// psargs_decode.cpp.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psargs", ACPI_PARSER);

namespace {

// Builds one field-list element op from its decoded form.
ACPI_MUST_CHECK AcpiStatus MakeFieldOp(const AcpiFieldElement& element, AcpiParseObject** return_field)
{
    AcpiParseObject* field = AcpiPsAllocOp(element.opcode, element.aml);
    if (!field) {
        return AE_NO_MEMORY;
    }
    switch (element.opcode) {
    case AML_INT_NAMEDFIELD_OP:
        AcpiPsSetName(field, element.name);
        field->common.value.size = static_cast<uint32_t>(element.value);
        break;
    case AML_INT_RESERVEDFIELD_OP:
        field->common.value.size = static_cast<uint32_t>(element.value);
        break;
    case AML_INT_ACCESSFIELD_OP:
    case AML_INT_EXTACCESSFIELD_OP:
        field->common.value.integer = element.value;
        break;
    case AML_INT_CONNECTION_OP: {
        if (element.connection == AcpiConnectionForm::kNone) {
            break;  // an empty buffer: no byte list
        }
        AcpiParseObject* resource = nullptr;
        if (element.connection == AcpiConnectionForm::kName) {
            resource = AcpiPsAllocOp(AML_INT_NAMEPATH_OP, element.aml + 1);
            if (resource) {
                resource->common.value.name = reinterpret_cast<const char*>(element.resource_name);
            }
        } else {
            resource = AcpiPsAllocOp(AML_INT_BYTELIST_OP, element.byte_list.data());
            if (resource) {
                resource->common.value.size = static_cast<uint32_t>(element.byte_list.size());
                resource->named.data = element.byte_list.data();
            }
        }
        if (!resource) {
            AcpiPsFreeOp(field);
            return AE_NO_MEMORY;
        }
        AcpiPsAppendArg(field, resource);
        break;
    }
    default:
        break;
    }
    *return_field = field;
    return AE_OK;
}

// Decodes a field list up to the package end into a chain of element ops.
ACPI_MUST_CHECK AcpiStatus GetFieldList(AcpiParseState* parser_state, AcpiParseObject** return_arg)
{
    AcpiParseObject* first = nullptr;
    AcpiParseObject* last = nullptr;
    AcpiAmlCursor cursor{parser_state->aml, parser_state->pkg_end};
    while (cursor.position < cursor.end) {
        AcpiFieldElement element{};
        AcpiStatus status = AcpiPsDecodeFieldElement(&cursor, &element);
        AcpiParseObject* field = nullptr;
        if (AcpiSuccess(status)) {
            status = MakeFieldOp(element, &field);
        }
        if (AcpiFailure(status)) {
            // Nothing of a failed list survives: its ops are not in any tree yet.
            while (first) {
                AcpiParseObject* next = first->common.next;
                AcpiPsDeleteParseTree(first);
                first = next;
            }
            return status;
        }
        if (last) {
            last->common.next = field;
        } else {
            first = field;
        }
        last = field;
    }
    parser_state->aml = parser_state->pkg_end;
    *return_arg = first;
    return AE_OK;
}

// Decodes a name argument into a new "-NamePath-" op.
ACPI_MUST_CHECK AcpiStatus GetNameArg(AcpiWalkState* walk_state, AcpiParseState* parser_state, bool possible_method_call,
                      AcpiParseObject** return_arg)
{
    AcpiParseObject* arg = AcpiPsAllocOp(AML_INT_NAMEPATH_OP, parser_state->aml);
    if (!arg) {
        return AE_NO_MEMORY;
    }
    const AcpiStatus status = AcpiPsGetNextNamepath(walk_state, parser_state, arg, possible_method_call);
    if (AcpiFailure(status)) {
        AcpiPsDeleteParseTree(arg);
        return status;
    }
    *return_arg = arg;
    return AE_OK;
}

}  // namespace

// The opcode at the position, without moving; 0x5B and the next byte give
// 0x5B00 plus that byte.  A prefix byte with nothing after it is answered
// as itself, which has no row and is skipped by the loop.
uint16_t AcpiPsPeekOpcode(const AcpiParseState* parser_state)
{
    const AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
    uint16_t opcode = 0;
    if (AcpiFailure(AcpiPsPeekOpcodeChecked(&cursor, &opcode))) {
        return cursor.position < cursor.end ? *cursor.position : AML_ZERO_OP;
    }
    return opcode;
}

// Where the package starting at the position ends; moves past its length bytes.
AcpiStatus AcpiPsGetNextPackageEnd(AcpiParseState* parser_state, const uint8_t** package_end)
{
    AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
    const AcpiStatus status = AcpiPsDecodePackageEnd(&cursor, package_end);
    if (AcpiFailure(status)) {
        return status;
    }
    parser_state->aml = cursor.position;
    return AE_OK;
}

// The name string at the position (null for a bare null name); moves past it.
AcpiStatus AcpiPsGetNextNamestring(AcpiParseState* parser_state, const char** name_string)
{
    AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
    AcpiAmlNameInfo info{};
    const AcpiStatus status = AcpiPsDecodeNameString(&cursor, &info);
    if (AcpiFailure(status)) {
        return status;
    }
    parser_state->aml = cursor.position;
    *name_string = reinterpret_cast<const char*>(info.start);
    return AE_OK;
}

// Decodes fixed data, a string or a name into the op, which takes the
// matching opcode; nothing inside the AML is copied.
AcpiStatus AcpiPsGetNextSimpleArg(AcpiParseState* parser_state, uint32_t arg_type, AcpiParseObject* arg)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{arg_type});

    struct FixedRow {
        uint32_t arg_type;
        uint16_t opcode;
        uint32_t byte_count;
    };
    static constexpr FixedRow kFixed[] = {
        {ARGP_BYTEDATA, AML_BYTE_OP, 1},
        {ARGP_WORDDATA, AML_WORD_OP, 2},
        {ARGP_DWORDDATA, AML_DWORD_OP, 4},
        {ARGP_QWORDDATA, AML_QWORD_OP, 8},
    };
    for (const FixedRow& row : kFixed) {
        if (row.arg_type != arg_type) {
            continue;
        }
        AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
        uint64_t value = 0;
        const AcpiStatus status = AcpiPsDecodeFixedData(&cursor, row.byte_count, &value);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        AcpiPsInitOp(arg, row.opcode);
        arg->common.value.integer = value;
        parser_state->aml = cursor.position;
        return trace.Status(AE_OK);
    }

    switch (arg_type) {
    case ARGP_CHARLIST: {
        AcpiAmlCursor cursor = AcpiPsWalkCursor(parser_state);
        std::string_view text;
        const AcpiStatus status = AcpiPsDecodeString(&cursor, &text);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        AcpiPsInitOp(arg, AML_STRING_OP);
        arg->common.value.string = text.data();  // terminated in the AML
        parser_state->aml = cursor.position;
        return trace.Status(AE_OK);
    }
    case ARGP_NAME:
    case ARGP_NAMESTRING: {
        const char* name = nullptr;
        const AcpiStatus status = AcpiPsGetNextNamestring(parser_state, &name);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        AcpiPsInitOp(arg, AML_INT_NAMEPATH_OP);
        arg->common.value.name = name;
        return trace.Status(AE_OK);
    }
    default:
        AcpiError(ACPI_HERE, "Invalid ArgType 0x%X", arg_type);
        return trace.Status(AE_AML_OPERAND_TYPE);
    }
}

// Decodes a name string into a "-NamePath-" op, or, where a term may stand
// and the name is a method, into a "-MethodCall-" op whose first argument is
// the name and whose argument count is the method's.
AcpiStatus AcpiPsGetNextNamepath(AcpiWalkState* walk_state, AcpiParseState* parser_state, AcpiParseObject* arg,
                                 bool possible_method_call)
{
    AcpiTraceScope trace(kThisModule);

    const uint8_t* const start = parser_state->aml;
    const char* path = nullptr;
    AcpiStatus status = AcpiPsGetNextNamestring(parser_state, &path);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiPsInitOp(arg, AML_INT_NAMEPATH_OP);
    arg->common.value.name = path;
    if (!path) {
        return trace.Status(AE_OK);
    }
    // Without a namespace (a parse-only walk) a name is only a name.
    if (!AcpiGbl_RootNode) {
        return trace.Status(AE_OK);
    }

    AcpiNsNode* node = nullptr;
    status = AcpiNsLookup(walk_state->scope_info, path, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                          ACPI_NS_SEARCH_PARENT | ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node);

    if (AcpiSuccess(status) && possible_method_call && node && node->type == ACPI_TYPE_METHOD &&
        !(walk_state->skipping && !AcpiNsGetAttachedObject(node))) {
        const uint32_t arg_type = AcpiArgCurrent(walk_state->arg_types);
        if (arg_type == ARGP_SUPERNAME || arg_type == ARGP_TARGET) {
            // Read the invocation again as a whole term.
            parser_state->aml = start;
            walk_state->arg_count = 1;
        }
        AcpiParseObject* name_op = AcpiPsAllocOp(AML_INT_NAMEPATH_OP, start);
        if (!name_op) {
            return trace.Status(AE_NO_MEMORY);
        }
        name_op->common.value.name = path;
        name_op->common.node = node;
        AcpiPsInitOp(arg, AML_INT_METHODCALL_OP);
        arg->common.value.arg = nullptr;
        arg->common.last_arg = nullptr;
        AcpiPsAppendArg(arg, name_op);

        auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        if (!method) {
            AcpiError(ACPI_HERE, "Control Method %p has no attached object", static_cast<void*>(node));
            return trace.Status(AE_AML_INTERNAL);
        }
        walk_state->arg_count = method->method.param_count;
        ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Control Method invocation %4.4s - %p Desc %p Path=%p\n",
                         node->name.ascii, static_cast<void*>(node), static_cast<void*>(method),
                         static_cast<const void*>(path));
        return trace.Status(AE_OK);
    }
    if (AcpiSuccess(status) || walk_state->skipping) {
        // Code being skipped needs only the extent of its names.
        return trace.Status(AE_OK);
    }

    // Load passes may name what comes later in the table; CondRefOf asks
    // whether a name exists; a package element is resolved when the package is built.
    if (status == AE_NOT_FOUND) {
        const bool executing = (walk_state->parse_flags & ACPI_PARSE_MODE_MASK) == ACPI_PARSE_EXECUTE;
        const bool cond_ref_of = walk_state->op && walk_state->op->common.aml_opcode == AML_COND_REF_OF_OP;
        const AcpiParseObject* parent = arg->common.parent;
        const bool package_element = parent && (parent->common.aml_opcode == AML_PACKAGE_OP ||
                                                parent->common.aml_opcode == AML_VARIABLE_PACKAGE_OP);
        if (!executing || cond_ref_of || package_element) {
            return trace.Status(AE_OK);
        }
    }

    AcpiUtPrefixedNamespaceError(ACPI_HERE, walk_state->scope_info, path, status);
    // The host's exception handler hears of it, and may forgive it, like any failure in a method.
    if ((walk_state->parse_flags & ACPI_PARSE_MODE_MASK) == ACPI_PARSE_EXECUTE) {
        status = AcpiDsMethodError(status, walk_state);
    }
    return trace.Status(status);
}

// Decodes the next argument of the kind the grammar code names.  Simple
// arguments, names and lists come back as ops; term arguments only set the
// walk's expected count, and the loop parses them as ops of their own.
AcpiStatus AcpiPsGetNextArg(AcpiWalkState* walk_state, AcpiParseState* parser_state, uint32_t arg_type,
                            AcpiParseObject** return_arg)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{parser_state});

    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "Expected argument type ARGP: %s (%2.2X)\n",
                     AcpiUtGetArgumentTypeName(arg_type), arg_type);
    *return_arg = nullptr;
    AcpiStatus status = AE_OK;

    switch (arg_type) {
    case ARGP_BYTEDATA:
    case ARGP_WORDDATA:
    case ARGP_DWORDDATA:
    case ARGP_CHARLIST:
    case ARGP_NAME:
    case ARGP_NAMESTRING: {
        AcpiParseObject* arg = AcpiPsAllocOp(AML_INT_NAMEPATH_OP, parser_state->aml);
        if (!arg) {
            return trace.Status(AE_NO_MEMORY);
        }
        status = AcpiPsGetNextSimpleArg(parser_state, arg_type, arg);
        if (AcpiFailure(status)) {
            AcpiPsFreeOp(arg);
            return trace.Status(status);
        }
        *return_arg = arg;
        break;
    }

    case ARGP_PKGLENGTH:
        status = AcpiPsGetNextPackageEnd(parser_state, &parser_state->pkg_end);
        break;

    case ARGP_FIELDLIST:
        if (parser_state->aml < parser_state->pkg_end) {
            status = GetFieldList(parser_state, return_arg);
        }
        break;

    case ARGP_BYTELIST:
        if (parser_state->aml < parser_state->pkg_end) {
            AcpiParseObject* arg = AcpiPsAllocOp(AML_INT_BYTELIST_OP, parser_state->aml);
            if (!arg) {
                return trace.Status(AE_NO_MEMORY);
            }
            arg->common.value.size = static_cast<uint32_t>(parser_state->pkg_end - parser_state->aml);
            arg->named.data = parser_state->aml;
            parser_state->aml = parser_state->pkg_end;
            *return_arg = arg;
        }
        break;

    case ARGP_SIMPLENAME:
    case ARGP_NAME_OR_REF:
    case ARGP_TARGET:
    case ARGP_SUPERNAME: {
        const uint16_t subop = AcpiPsPeekOpcode(parser_state);
        const bool name_follows = subop == AML_ZERO_OP || AcpiPsIsLeadingChar(subop) ||
                                  subop == AML_ROOT_PREFIX || subop == AML_PARENT_PREFIX;
        if (!name_follows) {
            walk_state->arg_count = 1;  // a full term follows
            break;
        }
        const bool possible_method_call = arg_type == ARGP_TARGET || arg_type == ARGP_SUPERNAME;
        AcpiParseObject* arg = nullptr;
        status = GetNameArg(walk_state, parser_state, possible_method_call, &arg);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        if (arg->common.aml_opcode == AML_INT_METHODCALL_OP) {
            // The position went back to the name: the call is parsed as a term.
            AcpiPsDeleteParseTree(arg);
            walk_state->arg_count = 1;
            break;
        }
        *return_arg = arg;
        break;
    }

    case ARGP_DATAOBJ:
    case ARGP_TERMARG:
        walk_state->arg_count = 1;
        break;

    case ARGP_DATAOBJLIST:
    case ARGP_TERMLIST:
    case ARGP_OBJLIST:
        if (parser_state->aml < parser_state->pkg_end) {
            walk_state->arg_count = ACPI_VAR_ARGS;
        }
        break;

    default:
        AcpiError(ACPI_HERE, "Invalid ArgType: 0x%X", arg_type);
        status = AE_AML_OPERAND_TYPE;
        break;
    }
    return trace.Status(status);
}
