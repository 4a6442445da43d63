// Enabling the subsystem as the start-up sequence does: FACS selection,
// fixed events cleared and disabled, the FADT's GPE blocks built.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "acpi/executer/executer.h"
#include "tests/acpi/events/events_fixture.h"

namespace {

using zgtest::EventsTest;
using zgtest::kGpe0Block;
using zgtest::kGpe1Block;
using zgtest::kGpeRegistersPerBlock;
using zgtest::kPm1aEnable;
using zgtest::kPm1bEnable;
using zgtest::PortAccess;
using zgtest::PortLog;

// Only its address matters: the tests compare slots with it to see whether a handler was cleared,
// replaced or left alone.
uint32_t Dummy(void*)
{
    return 0;
}

// Starts every test with all fixed event slots occupied, so that a slot found empty afterwards was
// emptied by the enable call. The port log is already empty at this point, and each test then
// makes its own enable call with the flags it is about.
class EnableSubsystem : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        // A machine with an SMI command port, so a mode switch would show.
        AcpiGbl_FADT.smi_command = 0xB2;
        AcpiGbl_FADT.acpi_enable = 0xA0;
        for (AcpiFixedEventHandler& slot : AcpiGbl_FixedEventHandlers) {
            slot = AcpiFixedEventHandler{Dummy, this};
        }
    }
};

TEST_F(EnableSubsystem, StartUpFlagsClearFixedEventsAndBuildTheFadtGpeBlocks)
{
    ASSERT_TRUE(AcpiGbl_EarlyInitialization);
    ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
    EXPECT_FALSE(AcpiGbl_EarlyInitialization);
    EXPECT_NE(AcpiGbl_FACS, nullptr) << "the built-in FACS is selected";

    for (const AcpiFixedEventHandler& slot : AcpiGbl_FixedEventHandlers) {
        EXPECT_EQ(slot.handler, nullptr);
        EXPECT_EQ(slot.context, nullptr);
    }
    // Each fixed event's enable bit is written as 0 in both enable registers
    // (the stubs read all ones, so every write starts from 0xFFFF), and
    // nothing else of the fixed hardware is written: no status, no control, no SMI command.
    for (AcpiIoAddress enable : {kPm1aEnable, kPm1bEnable}) {
        std::vector<uint32_t> values;
        for (const PortAccess& access : PortLog::Writes()) {
            if (access.address == enable) {
                values.push_back(access.value);
            }
        }
        // The writes clear bits 0, 5, 8, 9 and 10 in that order. Because each read returns all
        // ones, the cleared bits do not add up: the second value is 0xFFDF, not 0xFFDE.
        EXPECT_EQ(values, (std::vector<uint32_t>{0xFFFE, 0xFFDF, 0xFEFF, 0xFDFF, 0xFBFF})) << std::hex << enable;
    }
    // A set folds repeated writes to one port together, so its size below counts ports rather than
    // accesses.
    std::set<AcpiIoAddress> written;
    for (const PortAccess& access : PortLog::Writes()) {
        written.insert(access.address);
    }
    for (AcpiIoAddress port : written) {
        const bool fixed_enable = port == kPm1aEnable || port == kPm1bEnable;
        // Each block spans 32 ports, status registers first and enable registers after them, so
        // GPE0 covers 0x3210 to 0x322F.
        const bool gpe = (port >= kGpe0Block && port < kGpe0Block + 2 * kGpeRegistersPerBlock) ||
                         (port >= kGpe1Block && port < kGpe1Block + 2 * kGpeRegistersPerBlock);
        EXPECT_TRUE(fixed_enable || gpe) << "unexpected write to port 0x" << std::hex << port;
    }
    EXPECT_EQ(written.count(0xB2), 0u);
    // Two fixed enable ports plus 16 status and 16 enable registers in each of two blocks make 66.
    // As the loop above admits no other port, this count proves that every one of them was
    // written.
    EXPECT_EQ(written.size(), 2 + 4 * kGpeRegistersPerBlock);
}

TEST_F(EnableSubsystem, GpeBlockSizesComeFromTheFadt)
{
    ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
    AcpiGpeBlockInfo* gpe0 = AcpiGbl_GpeFadtBlocks[0];
    AcpiGpeBlockInfo* gpe1 = AcpiGbl_GpeFadtBlocks[1];
    ASSERT_NE(gpe0, nullptr);
    ASSERT_NE(gpe1, nullptr);
    EXPECT_EQ(gpe0->register_count, kGpeRegistersPerBlock);
    EXPECT_EQ(gpe0->block_base_number, 0u);
    EXPECT_EQ(gpe0->address, kGpe0Block);
    EXPECT_EQ(gpe1->register_count, kGpeRegistersPerBlock);
    EXPECT_EQ(gpe1->block_base_number, 128u) << "GPE1_BASE";
    EXPECT_EQ(gpe0->node, AcpiGbl_FadtGpeDevice);
    // Sixteen registers of 8 GPEs give 128 per block, so GPE0 holds 0 to 127 and GPE1 holds 128 to
    // 255.
    EXPECT_EQ(AcpiCurrentGpeCount, 256u);

    // Every GPE starts disabled with its status cleared.
    for (uint32_t i = 0; i < kGpeRegistersPerBlock; i++) {
        // Status bits are cleared by writing ones, hence 0xFF here, while the enable registers get
        // zeros.
        EXPECT_EQ(PortLog::LastWrite(kGpe0Block + i), 0xFF) << i;
        EXPECT_EQ(PortLog::LastWrite(kGpe0Block + kGpeRegistersPerBlock + i), 0x00) << i;
        EXPECT_EQ(PortLog::LastWrite(kGpe1Block + kGpeRegistersPerBlock + i), 0x00) << i;
    }
    EXPECT_EQ(gpe1->register_info[3].status_address.address, kGpe1Block + 3);
    // Register 3 starts 3 * 8 = 24 GPEs after the base of its block, which is GPE 152.
    EXPECT_EQ(gpe1->register_info[3].base_gpe_number, 128u + 24);
}

TEST_F(EnableSubsystem, FullEnableFindsAcpiModeWithoutSwitching)
{
    ASSERT_EQ(AcpiEnableSubsystem(0), AE_OK);
    EXPECT_EQ(AcpiGbl_OriginalMode, ACPI_SYS_MODE_ACPI) << "the stubs read SCI_EN as one";
    // A real port value cannot be negative, so -1 tells that nothing was written to the command
    // port.
    EXPECT_EQ(PortLog::LastWrite(0xB2), -1);
}

// Installing the interrupt handlers takes the global-lock event too; the
// events teardown gives it up again.
TEST_F(EnableSubsystem, HandlerInstallationTakesTheGlobalLockEvent)
{
    ASSERT_EQ(AcpiEnableSubsystem(0), AE_OK);
    // Flags of 0 are needed here: under 0x72 the first test finds this slot empty.
    EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_GLOBAL].handler, AcpiEvGlobalLockHandler);
    EXPECT_TRUE(AcpiGbl_GlobalLockPresent);
    EXPECT_NE(AcpiGbl_GlobalLockPendingLock, nullptr);

    // TearDown terminates the events once more, so termination has to tolerate a second call.
    AcpiEvTerminate();
    EXPECT_EQ(AcpiGbl_FixedEventHandlers[ACPI_EVENT_GLOBAL].handler, nullptr);
    EXPECT_FALSE(AcpiGbl_GlobalLockPresent);
    EXPECT_EQ(AcpiGbl_GlobalLockPendingLock, nullptr);
}

TEST_F(EnableSubsystem, ReducedHardwareSkipsFixedEventsAndGpes)
{
    // Set before the enable call, which is where the flag has to take effect.
    AcpiGbl_ReducedHardware = true;
    ASSERT_EQ(AcpiEnableSubsystem(0x72), AE_OK);
    EXPECT_TRUE(PortLog::Accesses().empty());
    EXPECT_EQ(AcpiGbl_FixedEventHandlers[1].handler, Dummy) << "left as they were";
    EXPECT_EQ(AcpiGbl_GpeBlockListHead, nullptr);
    EXPECT_EQ(AcpiGbl_FACS, nullptr);
}

TEST_F(EnableSubsystem, NoEventInitFlagLeavesEventsAlone)
{
    // Only the added flag differs from the start-up flags of the first test, so the missing port
    // accesses are due to it alone.
    ASSERT_EQ(AcpiEnableSubsystem(0x72 | ACPI_NO_EVENT_INIT), AE_OK);
    EXPECT_TRUE(PortLog::Accesses().empty());
    EXPECT_EQ(AcpiGbl_GpeBlockListHead, nullptr);
}

TEST_F(EventsTest, FadtGpeBlockLayouts)
{
    struct Case {
        const char* what;
        uint8_t gpe0_length;
        uint8_t gpe1_length;
        uint8_t gpe1_base;
        uint32_t expected_gpes;
        bool expect_gpe1;
    };
    // A block length is in bytes, half status and half enable: 8 bytes are 4 registers or 32 GPEs,
    // and 4 bytes are 16 GPEs. With base 32, GPE1 starts right after GPE0's last number 31, while
    // base 16 falls inside it. Length 5 leaves 2 whole registers, so 16 GPEs.
    const Case cases[] = {
        {"both blocks", 8, 4, 32, 48, true},
        {"GPE1 overlapping GPE0 is ignored", 8, 4, 16, 32, false},
        {"only GPE1", 0, 4, 64, 16, true},
        {"odd length rounds down", 5, 0, 0, 16, false},
        {"no blocks", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the blocks of the previous case, so the GPE count starts again for the next
        // layout.
        AcpiEvTerminate();
        AcpiGbl_FADT.gpe0_block_length = c.gpe0_length;
        AcpiGbl_FADT.gpe1_block_length = c.gpe1_length;
        AcpiGbl_FADT.gpe1_base = c.gpe1_base;
        ASSERT_EQ(AcpiEvGpeInitialize(), AE_OK);
        EXPECT_EQ(AcpiCurrentGpeCount, c.expected_gpes);
        EXPECT_EQ(AcpiGbl_GpeFadtBlocks[1] != nullptr, c.expect_gpe1);
        if (c.expect_gpe1) {
            EXPECT_EQ(AcpiGbl_GpeFadtBlocks[1]->block_base_number, c.gpe1_base);
        }
    }
    // Checked once after the loop, since the captured text gathers over all cases.
    EXPECT_NE(capture_.Text().find("overlaps the GPE1 block"), std::string::npos);
}

}  // namespace
