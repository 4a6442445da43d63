/*
 * Checks how a namespace node is turned into path text: building into a caller's buffer, measuring
 * the length, the public name query and printing. The fixture hangs a small chain below \_SB_
 * whose segments end in different numbers of underscores, because trimming those is where the
 * forms differ. Tests read nodes from the fixture and compare text and lengths, and lengths
 * include the terminator. Log and print output is read through the fixture's capture, which each
 * read empties.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/include/external.h"
#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

class PathText : public NamespaceTest {
protected:
    void SetUp() override
    {
        NamespaceTest::SetUp();
        // Relies on the order of the root's first three children, so SetUp of the base class must
        // have built them first.
        system_bus_ = Root()->child->peer->peer;  // _GPE, _PR_, _SB_
        pci_ = AddNode(system_bus_, "PCI0", ACPI_TYPE_DEVICE);
        odd_ = AddNode(pci_, "A_B_", ACPI_TYPE_DEVICE);
        blank_ = AddNode(odd_, "____", ACPI_TYPE_INTEGER);
    }

    static std::string Build(AcpiNsNode* node, bool no_trailing, uint32_t* length = nullptr)
    {
        char text[64] = {};
        const uint32_t needed = AcpiNsBuildNormalizedPath(node, text, sizeof(text), no_trailing);
        if (length) {
            *length = needed;
        }
        // Holds only while the path fits in the 64 bytes; the longest one here, down to the blank
        // node, needs 21.
        EXPECT_EQ(std::strlen(text) + 1, needed);
        return text;
    }

public:
    // Public because each test body is a class derived from this one, and &PathText::pci_ would
    // not compile there on a protected member.
    AcpiNsNode* system_bus_ = nullptr;
    AcpiNsNode* pci_ = nullptr;
    AcpiNsNode* odd_ = nullptr;
    AcpiNsNode* blank_ = nullptr;
};

TEST_F(PathText, FullPathsWithAndWithoutTrailingUnderscores)
{
    uint32_t length = 0;
    EXPECT_EQ(Build(Root(), false, &length), "\\");
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(Build(system_bus_, false), "\\_SB_");
    EXPECT_EQ(Build(system_bus_, true), "\\_SB");
    EXPECT_EQ(Build(pci_, false), "\\_SB_.PCI0");
    EXPECT_EQ(Build(pci_, true), "\\_SB.PCI0");
    // Only trailing underscores go; a segment of four contributes its separator alone.
    EXPECT_EQ(Build(blank_, false), "\\_SB_.PCI0.A_B_.____");
    EXPECT_EQ(Build(blank_, true), "\\_SB.PCI0.A_B.");

    EXPECT_EQ(AcpiNsBuildNormalizedPath(nullptr, nullptr, 0, false), 1u);
    // Without a buffer the size of 100 is ignored and the path is just measured: 1 + 4 + 1 + 4
    // characters and the terminator give 11.
    EXPECT_EQ(AcpiNsBuildNormalizedPath(pci_, nullptr, 100, false), 11u);
    EXPECT_EQ(AcpiNsGetPathnameLength(pci_), 11u);
}

TEST_F(PathText, BufferTooSmallStillReportsTheLength)
{
    // "\_SB_.PCI0" needs 11 bytes with its terminator.
    char text[16];
    // The fill character shows afterwards which bytes were written.
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(AcpiNsBuildNormalizedPath(pci_, text, 10, false), 11u);
    // What fit stays in the order it was gathered (last character first); nothing past the size.
    EXPECT_EQ(std::string(text, 10), "0ICP._BS_\\");
    EXPECT_EQ(text[10], '#');

    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(AcpiNsBuildNormalizedPath(pci_, text, 4, false), 11u);
    EXPECT_EQ(std::string(text, 5), "0ICP#");
}

TEST_F(PathText, PathLengthRefusesWhatIsNotANode)
{
    // An operand object is no namespace node, so its length is 0, a value no real path has, since
    // even the root needs 2.
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    EXPECT_EQ(AcpiNsGetPathnameLength(reinterpret_cast<AcpiNsNode*>(integer)), 0u);
    EXPECT_NE(capture_.Take().find("Invalid/cached reference target node"), std::string::npos);
    AcpiUtRemoveReference(integer);
}

TEST_F(PathText, PublicNames)
{
    struct Case {
        uint32_t kind;
        // A pointer to member lets the table name a fixture node, which is looked up on the
        // running test inside the loop.
        AcpiNsNode* PathText::*node;
        const char* text;
    };
    const Case cases[] = {
        {ACPI_FULL_PATHNAME, &PathText::pci_, "\\_SB_.PCI0"},
        {ACPI_SINGLE_NAME, &PathText::pci_, "PCI0"},
        {ACPI_FULL_PATHNAME_NO_TRAILING, &PathText::odd_, "\\_SB.PCI0.A_B"},
        {ACPI_SINGLE_NAME, &PathText::odd_, "A_B_"},
    };
    for (const Case& c : cases) {
        // The callee allocates the text, so each round starts with a fresh buffer and frees what
        // it got.
        AcpiBuffer buffer{ACPI_ALLOCATE_BUFFER, nullptr};
        ASSERT_EQ(AcpiGetName(this->*c.node, c.kind, &buffer), AE_OK) << c.text;
        EXPECT_STREQ(static_cast<char*>(buffer.pointer), c.text);
        EXPECT_EQ(buffer.length, std::strlen(c.text) + 1);
        AcpiOsFree(buffer.pointer);
    }

    char small[4];
    AcpiBuffer too_small{sizeof(small), small};
    EXPECT_EQ(AcpiGetName(pci_, ACPI_FULL_PATHNAME, &too_small), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(too_small.length, 11u);

    char name[5];
    AcpiBuffer root_name{sizeof(name), name};
    ASSERT_EQ(AcpiGetName(ACPI_ROOT_OBJECT, ACPI_SINGLE_NAME, &root_name), AE_OK);
    // The root's single name is its display form: quote, backslash, quote, blank.
    EXPECT_STREQ(name, "\"\\\" ");

    AcpiBuffer buffer{ACPI_ALLOCATE_BUFFER, nullptr};
    EXPECT_EQ(AcpiGetName(pci_, 3, &buffer), AE_BAD_PARAMETER);
    // A null pointer with a stated length of 8 is a bad argument, not an overflow, although 8 is
    // also less than the 11 needed.
    AcpiBuffer no_pointer{8, nullptr};
    EXPECT_EQ(AcpiGetName(pci_, ACPI_FULL_PATHNAME, &no_pointer), AE_BAD_PARAMETER);
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    EXPECT_EQ(AcpiGetName(integer, ACPI_FULL_PATHNAME, &buffer), AE_BAD_PARAMETER);
    AcpiUtRemoveReference(integer);
}

TEST_F(PathText, PrintedPaths)
{
    AcpiNsPrintNodePathname(pci_, "Device");
    EXPECT_EQ(capture_.Take(), "Device \\_SB_.PCI0");
    // For a null node the message stands alone, without the "Device" prefix.
    AcpiNsPrintNodePathname(nullptr, "Device");
    EXPECT_EQ(capture_.Take(), "[NULL NAME]");
}

}  // namespace
