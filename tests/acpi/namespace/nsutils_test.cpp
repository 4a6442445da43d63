/*
 * Checks the conversion between readable paths and the internal AML form, along with segment
 * repair, scope rules per type and handle validation. Paths are internalized, compared byte by
 * byte, then externalized again to a canonical text. Malformed internal names are passed in
 * buffers of their exact size together with a limit, since counts and prefixes in the data must
 * not lead the reader past its end. The remaining tests look at type properties and at how node,
 * root and non-node handles are told apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using zgtest::AddNode;
using zgtest::NamespaceTest;

class NameConversion : public NamespaceTest {
protected:
    // Externalizes exactly these bytes with the given limit; the text, or the status as text.
    std::string External(const std::string& internal, uint32_t limit, AcpiStatus* status_out = nullptr)
    {
        // An exact-size heap copy, so a read past the limit is caught by the sanitizer build.
        std::vector<char> bytes(internal.begin(), internal.end());
        char* text = nullptr;
        uint32_t length = 0;
        const AcpiStatus status = AcpiNsExternalizeName(limit, bytes.data(), &length, &text);
        if (status_out) {
            *status_out = status;
        }
        // A failure comes back as the status text, so a comparison with an expected path fails
        // with a readable reason.
        if (AcpiFailure(status)) {
            return AcpiFormatException(status);
        }
        std::string result = text;
        EXPECT_EQ(length, result.size() + 1) << result;
        // The result is already a copy, so the converter's allocation can be released here.
        AcpiUtFreeAndTrack(text, ACPI_NAMESPACE, "test", 0);
        return result;
    }
};

// Canonical can differ from external because conversion pads segments to four characters with
// underscores, turns letters to upper case and folds a doubled root prefix into one.
struct PathCase {
    const char* external;
    std::string internal;   // terminator included
    const char* canonical;  // what externalizing the internal form gives back
};

TEST_F(NameConversion, PathsRoundTrip)
{
    // Two segments follow a 0x2E prefix, three or more follow 0x2F and a count. So
    // \_SB.PCI0.LPCB.EC0 takes 1 + 2 + 4 * 4 + 1 = 20 bytes. Lengths are explicit because the
    // strings contain zero bytes, and one literal is split so that the F of FOO is not read as
    // part of the hex escape.
    const PathCase cases[] = {
        {"\\", std::string("\\\0", 2), "\\"},
        {"^", std::string("^\0", 2), "^"},
        {"\\_SB", std::string("\\_SB_\0", 6), "\\_SB_"},
        {"\\\\_SB.PCI0", std::string("\\\x2E_SB_PCI0\0", 11), "\\_SB_.PCI0"},
        {"_SB_.PCI0.LPCB", std::string("\x2F\x03_SB_PCI0LPCB\0", 15), "_SB_.PCI0.LPCB"},
        {"\\_SB.PCI0.LPCB.EC0", std::string("\\\x2F\x04_SB_PCI0LPCBEC0_\0", 20), "\\_SB_.PCI0.LPCB.EC0_"},
        {"^^FOO", std::string("^^FOO_\0", 7), "^^FOO_"},
        {"^FOO.BAR", std::string("^\x2E" "FOO_BAR_\0", 11), "^FOO_.BAR_"},
        {"\\_sb.pci0", std::string("\\\x2E_SB_PCI0\0", 11), "\\_SB_.PCI0"},
        {"\\_SB.AB", std::string("\\\x2E_SB_AB__\0", 11), "\\_SB_.AB__"},
        // An empty segment is padded like a short one.
        {"\\_SB..FOO", std::string("\\\x2F\x03_SB_____FOO_\0", 16), "\\_SB_.____.FOO_"},
    };
    for (const PathCase& c : cases) {
        const std::string internal = Internal(c.external);
        // The result may be longer than the encoded name, so just the leading bytes are compared.
        // The size is checked first because substr would quietly shorten a result that is too
        // small.
        ASSERT_GE(internal.size(), c.internal.size()) << c.external;
        EXPECT_EQ(internal.substr(0, c.internal.size()), c.internal) << c.external;
        // Once without a limit, where the encoding alone must end the read, and once with the
        // limit exactly at the end of the bytes.
        EXPECT_EQ(External(c.internal, ACPI_UINT32_MAX), c.canonical) << c.external;
        EXPECT_EQ(External(c.internal, static_cast<uint32_t>(c.internal.size())), c.canonical) << c.external;
    }
}

TEST_F(NameConversion, BadExternalPaths)
{
    struct BadCase {
        const char* external;
        AcpiStatus status;
    };
    // A segment longer than four characters is refused instead of cut, wherever it stands; an
    // empty or null path is a bad parameter, not a bad path.
    const BadCase cases[] = {
        {"\\_SB.ABCDE", AE_BAD_PATHNAME},
        {"ABCDE", AE_BAD_PATHNAME},
        {"^ABCDEFGH.X", AE_BAD_PATHNAME},
        {"", AE_BAD_PARAMETER},
        {nullptr, AE_BAD_PARAMETER},
    };
    for (const BadCase& c : cases) {
        char* internal = nullptr;
        EXPECT_EQ(AcpiNsInternalizeName(c.external, &internal), c.status) << (c.external ? c.external : "null");
        // A failed conversion leaves the output pointer null, so there is nothing to free.
        EXPECT_EQ(internal, nullptr);
    }
    char* internal = nullptr;
    EXPECT_EQ(AcpiNsInternalizeName("\\_SB", nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(internal, nullptr);
}

TEST_F(NameConversion, BadInternalNamesNeverReadPastTheLimit)
{
    // Multi-name counts at both ends: 0 names nothing, 255 needs 1020 bytes of segments.
    EXPECT_EQ(External(std::string("\\\x2F\x00", 3), 3), "\\");
    EXPECT_EQ(External(std::string("\x2F\x00", 2), 2), "");
    // Carets up to the limit: the prefix alone, nothing read behind it.
    EXPECT_EQ(External("^^^", 3), "^^^");

    // The count asks for 1020 bytes of segments but 8 are present, so the name must be refused on
    // the limit.
    std::string two_segments_claiming_255 = std::string("\x2F\xFF", 2) + "AAAABBBB";
    AcpiStatus status = AE_OK;
    External(two_segments_claiming_255, static_cast<uint32_t>(two_segments_claiming_255.size()), &status);
    EXPECT_EQ(status, AE_BAD_PATHNAME);
    EXPECT_NE(capture_.Take().find("Invalid internal name"), std::string::npos);

    std::string all_255 = std::string("\x2F\xFF", 2);
    for (int i = 0; i < 255; i++) {
        all_255 += "ABCD";
    }
    all_255 += '\0';
    const std::string text = External(all_255, ACPI_UINT32_MAX);
    // Each of the 255 segments gives four characters, with 254 dots between them: 1020 + 254 =
    // 1274.
    EXPECT_EQ(text.size(), 255u * 5 - 1);
    EXPECT_EQ(text.substr(0, 10), "ABCD.ABCD.");

    // A dual name cut short, a multi prefix without its count, a single segment cut short.
    const std::pair<std::string, uint32_t> truncated[] = {
        {std::string("\\\x2E" "AAAABB", 7), 7},
        {std::string("\\\x2F", 2), 2},
        {std::string("^AB", 3), 3},
        // A prefix after the leading ones is no segment, whatever the limit.
        {std::string("\\\\", 3), ACPI_UINT32_MAX},
        {std::string("^\\", 3), ACPI_UINT32_MAX},
    };
    // In the first entry the limit of 7 leaves 5 bytes after the two prefix bytes, where a dual
    // name needs 8. In the last two the second prefix stands where a segment should begin.
    for (const auto& [bytes, limit] : truncated) {
        External(bytes, limit, &status);
        EXPECT_EQ(status, AE_BAD_PATHNAME) << bytes;
    }

    char* out = nullptr;
    EXPECT_EQ(AcpiNsExternalizeName(0, "\\", nullptr, &out), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiNsExternalizeName(10, nullptr, nullptr, &out), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiNsExternalizeName(10, "\\", nullptr, nullptr), AE_BAD_PARAMETER);
}

TEST_F(NameConversion, ExternalizingRepairsSegments)
{
    // Lower case p and c become asterisks, while 0 is valid and the exclamation mark is allowed in
    // last place.
    EXPECT_EQ(External(std::string("\\\x2E_SB_pc0!\0", 11), ACPI_UINT32_MAX), "\\_SB_.**0!");
    const std::string message = capture_.Take();
    // The number is the original segment read as a little-endian 32-bit value: p is 0x70 and lands
    // in the lowest byte, the exclamation mark is 0x21 and lands in the highest.
    EXPECT_NE(message.find("Invalid character(s) in name (0x21306370), repaired: [**0!]"), std::string::npos) << message;
}

TEST(NameSegments, ValidCharactersAndRepair)
{
    // This test does not use the namespace fixture, so it needs its own capture to see the
    // warnings.
    zgtest::CapturedOutput capture;
    EXPECT_TRUE(AcpiUtValidNameseg("_SB_"));
    // An exclamation mark is valid as the fourth character only; the next check has it second and
    // fails.
    EXPECT_TRUE(AcpiUtValidNameseg("AB1!"));
    EXPECT_FALSE(AcpiUtValidNameseg("A!BC"));
    EXPECT_FALSE(AcpiUtValidNameseg("ab__"));

    struct RepairCase {
        const char* before;
        const char* after;
        bool warns;
    };
    // A segment that starts with a backslash, the root's name, is left as it is and without a
    // warning, although a backslash is not valid elsewhere.
    const RepairCase cases[] = {
        {"ab_C", "**_C", true},
        {"AB!C", "AB*C", true},
        {"ABC!", "ABC!", false},
        {"\\___", "\\___", false},
        {"_S.B", "_S*B", true},
    };
    for (const RepairCase& c : cases) {
        // Repair works in place on four characters, so it gets a writable copy; the fifth byte
        // stays zero and ends the string for the comparison.
        char name[5] = {};
        std::memcpy(name, c.before, 4);
        AcpiUtRepairName(name);
        EXPECT_STREQ(name, c.after) << c.before;
        // Taking the output in each round keeps a warning from one case out of the next.
        EXPECT_EQ(capture.Take().find("Invalid character(s) in name") != std::string::npos, c.warns) << c.before;
    }
}

TEST_F(NamespaceTest, ScopePropertiesOfTypes)
{
    // Runs through the last local type inclusive, so a type that wrongly opens a scope is caught
    // as well as one that fails to.
    for (AcpiObjectType type = 0; type <= ACPI_TYPE_LOCAL_MAX; type++) {
        const bool opens = type == ACPI_TYPE_DEVICE || type == ACPI_TYPE_METHOD || type == ACPI_TYPE_POWER ||
                           type == ACPI_TYPE_PROCESSOR || type == ACPI_TYPE_THERMAL || type == ACPI_TYPE_LOCAL_SCOPE ||
                           type == ACPI_TYPE_LOCAL_RESOURCE || type == ACPI_TYPE_LOCAL_RESOURCE_FIELD;
        const bool local = type == ACPI_TYPE_LOCAL_RESOURCE || type == ACPI_TYPE_LOCAL_RESOURCE_FIELD;
        EXPECT_EQ(AcpiNsOpensScope(type), opens ? 1u : 0u) << type;
        EXPECT_EQ(AcpiNsLocal(type), local ? 1u : 0u) << type;
    }
    // An out-of-range type is logged and answered with 0, so it counts as opening no scope.
    EXPECT_EQ(AcpiNsOpensScope(ACPI_TYPE_INVALID), 0u);
    EXPECT_NE(capture_.Take().find("Invalid Object Type 0x1E"), std::string::npos);
}

TEST_F(NamespaceTest, HandlesTypesAndParents)
{
    AcpiNsNode* device = AddNode(AcpiGbl_RootNode, "DEV0", ACPI_TYPE_DEVICE);
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(7);
    ASSERT_NE(integer, nullptr);

    // Null and the special root handle both stand for the root node, while an operand object gives
    // null.
    EXPECT_EQ(AcpiNsValidateHandle(nullptr), AcpiGbl_RootNode);
    EXPECT_EQ(AcpiNsValidateHandle(ACPI_ROOT_OBJECT), AcpiGbl_RootNode);
    EXPECT_EQ(AcpiNsValidateHandle(device), device);
    EXPECT_EQ(AcpiNsValidateHandle(integer), nullptr);

    // Starts at a value that is no expected result, so a call that succeeds without writing the
    // type would be noticed.
    AcpiObjectType type = 0xFF;
    EXPECT_EQ(AcpiGetType(device, &type), AE_OK);
    EXPECT_EQ(type, ACPI_TYPE_DEVICE);
    EXPECT_EQ(AcpiGetType(ACPI_ROOT_OBJECT, &type), AE_OK);
    EXPECT_EQ(type, ACPI_TYPE_ANY);
    EXPECT_EQ(AcpiGetType(integer, &type), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetType(device, nullptr), AE_BAD_PARAMETER);

    AcpiHandle parent = nullptr;
    EXPECT_EQ(AcpiGetParent(device, &parent), AE_OK);
    EXPECT_EQ(parent, AcpiGbl_RootNode);
    // The root has no parent in either of its two handle forms, which is reported differently from
    // a handle that is no node.
    EXPECT_EQ(AcpiGetParent(ACPI_ROOT_OBJECT, &parent), AE_NULL_ENTRY);
    EXPECT_EQ(AcpiGetParent(AcpiGbl_RootNode, &parent), AE_NULL_ENTRY);
    EXPECT_EQ(AcpiGetParent(integer, &parent), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetParent(device, nullptr), AE_BAD_PARAMETER);

    // A null node gives a usable type and a warning, not an error status.
    EXPECT_EQ(AcpiNsGetType(nullptr), ACPI_TYPE_ANY);
    EXPECT_NE(capture_.Take().find("Null Node parameter"), std::string::npos);
    AcpiUtRemoveReference(integer);
}

}  // namespace
