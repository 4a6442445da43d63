// Runs AML operators inside a method and compares what comes back with the
// value or failure a case expects: shared by the operator tests.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "acpi/utilities/utilities.h"
#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {

// The integer width a case runs in, as the DSDT revision that selects it.
enum class Width : uint8_t { k32 = 1, k64 = 2 };

// What an operator should give: an Integer, String or Buffer, or a failure
// status with part of the error text it prints.
struct Expected {
    AcpiObjectType type = ACPI_TYPE_ANY;
    uint64_t integer = 0;
    std::string data;  // the text of a String, the bytes of a Buffer
    AcpiStatus status = AE_OK;
    std::string message;
};

inline Expected IntegerValue(uint64_t value) { return {ACPI_TYPE_INTEGER, value, {}, AE_OK, {}}; }
inline Expected StringValue(const std::string& text) { return {ACPI_TYPE_STRING, 0, text, AE_OK, {}}; }
inline Expected BufferValue(const std::vector<uint8_t>& bytes)
{
    return {ACPI_TYPE_BUFFER, 0, std::string(bytes.begin(), bytes.end()), AE_OK, {}};
}
inline Expected Failure(AcpiStatus status, const std::string& message = {})
{
    return {ACPI_TYPE_ANY, 0, {}, status, message};
}

inline std::string HexBytes(const uint8_t* bytes, size_t length)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < length; i++) {
        std::snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", bytes[i]);
        text += byte;
    }
    return text;
}

// One line that names the type and the whole value, so that a mismatch shows both sides.
inline std::string Describe(AcpiObjectType type, uint64_t integer, const std::string& data)
{
    char text[40];
    switch (type) {
    case ACPI_TYPE_INTEGER:
        std::snprintf(text, sizeof(text), "Integer 0x%" PRIX64, integer);
        return text;
    case ACPI_TYPE_STRING:
        return "String \"" + data + "\" length " + std::to_string(data.size());
    case ACPI_TYPE_BUFFER:
        return "Buffer {" + HexBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size()) + "} length " +
               std::to_string(data.size());
    default:
        return std::string("[") + AcpiUtGetTypeName(type) + "]";
    }
}

inline std::string Describe(const Expected& expected)
{
    return Describe(expected.type, expected.integer, expected.data);
}

inline std::string Describe(const AcpiOperandObject* object)
{
    if (!object) {
        return "no object";
    }
    switch (object->common.type) {
    case ACPI_TYPE_INTEGER:
        return Describe(ACPI_TYPE_INTEGER, object->integer.value, {});
    case ACPI_TYPE_STRING:
        return Describe(ACPI_TYPE_STRING, 0,
                        object->string.pointer ? std::string(object->string.pointer, object->string.length)
                                               : std::string(object->string.length, '?'));
    case ACPI_TYPE_BUFFER:
        return Describe(ACPI_TYPE_BUFFER, 0,
                        object->buffer.pointer
                            ? std::string(reinterpret_cast<const char*>(object->buffer.pointer), object->buffer.length)
                            : std::string(object->buffer.length, '?'));
    default:
        return Describe(object->common.type, 0, {});
    }
}

// One operator and its operands (the target, if any, is added by the runner).
struct OperatorCase {
    const char* what;
    uint16_t opcode;
    std::vector<aml::Aml> operands;
    Expected expected;
    Width width = Width::k64;
    std::vector<aml::Aml> setup = {};  // terms that run first, to fill Locals
};

class OperatorTest : public MethodTest {
protected:
    // Runs `body` as a new method in the given width and checks the value it
    // returns, or the status it fails with and the text it prints.
    void ExpectMethod(const std::vector<aml::Aml>& body, const Expected& expected, Width width = Width::k64,
                      std::vector<AcpiOperandObject*> arguments = {})
    {
        AcpiUtSetIntegerWidth(static_cast<uint8_t>(width));
        Install("\\OPER", static_cast<uint8_t>(arguments.size()), body);
        AcpiOperandObject* value = nullptr;
        const AcpiStatus status = Run("\\OPER", arguments, &value);
        const std::string output = capture_.Take();
        if (expected.status != AE_OK) {
            EXPECT_STREQ(AcpiFormatException(status), AcpiFormatException(expected.status)) << output;
            EXPECT_NE(output.find(expected.message), std::string::npos)
                << "no \"" << expected.message << "\" in:\n"
                << output;
            return;
        }
        ASSERT_STREQ(AcpiFormatException(status), "AE_CTRL_RETURN_VALUE") << output;
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(Describe(value), Describe(expected));
        if (value->common.type == ACPI_TYPE_STRING && value->string.pointer) {
            EXPECT_EQ(value->string.pointer[value->string.length], '\0') << "the text is not terminated";
        }
    }

    // The value an expression gives, with `setup` run before it.
    void ExpectResult(const aml::Aml& expression, const Expected& expected, Width width = Width::k64,
                      const std::vector<aml::Aml>& setup = {})
    {
        std::vector<aml::Aml> body = setup;
        body.push_back(aml::Return(expression));
        ExpectMethod(body, expected, width);
    }

    // An operator with one target: both the value it gives and the value it
    // stores into a Local must be the expected one.
    void ExpectWithTarget(const OperatorCase& c)
    {
        std::vector<aml::Aml> operands = c.operands;
        operands.push_back(aml::NullName());
        {
            SCOPED_TRACE("the operator's value");
            ExpectResult(aml::Op(c.opcode, operands), c.expected, c.width, c.setup);
        }
        operands.back() = aml::Local(7);
        std::vector<aml::Aml> body = c.setup;
        body.push_back(aml::Op(c.opcode, operands));
        body.push_back(aml::Return(aml::Local(7)));
        SCOPED_TRACE("the value stored into Local7");
        ExpectMethod(body, c.expected, c.width);
    }

    // An operator without a target.
    void ExpectWithoutTarget(const OperatorCase& c)
    {
        ExpectResult(aml::Op(c.opcode, c.operands), c.expected, c.width, c.setup);
    }
};

// A Package of `count` elements of which only the first few are given; the rest stay empty.
inline aml::Aml SparsePackage(uint8_t count, const std::vector<aml::Aml>& elements)
{
    aml::Aml contents{count};
    const aml::Aml listed = aml::Seq(elements);
    contents.insert(contents.end(), listed.begin(), listed.end());
    return aml::PkgOp(AML_PACKAGE_OP, contents);
}

}  // namespace zgtest
