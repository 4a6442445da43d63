// The opcode table: one constant row per AML operator, and the two index
// tables that map opcode bytes to rows.
#include <array>
#include <iterator>

#include "acpi/include/parseop.h"
#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"

// Holds the constant description of every AML operator the parser knows and answers lookups by
// opcode, all from data computed at compile time. The rows of kOpcodeRows are the single source:
// two builder functions turn their opcodes into byte-wide row numbers, and RowPointers turns those
// into the exported pointer tables, one for one-byte opcodes and one indexed by the second byte of
// the prefixed ones. A compile-time check rejects rows that would collide or be unreachable before
// the indexes are used. The parser reads a row's grammar list, flags, class and type to decide how
// an op is built, so changing a row changes parsing without any other code being touched. Nothing
// here is written at run time, so there is no initialisation call to make first.
ACPI_MODULE("psopcode", ACPI_PARSER);

namespace {

// Typed shorthands so that a grammar code cannot land among operand kinds.
enum class Grammar : uint32_t {
    ByteData = ARGP_BYTEDATA,
    ByteList = ARGP_BYTELIST,
    CharList = ARGP_CHARLIST,
    DataObject = ARGP_DATAOBJ,
    DataObjectList = ARGP_DATAOBJLIST,
    DWordData = ARGP_DWORDDATA,
    FieldList = ARGP_FIELDLIST,
    // The place where a named op's name stands. AcpiPsBuildNamedOp reads arguments until it meets
    // this code and leaves the name itself to the descending callback, so a row flagged AML_NAMED
    // that lacks it ends in AE_AML_NO_OPERAND.
    Name = ARGP_NAME,
    // A name that is read like any other argument and does not stop the loop in
    // AcpiPsBuildNamedOp. Alias has both kinds: the NameString goes on the provisional op first,
    // then Name is left for the callback.
    NameString = ARGP_NAMESTRING,
    ObjectList = ARGP_OBJLIST,
    // Leads the grammar list in the rows that use it, because the encoded length directly follows
    // the opcode and bounds everything after it.
    PkgLength = ARGP_PKGLENGTH,
    SuperName = ARGP_SUPERNAME,
    Target = ARGP_TARGET,
    TermArg = ARGP_TERMARG,
    TermList = ARGP_TERMLIST,
    WordData = ARGP_WORDDATA,
    QWordData = ARGP_QWORDDATA,
    SimpleName = ARGP_SIMPLENAME,
    NameOrRef = ARGP_NAME_OR_REF,
    Comment = ARGP_COMMENT,
};

// Kinds of evaluated operands, used in the third column of a row. The using enum lines below bring
// these names and those of Grammar into one scope, so an enumerator added to either enum must not
// repeat a name from the other.
enum class Operand : uint32_t {
    Any = ARGI_ANY,
    Package = ARGI_PACKAGE,
    Event = ARGI_EVENT,
    Mutex = ARGI_MUTEX,
    DdbHandle = ARGI_DDBHANDLE,
    Integer = ARGI_INTEGER,
    String = ARGI_STRING,
    Buffer = ARGI_BUFFER,
    BufferOrString = ARGI_BUFFER_OR_STRING,
    ComputeData = ARGI_COMPUTEDATA,
    IntegerRef = ARGI_INTEGER_REF,
    ObjectRef = ARGI_OBJECT_REF,
    DeviceRef = ARGI_DEVICE_REF,
    Reference = ARGI_REFERENCE,
    TargetRef = ARGI_TARGETREF,
    FixedTarget = ARGI_FIXED_TARGET,
    SimpleTarget = ARGI_SIMPLE_TARGET,
    StoreTarget = ARGI_STORE_TARGET,
    DataObj = ARGI_DATAOBJECT,
    ComplexObj = ARGI_COMPLEXOBJ,
    RefOrString = ARGI_REF_OR_STRING,
    RegionOrBuffer = ARGI_REGION_OR_BUFFER,
    DataRefObj = ARGI_DATAREFOBJ,
};

using enum Grammar;
using enum Operand;

// Packs a row's grammar codes, in AML order, into the one word that the parser walks with
// AcpiArgCurrent and AcpiArgNext. For Method the list is PkgLength, Name, ByteData, TermList:
// AcpiPsBuildNamedOp reads the PkgLength, stops at Name, steps past it and leaves ByteData and
// TermList in arg_types for the parsing that follows.
template <typename... Codes>
constexpr uint32_t P(Codes... codes)
{
    // The packed word has room for a limited number of codes, so a row with too many fails to
    // compile instead of losing some. The longest lists here, such as those of Match and
    // LoadTable, have six.
    static_assert(sizeof...(codes) <= AML_MAX_ARGS);
    return AcpiArgpList({static_cast<uint32_t>(codes)...});
}

// Packs the operand kinds of a row in the same manner as P does for grammar codes. The two lists
// of a row need not be equally long: OperationRegion has four grammar codes but two operand kinds,
// since its name and its ByteData have no entry among the operands.
template <typename... Kinds>
constexpr uint32_t I(Kinds... kinds)
{
    static_assert(sizeof...(kinds) <= AML_MAX_ARGS);
    return AcpiArgiList({static_cast<uint32_t>(kinds)...});
}

// An empty list in either column. A zero code also ends a list, which is how the loop in
// AcpiPsBuildNamedOp notices that it has run out of arguments.
constexpr uint32_t kNoArgs = 0;
// Marks a row that has no operand list at all, which differs from an empty one: Noop carries
// kNoArgs in the operand column, while If and Scope carry this value.
constexpr uint32_t kNotExecuted = ARGI_INVALID_OPCODE;

// Property sets shared by whole groups of rows.
constexpr uint16_t kConst = AML_CONSTANT;
constexpr uint16_t kArgs = AML_HAS_ARGS;
// Increment and Decrement use this set, without AML_HAS_TARGET, although their single operand is
// also written. AcpiPsCreateOp therefore recognises those two by opcode when it marks the operand
// as a target.
constexpr uint16_t kArgsResult = AML_HAS_ARGS | AML_HAS_RETVAL;
// AML_HAS_TARGET works together with the execution shape of the row. AcpiPsCreateOp marks an
// operand as a target once the parent holds more arguments than AcpiPsGetArgumentCount gives for
// its type. Load has a count of 1, so its second operand is marked. Flag and shape have to agree,
// or the wrong operand gets the mark.
constexpr uint16_t kArgsTarget = AML_HAS_ARGS | AML_HAS_TARGET;
constexpr uint16_t kArgsTargetResult = AML_HAS_ARGS | AML_HAS_TARGET | AML_HAS_RETVAL;
// AML_NAMED sends an opcode through AcpiPsBuildNamedOp instead of the plain path of
// AcpiPsCreateOp. External carries it too, but is stepped over before that flag is looked at. This
// set leaves out AML_HAS_ARGS for Event, whose grammar holds nothing but the name.
constexpr uint16_t kNamedNoArgs = AML_NSOBJECT | AML_NSOPCODE | AML_NSNODE | AML_NAMED;
constexpr uint16_t kNamed = AML_HAS_ARGS | kNamedNoArgs;
// Leaves out AML_NAMED, because a field declaration refers to existing objects by NameString and
// has no name of its own. Such ops are appended to their parent on the plain path.
constexpr uint16_t kFieldDecl = AML_HAS_ARGS | AML_NSOBJECT | AML_NSOPCODE | AML_FIELD;
// Has AML_CREATE but not AML_NAMED, even though the grammar lists of these rows end in Name.
// AcpiPsCreateOp takes the plain path and records where the op's AML starts with a length of 0, so
// that the operands can be evaluated later.
constexpr uint16_t kCreateField = AML_HAS_ARGS | AML_NSOBJECT | AML_NSNODE | AML_DEFER | AML_CREATE;

// Classes.
constexpr uint8_t kExecute = AML_CLASS_EXECUTE;
// Together with the other classes below, this falls into the default branch of GetAmlOpcode, which
// steps past the opcode and loads the row's grammar list. The classes of the three pseudo rows are
// the ones that branch differs from.
constexpr uint8_t kCreate = AML_CLASS_CREATE;
constexpr uint8_t kArgument = AML_CLASS_ARGUMENT;
constexpr uint8_t kNamedObject = AML_CLASS_NAMED_OBJECT;
constexpr uint8_t kControl = AML_CLASS_CONTROL;
constexpr uint8_t kInternal = AML_CLASS_INTERNAL;

// Execution shapes.
constexpr uint8_t k0A0T1R = AML_TYPE_EXEC_0A_0T_1R;
// The first digit of a shape is the operand count that kArgumentCounts holds for it, and targets
// are not included in it. Add is k2A1T1R: two operands, one target, three arguments in its grammar
// list.
constexpr uint8_t k1A0T0R = AML_TYPE_EXEC_1A_0T_0R;
constexpr uint8_t k1A0T1R = AML_TYPE_EXEC_1A_0T_1R;
constexpr uint8_t k1A1T0R = AML_TYPE_EXEC_1A_1T_0R;
constexpr uint8_t k1A1T1R = AML_TYPE_EXEC_1A_1T_1R;
constexpr uint8_t k2A0T0R = AML_TYPE_EXEC_2A_0T_0R;
constexpr uint8_t k2A0T1R = AML_TYPE_EXEC_2A_0T_1R;
constexpr uint8_t k2A1T1R = AML_TYPE_EXEC_2A_1T_1R;
constexpr uint8_t k2A2T1R = AML_TYPE_EXEC_2A_2T_1R;
constexpr uint8_t k3A0T0R = AML_TYPE_EXEC_3A_0T_0R;
constexpr uint8_t k3A1T1R = AML_TYPE_EXEC_3A_1T_1R;
constexpr uint8_t k6A0T1R = AML_TYPE_EXEC_6A_0T_1R;
// From here on the types are no execution shapes and have no entry in kArgumentCounts, so
// AcpiPsGetArgumentCount answers 0 for them.
constexpr uint8_t kLiteral = AML_TYPE_LITERAL;
constexpr uint8_t kConstant = AML_TYPE_CONSTANT;
constexpr uint8_t kMethodArg = AML_TYPE_METHOD_ARGUMENT;
constexpr uint8_t kLocalVar = AML_TYPE_LOCAL_VARIABLE;
constexpr uint8_t kFieldCreator = AML_TYPE_CREATE_FIELD;
constexpr uint8_t kObjectCreator = AML_TYPE_CREATE_OBJECT;
constexpr uint8_t kFlow = AML_TYPE_CONTROL;
constexpr uint8_t kNamedNoObj = AML_TYPE_NAMED_NO_OBJ;
constexpr uint8_t kNamedField = AML_TYPE_NAMED_FIELD;
constexpr uint8_t kNamedSimple = AML_TYPE_NAMED_SIMPLE;
constexpr uint8_t kNamedComplex = AML_TYPE_NAMED_COMPLEX;
// Used for the pseudo rows and for opcodes of the internal class, which have no execution shape.
constexpr uint8_t kBogus = AML_TYPE_BOGUS;

// Object types the rows create or stand for.
constexpr uint8_t kNone = ACPI_TYPE_ANY;
constexpr uint8_t kInt = ACPI_TYPE_INTEGER;
constexpr uint8_t kStr = ACPI_TYPE_STRING;
constexpr uint8_t kBuf = ACPI_TYPE_BUFFER;
constexpr uint8_t kPkg = ACPI_TYPE_PACKAGE;
constexpr uint8_t kRef = ACPI_TYPE_LOCAL_REFERENCE;
constexpr uint8_t kBufField = ACPI_TYPE_BUFFER_FIELD;

// Row numbers of the pseudo rows, which lead the table.
constexpr uint8_t kUnknownRow = 0;
// These numbers are positions in kOpcodeRows and have to move with the rows. If a row were
// inserted ahead of them, every letter would lead to the wrong row, and GetAmlOpcode, which goes
// by the class in the row, would stop treating it as the start of a name.
constexpr uint8_t kAsciiRow = 1;
constexpr uint8_t kPrefixRow = 2;

// Field order: name, parse arguments, runtime operands, flags, object type, class, type, opcode.
constexpr AcpiOpcodeInfo kOpcodeRows[] = {
    // ORDER: the three pseudo rows first, at kUnknownRow, kAsciiRow and kPrefixRow.
    {"-UNKNOWN_OP-", kNoArgs, kNotExecuted, 0, ACPI_TYPE_INVALID, AML_CLASS_UNKNOWN, kBogus, AML_PSEUDO_OPCODE},
    {"-ASCII_ONLY-", kNoArgs, kNotExecuted, 0, kNone, AML_CLASS_ASCII, kBogus, AML_PSEUDO_OPCODE},
    {"-PREFIX_ONLY-", kNoArgs, kNotExecuted, 0, kNone, AML_CLASS_PREFIX, kBogus, AML_PSEUDO_OPCODE},

    {"Zero", kNoArgs, kNoArgs, kConst, kInt, kArgument, kConstant, AML_ZERO_OP},  // Zero
    {"One", kNoArgs, kNoArgs, kConst, kInt, kArgument, kConstant, AML_ONE_OP},  // One
    {"Alias", P(NameString, Name), kNotExecuted, kNamed, ACPI_TYPE_LOCAL_ALIAS, kNamedObject, kNamedSimple, AML_ALIAS_OP},  // Alias
    {"Name", P(Name, DataObject), kNotExecuted, kNamed, kNone, kNamedObject, kNamedComplex, AML_NAME_OP},  // Name
    {"ByteConst", P(ByteData), kNotExecuted, kConst, kInt, kArgument, kLiteral, AML_BYTE_OP},  // ByteConst
    {"WordConst", P(WordData), kNotExecuted, kConst, kInt, kArgument, kLiteral, AML_WORD_OP},  // WordConst
    {"DwordConst", P(DWordData), kNotExecuted, kConst, kInt, kArgument, kLiteral, AML_DWORD_OP},  // DwordConst
    {"String", P(CharList), kNotExecuted, kConst, kStr, kArgument, kLiteral, AML_STRING_OP},  // String
    {"Scope", P(PkgLength, Name, TermList), kNotExecuted, kNamed, ACPI_TYPE_LOCAL_SCOPE, kNamedObject, kNamedNoObj, AML_SCOPE_OP},  // Scope
    {"Buffer", P(PkgLength, TermArg, ByteList), I(Integer), kConst | kArgs | AML_DEFER, kBuf, kCreate, kObjectCreator, AML_BUFFER_OP},  // Buffer
    {"Package", P(PkgLength, ByteData, DataObjectList), I(Integer), kConst | kArgs | AML_DEFER, kPkg, kCreate, kObjectCreator, AML_PACKAGE_OP},  // Package
    {"Method", P(PkgLength, Name, ByteData, TermList), kNotExecuted, kNamed | AML_DEFER, ACPI_TYPE_METHOD, kNamedObject, kNamedComplex, AML_METHOD_OP},  // Method
    {"Local0", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL0},  // Local0
    {"Local1", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL1},  // Local1
    {"Local2", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL2},  // Local2
    {"Local3", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL3},  // Local3
    {"Local4", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL4},  // Local4
    {"Local5", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL5},  // Local5
    {"Local6", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL6},  // Local6
    {"Local7", kNoArgs, kNoArgs, 0, kRef, kArgument, kLocalVar, AML_LOCAL7},  // Local7
    {"Arg0", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG0},  // Arg0
    {"Arg1", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG1},  // Arg1
    {"Arg2", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG2},  // Arg2
    {"Arg3", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG3},  // Arg3
    {"Arg4", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG4},  // Arg4
    {"Arg5", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG5},  // Arg5
    {"Arg6", kNoArgs, kNoArgs, 0, kRef, kArgument, kMethodArg, AML_ARG6},  // Arg6
    {"Store", P(TermArg, SuperName), I(DataRefObj, StoreTarget), kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_STORE_OP},  // Store
    {"RefOf", P(SimpleName), I(ObjectRef), kArgsResult, kNone, kExecute, k1A0T1R, AML_REF_OF_OP},  // RefOf
    {"Add", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_ADD_OP},  // Add
    {"Concatenate", P(TermArg, TermArg, Target), I(Any, Any, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k2A1T1R, AML_CONCATENATE_OP},  // Concatenate
    {"Subtract", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_SUBTRACT_OP},  // Subtract
    {"Increment", P(SuperName), I(TargetRef), kConst | kArgsResult, kNone, kExecute, k1A0T1R, AML_INCREMENT_OP},  // Increment
    {"Decrement", P(SuperName), I(TargetRef), kConst | kArgsResult, kNone, kExecute, k1A0T1R, AML_DECREMENT_OP},  // Decrement
    {"Multiply", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_MULTIPLY_OP},  // Multiply
    {"Divide", P(TermArg, TermArg, Target, Target), I(Integer, Integer, TargetRef, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k2A2T1R, AML_DIVIDE_OP},  // Divide
    {"ShiftLeft", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_SHIFT_LEFT_OP},  // ShiftLeft
    {"ShiftRight", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_SHIFT_RIGHT_OP},  // ShiftRight
    {"And", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_BIT_AND_OP},  // And
    {"NAnd", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_BIT_NAND_OP},  // NAnd
    {"Or", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_BIT_OR_OP},  // Or
    {"NOr", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_BIT_NOR_OP},  // NOr
    {"XOr", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult | AML_MATH, kNone, kExecute, k2A1T1R, AML_BIT_XOR_OP},  // XOr
    {"Not", P(TermArg, Target), I(Integer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_BIT_NOT_OP},  // Not
    {"FindSetLeftBit", P(TermArg, Target), I(Integer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_FIND_SET_LEFT_BIT_OP},  // FindSetLeftBit
    {"FindSetRightBit", P(TermArg, Target), I(Integer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_FIND_SET_RIGHT_BIT_OP},  // FindSetRightBit
    {"DerefOf", P(SuperName), I(RefOrString), kArgsResult, kNone, kExecute, k1A0T1R, AML_DEREF_OF_OP},  // DerefOf
    {"Notify", P(SuperName, TermArg), I(DeviceRef, Integer), kArgs, kNone, kExecute, k2A0T0R, AML_NOTIFY_OP},  // Notify
    {"SizeOf", P(SuperName), I(DataObj), kArgsResult | AML_NO_OPERAND_RESOLVE, kNone, kExecute, k1A0T1R, AML_SIZE_OF_OP},  // SizeOf
    {"Index", P(TermArg, TermArg, Target), I(ComplexObj, Integer, TargetRef), kArgsTargetResult, kNone, kExecute, k2A1T1R, AML_INDEX_OP},  // Index
    {"Match", P(TermArg, ByteData, TermArg, ByteData, TermArg, TermArg), I(Package, Integer, ComputeData, Integer, ComputeData, Integer), kConst | kArgsResult, kNone, kExecute, k6A0T1R, AML_MATCH_OP},  // Match
    {"CreateDWordField", P(TermArg, TermArg, Name), I(Buffer, Integer, Reference), kCreateField, kBufField, kCreate, kFieldCreator, AML_CREATE_DWORD_FIELD_OP},  // CreateDWordField
    {"CreateWordField", P(TermArg, TermArg, Name), I(Buffer, Integer, Reference), kCreateField, kBufField, kCreate, kFieldCreator, AML_CREATE_WORD_FIELD_OP},  // CreateWordField
    {"CreateByteField", P(TermArg, TermArg, Name), I(Buffer, Integer, Reference), kCreateField, kBufField, kCreate, kFieldCreator, AML_CREATE_BYTE_FIELD_OP},  // CreateByteField
    {"CreateBitField", P(TermArg, TermArg, Name), I(Buffer, Integer, Reference), kCreateField, kBufField, kCreate, kFieldCreator, AML_CREATE_BIT_FIELD_OP},  // CreateBitField
    {"ObjectType", P(SimpleName), I(Any), kArgsResult | AML_NO_OPERAND_RESOLVE, kNone, kExecute, k1A0T1R, AML_OBJECT_TYPE_OP},  // ObjectType
    {"LAnd", P(TermArg, TermArg), I(Integer, Integer), kConst | kArgsResult | AML_LOGICAL_NUMERIC, kNone, kExecute, k2A0T1R, AML_LOGICAL_AND_OP},  // LAnd
    {"LOr", P(TermArg, TermArg), I(Integer, Integer), kConst | kArgsResult | AML_LOGICAL_NUMERIC, kNone, kExecute, k2A0T1R, AML_LOGICAL_OR_OP},  // LOr
    {"LNot", P(TermArg), I(Integer), kConst | kArgsResult, kNone, kExecute, k1A0T1R, AML_LOGICAL_NOT_OP},  // LNot
    {"LEqual", P(TermArg, TermArg), I(ComputeData, ComputeData), kConst | kArgsResult | AML_LOGICAL, kNone, kExecute, k2A0T1R, AML_LOGICAL_EQUAL_OP},  // LEqual
    {"LGreater", P(TermArg, TermArg), I(ComputeData, ComputeData), kConst | kArgsResult | AML_LOGICAL, kNone, kExecute, k2A0T1R, AML_LOGICAL_GREATER_OP},  // LGreater
    {"LLess", P(TermArg, TermArg), I(ComputeData, ComputeData), kConst | kArgsResult | AML_LOGICAL, kNone, kExecute, k2A0T1R, AML_LOGICAL_LESS_OP},  // LLess
    {"If", P(PkgLength, TermArg, TermList), kNotExecuted, kArgs, kNone, kControl, kFlow, AML_IF_OP},  // If
    {"Else", P(PkgLength, TermList), kNotExecuted, kArgs, kNone, kControl, kFlow, AML_ELSE_OP},  // Else
    {"While", P(PkgLength, TermArg, TermList), kNotExecuted, kArgs, kNone, kControl, kFlow, AML_WHILE_OP},  // While
    {"Noop", kNoArgs, kNoArgs, 0, kNone, kControl, kFlow, AML_NOOP_OP},  // Noop
    {"Return", P(TermArg), kNotExecuted, kArgs, kNone, kControl, kFlow, AML_RETURN_OP},  // Return
    {"Break", kNoArgs, kNoArgs, 0, kNone, kControl, kFlow, AML_BREAK_OP},  // Break
    {"BreakPoint", kNoArgs, kNoArgs, 0, kNone, kControl, kFlow, AML_BREAKPOINT_OP},  // BreakPoint
    {"Ones", kNoArgs, kNoArgs, kConst, kInt, kArgument, kConstant, AML_ONES_OP},  // Ones
    {"Mutex", P(Name, ByteData), kNotExecuted, kNamed, ACPI_TYPE_MUTEX, kNamedObject, kNamedSimple, AML_MUTEX_OP},  // Mutex
    {"Event", P(Name), kNotExecuted, kNamedNoArgs, ACPI_TYPE_EVENT, kNamedObject, kNamedSimple, AML_EVENT_OP},  // Event
    {"CondRefOf", P(SimpleName, Target), I(ObjectRef, TargetRef), kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_COND_REF_OF_OP},  // CondRefOf
    {"CreateField", P(TermArg, TermArg, TermArg, Name), I(Buffer, Integer, Integer, Reference), kCreateField | AML_FIELD, kBufField, kCreate, kFieldCreator, AML_CREATE_FIELD_OP},  // CreateField
    {"Load", P(NameString, SuperName), I(RegionOrBuffer, TargetRef), kArgsTarget, kNone, kExecute, k1A1T0R, AML_LOAD_OP},  // Load
    {"Stall", P(TermArg), I(Integer), kArgs, kNone, kExecute, k1A0T0R, AML_STALL_OP},  // Stall
    {"Sleep", P(TermArg), I(Integer), kArgs, kNone, kExecute, k1A0T0R, AML_SLEEP_OP},  // Sleep
    {"Acquire", P(SuperName, WordData), I(Mutex, Integer), kArgsResult, kNone, kExecute, k2A0T1R, AML_ACQUIRE_OP},  // Acquire
    {"Signal", P(SuperName), I(Event), kArgs, kNone, kExecute, k1A0T0R, AML_SIGNAL_OP},  // Signal
    {"Wait", P(SuperName, TermArg), I(Event, Integer), kArgsResult, kNone, kExecute, k2A0T1R, AML_WAIT_OP},  // Wait
    {"Reset", P(SuperName), I(Event), kArgs, kNone, kExecute, k1A0T0R, AML_RESET_OP},  // Reset
    {"Release", P(SuperName), I(Mutex), kArgs, kNone, kExecute, k1A0T0R, AML_RELEASE_OP},  // Release
    {"FromBCD", P(TermArg, Target), I(Integer, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_FROM_BCD_OP},  // FromBCD
    {"ToBCD", P(TermArg, Target), I(Integer, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_TO_BCD_OP},  // ToBCD
    {"Unload", P(SuperName), I(DdbHandle), kArgs, kNone, kExecute, k1A0T0R, AML_UNLOAD_OP},  // Unload
    {"Revision", kNoArgs, kNoArgs, 0, kInt, kArgument, kConstant, AML_REVISION_OP},  // Revision
    {"Debug", kNoArgs, kNoArgs, 0, kRef, kArgument, kConstant, AML_DEBUG_OP},  // Debug
    {"Fatal", P(ByteData, DWordData, TermArg), I(Integer, Integer, Integer), kArgs, kNone, kExecute, k3A0T0R, AML_FATAL_OP},  // Fatal
    {"OperationRegion", P(Name, ByteData, TermArg, TermArg), I(Integer, Integer), kNamed | AML_DEFER, ACPI_TYPE_REGION, kNamedObject, kNamedComplex, AML_REGION_OP},  // OperationRegion
    {"Field", P(PkgLength, NameString, ByteData, FieldList), kNotExecuted, kFieldDecl, kNone, kNamedObject, kNamedField, AML_FIELD_OP},  // Field
    {"Device", P(PkgLength, Name, ObjectList), kNotExecuted, kNamed, ACPI_TYPE_DEVICE, kNamedObject, kNamedNoObj, AML_DEVICE_OP},  // Device
    {"Processor", P(PkgLength, Name, ByteData, DWordData, ByteData, ObjectList), kNotExecuted, kNamed, ACPI_TYPE_PROCESSOR, kNamedObject, kNamedSimple, AML_PROCESSOR_OP},  // Processor
    {"PowerResource", P(PkgLength, Name, ByteData, WordData, ObjectList), kNotExecuted, kNamed, ACPI_TYPE_POWER, kNamedObject, kNamedSimple, AML_POWER_RESOURCE_OP},  // PowerResource
    {"ThermalZone", P(PkgLength, Name, ObjectList), kNotExecuted, kNamed, ACPI_TYPE_THERMAL, kNamedObject, kNamedNoObj, AML_THERMAL_ZONE_OP},  // ThermalZone
    {"IndexField", P(PkgLength, NameString, NameString, ByteData, FieldList), kNotExecuted, kFieldDecl, kNone, kNamedObject, kNamedField, AML_INDEX_FIELD_OP},  // IndexField
    {"BankField", P(PkgLength, NameString, NameString, TermArg, ByteData, FieldList), I(Integer), kFieldDecl | AML_DEFER, ACPI_TYPE_LOCAL_BANK_FIELD, kNamedObject, kNamedField, AML_BANK_FIELD_OP},  // BankField
    {"LNotEqual", P(TermArg, TermArg), kNotExecuted, kConst | kArgs, kNone, kInternal, kBogus, AML_LOGICAL_NOT_EQUAL_OP},  // LNotEqual
    {"LLessEqual", P(TermArg, TermArg), kNotExecuted, kConst | kArgs, kNone, kInternal, kBogus, AML_LOGICAL_LESS_EQUAL_OP},  // LLessEqual
    {"LGreaterEqual", P(TermArg, TermArg), kNotExecuted, kConst | kArgs, kNone, kInternal, kBogus, AML_LOGICAL_GREATER_EQUAL_OP},  // LGreaterEqual
    {"-NamePath-", P(NameString), kNotExecuted, AML_NSOBJECT | AML_NSNODE, kRef, kArgument, kLiteral, AML_INT_NAMEPATH_OP},  // -NamePath-
    {"-MethodCall-", P(NameString), kNotExecuted, kArgs | AML_NSOBJECT | AML_NSNODE, ACPI_TYPE_METHOD, AML_CLASS_METHOD_CALL, AML_TYPE_METHOD_CALL, AML_INT_METHODCALL_OP},  // -MethodCall-
    {"-ByteList-", P(NameString), kNotExecuted, 0, kNone, kArgument, kLiteral, AML_INT_BYTELIST_OP},  // -ByteList-
    {"-ReservedField-", P(NameString), kNotExecuted, 0, kNone, kInternal, kBogus, AML_INT_RESERVEDFIELD_OP},  // -ReservedField-
    {"-NamedField-", P(NameString), kNotExecuted, kNamedNoArgs, kNone, kInternal, kBogus, AML_INT_NAMEDFIELD_OP},  // -NamedField-
    {"-AccessField-", P(NameString), kNotExecuted, 0, kNone, kInternal, kBogus, AML_INT_ACCESSFIELD_OP},  // -AccessField-
    {"-StaticString", P(NameString), kNotExecuted, 0, kNone, kInternal, kBogus, AML_INT_STATICSTRING_OP},  // -StaticString
    {"-Return Value-", kNoArgs, kNoArgs, kArgsResult, kNone, AML_CLASS_RETURN_VALUE, AML_TYPE_RETURN, AML_INT_RETURN_VALUE_OP},  // -Return Value-
    {"QwordConst", P(QWordData), kNotExecuted, kConst, kInt, kArgument, kLiteral, AML_QWORD_OP},  // QwordConst
    {"Package", P(PkgLength, TermArg, DataObjectList), I(Integer), kArgs | AML_DEFER, kPkg, kCreate, kObjectCreator, AML_VARIABLE_PACKAGE_OP},  // VarPackage
    {"ConcatenateResTemplate", P(TermArg, TermArg, Target), I(Buffer, Buffer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k2A1T1R, AML_CONCATENATE_TEMPLATE_OP},  // ConcatenateResTemplate
    {"Mod", P(TermArg, TermArg, Target), I(Integer, Integer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k2A1T1R, AML_MOD_OP},  // Mod
    {"CreateQWordField", P(TermArg, TermArg, Name), I(Buffer, Integer, Reference), kCreateField, kBufField, kCreate, kFieldCreator, AML_CREATE_QWORD_FIELD_OP},  // CreateQWordField
    {"ToBuffer", P(TermArg, Target), I(ComputeData, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_TO_BUFFER_OP},  // ToBuffer
    {"ToDecimalString", P(TermArg, Target), I(ComputeData, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_TO_DECIMAL_STRING_OP},  // ToDecimalString
    {"ToHexString", P(TermArg, Target), I(ComputeData, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_TO_HEX_STRING_OP},  // ToHexString
    {"ToInteger", P(TermArg, Target), I(ComputeData, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_TO_INTEGER_OP},  // ToInteger
    {"ToString", P(TermArg, TermArg, Target), I(Buffer, Integer, FixedTarget), kConst | kArgsTargetResult, kNone, kExecute, k2A1T1R, AML_TO_STRING_OP},  // ToString
    {"CopyObject", P(TermArg, SimpleName), I(Any, SimpleTarget), kArgsTargetResult, kNone, kExecute, k1A1T1R, AML_COPY_OBJECT_OP},  // CopyObject
    {"Mid", P(TermArg, TermArg, TermArg, Target), I(BufferOrString, Integer, Integer, TargetRef), kConst | kArgsTargetResult, kNone, kExecute, k3A1T1R, AML_MID_OP},  // Mid
    {"Continue", kNoArgs, kNotExecuted, 0, kNone, kControl, kFlow, AML_CONTINUE_OP},  // Continue
    {"LoadTable", P(TermArg, TermArg, TermArg, TermArg, TermArg, TermArg), I(String, String, String, String, String, Any), kArgsResult, kNone, kExecute, k6A0T1R, AML_LOAD_TABLE_OP},  // LoadTable
    {"DataTableRegion", P(Name, TermArg, TermArg, TermArg), I(String, String, String), kNamed | AML_DEFER, ACPI_TYPE_REGION, kNamedObject, kNamedComplex, AML_DATA_REGION_OP},  // DataTableRegion
    {"[EvalSubTree]", P(PkgLength, Name, TermList), kNotExecuted, kArgs | AML_NSOBJECT | AML_NSOPCODE | AML_NSNODE, kNone, kNamedObject, kNamedNoObj, AML_INT_EVAL_SUBTREE_OP},  // [EvalSubTree]
    {"Timer", kNoArgs, kNoArgs, AML_HAS_RETVAL, kNone, kExecute, k0A0T1R, AML_TIMER_OP},  // Timer
    {"-ConnectField-", P(NameString), kNotExecuted, kArgs, kNone, kInternal, kBogus, AML_INT_CONNECTION_OP},  // -ConnectField-
    {"-ExtAccessField-", P(NameString), kNotExecuted, 0, kNone, kInternal, kBogus, AML_INT_EXTACCESSFIELD_OP},  // -ExtAccessField-
    {"External", P(Name, ByteData, ByteData), I(String, Integer, Integer), kNamed, kNone, kNamedObject, kNamedSimple, AML_EXTERNAL_OP},  // External
    {"Comment", P(ByteData, Comment), kNotExecuted, kConst, kStr, kArgument, kLiteral, AML_COMMENT_OP},  // Comment
};

// Index entries are one byte wide.
static_assert(std::size(kOpcodeRows) <= 256);

// One entry for each value of the first byte, so any byte can be used as an index without a range
// check.
constexpr uint32_t kShortIndexSize = 256;
// Second bytes at or above this size have no entry. Adding an extended opcode beyond it means
// raising ACPI_LONG_OPCODE_ROWS, which RowsAreDistinct enforces.
constexpr uint32_t kLongIndexSize = ACPI_LONG_OPCODE_ROWS;

using ShortIndex = std::array<uint8_t, kShortIndexSize>;
using LongIndex = std::array<uint8_t, kLongIndexSize>;

// Digits are left out because a name segment cannot begin with one. The range ends just in time:
// 'Z' is 0x5A, and the next value, 0x5B, introduces the two-byte opcodes.
constexpr bool IsLeadingNameByte(uint32_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || byte == '_';
}

// Bytes that can open a name string without being a name character. GetAmlOpcode treats them like
// leading letters: it makes a name path op and does not advance the position, since the byte
// belongs to the string that is read next.
constexpr bool IsPrefixByte(uint32_t byte)
{
    return byte == AML_DUAL_NAME_PREFIX || byte == AML_MULTI_NAME_PREFIX || byte == AML_ROOT_PREFIX ||
           byte == AML_PARENT_PREFIX;
}

// Maps every first byte to its row: operators and internal opcodes by their
// value, name characters and prefixes to their pseudo rows, the rest to unknown.
constexpr ShortIndex BuildShortIndex()
{
    ShortIndex index{};
    for (uint32_t byte = 0; byte < kShortIndexSize; byte++) {
        // First pass: every byte gets a default, so '_' leads to row 1 and a root prefix to row 2.
        // It has to run before the loop over the rows, or it would overwrite the operators.
        index[byte] = IsLeadingNameByte(byte) ? kAsciiRow : IsPrefixByte(byte) ? kPrefixRow : kUnknownRow;
    }
    for (uint32_t row = 0; row < std::size(kOpcodeRows); row++) {
        const uint16_t opcode = kOpcodeRows[row].opcode;
        // Two-byte opcodes belong to BuildLongIndex. Without this test they would index past the
        // array, which constant evaluation refuses to compile.
        if (opcode < kShortIndexSize) {
            // The cast loses nothing, because the assertion after the table limits it to 256 rows
            // and the highest row number is then 255.
            index[opcode] = static_cast<uint8_t>(row);
        }
    }
    return index;
}

// Indexes the prefixed opcodes by their second byte alone. OperationRegion, encoded as 0x5B 0x80,
// passes the test on its high byte and puts its row number in entry 0x80.
constexpr LongIndex BuildLongIndex()
{
    // Entries that no row claims keep the zero set here, and zero is kUnknownRow. The unknown row
    // must therefore stay first in the table, or every unassigned extended opcode would appear to
    // be some real operator.
    LongIndex index{};
    for (uint32_t row = 0; row < std::size(kOpcodeRows); row++) {
        const uint16_t opcode = kOpcodeRows[row].opcode;
        // The second half keeps the write inside the array. A row dropped by this test would not
        // be lost silently, since RowsAreDistinct rejects it.
        if ((opcode >> 8) == AML_EXTENDED_PREFIX && (opcode & 0xFF) < kLongIndexSize) {
            index[opcode & 0xFF] = static_cast<uint8_t>(row);
        }
    }
    return index;
}

// No two rows may claim one opcode, and a row may not hide a name character
// or prefix; either would silently shadow a row in the indexes.
constexpr bool RowsAreDistinct()
{
    for (uint32_t row = 0; row < std::size(kOpcodeRows); row++) {
        const uint16_t opcode = kOpcodeRows[row].opcode;
        // The pseudo rows share one opcode and would be reported as duplicates of each other. They
        // are reached by row number, so their opcode does not matter to the indexes.
        if (opcode == AML_PSEUDO_OPCODE) {
            continue;
        }
        // The second pass of BuildShortIndex would replace the name entry of such a byte, and
        // names beginning with it would then be parsed as an operator.
        if (opcode < kShortIndexSize && (IsLeadingNameByte(opcode) || IsPrefixByte(opcode))) {
            return false;
        }
        // An opcode above 0xFF must fit the long index, or neither index would hold it. A value of
        // 0x1234, for instance, is refused because its high byte is 0x12 and not the extended
        // prefix.
        if (opcode >= kShortIndexSize && ((opcode >> 8) != AML_EXTENDED_PREFIX || (opcode & 0xFF) >= kLongIndexSize)) {
            return false;
        }
        // Starting after the current row compares each pair once and keeps a row from being
        // matched with itself.
        for (uint32_t other = row + 1; other < std::size(kOpcodeRows); other++) {
            if (kOpcodeRows[other].opcode == opcode) {
                return false;
            }
        }
    }
    return true;
}
// Makes a bad row a build error, so the indexes below can rely on each real opcode having exactly
// one row.
static_assert(RowsAreDistinct());

// Both indexes hold row numbers and serve only as input for the pointer tables further down.
constexpr ShortIndex kShortIndex = BuildShortIndex();
constexpr LongIndex kLongIndex = BuildLongIndex();

// ORDER: operand counts of the executable shapes, AML_TYPE_EXEC_0A_0T_1R to AML_TYPE_EXEC_6A_0T_1R.
constexpr uint8_t kArgumentCounts[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 6};
// Checks the length only. A new shape needs its count inserted at the position that matches its
// type value, because a swapped pair would still compile.
static_assert(std::size(kArgumentCounts) == AML_TYPE_EXEC_MAX + 1);

// Replaces each row number by the address of that row, so a reader of the finished table reaches
// the row in one step. No entry is null: an unclaimed opcode has row number 0 and so points at the
// unknown row.
template <size_t Size>
constexpr std::array<const AcpiOpcodeInfo*, Size> RowPointers(const std::array<uint8_t, Size>& index)
{
    std::array<const AcpiOpcodeInfo*, Size> rows{};
    for (size_t i = 0; i < Size; i++) {
        rows[i] = &kOpcodeRows[index[i]];
    }
    return rows;
}

// Each row's name as an op carries it: cut to the op's field, zero-filled,
// so that an op copies a fixed number of bytes.
using OpName = std::array<char, ACPI_MAX_PARSEOP_NAME>;
// Builds the names in row order, which AcpiPsGetOpName depends on.
constexpr std::array<OpName, std::size(kOpcodeRows)> BuildOpNames()
{
    // Starts with every character zero, which supplies both the terminator and the fill behind
    // short names.
    std::array<OpName, std::size(kOpcodeRows)> names{};
    for (uint32_t row = 0; row < std::size(kOpcodeRows); row++) {
        const char* name = kOpcodeRows[row].name;
        // The limit of one less than the field keeps the last byte zero, so a cut name is still
        // terminated. With a field of 20 bytes, the 22 characters of ConcatenateResTemplate would
        // be cut to the 19 of ConcatenateResTempl.
        for (uint32_t i = 0; i < ACPI_MAX_PARSEOP_NAME - 1 && name[i]; i++) {
            names[row][i] = name[i];
        }
    }
    return names;
}
constexpr std::array<OpName, std::size(kOpcodeRows)> kOpNames = BuildOpNames();

}  // namespace

// Indexed by the first opcode byte. constinit guarantees that the table is filled at compile time,
// so it can be used even by code that runs during static initialisation of other units.
constinit const std::array<const AcpiOpcodeInfo*, 256> AcpiGbl_ShortOpcodeRows = RowPointers(kShortIndex);
// Indexed by the second byte of a prefixed opcode, not by the whole value. A reader has to remove
// the prefix and make sure the byte is below ACPI_LONG_OPCODE_ROWS first.
constinit const std::array<const AcpiOpcodeInfo*, ACPI_LONG_OPCODE_ROWS> AcpiGbl_LongOpcodeRows =
    RowPointers(kLongIndex);

// The row of an opcode no index holds, with the message that says so.
const AcpiOpcodeInfo* AcpiPsGetUnknownOpcodeInfo(uint16_t opcode)
{
    ACPI_DEBUG_PRINT(ACPI_LV_PARSE, "%s [%4.4X]\n", "Unknown AML opcode", opcode);
    // Returns a real row rather than null, so the caller can read its fields at once. In
    // GetAmlOpcode its class selects the branch that steps over the opcode and asks the parser to
    // continue.
    return &kOpcodeRows[kUnknownRow];
}

// Returns the fixed-size form of a row's name, ACPI_MAX_PARSEOP_NAME bytes that live as long as
// the program and must not be freed. The argument has to point into kOpcodeRows itself: with a
// copy of a row the subtraction below would be undefined.
const char* AcpiPsGetOpName(const AcpiOpcodeInfo* op_info)
{
    // The distance from the start of the table is the row number, and kOpNames has the same order.
    return kOpNames[static_cast<size_t>(op_info - kOpcodeRows)].data();
}

// Returns the printable name of an opcode.
const char* AcpiPsGetOpcodeName(uint16_t opcode)
{
    // Gives the full name from the row, not the cut form of AcpiPsGetOpName. Names do not identify
    // an opcode: AML_PACKAGE_OP and AML_VARIABLE_PACKAGE_OP are both called Package.
    return AcpiPsGetOpcodeInfo(opcode)->name;
}

// Returns the number of AML bytes of an opcode: two for the 0x5B-prefixed ones.
uint32_t AcpiPsGetOpcodeSize(uint32_t opcode)
{
    // GetAmlOpcode advances the position by this amount. A value of 0x70 takes one byte and 0x5B80
    // takes two.
    return opcode > 0x00FF ? 2 : 1;
}

// Returns the fixed operand count of an execution shape; 0 for the other types.
uint32_t AcpiPsGetArgumentCount(uint32_t op_type)
{
    // Keeps other types from reading past the end of kArgumentCounts. If a row with AML_HAS_TARGET
    // were given such a type, the 0 would make AcpiPsCreateOp mark its very first operand as a
    // target, so those rows need an execution shape.
    if (op_type > AML_TYPE_EXEC_MAX) {
        return 0;
    }
    return kArgumentCounts[op_type];
}
