// Operand objects built by hand and written out as short texts, and a
// loaded namespace whose reserved-name nodes the repairs are run against
// directly, with an evaluation request made for each.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acpi/evaluate/predefined.h"
#include "acpi/executer/executer.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/node.h"
#include "tests/acpi/evaluate/describe.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace zgtest::objects {

inline AcpiOperandObject* Int(uint64_t value)
{
    return AcpiUtCreateIntegerObject(value);
}

inline AcpiOperandObject* Str(const std::string& text)
{
    AcpiOperandObject* object = AcpiUtCreateStringObject(text.size());
    if (object && !text.empty()) {
        std::memcpy(object->string.pointer, text.data(), text.size());
    }
    return object;
}

inline AcpiOperandObject* Buf(const std::vector<uint8_t>& bytes)
{
    AcpiOperandObject* object = AcpiUtCreateBufferObject(bytes.size());
    if (object && !bytes.empty()) {
        std::memcpy(object->buffer.pointer, bytes.data(), bytes.size());
    }
    return object;
}

// A Package holding these objects (null stands for an empty slot); it takes
// over their references.
inline AcpiOperandObject* Pkg(std::initializer_list<AcpiOperandObject*> elements)
{
    AcpiOperandObject* package = AcpiUtCreatePackageObject(static_cast<uint32_t>(elements.size()));
    uint32_t index = 0;
    for (AcpiOperandObject* element : elements) {
        package->package.elements[index++] = element;
    }
    return package;
}

inline AcpiOperandObject* PkgOf(const std::vector<AcpiOperandObject*>& elements)
{
    AcpiOperandObject* package = AcpiUtCreatePackageObject(static_cast<uint32_t>(elements.size()));
    for (size_t index = 0; index < elements.size(); index++) {
        package->package.elements[index] = elements[index];
    }
    return package;
}

// "none", "Integer 0xF", "String \"PNP\"", "Buffer {79 00}",
// "Package {Integer 0x1, none}", "Reference Named DEV0".
inline std::string Describe(const AcpiOperandObject* object)
{
    if (!object) {
        return "none";
    }
    const auto element = [object](uint32_t index) { return Describe(object->package.elements[index]); };
    if (std::optional<std::string> text = DescribeData(object->common.type, *object, element)) {
        return *text;
    }
    if (object->common.type == ACPI_TYPE_LOCAL_REFERENCE) {
        if (object->reference.reference_class == ACPI_REFCLASS_NAME && object->reference.node) {
            return "Reference Named " + std::string(object->reference.node->name.ascii, ACPI_NAMESEG_SIZE);
        }
        return "Reference";
    }
    return "type " + std::to_string(object->common.type);
}

// Releases the object in a slot at the end of a scope.
struct Releaser {
    void operator()(AcpiOperandObject* object) const
    {
        if (object) {
            AcpiUtRemoveReference(object);
        }
    }
};
using ObjectRef = std::unique_ptr<AcpiOperandObject, Releaser>;

}  // namespace zgtest::objects

namespace zgtest {

// A namespace loaded from the given terms; Request() makes an evaluation
// request for one of its nodes as the evaluation would.  Repair messages
// and debug lines are captured.
class RepairTest : public LoadedNamespaceTest {
protected:
    void TearDown() override
    {
        for (char* path : paths_) {
            AcpiOsFree(path);  // from the untracked allocation below
        }
        LoadedNamespaceTest::TearDown();
    }

    void LoadDsdt(const std::vector<aml::Aml>& terms)
    {
        InstallDsdt(terms);
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        AcpiDbgLevel |= ACPI_LV_REPAIR;
        AcpiDbgLayer |= ACPI_NAMESPACE;
        capture_.Take();
    }

    // The request for the node at path; the object's own bit comes from object.
    AcpiEvaluateInfo Request(const char* path, const AcpiOperandObject* object = nullptr)
    {
        AcpiEvaluateInfo info{};
        info.node = Node(path);
        EXPECT_NE(info.node, nullptr) << path;
        const size_t length = std::strlen(path) + 1;
        char* copy = static_cast<char*>(AcpiOsAllocate(length));
        std::memcpy(copy, path, length);
        paths_.push_back(copy);
        info.full_pathname = copy;
        info.node_flags = info.node ? info.node->flags : 0;
        info.return_btype = AcpiNsReturnTypeBit(object);
        return info;
    }

    std::vector<char*> paths_;
};

}  // namespace zgtest
