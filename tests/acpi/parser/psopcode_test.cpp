#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "acpi/include/types.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/parser/term_walker.h"
#include "tests/support/aml_builder.h"

namespace {

using namespace zgtest::aml;

struct Row {
    uint16_t opcode;
    const char* name;
    uint8_t op_class;
    uint8_t type;
    uint16_t flags;
    uint8_t object_type;
    Aml sample;  // one complete term of this opcode; empty for internal rows
};

// The operator rows as the parser must see them, each with a term written by
// the builder.  Flags and object types are the plain numbers on purpose.
std::vector<Row> ExpectedRows()
{
    constexpr uint8_t EXEC = AML_CLASS_EXECUTE, CREATE = AML_CLASS_CREATE, ARG = AML_CLASS_ARGUMENT,
                      NAMED = AML_CLASS_NAMED_OBJECT, CONTROL = AML_CLASS_CONTROL, INTERNAL = AML_CLASS_INTERNAL;
    const Aml no_target = NullName();
    const Aml buffer = Buffer({1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<Row> rows = {
        {0x00, "Zero", ARG, AML_TYPE_CONSTANT, 0x2000, 1, Zero()},
        {0x01, "One", ARG, AML_TYPE_CONSTANT, 0x2000, 1, One()},
        {0x06, "Alias", NAMED, AML_TYPE_NAMED_SIMPLE, 0x13C0, 21, Alias("\\_SB_.SRC_", "DST_")},
        {0x08, "Name", NAMED, AML_TYPE_NAMED_COMPLEX, 0x13C0, 0, Name("NAM0", Package({One(), String("x")}))},
        {0x0A, "ByteConst", ARG, AML_TYPE_LITERAL, 0x2000, 1, ByteConst(0x12)},
        {0x0B, "WordConst", ARG, AML_TYPE_LITERAL, 0x2000, 1, WordConst(0x1234)},
        {0x0C, "DwordConst", ARG, AML_TYPE_LITERAL, 0x2000, 1, DWordConst(0x12345678)},
        {0x0D, "String", ARG, AML_TYPE_LITERAL, 0x2000, 2, String("text")},
        {0x10, "Scope", NAMED, AML_TYPE_NAMED_NO_OBJ, 0x13C0, 27, Scope("\\_SB_", {Name("X___", Zero())})},
        {0x11, "Buffer", CREATE, AML_TYPE_CREATE_OBJECT, 0x3020, 3, buffer},
        {0x12, "Package", CREATE, AML_TYPE_CREATE_OBJECT, 0x3020, 4, Package({One(), Package({}), String("s")})},
        {0x14, "Method", NAMED, AML_TYPE_NAMED_COMPLEX, 0x13E0, 8, Method("MTH0", 2, true, 3, {Return(Arg(1))})},
        {0x70, "Store", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x1C00, 0, Store(Integer(7), Local(0))},
        {0x71, "RefOf", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x1400, 0, Op(AML_REF_OF_OP, {NameString("OBJ0")})},
        {0x72, "Add", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_ADD_OP, {Local(0), One(), Local(1)})},
        {0x73, "Concatenate", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C00, 0,
         Op(AML_CONCATENATE_OP, {String("a"), String("b"), no_target})},
        {0x74, "Subtract", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_SUBTRACT_OP, {Arg(0), One(), no_target})},
        {0x75, "Increment", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x3400, 0, Op(AML_INCREMENT_OP, {Local(2)})},
        {0x76, "Decrement", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x3400, 0, Op(AML_DECREMENT_OP, {NameString("CNT0")})},
        {0x77, "Multiply", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0,
         Op(AML_MULTIPLY_OP, {Integer(300), Integer(70000), Local(3)})},
        {0x78, "Divide", EXEC, AML_TYPE_EXEC_2A_2T_1R, 0x3C00, 0,
         Op(AML_DIVIDE_OP, {Arg(0), Integer(10), Local(0), Local(1)})},
        {0x79, "ShiftLeft", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_SHIFT_LEFT_OP, {One(), Integer(4), no_target})},
        {0x7A, "ShiftRight", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0,
         Op(AML_SHIFT_RIGHT_OP, {Ones(), Integer(60), no_target})},
        {0x7B, "And", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_BIT_AND_OP, {Arg(0), Integer(0xF0), Local(0)})},
        {0x7C, "NAnd", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_BIT_NAND_OP, {Arg(0), Arg(1), no_target})},
        {0x7D, "Or", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_BIT_OR_OP, {Arg(0), Arg(1), no_target})},
        {0x7E, "NOr", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_BIT_NOR_OP, {Arg(0), Arg(1), no_target})},
        {0x7F, "XOr", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0, Op(AML_BIT_XOR_OP, {Arg(0), Arg(1), no_target})},
        {0x80, "Not", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_BIT_NOT_OP, {Arg(0), Local(0)})},
        {0x81, "FindSetLeftBit", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0,
         Op(AML_FIND_SET_LEFT_BIT_OP, {Arg(0), no_target})},
        {0x82, "FindSetRightBit", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0,
         Op(AML_FIND_SET_RIGHT_BIT_OP, {Arg(0), no_target})},
        {0x83, "DerefOf", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x1400, 0, Op(AML_DEREF_OF_OP, {Local(0)})},
        {0x86, "Notify", EXEC, AML_TYPE_EXEC_2A_0T_0R, 0x1000, 0, Op(AML_NOTIFY_OP, {NameString("\\_TZ_.TZ00"), Integer(0x80)})},
        {0x87, "SizeOf", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x5400, 0, Op(AML_SIZE_OF_OP, {NameString("BUF0")})},
        {0x88, "Index", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x1C00, 0, Op(AML_INDEX_OP, {NameString("PKG0"), One(), no_target})},
        {0x89, "Match", EXEC, AML_TYPE_EXEC_6A_0T_1R, 0x3400, 0,
         Op(AML_MATCH_OP, {NameString("PKG0"), {1}, Integer(5), {0}, Zero(), Zero()})},
        {0x8A, "CreateDWordField", CREATE, AML_TYPE_CREATE_FIELD, 0x12A8, 14, CreateDWordField(buffer, Zero(), "DW00")},
        {0x8B, "CreateWordField", CREATE, AML_TYPE_CREATE_FIELD, 0x12A8, 14, CreateWordField(buffer, One(), "WD00")},
        {0x8C, "CreateByteField", CREATE, AML_TYPE_CREATE_FIELD, 0x12A8, 14, CreateByteField(buffer, Integer(7), "BY00")},
        {0x8D, "CreateBitField", CREATE, AML_TYPE_CREATE_FIELD, 0x12A8, 14, CreateBitField(Arg(0), Integer(63), "BT00")},
        {0x8E, "ObjectType", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x5400, 0, Op(AML_OBJECT_TYPE_OP, {NameString("^OBJ0")})},
        {0x90, "LAnd", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x3402, 0, Op(AML_LOGICAL_AND_OP, {Arg(0), Arg(1)})},
        {0x91, "LOr", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x3402, 0, Op(AML_LOGICAL_OR_OP, {Arg(0), Arg(1)})},
        {0x92, "LNot", EXEC, AML_TYPE_EXEC_1A_0T_1R, 0x3400, 0, Op(AML_LOGICAL_NOT_OP, {Arg(0)})},
        {0x93, "LEqual", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x3401, 0, Op(AML_LOGICAL_EQUAL_OP, {Arg(0), String("x")})},
        {0x94, "LGreater", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x3401, 0, Op(AML_LOGICAL_GREATER_OP, {Arg(0), Integer(3)})},
        {0x95, "LLess", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x3401, 0, Op(AML_LOGICAL_LESS_OP, {Arg(0), Integer(3)})},
        {0xA0, "If", CONTROL, AML_TYPE_CONTROL, 0x1000, 0, If(Arg(0), {Return(One())})},
        {0xA1, "Else", CONTROL, AML_TYPE_CONTROL, 0x1000, 0, Else({Return(Zero())})},
        {0xA2, "While", CONTROL, AML_TYPE_CONTROL, 0x1000, 0, While(Local(0), {Op(AML_DECREMENT_OP, {Local(0)}), Break()})},
        {0xA3, "Noop", CONTROL, AML_TYPE_CONTROL, 0x0000, 0, Noop()},
        {0xA4, "Return", CONTROL, AML_TYPE_CONTROL, 0x1000, 0, Return(Local(7))},
        {0xA5, "Break", CONTROL, AML_TYPE_CONTROL, 0x0000, 0, Break()},
        {0xCC, "BreakPoint", CONTROL, AML_TYPE_CONTROL, 0x0000, 0, BreakPoint()},
        {0xFF, "Ones", ARG, AML_TYPE_CONSTANT, 0x2000, 1, Ones()},
        {0x5B01, "Mutex", NAMED, AML_TYPE_NAMED_SIMPLE, 0x13C0, 9, Mutex("MUT0", 3)},
        {0x5B02, "Event", NAMED, AML_TYPE_NAMED_SIMPLE, 0x03C0, 7, Event("EVT0")},
        {0x5B12, "CondRefOf", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x1C00, 0, Op(AML_COND_REF_OF_OP, {NameString("OBJ0"), Local(0)})},
        {0x5B13, "CreateField", CREATE, AML_TYPE_CREATE_FIELD, 0x12B8, 14,
         CreateField(buffer, Integer(3), Integer(17), "FLD0")},
        {0x5B20, "Load", EXEC, AML_TYPE_EXEC_1A_1T_0R, 0x1800, 0, Op(AML_LOAD_OP, {NameString("RGN0"), Local(0)})},
        {0x5B21, "Stall", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_STALL_OP, {Integer(50)})},
        {0x5B22, "Sleep", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_SLEEP_OP, {Integer(1000)})},
        {0x5B23, "Acquire", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x1400, 0, Op(AML_ACQUIRE_OP, {NameString("MUT0"), {0xFF, 0xFF}})},
        {0x5B24, "Signal", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_SIGNAL_OP, {NameString("EVT0")})},
        {0x5B25, "Wait", EXEC, AML_TYPE_EXEC_2A_0T_1R, 0x1400, 0, Op(AML_WAIT_OP, {NameString("EVT0"), Integer(10)})},
        {0x5B26, "Reset", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_RESET_OP, {NameString("EVT0")})},
        {0x5B27, "Release", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_RELEASE_OP, {NameString("MUT0")})},
        {0x5B28, "FromBCD", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_FROM_BCD_OP, {Integer(0x99), no_target})},
        {0x5B29, "ToBCD", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_TO_BCD_OP, {Integer(99), Local(0)})},
        {0x5B2A, "Unload", EXEC, AML_TYPE_EXEC_1A_0T_0R, 0x1000, 0, Op(AML_UNLOAD_OP, {Local(0)})},
        {0x5B30, "Revision", ARG, AML_TYPE_CONSTANT, 0x0000, 1, Revision()},
        {0x5B31, "Debug", ARG, AML_TYPE_CONSTANT, 0x0000, 20, Debug()},
        {0x5B32, "Fatal", EXEC, AML_TYPE_EXEC_3A_0T_0R, 0x1000, 0,
         Op(AML_FATAL_OP, {{0x01}, {0x78, 0x56, 0x34, 0x12}, Arg(0)})},
        {0x5B80, "OperationRegion", NAMED, AML_TYPE_NAMED_COMPLEX, 0x13E0, 10,
         OperationRegion("RGN0", 0, Integer(0xFED40000), Integer(0x100))},
        {0x5B81, "Field", NAMED, AML_TYPE_NAMED_FIELD, 0x1310, 0,
         Field("RGN0", FieldFlags(1, false, 0), {NamedField("FLD0", 8), ReservedField(8), NamedField("FLD1", 16)})},
        {0x5B82, "Device", NAMED, AML_TYPE_NAMED_NO_OBJ, 0x13C0, 6, Device("DEV0", {Name("_UID", One())})},
        {0x5B83, "Processor", NAMED, AML_TYPE_NAMED_SIMPLE, 0x13C0, 12, Processor("CPU0", 1, 0x810, 6, {})},
        {0x5B84, "PowerResource", NAMED, AML_TYPE_NAMED_SIMPLE, 0x13C0, 11,
         PowerResource("PWR0", 0, 0, {Method("_STA", 0, false, 0, {Return(One())})})},
        {0x5B85, "ThermalZone", NAMED, AML_TYPE_NAMED_NO_OBJ, 0x13C0, 13,
         ThermalZone("TZ00", {Method("_TMP", 0, false, 0, {Return(Integer(3000))})})},
        {0x5B86, "IndexField", NAMED, AML_TYPE_NAMED_FIELD, 0x1310, 0,
         IndexField("IDX0", "DAT0", FieldFlags(1, true, 0), {NamedField("REG0", 8)})},
        {0x5B87, "BankField", NAMED, AML_TYPE_NAMED_FIELD, 0x1330, 18,
         BankField("RGN0", "BNK0", Integer(2), FieldFlags(1, false, 0), {AccessField(1, 0), NamedField("BF00", 32)})},
        {0xA6, "LNotEqual", INTERNAL, AML_TYPE_BOGUS, 0x3000, 0, {}},
        {0xA7, "LLessEqual", INTERNAL, AML_TYPE_BOGUS, 0x3000, 0, {}},
        {0xA8, "LGreaterEqual", INTERNAL, AML_TYPE_BOGUS, 0x3000, 0, {}},
        {0x2D, "-NamePath-", ARG, AML_TYPE_LITERAL, 0x0280, 20, {}},
        {0x35, "-MethodCall-", AML_CLASS_METHOD_CALL, AML_TYPE_METHOD_CALL, 0x1280, 8, {}},
        {0x33, "-ByteList-", ARG, AML_TYPE_LITERAL, 0x0000, 0, {}},
        {0x31, "-ReservedField-", INTERNAL, AML_TYPE_BOGUS, 0x0000, 0, {}},
        {0x30, "-NamedField-", INTERNAL, AML_TYPE_BOGUS, 0x03C0, 0, {}},
        {0x32, "-AccessField-", INTERNAL, AML_TYPE_BOGUS, 0x0000, 0, {}},
        {0x34, "-StaticString", INTERNAL, AML_TYPE_BOGUS, 0x0000, 0, {}},
        {0x36, "-Return Value-", AML_CLASS_RETURN_VALUE, AML_TYPE_RETURN, 0x1400, 0, {}},
        {0x0E, "QwordConst", ARG, AML_TYPE_LITERAL, 0x2000, 1, QWordConst(0x123456789ABCDEF0)},
        {0x13, "Package", CREATE, AML_TYPE_CREATE_OBJECT, 0x1020, 4, VarPackage(Arg(0), {Zero(), Zero()})},
        {0x84, "ConcatenateResTemplate", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C00, 0,
         Op(AML_CONCATENATE_TEMPLATE_OP, {Buffer({0x79, 0}), Buffer({0x79, 0}), no_target})},
        {0x85, "Mod", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C00, 0, Op(AML_MOD_OP, {Arg(0), Integer(3), Local(0)})},
        {0x8F, "CreateQWordField", CREATE, AML_TYPE_CREATE_FIELD, 0x12A8, 14, CreateQWordField(buffer, Zero(), "QW00")},
        {0x96, "ToBuffer", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_TO_BUFFER_OP, {String("ab"), no_target})},
        {0x97, "ToDecimalString", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0,
         Op(AML_TO_DECIMAL_STRING_OP, {Integer(123), Local(0)})},
        {0x98, "ToHexString", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_TO_HEX_STRING_OP, {Integer(123), no_target})},
        {0x99, "ToInteger", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x3C00, 0, Op(AML_TO_INTEGER_OP, {String("0x10"), Local(0)})},
        {0x9C, "ToString", EXEC, AML_TYPE_EXEC_2A_1T_1R, 0x3C00, 0, Op(AML_TO_STRING_OP, {buffer, Ones(), Local(0)})},
        {0x9D, "CopyObject", EXEC, AML_TYPE_EXEC_1A_1T_1R, 0x1C00, 0, Op(AML_COPY_OBJECT_OP, {Arg(0), NameString("OBJ0")})},
        {0x9E, "Mid", EXEC, AML_TYPE_EXEC_3A_1T_1R, 0x3C00, 0, Op(AML_MID_OP, {String("abcdef"), One(), Integer(3), Local(0)})},
        {0x9F, "Continue", CONTROL, AML_TYPE_CONTROL, 0x0000, 0, Continue()},
        {0x5B1F, "LoadTable", EXEC, AML_TYPE_EXEC_6A_0T_1R, 0x1400, 0,
         Op(AML_LOAD_TABLE_OP, {String("SSDT"), String(""), String(""), String(""), String(""), Zero()})},
        {0x5B88, "DataTableRegion", NAMED, AML_TYPE_NAMED_COMPLEX, 0x13E0, 10,
         DataTableRegion("DTR0", String("SSDT"), String(""), String(""))},
        {0x37, "[EvalSubTree]", NAMED, AML_TYPE_NAMED_NO_OBJ, 0x1380, 0, {}},
        {0x5B33, "Timer", EXEC, AML_TYPE_EXEC_0A_0T_1R, 0x0400, 0, Timer()},
        {0x38, "-ConnectField-", INTERNAL, AML_TYPE_BOGUS, 0x1000, 0, {}},
        {0x39, "-ExtAccessField-", INTERNAL, AML_TYPE_BOGUS, 0x0000, 0, {}},
        {0x15, "External", NAMED, AML_TYPE_NAMED_SIMPLE, 0x13C0, 0, External("\\_SB_.EXT0", 8, 2)},
        {0xA9, "Comment", ARG, AML_TYPE_LITERAL, 0x2000, 2, {}},
    };
    const char* local_names[] = {"Local0", "Local1", "Local2", "Local3", "Local4", "Local5", "Local6", "Local7"};
    for (uint32_t i = 0; i < 8; i++) {
        rows.push_back({static_cast<uint16_t>(AML_LOCAL0 + i), local_names[i], ARG, AML_TYPE_LOCAL_VARIABLE, 0, 20, Local(i)});
    }
    const char* arg_names[] = {"Arg0", "Arg1", "Arg2", "Arg3", "Arg4", "Arg5", "Arg6"};
    for (uint32_t i = 0; i < 7; i++) {
        rows.push_back({static_cast<uint16_t>(AML_ARG0 + i), arg_names[i], ARG, AML_TYPE_METHOD_ARGUMENT, 0, 20, Arg(i)});
    }
    return rows;
}

TEST(OpcodeTable, EveryRowHasItsNameClassTypeFlagsAndObjectType)
{
    for (const Row& row : ExpectedRows()) {
        SCOPED_TRACE(row.name);
        const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(row.opcode);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, row.name);
        EXPECT_STREQ(AcpiPsGetOpcodeName(row.opcode), row.name);
        EXPECT_EQ(info->opcode, row.opcode);
        EXPECT_EQ(info->op_class, row.op_class);
        EXPECT_EQ(info->type, row.type);
        EXPECT_EQ(info->flags, row.flags);
        EXPECT_EQ(info->object_type, row.object_type);
    }
}

// Builder output for each operator is read back through the row: the opcode
// found is the row's, and its argument grammar consumes exactly the term.
TEST(OpcodeTable, EveryRowDecodesItsBuiltTerm)
{
    for (const Row& row : ExpectedRows()) {
        if (row.sample.empty()) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const Aml& term = row.sample;
        AcpiAmlCursor cursor{term.data(), term.data() + term.size()};
        uint16_t opcode = 0;
        ASSERT_EQ(AcpiPsPeekOpcodeChecked(&cursor, &opcode), AE_OK);
        EXPECT_EQ(opcode, row.opcode);
        EXPECT_EQ(AcpiPsGetOpcodeSize(opcode), row.opcode > 0xFF ? 2u : 1u);
        ASSERT_EQ(zgtest::WalkTerm(&cursor), AE_OK);
        EXPECT_EQ(cursor.position, term.data() + term.size()) << "consumed " << cursor.position - term.data()
                                                              << " of " << term.size() << " bytes";
    }
}

// Every other value of both indexes, and everything beyond them, is a
// pseudo row: name characters, name prefixes, or the unknown row.
TEST(OpcodeTable, BytesThatAreNotOperatorsGetPseudoRows)
{
    std::set<uint16_t> known;
    for (const Row& row : ExpectedRows()) {
        known.insert(row.opcode);
    }
    std::vector<uint32_t> candidates;
    for (uint32_t value = 0; value <= 0xFF; value++) {
        candidates.push_back(value);
        candidates.push_back(0x5B00 + value);
    }
    for (uint32_t value : {0x0100u, 0x5A88u, 0x5C00u, 0x5C01u, 0xFFFFu}) {
        candidates.push_back(value);
    }

    for (uint32_t value : candidates) {
        const uint16_t opcode = static_cast<uint16_t>(value);
        if (known.count(opcode)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << value);
        const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(opcode);
        ASSERT_NE(info, nullptr);
        const bool name_char = value <= 0xFF && ((value >= 'A' && value <= 'Z') || value == '_');
        const bool prefix = value == 0x2E || value == 0x2F || value == 0x5C || value == 0x5E;
        if (name_char) {
            EXPECT_STREQ(info->name, "-ASCII_ONLY-");
            EXPECT_EQ(info->op_class, AML_CLASS_ASCII);
        } else if (prefix) {
            EXPECT_STREQ(info->name, "-PREFIX_ONLY-");
            EXPECT_EQ(info->op_class, AML_CLASS_PREFIX);
        } else {
            EXPECT_STREQ(info->name, "-UNKNOWN_OP-");
            EXPECT_EQ(info->op_class, AML_CLASS_UNKNOWN);
            EXPECT_EQ(info->object_type, ACPI_TYPE_INVALID);
        }
    }
    EXPECT_STREQ(AcpiPsGetOpcodeName(0x5B89), "-UNKNOWN_OP-") << "just beyond the long index";
    EXPECT_STREQ(AcpiPsGetOpcodeName(0x5B30), "Revision");
}

size_t ListLength(uint32_t list)
{
    size_t count = 0;
    for (; list != 0; list = AcpiArgNext(list)) {
        count++;
    }
    return count;
}

// An executable shape names its arguments and targets; an executed row must
// list exactly that many runtime operands and parse arguments.
TEST(OpcodeTable, ExecutedRowsListAsManyOperandsAsTheirShape)
{
    const size_t operands_by_type[] = {0, 1, 1, 2, 2, 2, 2, 3, 4, 3, 4, 6};
    for (const Row& row : ExpectedRows()) {
        const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(row.opcode);
        if (info->op_class != AML_CLASS_EXECUTE) {
            continue;
        }
        SCOPED_TRACE(row.name);
        ASSERT_LE(info->type, AML_TYPE_EXEC_MAX);
        ASSERT_NE(info->runtime_args, ARGI_INVALID_OPCODE);
        EXPECT_EQ(ListLength(info->runtime_args), operands_by_type[info->type]);
        EXPECT_EQ(ListLength(info->parse_args), operands_by_type[info->type]);
    }
}

TEST(OpcodeTable, ArgumentListsPackInTheirOwnOrder)
{
    struct Case {
        uint16_t opcode;
        uint32_t parse_args;
        uint32_t runtime_args;
    };
    const Case cases[] = {
        // Parse arguments first to last from the low bits; runtime operands last to first.
        {AML_STORE_OP, ARGP_TERMARG | ARGP_SUPERNAME << 5, ARGI_DATAREFOBJ << 5 | ARGI_STORE_TARGET},
        {AML_DIVIDE_OP, AcpiArgpList({ARGP_TERMARG, ARGP_TERMARG, ARGP_TARGET, ARGP_TARGET}),
         AcpiArgiList({ARGI_INTEGER, ARGI_INTEGER, ARGI_TARGETREF, ARGI_TARGETREF})},
        {AML_MATCH_OP,
         AcpiArgpList({ARGP_TERMARG, ARGP_BYTEDATA, ARGP_TERMARG, ARGP_BYTEDATA, ARGP_TERMARG, ARGP_TERMARG}),
         AcpiArgiList({ARGI_PACKAGE, ARGI_INTEGER, ARGI_COMPUTEDATA, ARGI_INTEGER, ARGI_COMPUTEDATA, ARGI_INTEGER})},
        {AML_LOAD_TABLE_OP, AcpiArgpList({ARGP_TERMARG, ARGP_TERMARG, ARGP_TERMARG, ARGP_TERMARG, ARGP_TERMARG, ARGP_TERMARG}),
         AcpiArgiList({ARGI_STRING, ARGI_STRING, ARGI_STRING, ARGI_STRING, ARGI_STRING, ARGI_ANY})},
        {AML_BUFFER_OP, AcpiArgpList({ARGP_PKGLENGTH, ARGP_TERMARG, ARGP_BYTELIST}), ARGI_INTEGER},
        {AML_BANK_FIELD_OP,
         AcpiArgpList({ARGP_PKGLENGTH, ARGP_NAMESTRING, ARGP_NAMESTRING, ARGP_TERMARG, ARGP_BYTEDATA, ARGP_FIELDLIST}),
         ARGI_INTEGER},
        {AML_MID_OP, AcpiArgpList({ARGP_TERMARG, ARGP_TERMARG, ARGP_TERMARG, ARGP_TARGET}),
         AcpiArgiList({ARGI_BUFFER_OR_STRING, ARGI_INTEGER, ARGI_INTEGER, ARGI_TARGETREF})},
        {AML_NAME_OP, AcpiArgpList({ARGP_NAME, ARGP_DATAOBJ}), ARGI_INVALID_OPCODE},
        {AML_CONTINUE_OP, 0, ARGI_INVALID_OPCODE},
        {AML_BREAK_OP, 0, 0},
        {AML_TIMER_OP, 0, 0},
    };
    for (const Case& c : cases) {
        const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(c.opcode);
        SCOPED_TRACE(info->name);
        EXPECT_EQ(info->parse_args, c.parse_args);
        EXPECT_EQ(info->runtime_args, c.runtime_args);
    }
    // The last runtime operand of Store is the one in the low bits.
    EXPECT_EQ(AcpiArgCurrent(AcpiPsGetOpcodeInfo(AML_STORE_OP)->runtime_args), ARGI_STORE_TARGET);
}

TEST(OpcodeTable, OpcodeSizesAndArgumentCounts)
{
    struct SizeCase {
        uint32_t opcode;
        uint32_t size;
    };
    for (const SizeCase& c : {SizeCase{0x00, 1}, {0xFF, 1}, {0x100, 2}, {0x5B01, 2}, {0x5B88, 2}, {0xFFFF, 2}}) {
        EXPECT_EQ(AcpiPsGetOpcodeSize(c.opcode), c.size) << std::hex << c.opcode;
    }

    const uint32_t counts[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 6};
    for (uint32_t type = 0; type <= AML_TYPE_EXEC_MAX; type++) {
        EXPECT_EQ(AcpiPsGetArgumentCount(type), counts[type]) << "type " << type;
    }
    for (uint32_t type : {uint32_t{AML_TYPE_LITERAL}, uint32_t{AML_TYPE_BOGUS}, 0xFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(AcpiPsGetArgumentCount(type), 0u) << "type " << type;
    }
}

}  // namespace
