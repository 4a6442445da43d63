// The argument checks of an evaluation of a reserved name: the definition
// against the name's row, the caller's count and the caller's types, and
// the node flag that keeps a node from being checked twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acpi/include/node.h"
#include "tests/acpi/evaluate/predefined_fixture.h"

namespace {

using namespace zgtest::aml;

// Loads one table in which each case has its own device, evaluates each named object with chosen
// arguments, and compares what is printed with the message expected for it. The table test covers
// the definition, the caller's count and the caller's types, and expects AE_OK throughout, so the
// printed text is what tells the cases apart. The second test evaluates a single node repeatedly,
// because the flag set by its first evaluation changes what later ones print.
class PredefinedArguments : public zgtest::PredefinedNameTest {
protected:
    static AcpiObject BufferArgument()
    {
        // Static because the returned object carries only a pointer to these bytes, which must
        // outlive the call. All buffer arguments therefore share one array.
        static uint8_t bytes[4] = {1, 2, 3, 4};
        AcpiObject object{};
        object.buffer.type = ACPI_TYPE_BUFFER;
        object.buffer.length = sizeof(bytes);
        object.buffer.pointer = bytes;
        return object;
    }
};

struct ArgumentCase {
    const char* label;
    const char* name;
    // Placed alone inside the case's device, so its own name must equal the name field, from which
    // the path is built.
    Aml object;
    std::vector<AcpiObject> arguments;
    // Also carries the severity: definition faults are firmware errors, too few or mistyped
    // arguments are warnings, and surplus arguments are informational.
    const char* prefix;  // of the one message printed; null for none
    const char* text;
};

TEST_F(PredefinedArguments, DefinitionCountAndTypes)
{
    const AcpiObject one = IntegerArgument(1);
    // Reads as a number but is still typed as a string, so it counts as a mismatch where an
    // integer is required.
    const AcpiObject text = StringArgument("1");
    const AcpiObject buffer = BufferArgument();
    const char* kFirmwareError = "Firmware Error (ACPI): ";
    const char* kWarning = "ACPI Warning: ";
    const char* kInfo = "ACPI: ";
    // Each faulty case must yield a single message. The method declaring too few is therefore
    // still passed the one argument ACPI requires, and the _DSM case has three matching arguments
    // so that the report falls on #4.
    const std::vector<ArgumentCase> cases = {
        // The definition, whatever the caller passes.
        {"method declares too many", "_STA", Method("_STA", 1, false, 0, {Return(Integer(0x0F))}), {}, kFirmwareError,
         "Excess arguments - ASL declared 1, ACPI requires 0"},
        {"method declares too few", "_EJ0", Method("_EJ0", 0, false, 0, {}), {one}, kFirmwareError,
         "Insufficient arguments - ASL declared 0, ACPI requires 1"},
        {"data where arguments are required", "_EJ0", Name("_EJ0", Integer(1)), {}, kFirmwareError,
         "Object (Integer) must be a control method with 1 arguments"},
        {"data where no value is returned", "_INI", Name("_INI", Integer(1)), {}, kFirmwareError,
         "Object (Integer) must be a control method with no arguments and no return value"},
        {"data where a value is returned", "_STA", Name("_STA", Integer(0x0F)), {}, nullptr, nullptr},
        {"more declared than a minimum", "_SCP", Method("_SCP", 3, false, 0, {}), {one, one, one}, nullptr, nullptr},
        // The caller's count.
        {"caller passes too few", "_EJ0", Method("_EJ0", 1, false, 0, {}), {}, kWarning,
         "Insufficient arguments - Caller passed 0, ACPI requires 1"},
        {"caller passes too many", "_EJ0", Method("_EJ0", 1, false, 0, {}), {one, one}, kInfo,
         "Excess arguments - Caller passed 2, ACPI requires 1"},
        {"caller passes more than a minimum", "_SCP", Method("_SCP", 1, false, 0, {}), {one, one, one}, nullptr,
         nullptr},
        {"caller passes arguments to data", "_STA", Name("_STA", Integer(0x0F)), {one}, kInfo,
         "1 arguments were passed to a non-method ACPI object (Integer)"},
        // The caller's types.
        {"right types", "_OSC", Method("_OSC", 4, false, 0, {Return(Arg(3))}), {buffer, one, one, buffer}, nullptr,
         nullptr},
        {"first argument of the wrong type", "_EJ0", Method("_EJ0", 1, false, 0, {}), {text}, kWarning,
         "Argument #1 type mismatch - Found [String], ACPI requires [Integer]"},
        {"third argument of the wrong type", "_OSC", Method("_OSC", 4, false, 0, {Return(Arg(3))}),
         {buffer, one, text, buffer}, kWarning, "Argument #3 type mismatch - Found [String], ACPI requires [Integer]"},
        {"package argument of the wrong type", "_DSM", Method("_DSM", 4, false, 0, {Return(Zero())}),
         {buffer, one, one, one}, kWarning, "Argument #4 type mismatch - Found [Integer], ACPI requires [Package]"},
    };

    std::vector<Aml> terms;
    std::vector<std::string> paths;
    // Separate devices let several cases define the same name, such as _EJ0, and give each a node
    // not evaluated before. Index 2 becomes device A002 and path \A002._EJ0.
    for (size_t index = 0; index < cases.size(); index++) {
        char device[16];  // four characters used
        // The remainder keeps the number to three digits and the name to four characters; names
        // would repeat from the 1001st case on.
        std::snprintf(device, sizeof(device), "A%03zu", index % 1000);
        terms.push_back(Device(device, {cases[index].object}));
        paths.push_back(std::string("\\") + device + "." + cases[index].name);
    }
    LoadDsdt(terms);

    for (size_t index = 0; index < cases.size(); index++) {
        const ArgumentCase& c = cases[index];
        SCOPED_TRACE(c.label);
        std::string printed;
        // Argument problems never fail an evaluation.
        EXPECT_EQ(Evaluate(paths[index].c_str(), &printed, nullptr, c.arguments), AE_OK);
        // Must come before the message is built, since text is null too in these cases.
        if (!c.prefix) {
            EXPECT_EQ(Messages(printed), 0u) << printed;
            continue;
        }
        const std::string expected = Message(c.prefix, paths[index], c.text, "nsarguments");
        EXPECT_NE(printed.find(expected), std::string::npos) << "expected " << expected << "\nprinted " << printed;
        // The search above would accept extra output; the count rules it out.
        EXPECT_EQ(Messages(printed), 1u) << printed;
    }
}

TEST_F(PredefinedArguments, TypeMismatchIsReportedOnce)
{
    LoadDsdt({Device("DOCK", {Method("_EJ0", 1, false, 0, {})})});
    std::string printed;
    ASSERT_EQ(Evaluate("\\DOCK._EJ0", &printed, nullptr, {StringArgument("1")}), AE_OK);
    EXPECT_EQ(Messages(printed), 1u) << printed;
    // The flag is set even though the check found a mismatch.
    EXPECT_TRUE(Node("\\DOCK._EJ0")->flags & ANOBJ_EVALUATED);

    // Flagged, the node is neither warned about its types nor its count again.
    ASSERT_EQ(Evaluate("\\DOCK._EJ0", &printed, nullptr, {StringArgument("1")}), AE_OK);
    EXPECT_EQ(Messages(printed), 0u) << printed;
    // Passing nothing to an unflagged _EJ0 would print the "Caller passed 0" warning, as in the
    // table, so silence here shows that the count check is skipped as well.
    ASSERT_EQ(Evaluate("\\DOCK._EJ0", &printed), AE_OK);
    EXPECT_EQ(Messages(printed), 0u) << printed;
}

}  // namespace
