// Argument decoders that read straight from the AML: opcodes, package
// lengths, fixed-size data, strings, name strings and field-list elements.
// Each checks what it may read against the end it was given.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("psargs", ACPI_PARSER);

namespace {

constexpr uint32_t kDualNameLength = 1 + 2 * ACPI_NAMESEG_SIZE;

// Bytes left between the cursor and its end.
uintptr_t Remaining(const AcpiAmlCursor* cursor)
{
    if (cursor->position >= cursor->end) {
        return 0;
    }
    return static_cast<uintptr_t>(cursor->end - cursor->position);
}

// Little-endian value of `count` bytes; the caller has checked the bounds.
uint64_t ReadLittleEndian(const uint8_t* bytes, uint32_t count)
{
    uint64_t value = 0;
    for (uint32_t i = count; i > 0; i--) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

}  // namespace

// True for the characters that can start a name segment: 'A' to 'Z' and '_'.
bool AcpiPsIsLeadingChar(uint32_t character)
{
    return (character >= 'A' && character <= 'Z') || character == '_';
}

// True for the bytes that can start a name string without being a segment.
bool AcpiPsIsPrefixChar(uint32_t character)
{
    return character == AML_ROOT_PREFIX || character == AML_PARENT_PREFIX || character == AML_DUAL_NAME_PREFIX ||
           character == AML_MULTI_NAME_PREFIX;
}

// Reads the opcode at the cursor without moving: 0x5B and the next byte give
// 0x5B00 plus that byte.  Nothing left, or a prefix with no second byte, is
// AE_AML_PACKAGE_LIMIT, as for every decoder that meets the end.
AcpiStatus AcpiPsPeekOpcodeChecked(const AcpiAmlCursor* cursor, uint16_t* opcode)
{
    const uintptr_t remaining = Remaining(cursor);
    if (remaining == 0) {
        return AE_AML_PACKAGE_LIMIT;
    }
    const uint8_t first = cursor->position[0];
    if (first != AML_EXTENDED_PREFIX) {
        *opcode = first;
        return AE_OK;
    }
    if (remaining < 2) {
        return AE_AML_PACKAGE_LIMIT;
    }
    *opcode = static_cast<uint16_t>((first << 8) | cursor->position[1]);
    return AE_OK;
}

// Decodes a package length of one to four bytes.  Bits 6 and 7 of the first
// byte count the bytes that follow; with none, bits 0 to 5 are the length,
// otherwise bits 0 to 3 are its low nibble and each further byte adds eight
// higher bits.  Length bytes that run past the end give AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodePackageLength(AcpiAmlCursor* cursor, uint32_t* length, uint32_t* byte_count)
{
    AcpiTraceScope trace(kThisModule);
    const uintptr_t remaining = Remaining(cursor);
    if (remaining == 0) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const uint8_t lead = cursor->position[0];
    const uint32_t count = 1 + (lead >> 6);
    if (remaining < count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    uint32_t value = 0;
    if (count == 1) {
        value = lead & 0x3F;
    } else {
        value = lead & 0x0F;
        for (uint32_t i = 1; i < count; i++) {
            value |= static_cast<uint32_t>(cursor->position[i]) << (4 + 8 * (i - 1));
        }
    }

    cursor->position += count;
    *length = value;
    if (byte_count) {
        *byte_count = count;
    }
    return trace.Status(AE_OK);
}

// Decodes a package length and returns where the package ends: the first
// length byte plus the length.  An end beyond the cursor's end (the enclosing
// package or table), or before the end of the length bytes themselves, gives
// AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodePackageEnd(AcpiAmlCursor* cursor, const uint8_t** package_end)
{
    AcpiTraceScope trace(kThisModule);
    const uint8_t* const start = cursor->position;
    AcpiAmlCursor probe = *cursor;
    uint32_t length = 0;
    uint32_t byte_count = 0;
    AcpiStatus status = AcpiPsDecodePackageLength(&probe, &length, &byte_count);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (length < byte_count || length > static_cast<uintptr_t>(cursor->end - start)) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *cursor = probe;
    *package_end = start + length;
    return trace.Status(AE_OK);
}

// Decodes 1, 2, 4 or 8 bytes of little-endian data.
AcpiStatus AcpiPsDecodeFixedData(AcpiAmlCursor* cursor, uint32_t byte_count, uint64_t* value)
{
    AcpiTraceScope trace(kThisModule);
    if (byte_count != 1 && byte_count != 2 && byte_count != 4 && byte_count != 8) {
        AcpiError(ACPI_HERE, "Invalid data width %u", byte_count);
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (Remaining(cursor) < byte_count) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    *value = ReadLittleEndian(cursor->position, byte_count);
    cursor->position += byte_count;
    return trace.Status(AE_OK);
}

// Decodes a string: its text and the terminating 0, which must lie before the end.
AcpiStatus AcpiPsDecodeString(AcpiAmlCursor* cursor, const char** text, uint32_t* length)
{
    AcpiTraceScope trace(kThisModule);
    const uintptr_t remaining = Remaining(cursor);
    const void* terminator = remaining ? std::memchr(cursor->position, 0, remaining) : nullptr;
    if (!terminator) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    const uint8_t* const end_of_text = static_cast<const uint8_t*>(terminator);
    *text = reinterpret_cast<const char*>(cursor->position);
    if (length) {
        *length = static_cast<uint32_t>(end_of_text - cursor->position);
    }
    cursor->position = end_of_text + 1;
    return trace.Status(AE_OK);
}

// Scans a name string in place: any run of '\' and '^', then a null name
// (0x00), a dual name (0x2E and two segments), a multi name (0x2F, a count and
// that many segments) or one segment.  A bare 0x00 is the null name (start is
// null); after a prefix it is a reference to the prefix's scope.  A name cut
// anywhere before its last byte gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeNameString(AcpiAmlCursor* cursor, AcpiAmlNameInfo* info)
{
    AcpiTraceScope trace(kThisModule);
    const uint8_t* const start = cursor->position;
    const uintptr_t remaining = Remaining(cursor);

    uint32_t prefix_count = 0;
    uint32_t parent_count = 0;
    while (prefix_count < remaining &&
           (start[prefix_count] == AML_ROOT_PREFIX || start[prefix_count] == AML_PARENT_PREFIX)) {
        if (start[prefix_count] == AML_PARENT_PREFIX) {
            parent_count++;
        }
        prefix_count++;
    }
    if (prefix_count == remaining) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const uint8_t* const body = start + prefix_count;
    const uintptr_t body_remaining = remaining - prefix_count;
    uint32_t body_length = 0;
    uint32_t segment_count = 0;
    const uint8_t* segments = nullptr;
    switch (body[0]) {
    case AML_ZERO_OP:
        body_length = 1;
        break;
    case AML_DUAL_NAME_PREFIX:
        body_length = kDualNameLength;
        segment_count = 2;
        segments = body + 1;
        break;
    case AML_MULTI_NAME_PREFIX:
        if (body_remaining < 2) {
            return trace.Status(AE_AML_PACKAGE_LIMIT);
        }
        segment_count = body[1];
        body_length = 2 + segment_count * ACPI_NAMESEG_SIZE;
        segments = segment_count ? body + 2 : nullptr;
        break;
    default:
        body_length = ACPI_NAMESEG_SIZE;
        segment_count = 1;
        segments = body;
        break;
    }
    if (body_remaining < body_length) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }

    const bool null_name = prefix_count == 0 && body[0] == AML_ZERO_OP;
    info->start = null_name ? nullptr : start;
    info->length = prefix_count + body_length;
    info->prefix_count = prefix_count;
    info->rooted = prefix_count > 0 && start[0] == AML_ROOT_PREFIX;
    info->parent_count = parent_count;
    info->segment_count = segment_count;
    info->segments = segments;
    cursor->position = start + info->length;
    return trace.Status(AE_OK);
}

// Decodes one element of a field list by its first byte: a reserved gap, an
// access type, a Connection, an extended access type or a named field.
// Anything running past the end gives AE_AML_PACKAGE_LIMIT.
AcpiStatus AcpiPsDecodeFieldElement(AcpiAmlCursor* cursor, AcpiFieldElement* element)
{
    AcpiTraceScope trace(kThisModule);
    if (Remaining(cursor) == 0) {
        return trace.Status(AE_AML_PACKAGE_LIMIT);
    }
    AcpiAmlCursor probe = *cursor;
    AcpiFieldElement decoded{};
    decoded.aml = probe.position;
    const uint8_t lead = *probe.position;
    AcpiStatus status = AE_OK;
    uint32_t length = 0;
    uint64_t access = 0;

    switch (lead) {
    case AML_FIELD_OFFSET_OP:
        probe.position++;
        decoded.opcode = AML_INT_RESERVEDFIELD_OP;
        status = AcpiPsDecodePackageLength(&probe, &length, nullptr);
        decoded.value = length;
        break;

    case AML_FIELD_ACCESS_OP:
        probe.position++;
        decoded.opcode = AML_INT_ACCESSFIELD_OP;
        status = AcpiPsDecodeFixedData(&probe, 2, &access);
        decoded.value = access;  // type, then attribute times 256
        break;

    case AML_FIELD_EXT_ACCESS_OP:
        probe.position++;
        decoded.opcode = AML_INT_EXTACCESSFIELD_OP;
        if (Remaining(&probe) < 3) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.value = ReadLittleEndian(probe.position, 3);  // type, attribute, length
        probe.position += 3;
        break;

    case AML_FIELD_CONNECTION_OP: {
        probe.position++;
        decoded.opcode = AML_INT_CONNECTION_OP;
        if (Remaining(&probe) == 0) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        if (*probe.position != AML_BUFFER_OP) {
            AcpiAmlNameInfo name{};
            status = AcpiPsDecodeNameString(&probe, &name);
            decoded.data = name.start;
            decoded.connection_by_name = true;
            break;
        }
        probe.position++;
        const uint8_t* buffer_end = nullptr;
        status = AcpiPsDecodePackageEnd(&probe, &buffer_end);
        if (AcpiFailure(status)) {
            break;
        }
        if (probe.position >= buffer_end) {
            probe.position = buffer_end;  // an empty buffer: no byte list
            break;
        }
        // The size term decides the byte-list length; any other opcode gives an
        // empty list and only that opcode byte is taken.
        AcpiAmlCursor buffer{probe.position, buffer_end};
        const uint8_t size_opcode = *buffer.position++;
        uint64_t size = 0;
        const uint32_t size_width = size_opcode == AML_BYTE_OP    ? 1
                                    : size_opcode == AML_WORD_OP  ? 2
                                    : size_opcode == AML_DWORD_OP ? 4
                                                                  : 0;
        if (size_width) {
            status = AcpiPsDecodeFixedData(&buffer, size_width, &size);
            if (AcpiFailure(status)) {
                break;
            }
        }
        if (size > Remaining(&buffer)) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        decoded.data = buffer.position;
        decoded.data_length = static_cast<uint32_t>(size);
        probe.position = buffer_end;
        break;
    }

    default:
        decoded.opcode = AML_INT_NAMEDFIELD_OP;
        if (Remaining(&probe) < ACPI_NAMESEG_SIZE) {
            status = AE_AML_PACKAGE_LIMIT;
            break;
        }
        std::memcpy(&decoded.name, probe.position, ACPI_NAMESEG_SIZE);
        probe.position += ACPI_NAMESEG_SIZE;
        status = AcpiPsDecodePackageLength(&probe, &length, nullptr);
        decoded.value = length;
        break;
    }

    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    *cursor = probe;
    *element = decoded;
    return trace.Status(AE_OK);
}

namespace {

// The window a walk's decoders may read: from the position to the end of
// the package the current op stands in.
AcpiAmlCursor WalkCursor(const AcpiParseState* parser_state)
{
    return AcpiAmlCursor{parser_state->aml, AcpiPsPackageLimit(parser_state)};
}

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
        AcpiParseObject* resource = nullptr;
        if (element.connection_by_name) {
            resource = AcpiPsAllocOp(AML_INT_NAMEPATH_OP, element.aml + 1);
            if (resource) {
                resource->common.value.name = reinterpret_cast<const char*>(element.data);
            }
        } else if (element.data) {
            resource = AcpiPsAllocOp(AML_INT_BYTELIST_OP, element.data);
            if (resource) {
                resource->common.value.size = element.data_length;
                resource->named.data = element.data;
            }
        } else {
            break;  // an empty buffer: no byte list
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
    const AcpiAmlCursor cursor = WalkCursor(parser_state);
    uint16_t opcode = 0;
    if (AcpiFailure(AcpiPsPeekOpcodeChecked(&cursor, &opcode))) {
        return cursor.position < cursor.end ? *cursor.position : AML_ZERO_OP;
    }
    return opcode;
}

// Where the package starting at the position ends; moves past its length bytes.
AcpiStatus AcpiPsGetNextPackageEnd(AcpiParseState* parser_state, const uint8_t** package_end)
{
    AcpiAmlCursor cursor = WalkCursor(parser_state);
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
    AcpiAmlCursor cursor = WalkCursor(parser_state);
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
        AcpiAmlCursor cursor = WalkCursor(parser_state);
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
        AcpiAmlCursor cursor = WalkCursor(parser_state);
        const char* text = nullptr;
        const AcpiStatus status = AcpiPsDecodeString(&cursor, &text, nullptr);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        AcpiPsInitOp(arg, AML_STRING_OP);
        arg->common.value.string = text;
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
