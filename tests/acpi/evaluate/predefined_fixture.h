// A loaded namespace in which tests evaluate reserved names through the
// public interface and read what each evaluation printed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace zgtest {

class PredefinedNameTest : public LoadedNamespaceTest {
protected:
    void TearDown() override
    {
        for (void* block : allocated_) {
            AcpiOsFree(block);
        }
        LoadedNamespaceTest::TearDown();
    }

    // Loads a DSDT of these terms and forgets what loading printed.
    void LoadDsdt(const std::vector<aml::Aml>& terms)
    {
        InstallDsdt(terms);
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        capture_.Take();
    }

    // Evaluates an absolute path into a buffer the fixture frees; the result
    // is null when there is none.  printed gets what the evaluation printed.
    AcpiStatus Evaluate(const char* path, std::string* printed, const AcpiObject** result = nullptr,
                        std::vector<AcpiObject> arguments = {})
    {
        AcpiBuffer buffer{ACPI_ALLOCATE_BUFFER, nullptr};
        AcpiObjectList list{static_cast<uint32_t>(arguments.size()), arguments.data()};
        const AcpiStatus status = AcpiEvaluateObject(nullptr, path, arguments.empty() ? nullptr : &list, &buffer);
        if (buffer.pointer) {
            allocated_.push_back(buffer.pointer);
        }
        if (result) {
            *result = buffer.length ? static_cast<const AcpiObject*>(buffer.pointer) : nullptr;
        }
        *printed = capture_.Take();
        return status;
    }

    static AcpiObject IntegerArgument(uint64_t value)
    {
        AcpiObject object{};
        object.integer.type = ACPI_TYPE_INTEGER;
        object.integer.value = value;
        return object;
    }

    static AcpiObject StringArgument(const char* text)
    {
        AcpiObject object{};
        object.string.type = ACPI_TYPE_STRING;
        object.string.length = static_cast<uint32_t>(std::strlen(text));
        object.string.pointer = const_cast<char*>(text);
        return object;
    }

    // Message lines (errors, warnings, information), not debug lines.
    static size_t Messages(const std::string& text)
    {
        size_t messages = 0;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            messages += line.starts_with("ACPI") || line.starts_with("Firmware");
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return messages;
    }

    // The start of a message line up to its module name, without the line number.
    static std::string Message(const char* prefix, const std::string& path, const std::string& text,
                               const char* module)
    {
        return std::string(prefix) + path + ": " + text + " (20190703/" + module + "-";
    }

    std::vector<void*> allocated_;
};

}  // namespace zgtest
