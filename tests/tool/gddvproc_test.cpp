/*
 * Feeds thermal vaults, built in memory or read from test data, to the converter and compares the
 * configuration files and standard output with expected text. The builders go from entry to record
 * to key segment, and GddvResult wraps the finished bytes as the ACPI object that
 * process_gddv_result takes. GddvTest::Process makes that call and keeps what was printed, after
 * which the tests read the numbered files, the combined thermal-conf.xml.default and the globals
 * gddv_found and ppcc. Expected zones come from PowerTrip, Zone and ZoneList, which must match the
 * writer's text tab for tab. Other tests call parse_psvt, get_node_name_from_path and
 * table_converter_run directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acpi/include/external.h"
#include "tests/support/vaultbuild.h"
#include "tests/tool/tooltest.h"

namespace {

using zgtest::KeyRecord;
using zgtest::ReadFile;
using zgtest::Segment;
using zgtest::VaultPsvtEntry;

// A GDDV result: a package whose only element is the vault buffer.
class GddvResult {
public:
    // Links the three members by raw pointers: top_ points at element_, and element_ points at the
    // bytes of vault_. A copied or moved object would still point into the one it came from, so
    // use each result where it was built and keep it alive as long as the converter reads it.
    explicit GddvResult(std::string vault) : vault_(std::move(vault))
    {
        element_.buffer.type = ACPI_TYPE_BUFFER;
        element_.buffer.length = static_cast<uint32_t>(vault_.size());
        element_.buffer.pointer = reinterpret_cast<uint8_t*>(vault_.data());
        // The type word is shared by the views of the ACPI object union, so setting it through
        // package here and through the plain type member in a test changes the same field.
        top_.package.type = ACPI_TYPE_PACKAGE;
        top_.package.count = 1;
        top_.package.elements = &element_;
    }
    // Top and Element give write access so that a test can spoil one part of an otherwise valid
    // result.
    AcpiObject* Top() { return &top_; }
    AcpiObject& Element() { return element_; }

private:
    std::string vault_;
    AcpiObject element_{};
    AcpiObject top_{};
};

// Builds an entry that differs from its siblings only in what a test compares. Temperatures are in
// tenths of a Kelvin and limits in milliwatts, while the files hold thousandths of a degree
// Celsius and microwatts: 3232 becomes (3232 - 2732) * 100 = 50000, and a limit of 10 becomes
// 10000.
VaultPsvtEntry PowerLimit(const std::string& target, uint64_t temp, uint64_t limit, uint64_t domain = 9)
{
    VaultPsvtEntry e;
    e.source = "\\_SB_.PCI0.B0D4";
    e.target = "\\_SB_.PCI0." + target;
    // Tenths of a second: 10 comes out as a SamplingPeriod of 1, the value the tests with built
    // vaults expect.
    e.sample_period = 10;
    e.temp = temp;
    e.source_domain = domain;
    e.control_knob = 0x10000;
    e.limit_value = limit;
    return e;
}

// Version 2 is one the converter accepts; NewerVersionStopsTheWalk passes 3 to have the table
// refused.
std::string PsvtRecord(const std::string& key, const std::vector<VaultPsvtEntry>& entries, int64_t version = 2)
{
    return KeyRecord(key, zgtest::PsvtValue(entries, version), 0, true, 7);
}

// Puts the version element first, then the given elements as they are, so a test can pass too few
// of them or a malformed one.
std::string PpccValue(const std::vector<std::string>& elements, int64_t version = 2)
{
    std::string value = zgtest::VersionElement(version);
    for (const std::string& element : elements) {
        value += element;
    }
    return value;
}

// The zone section of a configuration document.
std::string Zones(const std::string& document)
{
    // The cut starts at the opening tag and stops just before the closing one, so the result has
    // no closing tag, and ZoneList leaves it out too. A file that was not written reads as an
    // empty string and gives the marker text, which no ZoneList result equals.
    const size_t begin = document.find("\t<ThermalZones>\n");
    const size_t end = document.find("\t</ThermalZones>\n");
    if (begin == std::string::npos || end == std::string::npos) {
        return "<no zones>";
    }
    return document.substr(begin, end - begin);
}

// One power-limit trip (knob 0x10000, so the device B0D4) as the writer
// writes it; a null target state writes no TargetState line.
std::string PowerTrip(const std::string& sensor, const char* temperature, int sampling, const char* target_state)
{
    std::string text = "\t\t\t\t<TripPoint>\n\t\t\t\t\t<SensorType>" + sensor + "</SensorType>\n" +
                       "\t\t\t\t\t<Temperature>" + temperature + "</Temperature>\n" +
                       "\t\t\t\t\t<Type>Passive</Type>\n\t\t\t\t\t<CoolingDevice>\n\t\t\t\t\t\t<Type>B0D4</Type>\n" +
                       "\t\t\t\t\t\t<SamplingPeriod>" + std::to_string(sampling) + "</SamplingPeriod>\n";
    if (target_state) {
        text += std::string("\t\t\t\t\t\t<TargetState>") + target_state + "</TargetState>\n";
    }
    return text + "\t\t\t\t\t</CoolingDevice>\n\t\t\t\t</TripPoint>\n";
}

// Zones are numbered from 0 within each document, one for each sensor in these tests, and the
// trips are inserted already formatted.
std::string Zone(int number, const std::string& trips)
{
    return "\t\t<ThermalZone>\n\t\t\t<Type>auto_zone_" + std::to_string(number) + "</Type>\n\t\t\t<TripPoints>\n" +
           trips + "\t\t\t</TripPoints>\n\t\t</ThermalZone>\n";
}

// The zone section as Zones() cuts it out of a document.
std::string ZoneList(const std::vector<std::string>& zones)
{
    std::string text = "\t<ThermalZones>\n";
    for (const std::string& zone : zones) {
        text += zone;
    }
    return text;
}

class GddvTest : public zgtest::ConverterTest {
protected:
    // Runs one vault through process_gddv_result and returns its result: 1 when configurations
    // were written, 0 when the vault gave none. Output is captured only around the call, and
    // visible_ is replaced on every run, so check it before calling Process again.
    int Process(const std::string& vault)
    {
        GddvResult result(vault);
        zgtest::CapturedStdout out;
        const int written = process_gddv_result(result.Top());
        visible_ = out.Text();
        return written;
    }
    std::string visible_;
};

// The example machine's vault, worked out by hand from its records: five
// passive tables of two power-limit entries each (source B0D4, targets SEN2
// and B0D4) and the power limits 0, 15000, 15000, 0, 64000, 125.
TEST_F(GddvTest, RealVault)
{
    std::ifstream in(zgtest::TestData("vaults/x380-yoga-gddv.bin"), std::ios::binary);
    const std::string vault(std::istreambuf_iterator<char>(in), {});
    // The expected values below hold for exactly this vault, so a missing or different file stops
    // the test here instead of failing in every comparison.
    ASSERT_EQ(vault.size(), 1097u);

    // IETM.D0/psvt: 3262 and 3632 tenths of a Kelvin, limit 15000 mW.
    const std::string participant = ZoneList({Zone(0, PowerTrip("SEN2", "53000", 180, "15000000")),
                                              Zone(1, PowerTrip("B0D4", "90000", 1, "15000000"))});
    // cool: 3262 and 3432, limit 8000.
    const std::string cool = ZoneList({Zone(0, PowerTrip("SEN2", "53000", 180, "8000000")),
                                       Zone(1, PowerTrip("B0D4", "70000", 1, "8000000"))});
    // performance, psv and std: SEN2 at 3432 with the limit MAX, which adds the
    // extra trip one degree higher; B0D4 at 3632 with 15000.
    const std::string max_first =
        ZoneList({Zone(0, PowerTrip("SEN2", "70000", 1, "2147483647") + PowerTrip("SEN2", "71000", 1, nullptr)),
                  Zone(1, PowerTrip("B0D4", "90000", 1, "15000000"))});
    // ZoneList stops before the closing tag, so whole-file comparisons have to add it before the
    // common end of the document.
    const std::string tail = std::string("\t</ThermalZones>\n") + kTail;
    // The position in this array is the number in the file name, so the order must be that of the
    // tables in the vault.
    const std::string numbered[] = {participant, cool, max_first, max_first, max_first};

    ASSERT_EQ(Process(vault), 1);
    EXPECT_EQ(gddv_found, 1u);
    // Each numbered file is announced as it is copied to the output directory, in ascending order.
    // The combined file gets no line here, because installing it is left to table_converter_run.
    std::string lines;
    for (size_t i = 0; i < std::size(numbered); ++i) {
        const std::string name = "thermal-conf.xml." + std::to_string(i);
        EXPECT_EQ(ReadFile(name), Head() + numbered[i] + tail) << name;
        EXPECT_EQ(ReadFile(output_dir_ + "/" + name), Head() + numbered[i] + tail) << name;
        lines += "Output file file is " + output_dir_ + "/" + name + "\n";
    }
    EXPECT_EQ(visible_, lines);
    // A missing file reads as empty, so this shows that no sixth table was found.
    EXPECT_EQ(ReadFile("thermal-conf.xml.5"), "");

    // performance (table 2) starts its SEN2 power limit at 70 degrees where the
    // participant table (the first offered) starts at 53, and shares no pair
    // lower, so it wins; psv and std tie with it and the earlier one stays.
    const std::string ppcc_block =
        "\t<PPCC>\n\t\t<PowerLimitIndex>0</PowerLimitIndex>\n\t\t<PowerLimitMinimum>15000</PowerLimitMinimum>\n"
        "\t\t<PowerLimitMaximum>15000</PowerLimitMaximum>\n\t\t<TimeWindowMinimum>0</TimeWindowMinimum>\n"
        "\t\t<TimeWindowMaximum>64000</TimeWindowMaximum>\n\t\t<StepSize>125</StepSize>\n\t</PPCC>\n";
    EXPECT_EQ(ReadFile("thermal-conf.xml.default"), Head() + ppcc_block + max_first + tail);
}

// The generic_os table is chosen although it starts at 40 degrees and the table before it at 50.
// The search ends there: table b after it gets no numbered file.
TEST_F(GddvTest, GenericTableEndsTheSearch)
{
    const std::string vault = Segment("KEYS", PsvtRecord("/shared/tables/psvt/a", {PowerLimit("TSR0", 3232, 10)}) +
                                                  PsvtRecord("/shared/tables/psvt/generic_os", {PowerLimit("TSR1", 3132, 20)}) +
                                                  PsvtRecord("/shared/tables/psvt/b", {PowerLimit("TSR2", 3032, 30)}));
    ASSERT_EQ(Process(vault), 1);
    const std::string first = ZoneList({Zone(0, PowerTrip("TSR0", "50000", 1, "10000"))});
    const std::string generic = ZoneList({Zone(0, PowerTrip("TSR1", "40000", 1, "20000"))});
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.0")), first);
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.1")), generic);
    EXPECT_EQ(ReadFile("thermal-conf.xml.2"), "");
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.default")), generic);
}

// The second record has the same key and starts at 90 degrees rather than 50, yet it gets no file
// and does not affect the combined one.
TEST_F(GddvTest, OnlyTheFirstParticipantTableIsRead)
{
    const std::string vault = Segment("KEYS", PsvtRecord("/participants/IETM.D0/psvt", {PowerLimit("TSR0", 3232, 10)}) +
                                                  PsvtRecord("/participants/IETM.D0/psvt", {PowerLimit("TSR1", 3632, 20)}));
    ASSERT_EQ(Process(vault), 1);
    const std::string first = ZoneList({Zone(0, PowerTrip("TSR0", "50000", 1, "10000"))});
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.0")), first);
    EXPECT_EQ(ReadFile("thermal-conf.xml.1"), "");
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.default")), first);
}

// The table whose shared source and target pair starts at the higher temperature becomes the
// combined file. Here 3682 is 95 degrees and 3732 is 100, so the second table wins unless its
// source domain differs. The limits 10 and 20 keep the two files distinct even when the
// temperatures are equal, so a wrong choice shows.
TEST_F(GddvTest, LeastAggressiveTableWins)
{
    struct Case {
        const char* what;
        uint64_t second_temp;
        uint64_t second_domain;
        const char* winner;
    } const cases[] = {
        {"higher start in the second", 3732, 9, "thermal-conf.xml.1"},  // 95 °C against 100 °C
        {"equal temperatures keep the first", 3682, 9, "thermal-conf.xml.0"},
        {"other domain does not compare", 3732, 1, "thermal-conf.xml.0"},
    };
    for (const Case& c : cases) {
        const std::string vault =
            Segment("KEYS", PsvtRecord("/shared/tables/psvt/one", {PowerLimit("TSR0", 3682, 10)}) +
                                PsvtRecord("/shared/tables/psvt/two", {PowerLimit("TSR0", c.second_temp, 20, c.second_domain)}));
        ASSERT_EQ(Process(vault), 1) << c.what;
        EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.default")), Zones(ReadFile(c.winner))) << c.what;
    }
}

// An entry whose twelfth integer is 1 is left out of the numbered file but stays in the combined
// one, so TSR1 appears only in thermal-conf.xml.default.
TEST_F(GddvTest, TwelfthIntegerMarksAnEntryForTheNumberedFileOnly)
{
    VaultPsvtEntry marked = PowerLimit("TSR1", 3332, 20);
    marked.twelfth = 1;
    const std::string vault =
        Segment("KEYS", PsvtRecord("/shared/tables/psvt/one", {PowerLimit("TSR0", 3232, 10), marked}));
    ASSERT_EQ(Process(vault), 1);
    const std::string unmarked = Zone(0, PowerTrip("TSR0", "50000", 1, "10000"));
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.0")), ZoneList({unmarked}));
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.default")),
              ZoneList({unmarked, Zone(1, PowerTrip("TSR1", "60000", 1, "20000"))}));
}

TEST_F(GddvTest, PpccFieldOfTheWrongTypeKeepsItsValueAndShiftsTheRest)
{
    using zgtest::IntegerElement;
    // The earlier key fills all six fields, so the 77 expected in the third one can only have
    // survived from here.
    const std::string first = PpccValue({IntegerElement(10), IntegerElement(20), IntegerElement(77),
                                         IntegerElement(40), IntegerElement(50), IntegerElement(60)});
    // In the later key the third element has an unknown type word: only those
    // 4 bytes are passed over, and the following integers fill the next fields.
    std::string unknown_type(4, '\0');
    unknown_type[0] = 9;
    const std::string later = PpccValue({IntegerElement(1), IntegerElement(2), unknown_type, IntegerElement(3),
                                         IntegerElement(4), IntegerElement(5)});
    // The passive table is needed as well: power limits alone produce no combined file in which to
    // look for the block.
    const std::string vault = Segment("KEYS", KeyRecord("/participants/TCPU.D0/ppcc", first) +
                                                  KeyRecord("/participants/TCPU.D0/ppcc", later) +
                                                  PsvtRecord("/shared/tables/psvt/a", {PowerLimit("TSR0", 3232, 10)}));
    ASSERT_EQ(Process(vault), 1);
    const ppcc_record expected{1, 2, 77, 3, 4, 5};
    EXPECT_EQ(std::memcmp(&ppcc, &expected, sizeof(expected)), 0);
    EXPECT_NE(ReadFile("thermal-conf.xml.default").find("\t\t<PowerLimitMaximum>77</PowerLimitMaximum>\n"),
              std::string::npos);
}

// Power limits without a passive table do not count as a found vault: the result is 0, gddv_found
// stays 0 and no combined file appears.
TEST_F(GddvTest, PpccAloneFallsBackWithoutItsBlock)
{
    const std::string value = PpccValue({zgtest::IntegerElement(1)});
    const std::string vault = Segment("KEYS", KeyRecord("/participants/TCPU.D0/ppcc", value));
    EXPECT_EQ(Process(vault), 0);
    EXPECT_EQ(gddv_found, 0u);
    EXPECT_EQ(ReadFile("thermal-conf.xml.default"), "");
}

// A passive table of version 3 ends the whole walk, so the valid table after it is not converted
// either and the result is 0.
TEST_F(GddvTest, NewerVersionStopsTheWalk)
{
    const std::string vault = Segment("KEYS", PsvtRecord("/shared/tables/psvt/a", {PowerLimit("TSR0", 3232, 10)}, 3) +
                                                  PsvtRecord("/shared/tables/psvt/b", {PowerLimit("TSR1", 3232, 10)}));
    EXPECT_EQ(Process(vault), 0);
    EXPECT_EQ(visible_, "Invalid version of tables\n");
    EXPECT_EQ(ReadFile("thermal-conf.xml.0"), "");

    // A newer PPCC is ignored and the walk goes on.
    const std::string ppcc_vault =
        Segment("KEYS", KeyRecord("/participants/TCPU.D0/ppcc", PpccValue({zgtest::IntegerElement(7)}, 3)) +
                            PsvtRecord("/shared/tables/psvt/b", {PowerLimit("TSR1", 3232, 10)}));
    EXPECT_EQ(Process(ppcc_vault), 1);
    EXPECT_EQ(ReadFile("thermal-conf.xml.default").find("<PPCC>"), std::string::npos);
}

// Each result spoils one condition: the element is not a buffer, the package has no elements, or
// the top object is not a package. These and a null result all return 0 and write no numbered
// file.
TEST_F(GddvTest, ResultsThatAreNoVaultCountAsFailedEvaluation)
{
    const std::string vault = Segment("KEYS", PsvtRecord("/shared/tables/psvt/a", {PowerLimit("TSR0", 3232, 10)}));
    GddvResult not_buffer(vault);
    not_buffer.Element().type = ACPI_TYPE_STRING;
    GddvResult empty(vault);
    empty.Top()->package.count = 0;
    GddvResult not_package(vault);
    not_package.Top()->type = ACPI_TYPE_INTEGER;
    for (GddvResult* result : {&not_buffer, &empty, &not_package}) {
        EXPECT_EQ(process_gddv_result(result->Top()), 0);
        EXPECT_EQ(gddv_found, 0u);
    }
    EXPECT_EQ(process_gddv_result(nullptr), 0);
    EXPECT_EQ(ReadFile("thermal-conf.xml.0"), "");
}

// Calls parse_psvt on raw bytes with a length. The third argument is the number of the file it
// writes, and the returned array is not null even when it holds no entries; the caller releases it
// with delete[].
TEST_F(GddvTest, ValuesAreReadOnlyInsideTheirBytes)
{
    // The second entry is cut short and dropped.
    std::string cut = zgtest::PsvtValue({PowerLimit("TSR0", 3232, 10), PowerLimit("TSR1", 3232, 10)});
    cut.resize(cut.size() - 20);
    // Starts at -1 so that a count the parser failed to set cannot pass for a real one.
    int count = -1;
    psvt_entry* table = parse_psvt(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), 0, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 1);
    delete[] table;

    // A string whose declared length runs past the value ends the reading.
    std::string overlong = zgtest::PsvtValue({PowerLimit("TSR0", 3232, 10)});
    const uint64_t huge = 1u << 30;
    // The version element takes 12 bytes and the string's type word 4, so its 8-byte length starts
    // at offset 16.
    std::memcpy(&overlong[12 + 4], &huge, 8);
    table = parse_psvt(reinterpret_cast<const uint8_t*>(overlong.data()), overlong.size(), 1, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 0);
    delete[] table;

    // Texts end at their length even without a zero byte; a long limit keeps 127 characters.
    VaultPsvtEntry text_limit = PowerLimit("TSR0", 3232, 0);
    text_limit.limit_is_text = true;
    text_limit.limit_text = std::string(200, 'L');
    std::string unterminated = zgtest::PsvtValue({text_limit});
    // Offset of the source's last byte: 12 for the version element, 12 for the string's type and
    // length, then 15 characters of path, which makes 39. The declared length covers this byte, so
    // once it is overwritten the X becomes part of the name.
    const size_t source_text = 12 + 12 + std::strlen("\\_SB_.PCI0.B0D4");
    unterminated[source_text] = 'X';  // the source's zero byte
    table = parse_psvt(reinterpret_cast<const uint8_t*>(unterminated.data()), unterminated.size(), 2, &count);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(table[0].record->source.text(), "B0D4X");
    EXPECT_EQ(table[0].limit_kind, PSVT_LIMIT_TEXT);
    EXPECT_EQ(std::string(table[0].record->limit.text), std::string(127, 'L'));
    delete[] table;

    // Too short for any entry: still a numbered file, with no zones.
    const std::string version_only = zgtest::VersionElement(2);
    // Five bytes do not even cover the 12-byte version element.
    table = parse_psvt(reinterpret_cast<const uint8_t*>(version_only.data()), 5, 3, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Zones(ReadFile("thermal-conf.xml.3")), "\t<ThermalZones>\n");
    delete[] table;
}

// The name is whatever follows the last dot: the whole text when there is no dot, and empty when
// the path ends in one. The result is allocated for the caller and released with free, unlike the
// table from parse_psvt; a null path gives null.
TEST(GddvNames, NodeNameFromPath)
{
    struct Case {
        const char* path;
        const char* name;
    } const cases[] = {{"\\_SB_.PCI0.TCPU", "TCPU"}, {"TCPU", "TCPU"}, {"\\_SB_.", ""}, {"", ""}};
    for (const Case& c : cases) {
        char* name = get_node_name_from_path(c.path);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name) << c.path;
        free(name);
    }
    EXPECT_EQ(get_node_name_from_path(nullptr), nullptr);
}

// The whole converter on the vault path: PSVT is never evaluated.
std::string* converter_vault = nullptr;
// Paths the converter asked for, in order. The evaluator is a plain function with no context
// argument, so this list and the vault reach it through globals.
std::vector<std::string> evaluated;
AcpiObject* VaultEvaluator(const char* path)
{
    evaluated.push_back(path);
    // The object has to outlive the return because the converter reads it afterwards; it stays
    // valid until the next evaluation replaces it.
    static GddvResult* result = nullptr;
    delete result;
    result = new GddvResult(*converter_vault);
    return std::string(path) == QORVAL_GDDV_PATH ? result->Top() : nullptr;
}

TEST_F(GddvTest, ConverterInstallsTheCombinedFile)
{
    std::string vault = Segment("KEYS", PsvtRecord("/shared/tables/psvt/a", {PowerLimit("TSR0", 3232, 10)}));
    // Must be set before the run, since the evaluator dereferences it on every call.
    converter_vault = &vault;
    evaluated.clear();
    zgtest::CapturedStdout out;
    table_converter_run(output_dir_.c_str(), VaultEvaluator);
    // Exactly one path was evaluated: a vault that converts leaves no need for the fallback.
    EXPECT_EQ(evaluated, (std::vector<std::string>{QORVAL_GDDV_PATH}));
    // The combined file is installed under the name thermal-conf.xml.auto with its content
    // unchanged, and its output line follows that of the numbered file.
    EXPECT_EQ(ReadFile(output_dir_ + "/thermal-conf.xml.auto"), ReadFile("thermal-conf.xml.default"));
    EXPECT_EQ(out.Text(), "Output file file is " + output_dir_ + "/thermal-conf.xml.0\nOutput file file is " +
                              output_dir_ + "/thermal-conf.xml.auto\n");
}

}  // namespace
