// Shared set-up of the executor tests: the object environment with a leak
// check, a walk state with its Arg and Local slots, hand-made namespace
// nodes, and factories for the value objects.
#pragma once

#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace zgtest {

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AcpiUtSetIntegerWidth(2);
        walk_ = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
        ASSERT_NE(walk_, nullptr);
    }

    void TearDown() override
    {
        for (AcpiOperandObject* object : held_) {
            AcpiUtRemoveReference(object);
        }
        held_.clear();
        for (AcpiNsNode& node : nodes_) {
            AcpiNsDetachObject(&node);
        }
        if (walk_) {
            for (AcpiNsNode& slot : walk_->local_variables) {
                AcpiNsDetachObject(&slot);
            }
            for (AcpiNsNode& slot : walk_->arguments) {
                AcpiNsDetachObject(&slot);
            }
            AcpiDsDeleteWalkState(walk_);
        }
        AcpiGbl_EnableInterpreterSlack = false;
        AcpiUtSetIntegerWidth(2);
    }

    // Keeps one reference until the end of the test.
    AcpiOperandObject* Hold(AcpiOperandObject* object)
    {
        held_.push_back(object);
        return object;
    }

    static AcpiOperandObject* Integer(uint64_t value) { return AcpiUtCreateIntegerObject(value); }

    static AcpiOperandObject* String(const std::string& text)
    {
        AcpiOperandObject* object = AcpiUtCreateStringObject(text.size());
        std::memcpy(object->string.pointer, text.data(), text.size());
        return object;
    }

    static AcpiOperandObject* Buffer(const std::vector<uint8_t>& bytes)
    {
        AcpiOperandObject* object = AcpiUtCreateBufferObject(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(object->buffer.pointer, bytes.data(), bytes.size());
        }
        return object;
    }

    // A complete package; null elements stay empty.  It takes over the elements' references.
    static AcpiOperandObject* Package(std::initializer_list<AcpiOperandObject*> elements)
    {
        AcpiOperandObject* package = AcpiUtCreatePackageObject(static_cast<uint32_t>(elements.size()));
        uint32_t i = 0;
        for (AcpiOperandObject* element : elements) {
            package->package.elements[i++] = element;
        }
        package->common.flags |= AOPOBJ_DATA_VALID;
        return package;
    }

    static AcpiOperandObject* Object(AcpiObjectType type)
    {
        return AcpiUtCreateInternalObjectDbg("executor_test", 0, ACPI_EXECUTER, type);
    }

    static AcpiOperandObject* Reference(uint8_t reference_class)
    {
        AcpiOperandObject* reference = Object(ACPI_TYPE_LOCAL_REFERENCE);
        reference->reference.reference_class = reference_class;
        return reference;
    }

    // A reference to Local or Arg number `index` of the test's walk.
    AcpiOperandObject* SlotReference(uint8_t reference_class, uint32_t index)
    {
        AcpiOperandObject* reference = Reference(reference_class);
        reference->reference.value = index;
        reference->reference.object = reference_class == ACPI_REFCLASS_LOCAL ? &walk_->local_variables[index]
                                                                            : &walk_->arguments[index];
        return reference;
    }

    // Index(package, index): the reference owns one count of the package.
    static AcpiOperandObject* PackageIndex(AcpiOperandObject* package, uint32_t index)
    {
        AcpiOperandObject* reference = Reference(ACPI_REFCLASS_INDEX);
        reference->reference.target_type = ACPI_TYPE_PACKAGE;
        AcpiUtAddReference(package);
        reference->reference.object = package;
        reference->reference.where = &package->package.elements[index];
        reference->reference.value = index;
        return reference;
    }

    // A reference to a named object, holding the object attached at creation.
    static AcpiOperandObject* NameReference(AcpiNsNode* node)
    {
        AcpiOperandObject* reference = Reference(ACPI_REFCLASS_NAME);
        reference->reference.node = node;
        auto* attached = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        if (attached && AcpiGetDescriptorType(attached) == ACPI_DESC_TYPE_OPERAND) {
            AcpiUtAddReference(attached);
            reference->reference.object = attached;
        }
        return reference;
    }

    // A node outside any namespace tree; `object` (may be null) is attached
    // and the caller's reference to it is given to the node.
    AcpiNsNode* Node(const char* name, AcpiObjectType type, AcpiOperandObject* object = nullptr)
    {
        AcpiNsNode& node = nodes_.emplace_back();
        node.descriptor_type = ACPI_DESC_TYPE_NAMED;
        std::memcpy(node.name.ascii, name, ACPI_NAMESEG_SIZE);
        node.type = static_cast<uint8_t>(type);
        if (object) {
            EXPECT_EQ(AcpiNsAttachObject(&node, object, type), AE_OK);
            AcpiUtRemoveReference(object);
        }
        return &node;
    }

    // An alias node pointing at its target.
    AcpiNsNode* Alias(const char* name, AcpiNsNode* target)
    {
        AcpiNsNode* node = Node(name, ACPI_TYPE_LOCAL_ALIAS);
        node->object = reinterpret_cast<AcpiOperandObject*>(target);
        return node;
    }

    void SetLocal(uint32_t index, AcpiOperandObject* object)
    {
        EXPECT_EQ(AcpiNsAttachObject(&walk_->local_variables[index], object, object->common.type), AE_OK);
        AcpiUtRemoveReference(object);
    }

    void SetArg(uint32_t index, AcpiOperandObject* object)
    {
        EXPECT_EQ(AcpiNsAttachObject(&walk_->arguments[index], object, object->common.type), AE_OK);
        AcpiUtRemoveReference(object);
    }

    static AcpiOperandObject* AsObject(AcpiNsNode* node) { return reinterpret_cast<AcpiOperandObject*>(node); }

    CapturedOutput capture_;
    ObjectEnvironment environment_;
    LeakCheck leaks_;
    AcpiWalkState* walk_ = nullptr;

private:
    std::vector<AcpiOperandObject*> held_;
    std::deque<AcpiNsNode> nodes_;
};

// The bytes of a Buffer object.
inline std::vector<uint8_t> BytesOf(const AcpiOperandObject* buffer)
{
    return std::vector<uint8_t>(buffer->buffer.pointer, buffer->buffer.pointer + buffer->buffer.length);
}

// The text of a String object; also checks the terminator behind it.
inline std::string TextOf(const AcpiOperandObject* string)
{
    EXPECT_EQ(string->string.pointer[string->string.length], '\0');
    return std::string(string->string.pointer, string->string.length);
}

}  // namespace zgtest
