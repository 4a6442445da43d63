// What a test of running methods needs: a namespace with its predefined
// objects, methods installed from AML or built in, a way to run one under
// the interpreter lock, and the checks that nothing tracked or cached is
// left over afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/parser/walk_fixture.h"
#include "tests/support/aml_builder.h"
#include "tests/support/names.h"

namespace zgtest {

// Counts the times a string occurs in a text.
inline size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        count++;
    }
    return count;
}

// Runs the method at `path` under the interpreter lock, as the evaluation
// interface does; the return value, if any, goes to *return_object (the
// caller's reference).
inline AcpiStatus ExecuteMethod(const char* path, std::vector<AcpiOperandObject*> parameters,
                                AcpiOperandObject** return_object)
{
    *return_object = nullptr;
    AcpiNsNode* node = nullptr;
    if (AcpiFailure(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node))) {
        return AE_NOT_FOUND;
    }
    std::string full_path = path;
    parameters.push_back(nullptr);
    AcpiEvaluateInfo info{};
    info.node = node;
    info.obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    info.parameters = parameters.size() > 1 ? parameters.data() : nullptr;
    info.full_pathname = full_path.data();
    AcpiExEnterInterpreter();
    const AcpiStatus status = AcpiPsExecuteMethod(&info);
    AcpiExExitInterpreter();
    *return_object = info.return_object;
    return status;
}

class MethodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_timeout_ = AcpiGbl_MaxLoopIterations;
        AcpiUtSetIntegerWidth(2);
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    }

    void TearDown() override
    {
        AcpiGbl_MaxLoopIterations = saved_timeout_;
        AcpiGbl_EnableInterpreterSlack = false;
        AcpiUtSetIntegerWidth(2);
        for (AcpiOperandObject* object : held_) {
            AcpiUtRemoveReference(object);
        }
        held_.clear();
        // Handler slots go too; the mutexes and caches stay with environment_.
        EXPECT_EQ(AcpiTerminate(), AE_OK);
        environment_.ExpectNothingInUse();
    }

    // Installs one method from AML, the way the host installs its built-in ones.
    static void Install(std::string_view path, uint8_t arg_count, const std::vector<aml::Aml>& body,
                        bool serialized = false, uint8_t sync_level = 0)
    {
        const aml::Aml table = aml::Dsdt({aml::Method(path, arg_count, serialized, sync_level, body)});
        ASSERT_EQ(AcpiInstallMethod(table.data()), AE_OK) << path;
    }

    static AcpiNsNode* Node(const char* path)
    {
        AcpiNsNode* node = nullptr;
        EXPECT_EQ(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node), AE_OK) << path;
        return node;
    }

    static AcpiOperandObject* MethodOf(const char* path)
    {
        AcpiNsNode* node = Node(path);
        return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
    }

    // A new node under the root holding `object`; the node takes the caller's reference.
    static AcpiNsNode* NamedObject(const char* name, AcpiOperandObject* object)
    {
        char* internal = nullptr;
        EXPECT_EQ(AcpiNsInternalizeName(name, &internal), AE_OK);
        AcpiNsNode* node = nullptr;
        EXPECT_EQ(AcpiNsLookupFromNode(nullptr, internal, object->common.type, ACPI_IMODE_LOAD_PASS1,
                                       ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node),
                  AE_OK);
        AcpiUtFreeAndTrack(internal, ACPI_NAMESPACE, "test", 0);
        if (node) {
            EXPECT_EQ(AcpiNsAttachObject(node, object, object->common.type), AE_OK);
        }
        AcpiUtRemoveReference(object);
        return node;
    }

    // A method whose body is native code, like _OSI.
    static AcpiNsNode* BuiltIn(const char* name, AcpiInternalMethod dispatch, uint8_t arg_count = 0)
    {
        AcpiOperandObject* method = AcpiUtCreateInternalObjectDbg("method_test", 0, ACPI_DISPATCHER, ACPI_TYPE_METHOD);
        method->method.info_flags = ACPI_METHOD_INTERNAL_ONLY;
        method->method.dispatch = dispatch;
        method->method.param_count = arg_count;
        return NamedObject(name, method);
    }

    // Runs a method under the interpreter lock, as the evaluation interface
    // does.  The return value, if any, is kept until the end of the test.
    AcpiStatus Run(const char* path, std::vector<AcpiOperandObject*> parameters = {},
                   AcpiOperandObject** return_object = nullptr)
    {
        if (!Node(path)) {
            return AE_NOT_FOUND;
        }
        AcpiOperandObject* value = nullptr;
        const AcpiStatus status = ExecuteMethod(path, std::move(parameters), &value);
        if (value) {
            Hold(value);
        }
        if (return_object) {
            *return_object = value;
        }
        return status;
    }

    // Installs body as the method at path, runs it, and checks that it
    // returns the Integer expected.
    void ExpectReturns(const char* path, const std::vector<aml::Aml>& body, uint64_t expected)
    {
        Install(path, 0, body);
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run(path, {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->integer.value, expected);
    }

    // Installs body as the method at path, runs it, and checks that it fails
    // with status, printing message and the report that the method was aborted.
    void ExpectAborts(const char* path, const std::vector<aml::Aml>& body, AcpiStatus status, const char* message)
    {
        Install(path, 0, body);
        EXPECT_EQ(Run(path), status);
        const std::string output = capture_.Take();
        EXPECT_NE(output.find(message), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("Aborting method ") + path), std::string::npos) << output;
    }

    // Keeps one reference until the end of the test.
    AcpiOperandObject* Hold(AcpiOperandObject* object)
    {
        std::lock_guard<std::mutex> guard(held_lock_);
        held_.push_back(object);
        return object;
    }

    static AcpiOperandObject* NewString(const std::string& text)
    {
        AcpiOperandObject* object = AcpiUtCreateStringObject(text.size());
        std::memcpy(object->string.pointer, text.data(), text.size());
        return object;
    }

    WalkEnvironment environment_;
    CapturedOutput capture_;
    LeakCheck leak_check_;  // checked when it is destroyed, after TearDown

private:
    uint32_t saved_timeout_ = 0;
    std::mutex held_lock_;  // tests may run methods on several threads
    std::vector<AcpiOperandObject*> held_;
};

}  // namespace zgtest
