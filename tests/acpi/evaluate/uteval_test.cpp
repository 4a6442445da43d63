// The interpreter's own typed evaluations: device status, hardware,
// unique, class and compatible IDs, and the device search built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/acpi/namespace/namespace_fixture.h"

namespace {

using namespace zgtest::aml;

// EISA ID "PNP0C0A" compressed as _HID integers are.
constexpr uint32_t kPnp0c0a = 0x0A0CD041;

// One loaded table serves every test here. Each device shows a different shape of status or ID
// object: BAT0 uses Integers and lacks _STA, TZ00 uses Strings and a list, OFF0 reports status
// zero, ODD0 has a _STA of the wrong type, and EMPT has an empty list.
class DeviceIds : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        InstallDsdt({Scope("\\_SB", {
            Device("BAT0", {Name("_HID", Integer(kPnp0c0a)), Name("_UID", Integer(1234567))}),
            Device("TZ00", {Name("_HID", String("INT3400")), Name("_UID", String("ZONE")),
                            Name("_CID", Package({String("PNP0C0B"), Integer(kPnp0c0a)})),
                            Name("_STA", Integer(0x0F)),
                            Device("KID0", {Name("_HID", String("INT3403"))})}),
            Device("OFF0", {Name("_HID", String("INT3403")), Name("_STA", Zero()),
                            Device("KID1", {Name("_HID", String("INT3403"))})}),
            Device("ODD0", {Name("_CID", String("ACPI0003")), Name("_STA", Package({})),
                            Name("_CLS", Package({Integer(0x01), Integer(0x06), Integer(0x01)}))}),
            Device("EMPT", {Name("_CID", Package({})), Name("_HID", Integer(kPnp0c0a))}),
        })});
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        // Drops whatever loading the table printed, so the text checks in the tests see only
        // messages from the evaluations.
        capture_.Take();
    }

    // The stored length counts the terminating NUL, so "PNP0C0A" has length 8 and gives 7
    // characters. A length of 0 would wrap around in the subtraction.
    static std::string Text(const AcpiPnpDeviceId* id) { return std::string(id->string, id->length - 1); }
};

TEST_F(DeviceIds, StatusDefaultsToPresentWithoutSta)
{
    // Starting from 0 shows that the all-ones result for BAT0 was written by the call.
    uint32_t flags = 0;
    ASSERT_EQ(AcpiUtExecute_STA(Node("\\_SB.BAT0"), &flags), AE_OK);
    EXPECT_EQ(flags, 0xFFFFFFFFu);
    ASSERT_EQ(AcpiUtExecute_STA(Node("\\_SB.TZ00"), &flags), AE_OK);
    EXPECT_EQ(flags, 0x0Fu);

    // A _STA that is not an Integer (nor converts to one) is a typed-evaluation failure.
    EXPECT_EQ(AcpiUtExecute_STA(Node("\\_SB.ODD0"), &flags), AE_TYPE);
    const std::string text = capture_.Text();
    EXPECT_NE(text.find("ACPI Error: Return object type is incorrect \\_SB_.ODD0._STA due to previous error (AE_TYPE)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Type returned from _STA was incorrect: Package, expected Btypes: 0x1"), std::string::npos)
        << text;
}

TEST_F(DeviceIds, HardwareAndUniqueIdsAsText)
{
    struct Case {
        const char* device;
        AcpiStatus (*execute)(AcpiNsNode*, AcpiPnpDeviceId**);
        const char* text;
        uint32_t length;
    };
    // Lengths include the NUL. The BAT0 _HID integer 0x0A0CD041 byte-swapped is 0x41D00C0A: its
    // upper half holds the 5-bit letters 16, 14, 16 (P, N, P), and its lower half gives the digits
    // 0C0A.
    const Case cases[] = {
        {"\\_SB.BAT0", AcpiUtExecute_HID, "PNP0C0A", 8},  // EISA ID from an Integer
        {"\\_SB.TZ00", AcpiUtExecute_HID, "INT3400", 8},
        {"\\_SB.BAT0", AcpiUtExecute_UID, "1234567", 8},  // decimal from an Integer
        {"\\_SB.TZ00", AcpiUtExecute_UID, "ZONE", 5},
    };
    for (const Case& c : cases) {
        AcpiPnpDeviceId* id = nullptr;
        ASSERT_EQ(c.execute(Node(c.device), &id), AE_OK) << c.device << " " << c.text;
        EXPECT_EQ(id->length, c.length) << c.text;
        EXPECT_EQ(Text(id), c.text);
        // Record and text share one allocation, which is why the single free below releases both.
        EXPECT_EQ(id->string, reinterpret_cast<char*>(id + 1)) << "the text lies behind the record";
        AcpiUtFreeAndTrack(id, ACPI_UTILITIES, "test", 0);
    }

    // ODD0 has a _CID and a _CLS but no _HID, so the lookup itself finds nothing.
    AcpiPnpDeviceId* id = nullptr;
    EXPECT_EQ(AcpiUtExecute_HID(Node("\\_SB.ODD0"), &id), AE_NOT_FOUND);
    EXPECT_EQ(capture_.Text().find("Method execution failed"), std::string::npos) << "a missing object is quiet";
}

TEST_F(DeviceIds, ClassCodeAsSixHexDigits)
{
    AcpiPnpDeviceId* id = nullptr;
    ASSERT_EQ(AcpiUtExecute_CLS(Node("\\_SB.ODD0"), &id), AE_OK);
    EXPECT_EQ(id->length, 7u);
    // The three package elements 0x01, 0x06 and 0x01 become two digits each, in order. Leading
    // zeros must be kept, and the NUL makes the length 7.
    EXPECT_EQ(Text(id), "010601");
    AcpiUtFreeAndTrack(id, ACPI_UTILITIES, "test", 0);
}

TEST_F(DeviceIds, CompatibleIdLists)
{
    AcpiPnpDeviceIdList* list = nullptr;
    ASSERT_EQ(AcpiUtExecute_CID(Node("\\_SB.TZ00"), &list), AE_OK);
    ASSERT_EQ(list->count, 2u);
    EXPECT_EQ(Text(&list->Ids()[0]), "PNP0C0B");
    EXPECT_EQ(Text(&list->Ids()[1]), "PNP0C0A");
    // An 8-byte header, two 16-byte records and two 8-byte texts make 56 bytes in one block.
    EXPECT_EQ(list->list_size, 8u + 2 * 16 + 8 + 8);
    AcpiUtFreeAndTrack(list, ACPI_UTILITIES, "test", 0);

    // A single String counts as a list of one.
    ASSERT_EQ(AcpiUtExecute_CID(Node("\\_SB.ODD0"), &list), AE_OK);
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(Text(&list->Ids()[0]), "ACPI0003");
    EXPECT_EQ(list->list_size, 8u + 16 + 9);
    AcpiUtFreeAndTrack(list, ACPI_UTILITIES, "test", 0);

    // An empty package is a success with no entries, not a missing object. The list is still
    // allocated, at header size, and must be freed like the others.
    ASSERT_EQ(AcpiUtExecute_CID(Node("\\_SB.EMPT"), &list), AE_OK);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->list_size, 8u);
    AcpiUtFreeAndTrack(list, ACPI_UTILITIES, "test", 0);
}

// Collects the paths the device search reports.
AcpiStatus CollectDevice(AcpiHandle object, uint32_t /*level*/, void* context, void** /*return_value*/)
{
    auto* paths = static_cast<std::vector<std::string>*>(context);
    paths->push_back(zgtest::PathOf(static_cast<AcpiNsNode*>(object)));
    // Returning AE_OK lets the search go on to the next device; the tests rely on this to collect
    // more than one path.
    return AE_OK;
}

// The expected vectors also fix the visiting order, with a parent reported before its children.
TEST_F(DeviceIds, DeviceSearchFiltersByIdAndPresence)
{
    std::vector<std::string> paths;
    ASSERT_EQ(AcpiGetDevices(nullptr, CollectDevice, &paths, nullptr), AE_OK);
    // OFF0 is absent and hides KID1; ODD0's _STA fails and hides it.
    EXPECT_EQ(paths, (std::vector<std::string>{"\\_SB_", "\\_SB_.BAT0", "\\_SB_.TZ00", "\\_SB_.TZ00.KID0", "\\_SB_.EMPT",
                                               "\\_TZ_"}));

    // The collector only appends, so the paths of the previous search must be dropped first.
    paths.clear();
    ASSERT_EQ(AcpiGetDevices("PNP0C0A", CollectDevice, &paths, nullptr), AE_OK);
    // BAT0 and EMPT by _HID, TZ00 by its second _CID.
    EXPECT_EQ(paths, (std::vector<std::string>{"\\_SB_.BAT0", "\\_SB_.TZ00", "\\_SB_.EMPT"}));

    paths.clear();
    ASSERT_EQ(AcpiGetDevices("INT3403", CollectDevice, &paths, nullptr), AE_OK);
    // TZ00 does not match, yet its child is still visited. OFF0 carries the same _HID but is left
    // out for its zero status.
    EXPECT_EQ(paths, (std::vector<std::string>{"\\_SB_.TZ00.KID0"}));

    EXPECT_EQ(AcpiGetDevices(nullptr, nullptr, nullptr, nullptr), AE_BAD_PARAMETER);
}

}  // namespace
