/*
 * Points the OS layer's output at a temporary file and reads the text back from it. The
 * constructor saves the stream, the switches and the debug masks before it changes anything, and
 * the destructor restores them, so nested captures must end in reverse order.
 */
#include "tests/support/capture.h"

#include <unistd.h>

#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

namespace zgtest {

CapturedOutput::CapturedOutput()
    : stream_(tmpfile()),
      saved_output_(AcpiGbl_OutputFile),
      saved_disable_(AcpiGbl_DisablePrints),
      saved_flags_(AcpiGbl_DbOutputFlags),
      saved_level_(AcpiDbgLevel),
      saved_layer_(AcpiDbgLayer)
{
    AcpiGbl_DisablePrints = 0;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    AcpiOsRedirectOutput(stream_);
}

CapturedOutput::~CapturedOutput()
{
    // The old stream goes back first, so the OS layer no longer holds the temporary file when it
    // is closed.
    AcpiOsRedirectOutput(saved_output_);
    AcpiGbl_DisablePrints = saved_disable_;
    AcpiGbl_DbOutputFlags = saved_flags_;
    AcpiDbgLevel = saved_level_;
    AcpiDbgLayer = saved_layer_;
    if (stream_) {
        fclose(stream_);
    }
}

std::string CapturedOutput::Text()
{
    if (!stream_) {
        return "";
    }
    fflush(stream_);
    rewind(stream_);
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), stream_)) > 0) {
        text.append(chunk, got);
    }
    fseek(stream_, 0, SEEK_END);
    return text;
}

std::string CapturedOutput::Take()
{
    std::string text = Text();
    if (stream_) {
        // Truncating alone keeps the file position, and the next print would then leave a gap of
        // zero bytes before it.
        rewind(stream_);
        if (ftruncate(fileno(stream_), 0) != 0) {
            text += "<capture could not be reset>";
        }
    }
    return text;
}

}  // namespace zgtest
