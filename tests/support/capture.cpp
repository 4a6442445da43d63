#include "tests/support/capture.h"

#include "acpi/include/osl.h"

namespace zgtest {

CapturedOutput::CapturedOutput()
    : stream_(tmpfile()), saved_output_(AcpiGbl_OutputFile), saved_disable_(AcpiGbl_DisablePrints)
{
    AcpiGbl_DisablePrints = 0;
    AcpiOsRedirectOutput(stream_);
}

CapturedOutput::~CapturedOutput()
{
    AcpiOsRedirectOutput(saved_output_);
    AcpiGbl_DisablePrints = saved_disable_;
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
    long end = ftell(stream_);
    std::string text(static_cast<size_t>(end), '\0');
    rewind(stream_);
    size_t got = fread(text.data(), 1, text.size(), stream_);
    text.resize(got);
    fseek(stream_, 0, SEEK_END);
    return text;
}

}  // namespace zgtest
