// The host's exception handler: a failing control method is shown to the
// firmware's own \_ERR, whose answer may replace the failure.
#include <cstdint>
#include <cstring>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hsexception", ACPI_TOOLS);

namespace {

// Set while this thread runs \_ERR: a failure inside \_ERR comes back to
// the handler, and must not start \_ERR again.
thread_local bool RunningErrorMethod = false;

class ErrorMethodScope {
public:
    ErrorMethodScope() { RunningErrorMethod = true; }
    ~ErrorMethodScope() { RunningErrorMethod = false; }
    ErrorMethodScope(const ErrorMethodScope&) = delete;
    ErrorMethodScope& operator=(const ErrorMethodScope&) = delete;
};

// Frees a result block that the evaluation allocated for us.
class ReturnBuffer {
public:
    ReturnBuffer() = default;
    ~ReturnBuffer()
    {
        if (buffer_.pointer) {
            AcpiOsFree(buffer_.pointer);
        }
    }
    ReturnBuffer(const ReturnBuffer&) = delete;
    ReturnBuffer& operator=(const ReturnBuffer&) = delete;

    AcpiBuffer* Get() { return &buffer_; }
    // The returned object, or null when the method returned none.
    const AcpiObject* Object() const
    {
        return buffer_.length ? static_cast<const AcpiObject*>(buffer_.pointer) : nullptr;
    }

private:
    AcpiBuffer buffer_{ACPI_ALLOCATE_BUFFER, nullptr};
};

}  // namespace

// Runs \_ERR (status code, status name, thread ID) if the firmware has one;
// an Integer it returns is the status to use instead, 0 forgiving the failure.
// The interpreter calls this with its lock released, so \_ERR can run here.
AcpiStatus HsExceptionHandler(AcpiStatus status, AcpiName /*name*/, uint16_t /*opcode*/, uint32_t /*aml_offset*/,
                              void* /*context*/)
{
    if (RunningErrorMethod) {
        return status;
    }
    AcpiHandle error_method = nullptr;
    if (AcpiFailure(AcpiGetHandle(nullptr, "\\_ERR", &error_method))) {
        return status;
    }

    AcpiObject arguments[3];
    arguments[0].integer.type = ACPI_TYPE_INTEGER;
    arguments[0].integer.value = status;
    const char* status_name = AcpiFormatException(status);
    arguments[1].string.type = ACPI_TYPE_STRING;
    arguments[1].string.length = static_cast<uint32_t>(strlen(status_name));
    arguments[1].string.pointer = const_cast<char*>(status_name);  // copied in, never written
    arguments[2].integer.type = ACPI_TYPE_INTEGER;
    arguments[2].integer.value = AcpiOsGetThreadId();
    AcpiObjectList argument_list{3, arguments};

    ReturnBuffer result;
    AcpiStatus evaluation = AE_OK;
    {
        ErrorMethodScope scope;
        evaluation = AcpiEvaluateObject(error_method, nullptr, &argument_list, result.Get());
    }
    if (AcpiFailure(evaluation)) {
        if (evaluation != AE_NOT_FOUND) {
            AcpiOsPrintf("Amlhost: Could not execute _ERR method, %s\n", AcpiFormatException(evaluation));
        }
        return status;
    }

    // Only an Integer is an answer; anything else leaves the failure as it was.
    const AcpiObject* answer = result.Object();
    if (!answer || answer->type != ACPI_TYPE_INTEGER) {
        return status;
    }
    const auto new_status = static_cast<AcpiStatus>(answer->integer.value & 0xFFFFFFFF);
    if (new_status != status) {
        AcpiOsPrintf("Amlhost: Exception override, new status %s\n\n", AcpiFormatException(new_status));
    }
    return new_status;
}
