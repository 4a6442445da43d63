// The opcode table is checked through its properties: every value a lookup
// can be asked for lands on the right row, and each row's class, shape, flags
// and argument lists agree with one another.  A few rows are spelled out in
// full, and every operator reads back a term the builder wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acpi/include/parseop.h"
#include "acpi/include/types.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/parser/term_walker.h"
#include "tests/support/aml_builder.h"

namespace {

using namespace zgtest::aml;

// Both ends are inclusive, so a value standing alone is written with first equal to last, as in
// {0x06, 0x06}.
struct Range {
    uint16_t first;
    uint16_t last;
};

// The values that have a row of their own: the AML operators, and the
// internal opcodes, whose byte values the short index maps as well.
constexpr Range kOperatorRanges[] = {
    {0x00, 0x01}, {0x06, 0x06}, {0x08, 0x08}, {0x0A, 0x0E}, {0x10, 0x15}, {0x2D, 0x2D},
    {0x30, 0x39}, {0x60, 0x6E}, {0x70, 0x99}, {0x9C, 0xA9}, {0xCC, 0xCC}, {0xFF, 0xFF},
    {0x5B01, 0x5B02}, {0x5B12, 0x5B13}, {0x5B1F, 0x5B2A}, {0x5B30, 0x5B33}, {0x5B80, 0x5B88},
};

// Answers from the hand-kept ranges rather than from the lookup, so the tests have an expectation
// independent of the code they check. A row added to the table needs its value added to the ranges
// too, or the lookup test will expect a pseudo row for it. For example, 0x5B88 is the end of the
// last range and has a row, while 0x5B89 has none.
bool HasOwnRow(uint16_t opcode)
{
    for (const Range& range : kOperatorRanges) {
        if (opcode >= range.first && opcode <= range.last) {
            return true;
        }
    }
    return false;
}

// Rows no valid term selects: the ops the parser makes itself, and Comment.
bool NoTermSelects(uint16_t opcode)
{
    // The middle test is a numeric range, so it depends on the internal opcodes between these two
    // constants having consecutive values with no ordinary operator among them.
    return opcode == AML_INT_NAMEPATH_OP || (opcode >= AML_INT_NAMEDFIELD_OP && opcode <= AML_INT_EXTACCESSFIELD_OP) ||
           opcode == AML_COMMENT_OP;
}

// Every value a lookup may be asked for: each first byte, each byte after
// the extended prefix, and values beyond both indexes.
std::vector<uint16_t> EveryOpcodeValue()
{
    // The result alternates between one-byte and extended values, so callers must not expect
    // ascending order. It holds no duplicates, because the five extra values lie outside both 0x00
    // to 0xFF and 0x5B00 to 0x5BFF.
    std::vector<uint16_t> values;
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 0xFF to 0 and the
    // loop would not end.
    for (uint16_t byte = 0; byte <= 0xFF; byte++) {
        values.push_back(byte);
        // Byte 0x88 gives 0x5B88, a real operator, and byte 0x89 gives 0x5B89, which has no row.
        // Running to 0x5BFF therefore also covers the values past the last extended operator.
        values.push_back(static_cast<uint16_t>(0x5B00 | byte));
    }
    // These catch a lookup that ignores part of the high byte. 0x5A88 and 0x5C01 end in the low
    // bytes of real rows (0x5B88 and 0x01) but must not find them; 0x0100 is the first value too
    // large for one byte and 0xFFFF is the largest a uint16_t holds.
    for (uint16_t value : {0x0100, 0x5A88, 0x5C00, 0x5C01, 0xFFFF}) {
        values.push_back(value);
    }
    return values;
}

// The rows of the operators, one per opcode with a row.
std::vector<const AcpiOpcodeInfo*> OperatorRows()
{
    // The pointers are whatever the lookup returns, without a null check. The tests built on this
    // list therefore rest on the lookup test, which checks that each such value gives a non-null
    // row carrying its own opcode.
    std::vector<const AcpiOpcodeInfo*> rows;
    for (uint16_t value : EveryOpcodeValue()) {
        if (HasOwnRow(value)) {
            rows.push_back(AcpiPsGetOpcodeInfo(value));
        }
    }
    return rows;
}

// Unpacks the grammar list from the low bits upward, which is the order the arguments have in the
// AML. Store's list, ARGP_TERMARG | ARGP_SUPERNAME << 5, becomes {ARGP_TERMARG, ARGP_SUPERNAME}.
std::vector<uint32_t> ParseCodes(const AcpiOpcodeInfo* row)
{
    std::vector<uint32_t> codes;
    // The loop stops when nothing but zero bits remain, not at the first zero code. A hole in the
    // middle of a list therefore appears as a 0 in the result, which the well-formedness test
    // looks for.
    for (uint32_t list = row->parse_args; list != 0; list = AcpiArgNext(list)) {
        codes.push_back(AcpiArgCurrent(list));
    }
    return codes;
}

// Runtime operands first to last; the packed list holds the last lowest.
std::vector<uint32_t> RuntimeKinds(const AcpiOpcodeInfo* row)
{
    // ARGI_INVALID_OPCODE is a marker and not a packed list, so tests that judge every kind rule
    // it out before calling this. A value of 0 is a real list with no operands and gives an empty
    // vector.
    std::vector<uint32_t> kinds;
    for (uint32_t list = row->runtime_args; list != 0; list = AcpiArgNext(list)) {
        // Inserting at the front undoes the reversed packing. For Store, ARGI_STORE_TARGET is
        // unpacked first and then pushed back by ARGI_DATAREFOBJ, giving {ARGI_DATAREFOBJ,
        // ARGI_STORE_TARGET}, so index i here matches index i of ParseCodes.
        kinds.insert(kinds.begin(), AcpiArgCurrent(list));
    }
    return kinds;
}

// True when the row has every one of the flags.
bool Has(const AcpiOpcodeInfo* row, uint16_t flags)
{
    // Comparing with the whole mask matters when several flags are passed: a plain nonzero test
    // would accept a row that has AML_NSOBJECT but lacks AML_NSNODE. To ask that none of several
    // flags is set, the tests mask row->flags directly instead.
    return (row->flags & flags) == flags;
}

// Sorts every value into one of four outcomes: a row of its own, the name character row, the
// prefix row or the unknown row. The unknown row is fetched first through 0x5B89, and its address
// is then the expected answer for every value that fits no other outcome.
TEST(OpcodeTable, EveryValueLooksUpItsOwnRowOrAPseudoRow)
{
    const AcpiOpcodeInfo* const unknown = AcpiPsGetOpcodeInfo(0x5B89);
    // An assertion that stops the test, because the later comparisons by address mean nothing if
    // this is not the unknown row.
    ASSERT_STREQ(unknown->name, "-UNKNOWN_OP-");
    EXPECT_EQ(unknown->op_class, AML_CLASS_UNKNOWN);
    EXPECT_EQ(unknown->object_type, ACPI_TYPE_INVALID);

    for (uint16_t value : EveryOpcodeValue()) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << value);
        const AcpiOpcodeInfo* row = AcpiPsGetOpcodeInfo(value);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(AcpiPsGetOpcodeName(value), row->name);
        if (HasOwnRow(value)) {
            EXPECT_EQ(row->opcode, value);
            // These three classes belong to the pseudo rows checked further down, so an operator
            // carrying one could not be told from a byte that is no operator.
            EXPECT_NE(row->op_class, AML_CLASS_UNKNOWN);
            EXPECT_NE(row->op_class, AML_CLASS_ASCII);
            EXPECT_NE(row->op_class, AML_CLASS_PREFIX);
            continue;
        }
        // Pseudo rows share one opcode value, so the value that was looked up cannot be recovered
        // from the row.
        EXPECT_EQ(row->opcode, AML_PSEUDO_OPCODE);
        // Digits are left out although names may contain them: '0' to '9' are 0x30 to 0x39, which
        // the short index gives to internal opcodes, so HasOwnRow has already claimed them.
        // Letters run from 0x41 to 0x5A and the underscore is 0x5F.
        const bool name_char = value <= 0xFF && ((value >= 'A' && value <= 'Z') || value == '_');
        // These are the bytes that begin a name without being part of a segment: the dual and
        // multiple name prefixes, the root backslash and the parent caret. The extended opcode
        // prefix 0x5B is not among them, so looked up alone it must give the unknown row.
        const bool prefix = value == 0x2E || value == 0x2F || value == 0x5C || value == 0x5E;
        if (name_char) {
            EXPECT_STREQ(row->name, "-ASCII_ONLY-");
            EXPECT_EQ(row->op_class, AML_CLASS_ASCII);
        } else if (prefix) {
            EXPECT_STREQ(row->name, "-PREFIX_ONLY-");
            EXPECT_EQ(row->op_class, AML_CLASS_PREFIX);
        } else {
            // Compares addresses, not contents, so the lookup has to return the one shared row and
            // not an equal copy.
            EXPECT_EQ(row, unknown);
        }
    }
}

// Names identify rows in messages and dumps; only the two Package encodings share one.
TEST(OpcodeTable, RowNamesAreDistinct)
{
    std::map<std::string, uint16_t> seen;
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        SCOPED_TRACE(row->name);
        ASSERT_NE(row->name[0], '\0');
        // emplace leaves an existing entry untouched, so on a repeated name the iterator still
        // gives the opcode that was seen first, while row->opcode is the second one.
        const auto [it, inserted] = seen.emplace(row->name, row->opcode);
        if (!inserted) {
            EXPECT_EQ(std::string(row->name), "Package");
            // Comparing sets makes the order of the two encodings irrelevant. A third row named
            // Package would fail here, because its opcode paired with the first one seen is a
            // different set.
            EXPECT_EQ(std::set<uint16_t>({it->second, row->opcode}),
                      std::set<uint16_t>({AML_PACKAGE_OP, AML_VARIABLE_PACKAGE_OP}));
        }
    }
}

// An op keeps its row's name in a field of fixed size: cut to fit with room
// for the terminator, and zero after it, for every value an op may carry.
TEST(OpcodeTable, OpNamesAreRowNamesCutToTheFieldAndZeroFilled)
{
    for (uint16_t value : EveryOpcodeValue()) {
        const AcpiOpcodeInfo* row = AcpiPsGetOpcodeInfo(value);
        SCOPED_TRACE(row->name);
        std::string expected(row->name);
        // The first resize cuts a long name or pads a short one with zeros, leaving one byte free;
        // the second adds that byte as the terminator. With the expected cut to
        // \"-ExtAccessField\", which is 15 characters, the field works out at 16 bytes.
        expected.resize(ACPI_MAX_PARSEOP_NAME - 1);
        expected.resize(ACPI_MAX_PARSEOP_NAME);
        // Passing the length makes the string include every byte of the field. Built from the
        // pointer alone it would end at the first zero, and stale bytes after the terminator would
        // go unnoticed.
        EXPECT_EQ(std::string(AcpiPsGetOpName(row), ACPI_MAX_PARSEOP_NAME), expected);
    }
    // The longest name loses its last character.
    EXPECT_EQ(std::string(AcpiPsGetOpName(AcpiPsGetOpcodeInfo(AML_INT_EXTACCESSFIELD_OP))), "-ExtAccessField");
}

// The parse loop relies on the shape of the grammar lists: a package length
// comes first, a list runs to that package's end and so comes last, and no
// code lies outside the grammar.
TEST(OpcodeTable, ArgumentListsAreWellFormed)
{
    // The codes that stand for a run of items with no count of their own; the end of the enclosing
    // package is what stops them.
    const std::set<uint32_t> lists = {ARGP_BYTELIST, ARGP_DATAOBJLIST, ARGP_FIELDLIST, ARGP_OBJLIST, ARGP_TERMLIST};
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        SCOPED_TRACE(row->name);
        const std::vector<uint32_t> codes = ParseCodes(row);
        EXPECT_LE(codes.size(), AML_MAX_ARGS);
        for (size_t i = 0; i < codes.size(); i++) {
            // Just an inner code can be zero here, since unpacking stops once the rest of the list
            // is zero. A list packed as A, 0, B would be reported at the 0.
            EXPECT_NE(codes[i], 0u) << "a gap before code " << i + 1;
            EXPECT_LE(codes[i], ARGP_MAX) << "code " << i;
            if (codes[i] == ARGP_PKGLENGTH) {
                EXPECT_EQ(i, 0u) << "a package length after other arguments";
            }
            if (lists.count(codes[i])) {
                // Buffer shows the required shape: its codes are {ARGP_PKGLENGTH, ARGP_TERMARG,
                // ARGP_BYTELIST}, so the list sits at index 2 of 3 and index 0 holds the length
                // that bounds it.
                EXPECT_EQ(i + 1, codes.size()) << "a list before other arguments";
                EXPECT_EQ(codes[0], ARGP_PKGLENGTH) << "a list without a package to end it";
            }
        }
        // Rows with the marker have no operand list to unpack. Rows with 0 do go through and
        // simply yield no kinds.
        if (row->runtime_args != ARGI_INVALID_OPCODE) {
            const std::vector<uint32_t> kinds = RuntimeKinds(row);
            EXPECT_LE(kinds.size(), AML_MAX_ARGS);
            for (uint32_t kind : kinds) {
                EXPECT_NE(kind, 0u) << "a gap in the operands";
                EXPECT_LE(kind, ARGI_MAX);
            }
        }
    }
}

// Each class has its own execution shapes, and what a row creates follows from them.
TEST(OpcodeTable, ClassShapeAndObjectTypeAgree)
{
    // Maps a class to the execution types its rows may have. AML_CLASS_EXECUTE is absent because
    // the loop handles it before the search; a row of any other class missing from this map stops
    // the test, so a new class needs an entry.
    const std::map<uint8_t, std::set<uint8_t>> shapes_of_class = {
        {AML_CLASS_CONTROL, {AML_TYPE_CONTROL}},
        {AML_CLASS_CREATE, {AML_TYPE_CREATE_FIELD, AML_TYPE_CREATE_OBJECT}},
        {AML_CLASS_ARGUMENT, {AML_TYPE_LITERAL, AML_TYPE_CONSTANT, AML_TYPE_LOCAL_VARIABLE, AML_TYPE_METHOD_ARGUMENT}},
        {AML_CLASS_NAMED_OBJECT,
         {AML_TYPE_NAMED_NO_OBJ, AML_TYPE_NAMED_FIELD, AML_TYPE_NAMED_SIMPLE, AML_TYPE_NAMED_COMPLEX}},
        {AML_CLASS_INTERNAL, {AML_TYPE_BOGUS}},
        {AML_CLASS_RETURN_VALUE, {AML_TYPE_RETURN}},
        {AML_CLASS_METHOD_CALL, {AML_TYPE_METHOD_CALL}},
    };
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        SCOPED_TRACE(row->name);
        if (row->op_class == AML_CLASS_EXECUTE) {
            // One comparison is enough because the executable shapes are numbered from 0 up to
            // AML_TYPE_EXEC_MAX.
            EXPECT_LE(row->type, AML_TYPE_EXEC_MAX);
            EXPECT_EQ(row->object_type, ACPI_TYPE_ANY) << "an operator creates no object";
            continue;
        }
        const auto shapes = shapes_of_class.find(row->op_class);
        // The conversion to int is for the message: a uint8_t would be streamed as a character
        // instead of a number.
        ASSERT_NE(shapes, shapes_of_class.end()) << "class " << int{row->op_class};
        EXPECT_EQ(shapes->second.count(row->type), 1u) << "type " << int{row->type};

        // Only types that settle the object type are listed. Others, such as literals and
        // constants, vary by row: Revision has type 1 and -NamePath- has type 20, so they fall to
        // the default without a check.
        switch (row->type) {
        case AML_TYPE_CONTROL:
            EXPECT_EQ(row->object_type, ACPI_TYPE_ANY);
            break;
        case AML_TYPE_CREATE_FIELD:
            EXPECT_EQ(row->object_type, ACPI_TYPE_BUFFER_FIELD);
            break;
        case AML_TYPE_CREATE_OBJECT:
            EXPECT_TRUE(row->object_type == ACPI_TYPE_BUFFER || row->object_type == ACPI_TYPE_PACKAGE);
            break;
        case AML_TYPE_LOCAL_VARIABLE:
        case AML_TYPE_METHOD_ARGUMENT:
            EXPECT_EQ(row->object_type, ACPI_TYPE_LOCAL_REFERENCE);
            break;
        default:
            break;
        }
    }
}

// An executable shape says how many arguments (A), targets (T) and results
// (R) the operator has; its flags and both operand lists must say the same.
TEST(OpcodeTable, ExecutedRowsMatchTheirShape)
{
    // arguments counts the inputs alone. The length of a row's operand lists is arguments plus
    // targets, and the result is not part of either list.
    struct Shape {
        uint32_t arguments;
        uint32_t targets;
        bool result;
    };
    const std::map<uint8_t, Shape> shapes = {
        {AML_TYPE_EXEC_0A_0T_1R, {0, 0, true}},  {AML_TYPE_EXEC_1A_0T_0R, {1, 0, false}},
        {AML_TYPE_EXEC_1A_0T_1R, {1, 0, true}},  {AML_TYPE_EXEC_1A_1T_0R, {1, 1, false}},
        {AML_TYPE_EXEC_1A_1T_1R, {1, 1, true}},  {AML_TYPE_EXEC_2A_0T_0R, {2, 0, false}},
        {AML_TYPE_EXEC_2A_0T_1R, {2, 0, true}},  {AML_TYPE_EXEC_2A_1T_1R, {2, 1, true}},
        {AML_TYPE_EXEC_2A_2T_1R, {2, 2, true}},  {AML_TYPE_EXEC_3A_0T_0R, {3, 0, false}},
        {AML_TYPE_EXEC_3A_1T_1R, {3, 1, true}},  {AML_TYPE_EXEC_6A_0T_1R, {6, 0, true}},
    };
    // A target may be written in more than one grammatical form: Store takes ARGP_SUPERNAME where
    // Divide takes ARGP_TARGET. Likewise a target is resolved as one of several kinds, so both
    // checks test membership and not one fixed code.
    const std::set<uint32_t> target_grammar = {ARGP_TARGET, ARGP_SUPERNAME, ARGP_SIMPLENAME};
    const std::set<uint32_t> target_kinds = {ARGI_TARGETREF, ARGI_FIXED_TARGET, ARGI_SIMPLE_TARGET,
                                             ARGI_STORE_TARGET};
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        if (row->op_class != AML_CLASS_EXECUTE) {
            continue;
        }
        SCOPED_TRACE(row->name);
        const auto found = shapes.find(row->type);
        ASSERT_NE(found, shapes.end());
        const Shape& shape = found->second;
        const uint32_t operands = shape.arguments + shape.targets;

        // The parser's count leaves targets out. Divide has four operands but must report 2 here,
        // with its two targets showing through AML_HAS_TARGET instead.
        EXPECT_EQ(AcpiPsGetArgumentCount(row->type), shape.arguments);
        // Equality checks both directions, so a row without operands, such as Timer, must also
        // lack the flag.
        EXPECT_EQ(Has(row, AML_HAS_ARGS), operands > 0);
        EXPECT_EQ(Has(row, AML_HAS_TARGET), shape.targets > 0);
        EXPECT_EQ(Has(row, AML_HAS_RETVAL), shape.result);

        ASSERT_NE(row->runtime_args, ARGI_INVALID_OPCODE);
        const std::vector<uint32_t> codes = ParseCodes(row);
        const std::vector<uint32_t> kinds = RuntimeKinds(row);
        // Both sizes are asserted before the loop below indexes the two vectors; a short list
        // would otherwise be read past its end.
        ASSERT_EQ(codes.size(), operands);
        ASSERT_EQ(kinds.size(), operands);
        // Targets follow the arguments in both lists. For Divide, arguments is 2 and operands is
        // 4, so indexes 2 and 3 are examined.
        for (uint32_t i = shape.arguments; i < operands; i++) {
            EXPECT_EQ(target_grammar.count(codes[i]), 1u) << "target " << i << " parsed as code " << codes[i];
            EXPECT_EQ(target_kinds.count(kinds[i]), 1u) << "target " << i << " resolved as kind " << kinds[i];
        }
        // The flag implies the complete operand pattern, but not the reverse: a row of the same
        // type with other operand kinds is accepted as long as it does not carry AML_MATH. The two
        // logical flags below work the same way.
        if (Has(row, AML_MATH)) {
            EXPECT_EQ(row->type, AML_TYPE_EXEC_2A_1T_1R);
            EXPECT_EQ(kinds, (std::vector<uint32_t>{ARGI_INTEGER, ARGI_INTEGER, ARGI_TARGETREF}));
        }
        // A comparison of two values, or a logical operator on two integers.
        if (Has(row, AML_LOGICAL)) {
            EXPECT_EQ(row->type, AML_TYPE_EXEC_2A_0T_1R);
            EXPECT_EQ(kinds, (std::vector<uint32_t>{ARGI_COMPUTEDATA, ARGI_COMPUTEDATA}));
        }
        if (Has(row, AML_LOGICAL_NUMERIC)) {
            EXPECT_EQ(row->type, AML_TYPE_EXEC_2A_0T_1R);
            EXPECT_EQ(kinds, (std::vector<uint32_t>{ARGI_INTEGER, ARGI_INTEGER}));
        }
    }
}

// Flags the parser acts on, against the grammar of rows that are not executed.
TEST(OpcodeTable, FlagsOfDeclarationsAndTermsFollowTheirGrammar)
{
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        SCOPED_TRACE(row->name);
        const std::vector<uint32_t> codes = ParseCodes(row);
        switch (row->op_class) {
        case AML_CLASS_CONTROL:
            EXPECT_EQ(Has(row, AML_HAS_ARGS), !codes.empty());
            // A zero result means that none of the three flags is set, which Has cannot express
            // because it asks for all of them.
            EXPECT_EQ(row->flags & (AML_HAS_TARGET | AML_HAS_RETVAL | AML_NAMED), 0);
            break;

        case AML_CLASS_CREATE:
            // The operands are evaluated later from the kept AML.
            EXPECT_TRUE(Has(row, AML_HAS_ARGS));
            EXPECT_TRUE(Has(row, AML_DEFER));
            EXPECT_FALSE(Has(row, AML_NAMED)) << "a field creator's name is its last argument";
            // Separates the two shapes of this class: creators of buffer fields carry AML_CREATE,
            // while Buffer and Package must not.
            EXPECT_EQ(Has(row, AML_CREATE), row->type == AML_TYPE_CREATE_FIELD);
            if (row->type == AML_TYPE_CREATE_FIELD) {
                const std::vector<uint32_t> kinds = RuntimeKinds(row);
                // Calling back() on an empty vector is undefined, so both lists have to be known
                // non-empty before the next lines.
                ASSERT_FALSE(codes.empty() || kinds.empty());
                // The new field's name comes last in the grammar and in the operands, where it is
                // taken as a reference to the field and not as a value.
                EXPECT_EQ(codes.back(), ARGP_NAME);
                EXPECT_EQ(kinds.back(), ARGI_REFERENCE);
                EXPECT_TRUE(Has(row, AML_NSOBJECT | AML_NSNODE));
            }
            break;

        case AML_CLASS_NAMED_OBJECT: {
            EXPECT_TRUE(Has(row, AML_NSOBJECT | AML_NSOPCODE)) << "a declaration";
            // A named op is built once its name is read; the deferred walk's root is never read from AML.
            const bool names_first =
                std::find(codes.begin(), codes.end(), ARGP_NAME) != codes.end() && row->opcode != AML_INT_EVAL_SUBTREE_OP;
            // Holds both ways: a row whose grammar has no ARGP_NAME, such as BankField with its
            // two name strings, must not be marked AML_NAMED, because it refers to existing
            // objects and declares none itself.
            EXPECT_EQ(Has(row, AML_NAMED), names_first);
            if (names_first) {
                // What comes before the name is gathered before the op exists: nothing that is a term.
                for (uint32_t code : codes) {
                    // Stops at the name, since what follows it may be terms.
                    if (code == ARGP_NAME) {
                        break;
                    }
                    EXPECT_TRUE(code == ARGP_PKGLENGTH || code == ARGP_NAMESTRING) << "code " << code;
                }
            }
            // The name and the package length do not count as arguments for AML_HAS_ARGS, so a
            // declaration made of nothing else must leave the flag clear.
            bool other_arguments = false;
            for (uint32_t code : codes) {
                other_arguments |= code != ARGP_NAME && code != ARGP_PKGLENGTH;
            }
            EXPECT_EQ(Has(row, AML_HAS_ARGS), other_arguments);
            if (names_first) {
                // A declaration with a body of terms declares a scope; the loop
                // relies on it to skip a body whose declaration failed.
                const bool body = codes.back() == ARGP_TERMLIST || codes.back() == ARGP_OBJLIST;
                // The call's result is turned into a bool before it is compared, and equality
                // covers both directions: a type that opens a scope needs a body, and a row with a
                // body needs a type that opens a scope.
                EXPECT_EQ(AcpiNsOpensScope(row->object_type) != 0, body) << "object type " << int{row->object_type};
            }
            // The empty check must come first, because codes.back() needs at least one element.
            const bool field_list = !codes.empty() && codes.back() == ARGP_FIELDLIST;
            EXPECT_EQ(row->type == AML_TYPE_NAMED_FIELD, field_list);
            EXPECT_EQ(Has(row, AML_FIELD), field_list);
            break;
        }

        case AML_CLASS_ARGUMENT:
            // Literals and constants keep their value in the op itself.
            EXPECT_EQ(row->flags & (AML_HAS_ARGS | AML_NAMED | AML_HAS_TARGET), 0);
            // -NamePath- counts as a literal here too, so it needs a grammar code for the name
            // that is read. Constants, locals and method arguments take no bytes beyond their
            // opcode.
            if (row->type == AML_TYPE_LITERAL) {
                EXPECT_FALSE(codes.empty()) << "a literal is decoded from its bytes";
            } else {
                EXPECT_TRUE(codes.empty()) << "the opcode alone is the term";
                // Zero is the empty operand list, which is distinct from ARGI_INVALID_OPCODE.
                EXPECT_EQ(row->runtime_args, 0u);
            }
            break;

        // Executable rows land here because the shape test already covers them; method calls,
        // return values and internal rows have no rule in this test.
        default:
            break;
        }
    }
}

// Only SizeOf and ObjectType see their operand unresolved, and a row that
// may create a missing name is one that declares a namespace object.
TEST(OpcodeTable, RareFlagsBelongToTheirFewRows)
{
    // Gathers the rows with the flag and compares the whole set at the end, so both an unexpected
    // row and a missing one fail.
    std::set<uint16_t> unresolved;
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        if (Has(row, AML_NO_OPERAND_RESOLVE)) {
            unresolved.insert(row->opcode);
        }
        if (Has(row, AML_NSNODE)) {
            EXPECT_TRUE(Has(row, AML_NSOBJECT)) << row->name;
        }
    }
    EXPECT_EQ(unresolved, (std::set<uint16_t>{AML_SIZE_OF_OP, AML_OBJECT_TYPE_OP}));
}

// A term of each operator, written by the builder.
std::vector<std::pair<uint16_t, Aml>> SampleTerms()
{
    // An omitted target is still encoded, as a null name, so these terms keep the full number of
    // operands that the grammar reads.
    const Aml no_target = NullName();
    const Aml buffer = Buffer({1, 2, 3, 4, 5, 6, 7, 8});
    // The terms are decoded but not executed, so names such as OBJ0 need not exist and Else can
    // stand without an If. Bare byte lists are operands that the grammar reads as raw data:
    // Match's {1} and {0} fill its two ARGP_BYTEDATA places, where Integer would write a term
    // instead. An operator row that AML can hold must have an entry here, or the decoding test
    // fails its final count.
    std::vector<std::pair<uint16_t, Aml>> samples = {
        {AML_ZERO_OP, Zero()},
        {AML_ONE_OP, One()},
        {AML_ALIAS_OP, Alias("\\_SB_.SRC_", "DST_")},
        {AML_NAME_OP, Name("NAM0", Package({One(), String("x")}))},
        {AML_BYTE_OP, ByteConst(0x12)},
        {AML_WORD_OP, WordConst(0x1234)},
        {AML_DWORD_OP, DWordConst(0x12345678)},
        {AML_STRING_OP, String("text")},
        {AML_QWORD_OP, QWordConst(0x123456789ABCDEF0)},
        {AML_SCOPE_OP, Scope("\\_SB_", {Name("X___", Zero())})},
        {AML_BUFFER_OP, buffer},
        {AML_PACKAGE_OP, Package({One(), Package({}), String("s")})},
        {AML_VARIABLE_PACKAGE_OP, VarPackage(Arg(0), {Zero(), Zero()})},
        {AML_METHOD_OP, Method("MTH0", 2, true, 3, {Return(Arg(1))})},
        {AML_EXTERNAL_OP, External("\\_SB_.EXT0", 8, 2)},
        {AML_STORE_OP, Store(Integer(7), Local(0))},
        {AML_REF_OF_OP, Op(AML_REF_OF_OP, {NameString("OBJ0")})},
        {AML_ADD_OP, Op(AML_ADD_OP, {Local(0), One(), Local(1)})},
        {AML_CONCATENATE_OP, Op(AML_CONCATENATE_OP, {String("a"), String("b"), no_target})},
        {AML_SUBTRACT_OP, Op(AML_SUBTRACT_OP, {Arg(0), One(), no_target})},
        {AML_INCREMENT_OP, Op(AML_INCREMENT_OP, {Local(2)})},
        {AML_DECREMENT_OP, Op(AML_DECREMENT_OP, {NameString("CNT0")})},
        {AML_MULTIPLY_OP, Op(AML_MULTIPLY_OP, {Integer(300), Integer(70000), Local(3)})},
        {AML_DIVIDE_OP, Op(AML_DIVIDE_OP, {Arg(0), Integer(10), Local(0), Local(1)})},
        {AML_SHIFT_LEFT_OP, Op(AML_SHIFT_LEFT_OP, {One(), Integer(4), no_target})},
        {AML_SHIFT_RIGHT_OP, Op(AML_SHIFT_RIGHT_OP, {Ones(), Integer(60), no_target})},
        {AML_BIT_AND_OP, Op(AML_BIT_AND_OP, {Arg(0), Integer(0xF0), Local(0)})},
        {AML_BIT_NAND_OP, Op(AML_BIT_NAND_OP, {Arg(0), Arg(1), no_target})},
        {AML_BIT_OR_OP, Op(AML_BIT_OR_OP, {Arg(0), Arg(1), no_target})},
        {AML_BIT_NOR_OP, Op(AML_BIT_NOR_OP, {Arg(0), Arg(1), no_target})},
        {AML_BIT_XOR_OP, Op(AML_BIT_XOR_OP, {Arg(0), Arg(1), no_target})},
        {AML_BIT_NOT_OP, Op(AML_BIT_NOT_OP, {Arg(0), Local(0)})},
        {AML_FIND_SET_LEFT_BIT_OP, Op(AML_FIND_SET_LEFT_BIT_OP, {Arg(0), no_target})},
        {AML_FIND_SET_RIGHT_BIT_OP, Op(AML_FIND_SET_RIGHT_BIT_OP, {Arg(0), no_target})},
        {AML_DEREF_OF_OP, Op(AML_DEREF_OF_OP, {Local(0)})},
        {AML_CONCATENATE_TEMPLATE_OP,
         Op(AML_CONCATENATE_TEMPLATE_OP, {Buffer({0x79, 0}), Buffer({0x79, 0}), no_target})},
        {AML_MOD_OP, Op(AML_MOD_OP, {Arg(0), Integer(3), Local(0)})},
        {AML_NOTIFY_OP, Op(AML_NOTIFY_OP, {NameString("\\_TZ_.TZ00"), Integer(0x80)})},
        {AML_SIZE_OF_OP, Op(AML_SIZE_OF_OP, {NameString("BUF0")})},
        {AML_INDEX_OP, Op(AML_INDEX_OP, {NameString("PKG0"), One(), no_target})},
        {AML_MATCH_OP, Op(AML_MATCH_OP, {NameString("PKG0"), {1}, Integer(5), {0}, Zero(), Zero()})},
        {AML_CREATE_DWORD_FIELD_OP, CreateDWordField(buffer, Zero(), "DW00")},
        {AML_CREATE_WORD_FIELD_OP, CreateWordField(buffer, One(), "WD00")},
        {AML_CREATE_BYTE_FIELD_OP, CreateByteField(buffer, Integer(7), "BY00")},
        {AML_CREATE_BIT_FIELD_OP, CreateBitField(Arg(0), Integer(63), "BT00")},
        {AML_OBJECT_TYPE_OP, Op(AML_OBJECT_TYPE_OP, {NameString("^OBJ0")})},
        {AML_CREATE_QWORD_FIELD_OP, CreateQWordField(buffer, Zero(), "QW00")},
        {AML_LOGICAL_AND_OP, Op(AML_LOGICAL_AND_OP, {Arg(0), Arg(1)})},
        {AML_LOGICAL_OR_OP, Op(AML_LOGICAL_OR_OP, {Arg(0), Arg(1)})},
        {AML_LOGICAL_NOT_OP, Op(AML_LOGICAL_NOT_OP, {Arg(0)})},
        {AML_LOGICAL_EQUAL_OP, Op(AML_LOGICAL_EQUAL_OP, {Arg(0), String("x")})},
        {AML_LOGICAL_GREATER_OP, Op(AML_LOGICAL_GREATER_OP, {Arg(0), Integer(3)})},
        {AML_LOGICAL_LESS_OP, Op(AML_LOGICAL_LESS_OP, {Arg(0), Integer(3)})},
        {AML_TO_BUFFER_OP, Op(AML_TO_BUFFER_OP, {String("ab"), no_target})},
        {AML_TO_DECIMAL_STRING_OP, Op(AML_TO_DECIMAL_STRING_OP, {Integer(123), Local(0)})},
        {AML_TO_HEX_STRING_OP, Op(AML_TO_HEX_STRING_OP, {Integer(123), no_target})},
        {AML_TO_INTEGER_OP, Op(AML_TO_INTEGER_OP, {String("0x10"), Local(0)})},
        {AML_TO_STRING_OP, Op(AML_TO_STRING_OP, {buffer, Ones(), Local(0)})},
        {AML_COPY_OBJECT_OP, Op(AML_COPY_OBJECT_OP, {Arg(0), NameString("OBJ0")})},
        {AML_MID_OP, Op(AML_MID_OP, {String("abcdef"), One(), Integer(3), Local(0)})},
        {AML_CONTINUE_OP, Continue()},
        {AML_IF_OP, If(Arg(0), {Return(One())})},
        {AML_ELSE_OP, Else({Return(Zero())})},
        {AML_WHILE_OP, While(Local(0), {Op(AML_DECREMENT_OP, {Local(0)}), Break()})},
        {AML_NOOP_OP, Noop()},
        {AML_RETURN_OP, Return(Local(7))},
        {AML_BREAK_OP, Break()},
        {AML_BREAKPOINT_OP, BreakPoint()},
        {AML_ONES_OP, Ones()},
        {AML_MUTEX_OP, Mutex("MUT0", 3)},
        {AML_EVENT_OP, Event("EVT0")},
        {AML_COND_REF_OF_OP, Op(AML_COND_REF_OF_OP, {NameString("OBJ0"), Local(0)})},
        {AML_CREATE_FIELD_OP, CreateField(buffer, Integer(3), Integer(17), "FLD0")},
        {AML_LOAD_TABLE_OP, Op(AML_LOAD_TABLE_OP, {String("SSDT"), String(""), String(""), String(""), String(""), Zero()})},
        {AML_LOAD_OP, Op(AML_LOAD_OP, {NameString("RGN0"), Local(0)})},
        {AML_STALL_OP, Op(AML_STALL_OP, {Integer(50)})},
        {AML_SLEEP_OP, Op(AML_SLEEP_OP, {Integer(1000)})},
        {AML_ACQUIRE_OP, Op(AML_ACQUIRE_OP, {NameString("MUT0"), {0xFF, 0xFF}})},
        {AML_SIGNAL_OP, Op(AML_SIGNAL_OP, {NameString("EVT0")})},
        {AML_WAIT_OP, Op(AML_WAIT_OP, {NameString("EVT0"), Integer(10)})},
        {AML_RESET_OP, Op(AML_RESET_OP, {NameString("EVT0")})},
        {AML_RELEASE_OP, Op(AML_RELEASE_OP, {NameString("MUT0")})},
        {AML_FROM_BCD_OP, Op(AML_FROM_BCD_OP, {Integer(0x99), no_target})},
        {AML_TO_BCD_OP, Op(AML_TO_BCD_OP, {Integer(99), Local(0)})},
        {AML_UNLOAD_OP, Op(AML_UNLOAD_OP, {Local(0)})},
        {AML_REVISION_OP, Revision()},
        {AML_DEBUG_OP, Debug()},
        {AML_FATAL_OP, Op(AML_FATAL_OP, {{0x01}, {0x78, 0x56, 0x34, 0x12}, Arg(0)})},
        {AML_TIMER_OP, Timer()},
        {AML_REGION_OP, OperationRegion("RGN0", 0, Integer(0xFED40000), Integer(0x100))},
        {AML_FIELD_OP,
         Field("RGN0", FieldFlags(1, false, 0), {NamedField("FLD0", 8), ReservedField(8), NamedField("FLD1", 16)})},
        {AML_DEVICE_OP, Device("DEV0", {Name("_UID", One())})},
        {AML_PROCESSOR_OP, Processor("CPU0", 1, 0x810, 6, {})},
        {AML_POWER_RESOURCE_OP, PowerResource("PWR0", 0, 0, {Method("_STA", 0, false, 0, {Return(One())})})},
        {AML_THERMAL_ZONE_OP, ThermalZone("TZ00", {Method("_TMP", 0, false, 0, {Return(Integer(3000))})})},
        {AML_INDEX_FIELD_OP, IndexField("IDX0", "DAT0", FieldFlags(1, true, 0), {NamedField("REG0", 8)})},
        {AML_BANK_FIELD_OP, BankField("RGN0", "BNK0", Integer(2), FieldFlags(1, false, 0),
                                      {AccessField(1, 0), NamedField("BF00", 32)})},
        {AML_DATA_REGION_OP, DataTableRegion("DTR0", String("SSDT"), String(""), String(""))},
    };
    // Relies on the eight local opcodes being consecutive, so Local7 is AML_LOCAL0 + 7. The
    // addition yields an int, hence the cast back to the pair's type.
    for (uint32_t i = 0; i < 8; i++) {
        samples.push_back({static_cast<uint16_t>(AML_LOCAL0 + i), Local(i)});
    }
    // There is one fewer method argument than there are locals: Arg0 to Arg6.
    for (uint32_t i = 0; i < 7; i++) {
        samples.push_back({static_cast<uint16_t>(AML_ARG0 + i), Arg(i)});
    }
    return samples;
}

// Builder output for each operator is read back through the row: the opcode
// found is the row's, and its argument grammar consumes exactly the term.
TEST(OpcodeTable, EveryOperatorDecodesItsBuiltTerm)
{
    // Remembers which opcodes had a term, for the completeness check after the loop.
    std::set<uint16_t> sampled;
    for (const auto& [opcode, term] : SampleTerms()) {
        SCOPED_TRACE(AcpiPsGetOpcodeName(opcode));
        sampled.insert(opcode);
        // The end pointer is one past the last byte, so a grammar that asks for more than the
        // builder wrote runs into the end of the term.
        AcpiAmlCursor cursor{term.data(), term.data() + term.size()};
        uint16_t peeked = 0;
        // Peeking has to leave the cursor on the opcode, because WalkTerm reads the same opcode
        // again from that position.
        ASSERT_EQ(AcpiPsPeekOpcodeChecked(&cursor, &peeked), AE_OK);
        EXPECT_EQ(peeked, opcode);
        EXPECT_EQ(AcpiPsGetOpcodeSize(peeked), opcode > 0xFF ? 2u : 1u);
        ASSERT_EQ(zgtest::WalkTerm(&cursor), AE_OK);
        // A walk that stops early could still return AE_OK, so success alone does not show that
        // the grammar matches. The position has to be exactly one past the last byte.
        EXPECT_EQ(cursor.position, term.data() + term.size()) << "consumed " << cursor.position - term.data()
                                                              << " of " << term.size() << " bytes";
    }
    // Every row AML can hold is read back above.
    for (const AcpiOpcodeInfo* row : OperatorRows()) {
        // The class alone is not enough: -NamePath- and -MethodCall- are made by the parser but
        // have classes other than AML_CLASS_INTERNAL. The count must match in both directions, so
        // a sample for a row that no term selects fails as well.
        const bool no_term = NoTermSelects(row->opcode) || row->op_class == AML_CLASS_INTERNAL;
        EXPECT_EQ(sampled.count(row->opcode), no_term ? 0u : 1u) << row->name;
    }
}

// Whole rows, as the dispatcher and the executor read them.
TEST(OpcodeTable, SomeRowsInFull)
{
    struct Case {
        uint16_t opcode;
        const char* name;
        uint8_t op_class;
        uint8_t type;
        uint16_t flags;
        uint8_t object_type;
    };
    // Opcodes, flags and object types are given as plain numbers on purpose of comparison by
    // value: if a flag constant were renumbered, tests that use the constant on both sides would
    // still agree, but these rows would not.
    const Case cases[] = {
        {0x70, "Store", AML_CLASS_EXECUTE, AML_TYPE_EXEC_1A_1T_1R, 0x1C00, 0},
        {0x72, "Add", AML_CLASS_EXECUTE, AML_TYPE_EXEC_2A_1T_1R, 0x3C04, 0},
        {0x14, "Method", AML_CLASS_NAMED_OBJECT, AML_TYPE_NAMED_COMPLEX, 0x13E0, 8},
        {0x11, "Buffer", AML_CLASS_CREATE, AML_TYPE_CREATE_OBJECT, 0x3020, 3},
        {0x5B02, "Event", AML_CLASS_NAMED_OBJECT, AML_TYPE_NAMED_SIMPLE, 0x03C0, 7},
        {0x5B13, "CreateField", AML_CLASS_CREATE, AML_TYPE_CREATE_FIELD, 0x12B8, 14},
        {0x5B30, "Revision", AML_CLASS_ARGUMENT, AML_TYPE_CONSTANT, 0x0000, 1},
        {0x5B81, "Field", AML_CLASS_NAMED_OBJECT, AML_TYPE_NAMED_FIELD, 0x1310, 0},
        {0x5B87, "BankField", AML_CLASS_NAMED_OBJECT, AML_TYPE_NAMED_FIELD, 0x1330, 18},
        {0x2D, "-NamePath-", AML_CLASS_ARGUMENT, AML_TYPE_LITERAL, 0x0280, 20},
        {0x35, "-MethodCall-", AML_CLASS_METHOD_CALL, AML_TYPE_METHOD_CALL, 0x1280, 8},
        {0x36, "-Return Value-", AML_CLASS_RETURN_VALUE, AML_TYPE_RETURN, 0x1400, 0},
        {0x30, "-NamedField-", AML_CLASS_INTERNAL, AML_TYPE_BOGUS, 0x03C0, 0},
        {0x13, "Package", AML_CLASS_CREATE, AML_TYPE_CREATE_OBJECT, 0x1020, 4},
    };
    for (const Case& c : cases) {
        const AcpiOpcodeInfo* row = AcpiPsGetOpcodeInfo(c.opcode);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->op_class, c.op_class);
        EXPECT_EQ(row->type, c.type);
        EXPECT_EQ(row->flags, c.flags);
        EXPECT_EQ(row->object_type, c.object_type);
    }
    for (uint16_t i = 0; i < 8; i++) {
        // The std::string on the right makes this compare text; two C strings under EXPECT_EQ
        // would compare pointers.
        EXPECT_EQ(AcpiPsGetOpcodeName(AML_LOCAL0 + i), "Local" + std::to_string(i));
    }
    for (uint16_t i = 0; i < 7; i++) {
        EXPECT_EQ(AcpiPsGetOpcodeName(AML_ARG0 + i), "Arg" + std::to_string(i));
    }
    EXPECT_STREQ(AcpiPsGetOpcodeName(0x5B89), "-UNKNOWN_OP-") << "just beyond the long index";
}

// Compares the packed words themselves, which the other tests see only after unpacking. A matching
// mistake in packing and unpacking could cancel out there but not here.
TEST(OpcodeTable, ArgumentListsPackInTheirOwnOrder)
{
    struct Case {
        uint16_t opcode;
        uint32_t parse_args;
        uint32_t runtime_args;
    };
    // Store is packed by hand with shifts, so the layout is pinned down without the list helpers;
    // the other rows use the helpers and are written in reading order. Each code takes 5 bits, so
    // the six arguments of Match or LoadTable use 30 of the 32 bits. Break and Continue both parse
    // nothing, yet Break has an empty operand list while Continue has the invalid marker.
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
    // The size depends on the value alone, so 0x100 must give 2 although no row exists for it;
    // 0xFF and 0x100 are the two sides of the boundary. The first element names SizeCase so that
    // the type of the whole braced list can be deduced.
    for (const SizeCase& c : {SizeCase{0x00, 1}, {0xFF, 1}, {0x100, 2}, {0x5B01, 2}, {0x5B88, 2}, {0xFFFF, 2}}) {
        EXPECT_EQ(AcpiPsGetOpcodeSize(c.opcode), c.size) << std::hex << c.opcode;
    }

    // Indexed by the numeric type, so the order follows the executable shapes. The loop runs
    // through AML_TYPE_EXEC_MAX, which means that a new shape needs an entry here as well.
    const uint32_t counts[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 6};
    for (uint32_t type = 0; type <= AML_TYPE_EXEC_MAX; type++) {
        EXPECT_EQ(AcpiPsGetArgumentCount(type), counts[type]) << "type " << type;
    }
    // Types outside the executable range must give 0 even at the far end of 32 bits, so the
    // argument may not be used as an index or narrowed unchecked. The uint32_t conversions give
    // all list elements one type, which the deduction needs.
    for (uint32_t type : {uint32_t{AML_TYPE_LITERAL}, uint32_t{AML_TYPE_BOGUS}, 0xFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(AcpiPsGetArgumentCount(type), 0u) << "type " << type;
    }
}

}  // namespace
