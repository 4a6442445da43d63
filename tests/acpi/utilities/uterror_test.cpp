/*
 * Checks the exact text that the reporting calls write: a prefix for the kind of message, a status
 * name where one applies, the formatted message and, for most kinds, a suffix with version, module
 * and line. A table pairs each call with its expected line and is replayed with prints switched
 * off. The capture has to exist before the first report, and Take must hand over one report at a
 * time, because each expected string covers a single call.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

// The call is stored as a closure so that the same table can run twice, before and after prints
// are disabled. The label appears in failure output alone.
struct MessageCase {
    const char* label;
    std::function<void()> report;
    const char* expected;
};

TEST(Messages, EachKindHasItsPrefixAndSuffix)
{
    // Both exception calls put the status name and a comma before the text, but AE_OK adds
    // neither: AE_NOT_FOUND gives "AE_NOT_FOUND, lookup of FOO_", while AE_OK leaves just "nothing
    // wrong".
    const MessageCase cases[] = {
        {"error", [] { AcpiError("exfield", 123, "x"); }, "ACPI Error: x (20190703/exfield-123)\n"},
        {"error with values", [] { AcpiError("nsaccess", 7, "%s=%u", "Count", 5u); },
         "ACPI Error: Count=5 (20190703/nsaccess-7)\n"},
        {"exception", [] { AcpiException("dsmethod", 40, AE_NOT_FOUND, "lookup of %s", "FOO_"); },
         "ACPI Error: AE_NOT_FOUND, lookup of FOO_ (20190703/dsmethod-40)\n"},
        {"exception with AE_OK", [] { AcpiException("dsmethod", 41, AE_OK, "nothing wrong"); },
         "ACPI Error: nothing wrong (20190703/dsmethod-41)\n"},
        {"warning", [] { AcpiWarning("tbfadt", 9, "odd length"); },
         "ACPI Warning: odd length (20190703/tbfadt-9)\n"},
        {"information has no suffix", [] { AcpiInfo("%u tables", 3u); }, "ACPI: 3 tables\n"},
        {"firmware error", [] { AcpiBiosError("exfield", 1, "bad field"); },
         "Firmware Error (ACPI): bad field (20190703/exfield-1)\n"},
        {"firmware exception", [] { AcpiBiosException("psloop", 2, AE_AML_BAD_OPCODE, "op"); },
         "Firmware Error (ACPI): AE_AML_BAD_OPCODE, op (20190703/psloop-2)\n"},
        {"firmware exception with AE_OK", [] { AcpiBiosException("psloop", 3, AE_OK, "op"); },
         "Firmware Error (ACPI): op (20190703/psloop-3)\n"},
        {"firmware warning", [] { AcpiBiosWarning("tbutils", 65535, "checksum"); },
         "Firmware Warning (ACPI): checksum (20190703/tbutils-65535)\n"},
    };

    zgtest::CapturedOutput capture;
    for (const MessageCase& message : cases) {
        message.report();
        EXPECT_EQ(capture.Take(), message.expected) << message.label;
    }

    // The same reports print nothing at all while prints are disabled.
    AcpiGbl_DisablePrints = 1;
    for (const MessageCase& message : cases) {
        message.report();
        EXPECT_EQ(capture.Take(), "") << message.label;
    }
}

TEST(Messages, ModuleNameComesFromTheFileAndLineFromTheCallSite)
{
    ACPI_MODULE("exstore", ACPI_EXECUTER);
    zgtest::CapturedOutput capture;
    // The report must stay on the line right after this one, hence the + 1; a line inserted
    // between them breaks the expected suffix.
    const uint32_t line = __LINE__ + 1;
    AcpiError(ACPI_HERE, "here");
    EXPECT_EQ(capture.Take(), "ACPI Error: here (20190703/exstore-" + std::to_string(line) + ")\n");
}

}  // namespace
