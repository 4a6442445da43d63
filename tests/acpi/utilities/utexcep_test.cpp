/*
 * Checks the translation of status codes into names, and what happens to codes that have none. A
 * map built from the constants themselves gives the expected names, and a table of class ranges
 * drives a walk over the codes that should be defined. The walk and the map check each other, so a
 * gap on either side fails the first test. The second test feeds in codes just outside the ranges
 * and expects a fixed text plus exactly one error line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

// The # operator turns the argument into text as it is written, without expanding it, so the
// expected name is the spelling of the constant even where the constant is itself a macro.
#define CODE(constant) {constant, #constant}

// Every status code with the name its constant is spelled with.
const std::map<AcpiStatus, std::string> kExpectedNames = {
    CODE(AE_OK), CODE(AE_ERROR), CODE(AE_NO_ACPI_TABLES), CODE(AE_NO_NAMESPACE), CODE(AE_NO_MEMORY),
    CODE(AE_NOT_FOUND), CODE(AE_NOT_EXIST), CODE(AE_ALREADY_EXISTS), CODE(AE_TYPE), CODE(AE_NULL_OBJECT),
    CODE(AE_NULL_ENTRY), CODE(AE_BUFFER_OVERFLOW), CODE(AE_STACK_OVERFLOW), CODE(AE_STACK_UNDERFLOW),
    CODE(AE_NOT_IMPLEMENTED), CODE(AE_SUPPORT), CODE(AE_LIMIT), CODE(AE_TIME), CODE(AE_ACQUIRE_DEADLOCK),
    CODE(AE_RELEASE_DEADLOCK), CODE(AE_NOT_ACQUIRED), CODE(AE_ALREADY_ACQUIRED), CODE(AE_NO_HARDWARE_RESPONSE),
    CODE(AE_NO_GLOBAL_LOCK), CODE(AE_ABORT_METHOD), CODE(AE_SAME_HANDLER), CODE(AE_NO_HANDLER),
    CODE(AE_OWNER_ID_LIMIT), CODE(AE_NOT_CONFIGURED), CODE(AE_ACCESS), CODE(AE_IO_ERROR),
    CODE(AE_NUMERIC_OVERFLOW), CODE(AE_HEX_OVERFLOW), CODE(AE_DECIMAL_OVERFLOW), CODE(AE_OCTAL_OVERFLOW),
    CODE(AE_END_OF_TABLE),

    CODE(AE_BAD_PARAMETER), CODE(AE_BAD_CHARACTER), CODE(AE_BAD_PATHNAME), CODE(AE_BAD_DATA),
    CODE(AE_BAD_HEX_CONSTANT), CODE(AE_BAD_OCTAL_CONSTANT), CODE(AE_BAD_DECIMAL_CONSTANT),
    CODE(AE_MISSING_ARGUMENTS), CODE(AE_BAD_ADDRESS),

    CODE(AE_BAD_SIGNATURE), CODE(AE_BAD_HEADER), CODE(AE_BAD_CHECKSUM), CODE(AE_BAD_VALUE),
    CODE(AE_INVALID_TABLE_LENGTH),

    CODE(AE_AML_BAD_OPCODE), CODE(AE_AML_NO_OPERAND), CODE(AE_AML_OPERAND_TYPE), CODE(AE_AML_OPERAND_VALUE),
    CODE(AE_AML_UNINITIALIZED_LOCAL), CODE(AE_AML_UNINITIALIZED_ARG), CODE(AE_AML_UNINITIALIZED_ELEMENT),
    CODE(AE_AML_NUMERIC_OVERFLOW), CODE(AE_AML_REGION_LIMIT), CODE(AE_AML_BUFFER_LIMIT),
    CODE(AE_AML_PACKAGE_LIMIT), CODE(AE_AML_DIVIDE_BY_ZERO), CODE(AE_AML_BAD_NAME), CODE(AE_AML_NAME_NOT_FOUND),
    CODE(AE_AML_INTERNAL), CODE(AE_AML_INVALID_SPACE_ID), CODE(AE_AML_STRING_LIMIT),
    CODE(AE_AML_NO_RETURN_VALUE), CODE(AE_AML_METHOD_LIMIT), CODE(AE_AML_NOT_OWNER), CODE(AE_AML_MUTEX_ORDER),
    CODE(AE_AML_MUTEX_NOT_ACQUIRED), CODE(AE_AML_INVALID_RESOURCE_TYPE), CODE(AE_AML_INVALID_INDEX),
    CODE(AE_AML_REGISTER_LIMIT), CODE(AE_AML_NO_WHILE), CODE(AE_AML_ALIGNMENT), CODE(AE_AML_NO_RESOURCE_END_TAG),
    CODE(AE_AML_BAD_RESOURCE_VALUE), CODE(AE_AML_CIRCULAR_REFERENCE), CODE(AE_AML_BAD_RESOURCE_LENGTH),
    CODE(AE_AML_ILLEGAL_ADDRESS), CODE(AE_AML_LOOP_TIMEOUT), CODE(AE_AML_UNINITIALIZED_NODE),
    CODE(AE_AML_TARGET_TYPE), CODE(AE_AML_PROTOCOL), CODE(AE_AML_BUFFER_LENGTH),

    CODE(AE_CTRL_RETURN_VALUE), CODE(AE_CTRL_PENDING), CODE(AE_CTRL_TERMINATE), CODE(AE_CTRL_TRUE),
    CODE(AE_CTRL_FALSE), CODE(AE_CTRL_DEPTH), CODE(AE_CTRL_END), CODE(AE_CTRL_TRANSFER), CODE(AE_CTRL_BREAK),
    CODE(AE_CTRL_CONTINUE), CODE(AE_CTRL_PARSE_CONTINUE), CODE(AE_CTRL_PARSE_PENDING),
};

#undef CODE

// True when text is exactly one line: prefix, a line number, ")\n".
bool IsReportLine(const std::string& text, const std::string& prefix)
{
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that does not scan the whole text.
    if (text.rfind(prefix, 0) != 0) {
        return false;
    }
    const std::string rest = text.substr(prefix.size());
    // The index of the first non-digit is also the number of digits. For "57)\n" it is 2 and the
    // remainder is ")\n", which passes; for ")\n" it is 0 and fails for want of a line number.
    // Text that is all digits gives npos, which has to be ruled out before substr, as that would
    // throw. Comparing the whole remainder also rejects a second report after the first.
    const size_t digits = rest.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string::npos && rest.substr(digits) == ")\n";
}

// A status is class_bits combined with an index, and both ends of the index range are included.
// The programmer class, for example, covers 0x1001 to 0x1009, while 0x1000 and 0x100A are
// undefined.
struct CodeClass {
    AcpiStatus class_bits;
    AcpiStatus first_index;  // entry 0 has a name only in the environment class
    AcpiStatus max_index;
};

// When a code is added to a class, its maximum, the name map and the "one past" case of the second
// test have to move together.
constexpr CodeClass kClasses[] = {
    {AE_CODE_ENVIRONMENT, 0, AE_CODE_ENV_MAX}, {AE_CODE_PROGRAMMER, 1, AE_CODE_PGM_MAX},
    {AE_CODE_ACPI_TABLES, 1, AE_CODE_TBL_MAX}, {AE_CODE_AML, 1, AE_CODE_AML_MAX},
    {AE_CODE_CONTROL, 1, AE_CODE_CTRL_MAX},
};

TEST(FormatException, EveryCodeOfEveryClassGivesItsOwnName)
{
    zgtest::CapturedOutput output;
    // Compared with the size of the map after the walk. A code without a constant stops the loop
    // earlier, while a constant outside the ranges leaves this count too small.
    size_t codes_seen = 0;
    for (const CodeClass& code_class : kClasses) {
        for (AcpiStatus index = code_class.first_index; index <= code_class.max_index; index++) {
            const AcpiStatus status = code_class.class_bits | index;
            const auto expected = kExpectedNames.find(status);
            // This has to be a fatal check, because the next line dereferences the iterator.
            ASSERT_NE(expected, kExpectedNames.end()) << "no constant for 0x" << std::hex << status;
            EXPECT_STREQ(AcpiFormatException(status), expected->second.c_str());
            const char* validated = AcpiUtValidateException(status);
            // Also fatal: comparing a std::string with a null pointer is undefined.
            ASSERT_NE(validated, nullptr);
            EXPECT_EQ(expected->second, validated);
            codes_seen++;
        }
    }
    // The walk over the class ranges reached every constant, and a valid code reports nothing.
    EXPECT_EQ(codes_seen, kExpectedNames.size());
    EXPECT_EQ(output.Text(), "");
}

TEST(FormatException, UndefinedCodesAreReportedOnceAndGetTheFixedText)
{
    struct Case {
        AcpiStatus status;
        const char* why;
    };
    // The last two cases show that high bits are not masked away. 0x13021 would become 0x3021, a
    // defined AML code, and 0x10000 would become AE_OK if only the low 16 bits were looked at.
    const Case cases[] = {
        {0x1000, "index 0 of the programmer class"},
        {0x2000, "index 0 of the table class"},
        {0x3000, "index 0 of the AML class"},
        {0x4000, "index 0 of the control class"},
        {0x0024, "one past the environment codes"},
        {0x100A, "one past the programmer codes"},
        {0x2006, "one past the table codes"},
        {0x3026, "one past the AML codes"},
        {0x400D, "one past the control codes"},
        {0x5000, "no such class"},
        {0xF001, "no such class"},
        {0x13021, "a bit above bit 15"},
        {0x10000, "a bit above bit 15 on AE_OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The plain lookup runs before the capture of this round exists, so the text compared
        // below comes from AcpiFormatException alone.
        EXPECT_EQ(AcpiUtValidateException(c.status), nullptr);

        zgtest::CapturedOutput output;
        EXPECT_STREQ(AcpiFormatException(c.status), "UNKNOWN_STATUS_CODE");
        char prefix[96];
        // The prefix stops just before the line number, which changes whenever the reporting
        // source is edited; IsReportLine accepts any digits there. The status is padded to eight
        // hex digits, so 0x1000 appears as 0x00001000.
        std::snprintf(prefix, sizeof(prefix), "ACPI Error: Unknown exception code: 0x%08X (20190703/utexcep-",
                      c.status);
        EXPECT_TRUE(IsReportLine(output.Text(), prefix)) << output.Text();
    }
}

}  // namespace
