/*
 * Exercises the ACPI _OSI interface list: default answers, bulk updates, installing and removing
 * names, termination, the optional handler and the debug report. The fixture builds a fresh list
 * before each test and terminates it afterwards. Tests query through a helper that also insists on
 * AE_OK, and walk the linked list directly when order or size matters. The list head, the recorded
 * version and the handler pointer are globals, so the fixture resets them to keep one test from
 * influencing the next.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

class OsiInterfaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
        ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);
        // These globals outlive a test. OsiData only ever rises in the query tests, so a value
        // left over from an earlier test would hide a missing update.
        AcpiGbl_OsiData = 0;
        AcpiGbl_InterfaceHandler = nullptr;
        handler_calls_.clear();
    }
    void TearDown() override
    {
        // Cleared directly instead of through the installer, because a test may end with a handler
        // still installed, as the handler test does.
        AcpiGbl_InterfaceHandler = nullptr;
        EXPECT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
        AcpiUtMutexTerminate();
    }

    static uint64_t Osi(const char* name)
    {
        // Starts as a marker, so a query that returns AE_OK without storing an answer fails the
        // caller's comparison.
        uint64_t answer = 0x1234;
        EXPECT_EQ(AcpiUtQueryInterface(name, &answer), AE_OK) << name;
        return answer;
    }

    static std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        // Follows the records in list order and looks at no flags, so names that are switched off
        // are included.
        for (const AcpiInterfaceInfo* record = AcpiGbl_SupportedInterfaces; record != nullptr; record = record->next) {
            names.emplace_back(record->name);
        }
        return names;
    }

    // Keeps its own copy of the name, so a test can inspect it after the query has returned.
    struct HandlerCall {
        std::string name;
        uint32_t supported;
    };
    // Static because the handler is a plain function with no context argument; SetUp empties the
    // record for each test.
    static inline std::vector<HandlerCall> handler_calls_;
    static inline uint32_t handler_answer_ = 0;

    static uint32_t RecordingHandler(const char* name, uint32_t supported)
    {
        // supported is the answer the list gave before the handler was asked.
        handler_calls_.push_back({name, supported});
        return handler_answer_;
    }
};

constexpr uint64_t kYes = ACPI_OSI_SUPPORTED;
constexpr uint64_t kNo = ACPI_OSI_NOT_SUPPORTED;

TEST_F(OsiInterfaces, DefaultListAnswersVersionsAndOneFeature)
{
    const std::vector<std::string> names = ListedNames();
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names.front(), "Windows 2000");
    // Index 18 is the nineteenth and last version name; indexes 20 to 24 are features that are off
    // by default.
    EXPECT_EQ(names[18], "Windows 2018.2");
    EXPECT_EQ(names.back(), "Processor Aggregator Device");

    for (size_t i = 0; i < names.size(); i++) {
        const bool supported = i < 20;  // 19 versions, then "Extended Address Space Descriptor"
        EXPECT_EQ(Osi(names[i].c_str()), supported ? kYes : kNo) << names[i];
    }
    // Matching is exact.
    EXPECT_EQ(Osi("windows 2009"), kNo);
    EXPECT_EQ(Osi("Windows 2009 "), kNo);
    EXPECT_EQ(Osi("Linux"), kNo);
}

TEST_F(OsiInterfaces, QueriesRaiseOsiDataToTheHighestVersionSeen)
{
    // The newer version is asked first, so the older Windows 2006 must leave 0x0B alone; Windows
    // 2013 then raises it to 0x0C. The feature carries no version and changes nothing.
    EXPECT_EQ(Osi("Windows 2009"), kYes);
    EXPECT_EQ(AcpiGbl_OsiData, 0x0B);
    EXPECT_EQ(Osi("Windows 2006"), kYes);
    EXPECT_EQ(AcpiGbl_OsiData, 0x0B);
    EXPECT_EQ(Osi("Windows 2013"), kYes);
    EXPECT_EQ(AcpiGbl_OsiData, 0x0C);
    EXPECT_EQ(Osi("Extended Address Space Descriptor"), kYes);
    EXPECT_EQ(AcpiGbl_OsiData, 0x0C);

    // An interface that is not supported does not count.
    ASSERT_EQ(AcpiRemoveInterface("Windows 2018.2"), AE_OK);
    EXPECT_EQ(Osi("Windows 2018.2"), kNo);
    EXPECT_EQ(AcpiGbl_OsiData, 0x0C);
}

TEST_F(OsiInterfaces, UpdatesSelectFeaturesOrVersions)
{
    EXPECT_EQ(Osi("Module Device"), kNo);
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_FEATURE_STRINGS), AE_OK);
    EXPECT_EQ(Osi("Module Device"), kYes);
    EXPECT_EQ(Osi("3.0 Thermal Model"), kYes);

    // The features were just switched on and stay on; this update turns off the versions only,
    // which gives the split checked in the loop.
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_VENDOR_STRINGS | ACPI_DISABLE_INTERFACES), AE_OK);
    for (const std::string& name : ListedNames()) {
        const bool is_version = name.starts_with("Windows");
        EXPECT_EQ(Osi(name.c_str()), is_version ? kNo : kYes) << name;
    }
    // Still zero: the feature queries carry no version and the version queries were all refused.
    EXPECT_EQ(AcpiGbl_OsiData, 0);

    // Dynamic names are not features, so a version update reaches them too.
    ASSERT_EQ(AcpiInstallInterface("TestString"), AE_OK);
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_FEATURE_STRINGS | ACPI_DISABLE_INTERFACES), AE_OK);
    EXPECT_EQ(Osi("TestString"), kYes);
    EXPECT_EQ(Osi("Module Device"), kNo);
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_VENDOR_STRINGS | ACPI_DISABLE_INTERFACES), AE_OK);
    EXPECT_EQ(Osi("TestString"), kNo);
}

TEST_F(OsiInterfaces, InstallAndRemove)
{
    EXPECT_EQ(AcpiInstallInterface("TestString"), AE_OK);
    EXPECT_EQ(AcpiInstallInterface("TestString"), AE_ALREADY_EXISTS);
    // A new name goes to the head of the list, ahead of "Windows 2000".
    EXPECT_EQ(ListedNames().front(), "TestString");
    EXPECT_EQ(Osi("TestString"), kYes);
    EXPECT_EQ(AcpiGbl_OsiData, 0);

    // A dynamic name leaves the list entirely.
    EXPECT_EQ(AcpiRemoveInterface("TestString"), AE_OK);
    EXPECT_EQ(Osi("TestString"), kNo);
    EXPECT_EQ(AcpiRemoveInterface("TestString"), AE_NOT_EXIST);
    EXPECT_EQ(ListedNames().size(), 25u);

    // A static one stays listed, switched off, and can be switched on again.
    EXPECT_EQ(AcpiRemoveInterface("Windows 2006"), AE_OK);
    EXPECT_EQ(Osi("Windows 2006"), kNo);
    // A listed name that is already off is reported just like an unknown one.
    EXPECT_EQ(AcpiRemoveInterface("Windows 2006"), AE_NOT_EXIST);
    // Switches the existing record on again instead of adding a second one, so the size stays 25.
    EXPECT_EQ(AcpiInstallInterface("Windows 2006"), AE_OK);
    EXPECT_EQ(Osi("Windows 2006"), kYes);
    EXPECT_EQ(ListedNames().size(), 25u);

    // Installing a default-invalid feature switches it on.
    EXPECT_EQ(AcpiInstallInterface("Processor Device"), AE_OK);
    EXPECT_EQ(Osi("Processor Device"), kYes);

    // The cast gives both elements the type const char*; with a bare nullptr the list's element
    // type could not be deduced.
    for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(AcpiInstallInterface(bad), AE_BAD_PARAMETER);
        EXPECT_EQ(AcpiRemoveInterface(bad), AE_BAD_PARAMETER);
    }
    EXPECT_EQ(AcpiRemoveInterface("Never Installed"), AE_NOT_EXIST);
}

TEST_F(OsiInterfaces, TerminationRestoresTheDefaults)
{
    ASSERT_EQ(AcpiInstallInterface("TestString"), AE_OK);
    ASSERT_EQ(AcpiInstallInterface("Another"), AE_OK);
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_VENDOR_STRINGS | ACPI_DISABLE_INTERFACES), AE_OK);
    // Now versions are off, features are on and two extra names are listed, so termination has to
    // undo all three changes.
    ASSERT_EQ(AcpiUpdateInterfaces(ACPI_FEATURE_STRINGS), AE_OK);

    ASSERT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
    EXPECT_EQ(AcpiGbl_SupportedInterfaces, nullptr);
    ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);

    EXPECT_EQ(ListedNames().size(), 25u);
    EXPECT_EQ(Osi("TestString"), kNo);
    EXPECT_EQ(Osi("Windows 2015"), kYes);
    EXPECT_EQ(Osi("Extended Address Space Descriptor"), kYes);
    EXPECT_EQ(Osi("Module Device"), kNo);
}

TEST_F(OsiInterfaces, HandlerCanAddSupportButNotTakeItAway)
{
    EXPECT_EQ(AcpiInstallInterfaceHandler(RecordingHandler), AE_OK);
    // Even the same handler is refused while one is installed; it has to be removed first.
    EXPECT_EQ(AcpiInstallInterfaceHandler(RecordingHandler), AE_ALREADY_EXISTS);

    handler_answer_ = 1;
    // A nonzero handler result becomes the full supported answer, not the value 1 itself.
    EXPECT_EQ(Osi("Unknown Feature"), kYes);
    handler_answer_ = 0;
    EXPECT_EQ(Osi("Windows 2012"), kYes);
    EXPECT_EQ(Osi("Other Feature"), kNo);

    ASSERT_EQ(handler_calls_.size(), 3u);
    EXPECT_EQ(handler_calls_[0].name, "Unknown Feature");
    EXPECT_EQ(handler_calls_[0].supported, 0u);
    EXPECT_EQ(handler_calls_[1].name, "Windows 2012");
    // The handler receives a uint32_t, so a yes from the list arrives as 32 one bits and a no as
    // 0.
    EXPECT_EQ(handler_calls_[1].supported, 0xFFFFFFFFu);
    EXPECT_EQ(handler_calls_[2].supported, 0u);

    // A null handler removes it; then another may be installed.
    EXPECT_EQ(AcpiInstallInterfaceHandler(nullptr), AE_OK);
    EXPECT_EQ(Osi("Unknown Feature"), kNo);
    // The count is unchanged because the query after the removal no longer reached the handler.
    EXPECT_EQ(handler_calls_.size(), 3u);
    EXPECT_EQ(AcpiInstallInterfaceHandler(RecordingHandler), AE_OK);
}

TEST_F(OsiInterfaces, QueriesAreReportedAtInformationLevel)
{
    zgtest::CapturedOutput capture;
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = ACPI_UTILITIES;
    // The answers are ignored here; Osi still checks the status, and only the printed lines
    // matter.
    Osi("Windows 2009");
    Osi("Module Device");
    EXPECT_EQ(capture.Take(),
              "ACPI: BIOS _OSI(\"Windows 2009\") is supported\n"
              "ACPI: BIOS _OSI(\"Module Device\") is not supported\n");
}

}  // namespace
