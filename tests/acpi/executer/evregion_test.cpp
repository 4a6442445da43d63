// Address-space handlers and regions: installation and removal on the root
// and on devices, which handler a region is connected to, _REG, and the
// dispatch of one access.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

using namespace aml;

// One access as a handler saw it.
struct Access {
    // The whole function word as it was passed in; RecordingHandler masks it before it tells a
    // read from a write.
    uint32_t function;
    // Absolute address, not an offset: a region based at 0x40 that is accessed at offset 4 is
    // recorded as 0x44.
    AcpiPhysicalAddress address;
    uint32_t bit_width;
    // Whatever the setup callback left for the region. It is only compared as a pointer, never
    // followed.
    void* region_context;
};

// A handler that remembers every access and answers reads with a marker.
struct Recorder {
    std::vector<Access> accesses;
    // Counts attempts, so a setup that fails through setup_status is included.
    int setups = 0;
    int teardowns = 0;
    // What the next activation returns; a test sets a failure here to see the setup tried again.
    AcpiStatus setup_status = AE_OK;
};
// The callbacks are plain functions and the tests install them with a null context, so this global
// is their only way to the recorder of the running test.
Recorder* CurrentRecorder = nullptr;

// Logs the access first, then answers. A write leaves *value as it was, so a value read earlier is
// still 0xA5 after a later write.
AcpiStatus RecordingHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width, uint64_t* value,
                            void*, void* region_context)
{
    CurrentRecorder->accesses.push_back({function, address, bit_width, region_context});
    // The mask drops any bits of the function word outside the read/write part.
    if ((function & ACPI_IO_MASK) == ACPI_READ) {
        *value = 0xA5;
    }
    return AE_OK;
}

// Does nothing but have another address than RecordingHandler, which is what the repeat and
// removal checks need. It leaves *value alone even on a read.
AcpiStatus OtherHandler(uint32_t, AcpiPhysicalAddress, uint32_t, uint64_t*, void*, void*)
{
    return AE_OK;
}

// Serves both ends of a region's life: ACPI_REGION_DEACTIVATE counts a teardown and clears the
// context, and every other function counts as activation. The context handed out is the region's
// own handle, so a test can recognize it when it arrives at the handler.
AcpiStatus RecordingSetup(AcpiHandle region, uint32_t function, void*, void** region_context)
{
    if (function == ACPI_REGION_DEACTIVATE) {
        CurrentRecorder->teardowns++;
        *region_context = nullptr;
        return AE_OK;
    }
    CurrentRecorder->setups++;
    // Checked after the count and before the context is set, so a refused activation leaves
    // *region_context untouched.
    if (AcpiFailure(CurrentRecorder->setup_status)) {
        return CurrentRecorder->setup_status;
    }
    *region_context = region;
    return AE_OK;
}

// Loads a small DSDT per test and gives the callbacks a fresh Recorder. Handlers may be installed
// before or after LoadDsdt; the two orders take different paths to connecting a region, and the
// tests use both.
class RegionTest : public LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        CurrentRecorder = &recorder_;
    }
    void TearDown() override
    {
        // The base teardown runs while CurrentRecorder is still set, so a deactivation that
        // reaches RecordingSetup from there finds a recorder instead of null.
        LoadedNamespaceTest::TearDown();
        CurrentRecorder = nullptr;
    }

    // Returns void because ASSERT_EQ can only be used in a function that returns nothing.
    void LoadDsdt(const std::vector<Aml>& terms)
    {
        ASSERT_EQ(Load(InstallDsdt(terms)), AE_OK);
    }

    // Gives the handler object the region is connected to, not the callback in it. Two
    // installations of the same callback therefore still compare as different. Null stands for a
    // region without a handler as well as for a path without an object.
    static AcpiOperandObject* HandlerOf(const char* region_path)
    {
        AcpiOperandObject* region = ObjectAt(region_path);
        return region ? region->region.handler : nullptr;
    }

    // A missing object or one of another type gives all ones, which differs from every value the
    // _REG recorder starts with or is expected to store (0, 1, 3, 0xFF).
    static uint64_t IntegerAt(const char* path)
    {
        AcpiOperandObject* object = ObjectAt(path);
        return object && object->common.type == ACPI_TYPE_INTEGER ? object->integer.value : ~uint64_t{0};
    }

    Recorder recorder_;
};

// _REG that records its arguments and counts its calls in names of its scope.
std::vector<Aml> RegRecorder()
{
    // REGS and REGF start at 0xFF so that a stored 0 (disconnect) or 1 (connect) can't be mistaken
    // for a _REG that never ran. REGN counts the runs, which shows a repeat with equal arguments.
    // The names are relative, so each device that takes these terms gets its own set.
    return {Name("REGS", Integer(0xFF)), Name("REGF", Integer(0xFF)), Name("REGN", Zero()),
            Method("_REG", 2, false, 0,
                   {Store(Arg(0), NameString("REGS")), Store(Arg(1), NameString("REGF")),
                    Op(AML_INCREMENT_OP, {NameString("REGN")})})};
}

// Runs every case against one namespace, so the result of a row can depend on the rows before it.
TEST_F(RegionTest, InstallRefusesWhatCannotHoldHandlersAndReportsRepeats)
{
    LoadDsdt({Method("MTHD", 0, false, 0, {}), Device("DEV0", {})});
    AcpiNsNode* root = AcpiGbl_RootNode;

    struct Case {
        const char* what;
        AcpiHandle node;
        uint8_t space;
        AcpiAdrSpaceHandler handler;
        AcpiStatus expected;
    };
    // The first three rows must stay in this order: the first fills the root's slot for the space,
    // and the next two get different codes depending on whether the callback is the one already
    // there. The last row uses OtherHandler for the same space and still succeeds, because the
    // slot belongs to the node and not to the whole namespace.
    const Case cases[] = {
        {"first install", root, ACPI_ADR_SPACE_EC, RecordingHandler, AE_OK},
        {"same handler again", root, ACPI_ADR_SPACE_EC, RecordingHandler, AE_SAME_HANDLER},
        {"another handler", root, ACPI_ADR_SPACE_EC, OtherHandler, AE_ALREADY_EXISTS},
        {"a method node", Node("\\MTHD"), ACPI_ADR_SPACE_EC, RecordingHandler, AE_BAD_PARAMETER},
        {"no node", nullptr, ACPI_ADR_SPACE_EC, RecordingHandler, AE_BAD_PARAMETER},
        {"no default for the space", Node("\\DEV0"), ACPI_ADR_SPACE_SMBUS, nullptr, AE_BAD_PARAMETER},
        {"a device", Node("\\DEV0"), ACPI_ADR_SPACE_EC, OtherHandler, AE_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcpiInstallAddressSpaceHandler(c.node, c.space, c.handler, nullptr, nullptr), c.expected) << c.what;
    }
}

// OtherHandler is installed at the root and again at DEVB, so comparing callbacks would not tell
// the two apart; the checks compare handler objects instead.
TEST_F(RegionTest, DeviceHandlerTakesOverItsSubtreeButNotADeviceWithItsOwn)
{
    LoadDsdt({OperationRegion("RTOP", ACPI_ADR_SPACE_EC, Zero(), Integer(0x10)),
              Device("DEVA", {OperationRegion("RGNA", ACPI_ADR_SPACE_EC, Zero(), Integer(0x10)),
                              Device("DEVB", {OperationRegion("RGNB", ACPI_ADR_SPACE_EC, Zero(), Integer(0x10))})})});
    // With no device handler yet, the root's installation has to reach down through DEVA to DEVB
    // and connect all three regions.
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_EC, OtherHandler, nullptr, nullptr),
              AE_OK);
    AcpiOperandObject* at_root = HandlerOf("\\RTOP");
    ASSERT_NE(at_root, nullptr);
    EXPECT_EQ(HandlerOf("\\DEVA.RGNA"), at_root);
    EXPECT_EQ(HandlerOf("\\DEVA.DEVB.RGNB"), at_root);

    // DEVB gets its handler before DEVA does. Only in this order does DEVA's installation meet a
    // device below it that already has one and must be left out.
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(Node("\\DEVA.DEVB"), ACPI_ADR_SPACE_EC, OtherHandler, nullptr, nullptr),
              AE_OK);
    AcpiOperandObject* at_b = HandlerOf("\\DEVA.DEVB.RGNB");
    ASSERT_NE(at_b, at_root);
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(Node("\\DEVA"), ACPI_ADR_SPACE_EC, RecordingHandler, nullptr, nullptr),
              AE_OK);
    AcpiOperandObject* at_a = HandlerOf("\\DEVA.RGNA");
    EXPECT_NE(at_a, at_root);
    EXPECT_EQ(at_a->address_space.handler, &RecordingHandler);
    EXPECT_EQ(HandlerOf("\\DEVA.DEVB.RGNB"), at_b) << "a device with its own handler keeps its regions";
    EXPECT_EQ(HandlerOf("\\RTOP"), at_root);
}

// The handler exists before the DSDT is loaded, so the region has to look upward for it when it is
// declared, instead of being found by an installation that walks down.
TEST_F(RegionTest, RegionDeclaredLaterFindsTheNearestHandler)
{
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_EC, RecordingHandler, RecordingSetup,
                                             nullptr),
              AE_OK);
    LoadDsdt({Device("DEVA", {OperationRegion("RGNA", ACPI_ADR_SPACE_EC, Integer(0x40), Integer(0x10))}),
              OperationRegion("CMOS", ACPI_ADR_SPACE_CMOS, Zero(), Integer(0x10))});
    AcpiOperandObject* region = ObjectAt("\\DEVA.RGNA");
    ASSERT_NE(region, nullptr);
    // The flag is already set after the load, although no access has been dispatched to the
    // region.
    EXPECT_TRUE(region->common.flags & AOPOBJ_OBJECT_INITIALIZED);
    ASSERT_NE(region->region.handler, nullptr);
    EXPECT_EQ(region->region.handler->address_space.handler, &RecordingHandler);
    EXPECT_EQ(HandlerOf("\\CMOS"), nullptr) << "no handler anywhere for the space";
}

// Setup belongs to the first access that gets through, not to the declaration: one failed attempt,
// one good one, and none for the access after that.
TEST_F(RegionTest, DispatchSetsUpOnceAndAddsTheOffset)
{
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_EC, RecordingHandler, RecordingSetup,
                                             nullptr),
              AE_OK);
    LoadDsdt({OperationRegion("RGNA", ACPI_ADR_SPACE_EC, Integer(0x40), Integer(0x10))});
    AcpiOperandObject* region = ObjectAt("\\RGNA");

    recorder_.setup_status = AE_ERROR;
    uint64_t value = 0;
    EXPECT_EQ(AcpiEvAddressSpaceDispatch(region, nullptr, ACPI_READ, 4, 8, &value), AE_ERROR);
    EXPECT_NE(capture_.Take().find("During region initialization: [EmbeddedControl]"), std::string::npos);
    EXPECT_FALSE(region->common.flags & AOPOBJ_SETUP_COMPLETE) << "a failed setup is tried again";
    // The handler itself must not be called while the region's setup has failed.
    EXPECT_TRUE(recorder_.accesses.empty());

    recorder_.setup_status = AE_OK;
    ASSERT_EQ(AcpiEvAddressSpaceDispatch(region, nullptr, ACPI_READ, 4, 8, &value), AE_OK);
    // Offset 0x0F is the last byte of the 0x10-byte region, so the handler must see 0x40 + 0x0F =
    // 0x4F.
    ASSERT_EQ(AcpiEvAddressSpaceDispatch(region, nullptr, ACPI_WRITE, 0x0F, 8, &value), AE_OK);
    EXPECT_EQ(value, 0xA5u);
    // One attempt failed and one succeeded; the write that followed ran no setup.
    EXPECT_EQ(recorder_.setups, 2);
    ASSERT_EQ(recorder_.accesses.size(), 2u);
    EXPECT_EQ(recorder_.accesses[0].address, 0x44u);
    EXPECT_EQ(recorder_.accesses[1].address, 0x4Fu);
    EXPECT_EQ(recorder_.accesses[1].function, ACPI_WRITE);
    EXPECT_EQ(recorder_.accesses[0].region_context, region) << "the context the setup made";
}

// The region is named CMOS but lies in the SMBus space, so the message can be seen to take the
// name from the node and the space from the region.
TEST_F(RegionTest, AccessWithoutAnyHandlerFails)
{
    LoadDsdt({OperationRegion("CMOS", ACPI_ADR_SPACE_SMBUS, Zero(), Integer(0x10))});
    uint64_t value = 7;
    EXPECT_EQ(AcpiEvAddressSpaceDispatch(ObjectAt("\\CMOS"), nullptr, ACPI_READ, 0, 8, &value), AE_NOT_EXIST);
    EXPECT_NE(capture_.Text().find("No handler for Region [CMOS]"), std::string::npos);
    EXPECT_NE(capture_.Text().find("[SMBus]"), std::string::npos);
    // The caller's value survives a dispatch that found no handler.
    EXPECT_EQ(value, 7u);
}

// The library's installation succeeds although three of its spaces are taken, and it leaves those
// handlers in place.
TEST_F(RegionTest, LibraryDefaultsKeepHandlersInstalledFirst)
{
    for (uint8_t space : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_PCI_CONFIG}) {
        ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, space, RecordingHandler, nullptr, nullptr), AE_OK);
    }
    ASSERT_EQ(AcpiEvInstallRegionHandlers(), AE_OK);
    for (uint8_t space : {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_PCI_CONFIG}) {
        // False here means that the handler present is not the library's own, not that there is
        // none.
        EXPECT_FALSE(AcpiEvHasDefaultHandler(AcpiGbl_RootNode, space)) << int{space};
    }
    // This space was left free above, so the library's handler went in. CMOS below is false for
    // the other reason: nobody installed anything for it.
    EXPECT_TRUE(AcpiEvHasDefaultHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_DATA_TABLE));
    EXPECT_FALSE(AcpiEvHasDefaultHandler(AcpiGbl_RootNode, ACPI_ADR_SPACE_CMOS));
}

// Refused removals come first and must change nothing, since the successful one afterwards relies
// on the region still being connected and set up.
TEST_F(RegionTest, RemovingNeedsTheInstalledCallbackAndDetachesItsRegions)
{
    LoadDsdt({Device("DEVA", {OperationRegion("RGNA", ACPI_ADR_SPACE_EC, Zero(), Integer(0x10))})});
    AcpiNsNode* device = Node("\\DEVA");
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(device, ACPI_ADR_SPACE_EC, RecordingHandler, RecordingSetup, nullptr),
              AE_OK);
    uint64_t value = 0;
    // One access completes the setup. Without it the removal would have no activated region to
    // tear down, and the count of one teardown could not be checked.
    ASSERT_EQ(AcpiEvAddressSpaceDispatch(ObjectAt("\\DEVA.RGNA"), nullptr, ACPI_READ, 0, 8, &value), AE_OK);

    // Three ways to be refused: the wrong callback, a space without a handler on this device, and
    // a node that can't hold handlers at all.
    EXPECT_EQ(AcpiRemoveAddressSpaceHandler(device, ACPI_ADR_SPACE_EC, OtherHandler), AE_BAD_PARAMETER);
    EXPECT_NE(HandlerOf("\\DEVA.RGNA"), nullptr) << "a refused removal leaves everything in place";
    EXPECT_EQ(AcpiRemoveAddressSpaceHandler(device, ACPI_ADR_SPACE_SMBUS, RecordingHandler), AE_NOT_EXIST);
    EXPECT_EQ(AcpiRemoveAddressSpaceHandler(Node("\\DEVA.RGNA"), ACPI_ADR_SPACE_EC, RecordingHandler),
              AE_BAD_PARAMETER);

    ASSERT_EQ(AcpiRemoveAddressSpaceHandler(device, ACPI_ADR_SPACE_EC, RecordingHandler), AE_OK);
    AcpiOperandObject* region = ObjectAt("\\DEVA.RGNA");
    EXPECT_EQ(region->region.handler, nullptr);
    EXPECT_FALSE(region->common.flags & AOPOBJ_SETUP_COMPLETE);
    EXPECT_EQ(recorder_.teardowns, 1);
    // No handler is left at the device or the root, so the region can't fall back to another one.
    EXPECT_EQ(AcpiEvAddressSpaceDispatch(region, nullptr, ACPI_READ, 0, 8, &value), AE_NOT_EXIST);
    EXPECT_EQ(AcpiRemoveAddressSpaceHandler(device, ACPI_ADR_SPACE_EC, RecordingHandler), AE_NOT_EXIST);
}

// Follows one _REG through connect, a repeated connect and disconnect, reading the effect both
// from the namespace and through a method.
TEST_F(RegionTest, EmbeddedControllerRegGetsConnectWhenItsDeviceGetsAHandler)
{
    std::vector<Aml> ec = {Name("_HID", String("PNP0C09")),
                           OperationRegion("ECOR", ACPI_ADR_SPACE_EC, Zero(), Integer(0x100)),
                           Method("FLAG", 0, false, 0, {Return(NameString("REGF"))})};
    // The recorder's terms go into the device that declares ECOR, so _REG stands beside the region
    // it is called for.
    for (Aml& term : RegRecorder()) {
        ec.push_back(term);
    }
    LoadDsdt({Device("EC0_", ec)});
    EXPECT_EQ(IntegerAt("\\EC0_.REGN"), 0u) << "no _REG while the namespace is not initialized";

    // Set by hand because the fixture only loads tables; the installation that follows is then
    // free to run _REG.
    AcpiGbl_NamespaceInitialized = true;
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(Node("\\EC0_"), ACPI_ADR_SPACE_EC, RecordingHandler, nullptr, nullptr),
              AE_OK);
    // 3 is the id of the EmbeddedControl space and 1 means connect.
    EXPECT_EQ(IntegerAt("\\EC0_.REGS"), 3u);
    EXPECT_EQ(IntegerAt("\\EC0_.REGF"), 1u);
    EXPECT_EQ(IntegerAt("\\EC0_.REGN"), 1u);
    AcpiOperandObject* result = nullptr;
    EXPECT_EQ(ExecuteMethod("\\EC0_.FLAG", {}, &result), AE_CTRL_RETURN_VALUE);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->integer.value, 1u) << "a method sees what _REG set";
    // The result comes with a reference that the caller has to drop.
    AcpiUtRemoveReference(result);

    AcpiOperandObject* region = ObjectAt("\\EC0_.ECOR");
    EXPECT_TRUE(region->common.flags & AOPOBJ_REG_CONNECTED);
    // AOPOBJ_REG_CONNECTED is what makes this call succeed without running the method: REGN stays
    // at 1.
    EXPECT_EQ(AcpiEvExecuteRegMethod(region, ACPI_REG_CONNECT), AE_OK);
    EXPECT_EQ(IntegerAt("\\EC0_.REGN"), 1u) << "a second connect runs nothing";

    ASSERT_EQ(AcpiRemoveAddressSpaceHandler(Node("\\EC0_"), ACPI_ADR_SPACE_EC, RecordingHandler), AE_OK);
    EXPECT_EQ(IntegerAt("\\EC0_.REGF"), 0u) << "disconnect on removal";
    EXPECT_EQ(IntegerAt("\\EC0_.REGN"), 2u);
    EXPECT_FALSE(region->common.flags & AOPOBJ_REG_CONNECTED);
}

// The device has a _REG but declares no region, so the call can't come from walking over regions;
// it has to come from the handler being installed on the device itself.
TEST_F(RegionTest, OrphanEmbeddedControllerRegStillHearsOfTheSpace)
{
    LoadDsdt({Device("EC0_", RegRecorder())});
    AcpiGbl_NamespaceInitialized = true;
    ASSERT_EQ(AcpiInstallAddressSpaceHandler(Node("\\EC0_"), ACPI_ADR_SPACE_EC, RecordingHandler, nullptr, nullptr),
              AE_OK);
    EXPECT_EQ(IntegerAt("\\EC0_.REGS"), 3u);
    EXPECT_EQ(IntegerAt("\\EC0_.REGF"), 1u);
    EXPECT_EQ(IntegerAt("\\EC0_.REGN"), 1u);
}

// Gives each space a device of its own, so the counters show which space ran _REG. PCI_Config is
// the counterexample: it proves that the installations do reach _REG in this setup.
TEST_F(RegionTest, MemoryIoAndTableSpacesNeverGetReg)
{
    const uint8_t spaces[] = {ACPI_ADR_SPACE_SYSTEM_MEMORY, ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_DATA_TABLE,
                              ACPI_ADR_SPACE_PCI_CONFIG};
    std::vector<Aml> terms;
    const char* names[] = {"DEV0", "DEV1", "DEV2", "DEV3"};
    // names[i] belongs to spaces[i]; the checks below depend on that order, with DEV3 being
    // PCI_Config.
    for (size_t i = 0; i < std::size(spaces); i++) {
        std::vector<Aml> body = RegRecorder();
        body.push_back(OperationRegion("RGN0", spaces[i], Zero(), Integer(0x10)));
        terms.push_back(Device(names[i], body));
    }
    LoadDsdt(terms);
    AcpiGbl_NamespaceInitialized = true;
    for (uint8_t space : spaces) {
        ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, space, RecordingHandler, nullptr, nullptr), AE_OK);
    }
    EXPECT_EQ(IntegerAt("\\DEV0.REGN"), 0u);
    EXPECT_EQ(IntegerAt("\\DEV1.REGN"), 0u);
    EXPECT_EQ(IntegerAt("\\DEV2.REGN"), 0u);
    EXPECT_EQ(IntegerAt("\\DEV3.REGN"), 1u) << "PCI_Config does get _REG";
    EXPECT_EQ(IntegerAt("\\DEV3.REGS"), ACPI_ADR_SPACE_PCI_CONFIG);
}

// Points regions at addresses that are dangerous to touch and expects the default handler to fail
// cleanly for reads and writes alike.
TEST_F(RegionTest, DefaultMemoryHandlerNeverReachesProcessMemory)
{
    // Volatile makes the final check read the variable again instead of using the known constant.
    volatile uint64_t secret = 0x1122334455667788;
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&secret));
    // LIVE is the address of a real variable, ZERO is the null address, and HIGH ends exactly at
    // the top of the address space: 0xFFFFFFFFFFFFFFF0 + 0x10 wraps to 0.
    LoadDsdt({OperationRegion("LIVE", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(address), Integer(8)),
              OperationRegion("ZERO", ACPI_ADR_SPACE_SYSTEM_MEMORY, Zero(), Integer(8)),
              OperationRegion("HIGH", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(0xFFFFFFFFFFFFFFF0), Integer(0x10))});
    ASSERT_EQ(AcpiEvInstallRegionHandlers(), AE_OK);
    for (const char* path : {"\\LIVE", "\\ZERO", "\\HIGH"}) {
        AcpiOperandObject* region = ObjectAt(path);
        ASSERT_NE(region, nullptr) << path;
        for (uint32_t function : {ACPI_READ, ACPI_WRITE}) {
            // For the read, a value still 0 shows that nothing was fetched. For the write, 0 is
            // what would have wiped the variable had it gone through.
            uint64_t value = 0;
            EXPECT_EQ(AcpiEvAddressSpaceDispatch(region, nullptr, function, 0, 64, &value), AE_NO_MEMORY) << path;
            EXPECT_EQ(value, 0u) << path;
        }
    }
    EXPECT_EQ(secret, 0x1122334455667788u);
    EXPECT_NE(capture_.Text().find("Could not map memory at"), std::string::npos);
}

}  // namespace
}  // namespace zgtest
