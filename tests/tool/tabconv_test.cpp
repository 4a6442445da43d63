/*
 * Checks the conversion of PSVT tables into thermal configuration XML at two levels: single trips
 * through add_trip with the output stream swapped for memory, and whole packages through
 * convert_psvt_result or table_converter_run with the files read back. TripText and ZoneText build
 * the expected text without the converter's help, so a changed tab or element order fails a
 * comparison. PsvtPackage makes external ACPI objects by hand and owns the storage they point to,
 * so it has to outlive the conversion. The converter works through process-wide state such as
 * thermal_conf_fp and results_copy_folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "acpi/include/external.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/leak_check.h"
#include "tests/tool/tooltest.h"

namespace {

using zgtest::ReadFile;

// Writes whatever fn writes into a memory stream and returns it.
template <typename Fn>
std::string Written(Fn fn)
{
    char* text = nullptr;
    size_t size = 0;
    // The writer functions print to the global thermal_conf_fp, so pointing it at a memory stream
    // catches their output without a file. The stream allocates and grows the buffer and reports
    // it through text and size.
    thermal_conf_fp = open_memstream(&text, &size);
    fn();
    // text and size are not settled until the stream is flushed or closed, so this comes before
    // the string is built from them.
    fclose(thermal_conf_fp);
    thermal_conf_fp = nullptr;
    std::string result(text, size);
    // open_memstream hands over a malloc'ed buffer that the caller must free; result has its own
    // copy by now.
    free(text);
    return result;
}

// Expected values of one trip, already in the form the document shows. temperature is in
// thousandths of a degree, so 50 degrees reads "50000", and sampling is the converted period, 3
// for a record that holds 30.
struct Trip {
    std::string sensor;
    const char* temperature;  // null: no Temperature line
    std::string device;
    int sampling;
    const char* target_state;  // null: no TargetState line
};

// Spells out one TripPoint block with the converter's tabs and element order. A null pointer
// leaves out the whole line and not just its value: {"TSR0", nullptr, "Fan", 3, nullptr} gives a
// block with neither Temperature nor TargetState.
std::string TripText(const Trip& t)
{
    std::string text = "\t\t\t\t<TripPoint>\n\t\t\t\t\t<SensorType>" + t.sensor + "</SensorType>\n";
    if (t.temperature) {
        text += std::string("\t\t\t\t\t<Temperature>") + t.temperature + "</Temperature>\n";
    }
    text += "\t\t\t\t\t<Type>Passive</Type>\n\t\t\t\t\t<CoolingDevice>\n\t\t\t\t\t\t<Type>" + t.device +
            "</Type>\n\t\t\t\t\t\t<SamplingPeriod>" + std::to_string(t.sampling) + "</SamplingPeriod>\n";
    if (t.target_state) {
        text += std::string("\t\t\t\t\t\t<TargetState>") + t.target_state + "</TargetState>\n";
    }
    return text + "\t\t\t\t\t</CoolingDevice>\n\t\t\t\t</TripPoint>\n";
}

// trips is the finished text of the zone's TripPoint blocks, joined in output order; number
// becomes the N of auto_zone_N.
std::string ZoneText(int number, const std::string& trips)
{
    return "\t\t<ThermalZone>\n\t\t\t<Type>auto_zone_" + std::to_string(number) + "</Type>\n\t\t\t<TripPoints>\n" +
           trips + "\t\t\t</TripPoints>\n\t\t</ThermalZone>\n";
}

class TripTest : public zgtest::ConverterTest {};

// The knob picks the cooling device: 0x10000 and 0x20000 give B0D4, 0x50000 gives LCD, 0x60000
// gives Fan, while 0x70000 and 0xA0000 use the source name TFN1. It also decides the scale: an
// integer limit of 15 becomes 15000 under 0x10000 and stays 15 under 0xA0000. The largest value,
// 0x7FFFFFFF, is written as it is even where 15 would be multiplied.
TEST_F(TripTest, TargetStateTable)
{
    // With extra set to 1 the trip sits one degree higher, 51000 for 50000, and a MAX limit no
    // longer gives the maximum target: B0D4 gets no target and TFN1 gets -1. Limit words match in
    // either case, and "maximum" counts as MAX, but "MA" does not. An unknown word costs the trip
    // its Temperature line, which is how it differs from an unset limit.
    struct Case {
        uint64_t knob;
        uint32_t kind;
        int64_t limit_value;
        const char* limit_text;
        int extra;
        Trip expected;
    } const cases[] = {
        {0x10000, PSVT_LIMIT_INTEGER, 15, nullptr, 0, {"TSR0", "50000", "B0D4", 3, "15000"}},
        {0xA0000, PSVT_LIMIT_INTEGER, 15, nullptr, 0, {"TSR0", "50000", "TFN1", 3, "15"}},
        {0x10000, PSVT_LIMIT_INTEGER, 0x7FFFFFFF, nullptr, 0, {"TSR0", "50000", "B0D4", 3, "2147483647"}},
        {0x10000, PSVT_LIMIT_INTEGER, 0, nullptr, 0, {"TSR0", "50000", "B0D4", 3, nullptr}},
        {0x20000, PSVT_LIMIT_INTEGER, -3, nullptr, 0, {"TSR0", "50000", "B0D4", 3, nullptr}},
        {0xA0000, PSVT_LIMIT_INTEGER, -3, nullptr, 0, {"TSR0", "50000", "TFN1", 3, "-3"}},
        {0x70000, PSVT_LIMIT_INTEGER, 5, nullptr, 0, {"TSR0", "50000", "TFN1", 3, "5"}},
        {0x10000, PSVT_LIMIT_TEXT, 0, "min", 0, {"TSR0", "50000", "B0D4", 3, nullptr}},
        {0x20000, PSVT_LIMIT_TEXT, 0, "MIN", 0, {"TSR0", "50000", "B0D4", 3, "0"}},
        {0x50000, PSVT_LIMIT_TEXT, 0, "min", 0, {"TSR0", "50000", "LCD", 3, "2147483647"}},
        {0x10000, PSVT_LIMIT_TEXT, 0, "MAX", 0, {"TSR0", "50000", "B0D4", 3, "2147483647"}},
        {0x20001, PSVT_LIMIT_TEXT, 0, "maximum", 0, {"TSR0", "50000", "B0D4", 3, "0"}},
        {0x10000, PSVT_LIMIT_TEXT, 0, "MAX", 1, {"TSR0", "51000", "B0D4", 3, nullptr}},
        {0xA0000, PSVT_LIMIT_TEXT, 0, "Max", 1, {"TSR0", "51000", "TFN1", 3, "-1"}},
        {0x60000, PSVT_LIMIT_TEXT, 0, "Other", 0, {"TSR0", nullptr, "Fan", 3, nullptr}},
        {0xA0000, PSVT_LIMIT_TEXT, 0, "MA", 0, {"TSR0", nullptr, "TFN1", 3, "-1"}},
        // No recognised limit: a Temperature line but no made-up target.
        {0x10000, PSVT_LIMIT_UNSET, 0, nullptr, 0, {"TSR0", "50000", "B0D4", 3, nullptr}},
        {0x20000, PSVT_LIMIT_UNSET, 0, nullptr, 0, {"TSR0", "50000", "B0D4", 3, nullptr}},
        {0xA0000, PSVT_LIMIT_UNSET, 0, nullptr, 0, {"TSR0", "50000", "TFN1", 3, "-1"}},
    };
    for (const Case& c : cases) {
        psvt_record record{};
        // The temperature is in tenths of a kelvin: (3232 - 2732) / 10 is 50 degrees, written as
        // 50000. The sample period of 30 is divided by ten to give the 3 in the expected trips.
        record.temp = 3232;
        record.sample_period = 30;
        record.control_knob = c.knob;
        // The kind in the entry tells add_trip which of text and value to read, so the member
        // filled here has to agree with it. Rows of kind PSVT_LIMIT_TEXT are the ones with a
        // limit_text.
        if (c.limit_text) {
            record.limit.text = c.limit_text;
        } else {
            record.limit.value = c.limit_value;
        }
        // The entry points at record and does not hold it, so record has to live until add_trip
        // has returned.
        psvt_entry entry{c.kind, &record};
        const std::string text = Written([&] { add_trip(&entry, "TFN1", "TSR0", c.extra); });
        EXPECT_EQ(text, TripText(c.expected)) << "knob 0x" << std::hex << c.knob << " limit "
                                              << (c.limit_text ? c.limit_text : std::to_string(c.limit_value));
    }
}

// The trip that a MAX limit asks for names the entry, its cooling device and
// the sensor; no other trip asks for one.
TEST_F(TripTest, OnlyAMaxLimitWithoutExtraAsksForAnExtraTrip)
{
    // The row with extra 1 matters most: a trip that is itself the extra one asks for no further
    // trip, so a MAX limit adds one trip and not a chain of them.
    struct Case {
        uint64_t knob;
        uint32_t kind;
        const char* limit_text;
        int extra;
        const char* device;  // null: no extra trip
    } const cases[] = {
        {0x10000, PSVT_LIMIT_TEXT, "MAX", 0, "B0D4"},
        {0x70000, PSVT_LIMIT_TEXT, "maximum", 0, "TFN1"},
        {0x10000, PSVT_LIMIT_TEXT, "MAX", 1, nullptr},
        {0x10000, PSVT_LIMIT_TEXT, "MIN", 0, nullptr},
        {0x10000, PSVT_LIMIT_INTEGER, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        psvt_record record{};
        record.temp = 3232;
        record.control_knob = c.knob;
        if (c.limit_text) {
            record.limit.text = c.limit_text;
        }
        const psvt_entry entry{c.kind, &record};
        PendingTrip pending;
        // Written returns the text, so the result of add_trip has to leave the lambda through a
        // captured variable. The text itself is dropped here.
        Written([&] { pending = add_trip(&entry, "TFN1", "TSR0", c.extra); });
        const std::string what = std::string(c.limit_text ? c.limit_text : "integer") + " extra " + std::to_string(c.extra);
        if (!c.device) {
            EXPECT_FALSE(pending) << what;
            continue;
        }
        ASSERT_TRUE(pending) << what;
        // Compared by address: the pending trip refers back to the caller's entry, which therefore
        // has to outlive it.
        EXPECT_EQ(pending.entry, &entry) << what;
        EXPECT_STREQ(pending.device, c.device) << what;
        EXPECT_STREQ(pending.sensor, "TSR0") << what;
    }
}

TEST_F(TripTest, TemperatureSamplingAndSensorName)
{
    // Zero degrees is 2732, and the result is rounded to the nearest degree: 3237 leaves 505
    // tenths, or 50.5, and becomes 51, while 2000 leaves -732 and becomes -73. The 2731 row shows
    // that -0.1 gives 0, where rounding down would give -1.
    struct Case {
        uint64_t temp;
        int64_t celsius;
    } const temperatures[] = {{2731, 0}, {2732, 0}, {3237, 51}, {2722, -1}, {3232, 50}, {2000, -73}};
    for (const Case& c : temperatures) {
        EXPECT_EQ(psvt_celsius(c.temp), c.celsius) << c.temp;
    }

    psvt_record record{};
    record.temp = 2722;
    // The period is cut and not rounded: 25 / 10 is written as 2, although a temperature ending in
    // a half goes up.
    record.sample_period = 25;
    record.control_knob = 0x20000;
    record.limit.value = 1;
    psvt_entry entry{PSVT_LIMIT_INTEGER, &record};
    // Sensor names fill exactly four columns. "TS" is padded on the left to "  TS", and "TSR01" in
    // the next check is cut to "TSR0". The temperature 2722 is -1 degree and keeps its sign when
    // scaled to -1000.
    EXPECT_EQ(Written([&] { add_trip(&entry, "TCPU", "TS", 0); }), TripText({"  TS", "-1000", "B0D4", 2, "1"}));
    EXPECT_EQ(Written([&] { add_trip(&entry, "TCPU", "TSR01", 0); }), TripText({"TSR0", "-1000", "B0D4", 2, "1"}));
}

TEST(TableConverterNames, CleanupAndBoundedComparison)
{
    struct Cut {
        const char* name;
        const char* cut;
    } const cuts[] = {{"TSR0", "TSR0"}, {"FAN_", "FAN"}, {"_X", ""}, {"A.B", "A"}, {"", ""}};
    for (const Cut& c : cuts) {
        // cleanup_string shortens the name in place, so it needs a writable copy and not the
        // literal. In these cases the name ends at the first '_' or '.', which leaves nothing of
        // "_X".
        char text[16];
        snprintf(text, sizeof(text), "%s", c.name);
        cleanup_string(text);
        EXPECT_STREQ(text, c.cut) << c.name;
    }
    // With a bound of 4 the fifth character still counts. "TSR0" and "TSR01" differ there, where
    // one string ends and the other goes on, while "TSR01" and "TSR01x" are equal because they
    // part later.
    EXPECT_EQ(strcmp_s("TSR0", 4, "TSR0"), 0);
    EXPECT_EQ(strcmp_s("TSR01", 4, "TSR01x"), 0);
    EXPECT_NE(strcmp_s("TSR0", 4, "TSR01"), 0);
    EXPECT_NE(strcmp_s("FAN", 4, "FAN_"), 0);
}

// External objects for PSVT packages, kept alive for the test.
class PsvtPackage {
public:
    // Element 0 is the table's revision, so entries start at index 1. A package that gets no Add
    // is the revision-only case.
    PsvtPackage() { elements_.push_back(Integer(2)); }

    // name needs four readable characters; they are copied without a terminator because an ACPI
    // name is exactly four bytes. The returned address stays valid while further nodes are added,
    // since a deque does not move its elements when it grows at the end.
    AcpiNsNode* Node(const char name[5])
    {
        AcpiNsNode& node = nodes_.emplace_back();
        node.descriptor_type = ACPI_DESC_TYPE_NAMED;
        std::memcpy(node.name.ascii, name, 4);
        return &node;
    }

    // Static because the value sits in the object itself and needs no storage from a package.
    static AcpiObject Integer(uint64_t value)
    {
        AcpiObject object{};
        object.integer.type = ACPI_TYPE_INTEGER;
        object.integer.value = value;
        return object;
    }

    // The object borrows its characters from the copy kept in texts_, so the caller's text may go
    // away. length does not count the terminating null.
    AcpiObject String(const char* text)
    {
        std::string& stored = texts_.emplace_back(text);
        AcpiObject object{};
        object.string.type = ACPI_TYPE_STRING;
        object.string.length = static_cast<uint32_t>(stored.size());
        object.string.pointer = stored.data();
        return object;
    }

    // The handle is the node's address, and the name is reached through it, so the node must
    // outlive the conversion.
    AcpiObject Reference(AcpiNsNode* node)
    {
        AcpiObject object{};
        object.reference.type = ACPI_TYPE_LOCAL_REFERENCE;
        object.reference.actual_type = ACPI_TYPE_DEVICE;
        object.reference.handle = node;
        return object;
    }

    // The eleven fields of one entry, to be adjusted before Add.
    std::vector<AcpiObject> Fields(const char* source, const char* target, uint64_t temp, uint64_t knob,
                                   AcpiObject limit)
    {
        // Tests overwrite fields by position: 0 is the source, 1 the target, 3 the sampling
        // period, 4 the temperature, 6 the knob and 7 the limit.
        return {Reference(Node(source)), Reference(Node(target)), Integer(1), Integer(30), Integer(temp),
                Integer(0), Integer(knob), limit, Integer(0), Integer(0), Integer(0)};
    }

    // Takes the fields by value, so a test can go on changing its own vector. The stored one must
    // stay as it is afterwards, because the package object points straight into its buffer.
    void Add(std::vector<AcpiObject> fields)
    {
        std::vector<AcpiObject>& stored = arrays_.emplace_back(std::move(fields));
        AcpiObject object{};
        object.package.type = ACPI_TYPE_PACKAGE;
        object.package.count = static_cast<uint32_t>(stored.size());
        object.package.elements = stored.data();
        elements_.push_back(object);
    }

    // Places an object at entry level unchanged, which lets a test add something that is not a
    // package.
    void AddRaw(AcpiObject object) { elements_.push_back(object); }

    AcpiObject* Top()
    {
        // Filled in anew on each call, because elements_ may have moved while it grew. Call Top
        // after the last Add: until then the count and the array address it gave out are out of
        // date.
        top_.package.type = ACPI_TYPE_PACKAGE;
        top_.package.count = static_cast<uint32_t>(elements_.size());
        top_.package.elements = elements_.data();
        return &top_;
    }

private:
    // Deques and not vectors, because the ACPI objects hold raw pointers to these elements and a
    // growing vector could move them. For the same reason a copied PsvtPackage would still point
    // into the storage of the first.
    std::deque<AcpiNsNode> nodes_;
    std::deque<std::string> texts_;
    std::deque<std::vector<AcpiObject>> arrays_;
    std::vector<AcpiObject> elements_;
    AcpiObject top_{};
};

class PackagePathTest : public zgtest::ConverterTest {
protected:
    // visible_ is filled while the capture still exists, so a test can check the messages after
    // this has returned the file's text.
    std::string Convert(PsvtPackage& package)
    {
        zgtest::CapturedStdout out;
        convert_psvt_result(package.Top());
        visible_ = out.Text();
        return ReadFile("thermal-conf.xml.default");
    }

    // An empty zones string still gives the ThermalZones element, which is what a revision-only
    // package must produce.
    static std::string Document(const std::string& zones)
    {
        return Head() + "\t<ThermalZones>\n" + zones + "\t</ThermalZones>\n" + kTail;
    }

    std::string visible_;
};

TEST_F(PackagePathTest, EntriesAreGroupedBySourceAndTarget)
{
    PsvtPackage package;
    package.Add(package.Fields("TCPU", "TSR0", 3232, 0x10000, PsvtPackage::Integer(15)));
    package.Add(package.Fields("TCPU", "TSR1", 3332, 0x10000, PsvtPackage::Integer(10)));
    package.Add(package.Fields("TCPU", "TSR0", 3432, 0x10000, PsvtPackage::Integer(5)));
    // A node name ending in '_' is cut for output, and its entries do not
    // match the cut name any more.
    package.Add(package.Fields("FAN_", "TSR2", 3232, 0x60000, PsvtPackage::Integer(100)));
    package.Add(package.Fields("FAN_", "TSR2", 3332, 0x60000, PsvtPackage::Integer(50)));

    // Zones are numbered by first appearance, and a later entry with the same source and target
    // joins the earlier zone: the third entry becomes the 70000 trip of zone 0. Limits for the fan
    // are not multiplied, so 100 stays 100 where 15 for B0D4 becomes 15000.
    const std::string zones =
        ZoneText(0, TripText({"TSR0", "50000", "B0D4", 3, "15000"}) + TripText({"TSR0", "70000", "B0D4", 3, "5000"})) +
        ZoneText(1, TripText({"TSR1", "60000", "B0D4", 3, "10000"})) +
        ZoneText(2, TripText({"TSR2", "50000", "Fan", 3, "100"})) +
        ZoneText(3, TripText({"TSR2", "60000", "Fan", 3, "50"}));
    EXPECT_EQ(Convert(package), Document(zones));
    EXPECT_EQ(ReadFile(output_dir_ + "/thermal-conf.xml.auto"), Document(zones));
    EXPECT_EQ(visible_, "Output file file is " + output_dir_ + "/thermal-conf.xml.auto\n");
}

// The interpreter hands the converter its result through the external copy;
// an internal package must convert exactly as the same package built by hand.
TEST_F(PackagePathTest, InternalPackageConvertsThroughTheExternalCopy)
{
    zgtest::ObjectEnvironment objects;
    // Both the internal references and the handles in the external copy lead to these nodes, so
    // they have to last until the second conversion is done.
    AcpiNsNode nodes[3] = {};
    const char* names[3] = {"TCPU", "TSR0", "TSR1"};
    for (int i = 0; i < 3; i++) {
        nodes[i].descriptor_type = ACPI_DESC_TYPE_NAMED;
        nodes[i].type = ACPI_TYPE_DEVICE;
        std::memcpy(nodes[i].name.ascii, names[i], 4);
    }
    struct Entry {
        AcpiNsNode* target;
        uint64_t temp;
        uint64_t limit;
    } entries[] = {{&nodes[1], 3232, 15}, {&nodes[2], 3332, 10}, {&nodes[1], 3432, 5}};

    AcpiOperandObject* top = AcpiUtCreatePackageObject(4);
    ASSERT_NE(top, nullptr);
    top->package.elements[0] = AcpiUtCreateIntegerObject(2);
    PsvtPackage by_hand;
    for (int e = 0; e < 3; e++) {
        AcpiOperandObject* entry = AcpiUtCreatePackageObject(11);
        ASSERT_NE(entry, nullptr);
        // Fields 0 and 1 are the source and target references. The nine integers below fill fields
        // 2 to 10, which makes the same eleven fields in the same order as PsvtPackage::Fields.
        for (int f = 0; f < 2; f++) {
            AcpiOperandObject* reference = AcpiUtCreateInternalObjectDbg("test", 0, 0, ACPI_TYPE_LOCAL_REFERENCE);
            ASSERT_NE(reference, nullptr);
            reference->reference.reference_class = ACPI_REFCLASS_NAME;
            reference->reference.node = f == 0 ? &nodes[0] : entries[e].target;
            entry->package.elements[f] = reference;
        }
        const uint64_t values[9] = {1, 30, entries[e].temp, 0, 0x10000, entries[e].limit, 0, 0, 0};
        for (int v = 0; v < 9; v++) {
            entry->package.elements[2 + v] = AcpiUtCreateIntegerObject(values[v]);
        }
        top->package.elements[1 + e] = entry;
        // The target's distance from the start of nodes is its index, which picks the matching
        // name.
        by_hand.Add(by_hand.Fields("TCPU", names[entries[e].target - nodes], entries[e].temp, 0x10000,
                                   PsvtPackage::Integer(entries[e].limit)));
    }

    AcpiSize size = 0;
    ASSERT_EQ(AcpiUtGetObjectSize(top, &size), AE_OK);
    // ACPI_ALLOCATE_BUFFER makes AcpiUtInitializeBuffer allocate the memory, using the size
    // computed just before. The external copy fills one block, so a single AcpiOsFree at the end
    // releases it.
    AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
    ASSERT_EQ(AcpiUtInitializeBuffer(&result, size), AE_OK);
    ASSERT_EQ(AcpiUtCopyIobjectToEobject(top, &result), AE_OK);
    // Released before the conversion, so that the converter has to manage with the external copy
    // and the nodes.
    AcpiUtRemoveReference(top);

    const std::string expected = Convert(by_hand);
    // Two empty files would compare equal, so the text used for comparison is first shown to
    // contain a second zone.
    ASSERT_NE(expected.find("auto_zone_1"), std::string::npos) << expected;
    // The second conversion writes to the same name. Without the removal, text left from the first
    // one could pass for its result.
    ASSERT_EQ(std::remove("thermal-conf.xml.default"), 0);
    zgtest::CapturedStdout out;
    convert_psvt_result(static_cast<AcpiObject*>(result.pointer));
    EXPECT_EQ(ReadFile("thermal-conf.xml.default"), expected);
    AcpiOsFree(result.pointer);
}

TEST_F(PackagePathTest, MaxLimitAddsAnExtraTripAtTheEndOfItsZone)
{
    PsvtPackage package;
    package.Add(package.Fields("TCPU", "TSR0", 3132, 0x10000, PsvtPackage::Integer(20)));
    package.Add(package.Fields("TCPU", "TSR0", 3232, 0x10000, package.String("MAX")));
    // The pending trip belongs to the zone's last trip only.
    package.Add(package.Fields("TCPU", "TSR1", 3232, 0x10000, package.String("MAX")));
    package.Add(package.Fields("TCPU", "TSR1", 3332, 0x10000, PsvtPackage::Integer(20)));

    // MAX writes 2147483647 at 50000 and leaves a trip pending, which ends zone 0 at 51000 without
    // a target. In zone 1 an integer limit follows the MAX, so nothing is pending when the zone
    // ends and no 51000 trip appears.
    const std::string zones =
        ZoneText(0, TripText({"TSR0", "40000", "B0D4", 3, "20000"}) +
                        TripText({"TSR0", "50000", "B0D4", 3, "2147483647"}) +
                        TripText({"TSR0", "51000", "B0D4", 3, nullptr})) +
        ZoneText(1, TripText({"TSR1", "50000", "B0D4", 3, "2147483647"}) +
                        TripText({"TSR1", "60000", "B0D4", 3, "20000"}));
    EXPECT_EQ(Convert(package), Document(zones));
}

TEST_F(PackagePathTest, MalformedElementsAreSkipped)
{
    PsvtPackage package;
    std::vector<AcpiObject> short_entry = package.Fields("TCPU", "TSR1", 3232, 0x10000, PsvtPackage::Integer(1));
    // Ten fields are one too few for an entry.
    short_entry.pop_back();
    package.Add(short_entry);
    std::vector<AcpiObject> no_reference = package.Fields("TCPU", "TSR2", 3232, 0x10000, PsvtPackage::Integer(1));
    no_reference[0] = PsvtPackage::Integer(0);
    package.Add(no_reference);
    std::vector<AcpiObject> text_period = package.Fields("TCPU", "TSR3", 3232, 0x10000, PsvtPackage::Integer(1));
    // The type decides and not the content: a string is refused as a period even when it spells a
    // number.
    text_period[3] = package.String("30");
    package.Add(text_period);
    // A limit may be an integer or a string; a buffer is neither, and the entry is dropped.
    AcpiObject buffer{};
    buffer.buffer.type = ACPI_TYPE_BUFFER;
    package.Add(package.Fields("TCPU", "TSR4", 3232, 0x10000, buffer));
    std::vector<AcpiObject> longer = package.Fields("TCPU", "TSR5", 3232, 0x10000, PsvtPackage::Integer(1));
    // A twelfth field is ignored, so this is the one entry that survives. It gets zone number 0,
    // which shows that skipped entries use up no number.
    longer.push_back(package.String("ignored"));
    package.Add(longer);
    package.AddRaw(PsvtPackage::Integer(7));

    EXPECT_EQ(Convert(package), Document(ZoneText(0, TripText({"TSR5", "50000", "B0D4", 3, "1000"}))));
}

TEST_F(PackagePathTest, OnlyTheFirstHundredEntriesAreConverted)
{
    PsvtPackage package;
    // Different targets give one zone per entry, so the zone numbers count the entries converted.
    // The hundredth entry is T099 in auto_zone_99, and T100 is the first that must be missing.
    for (int i = 0; i < 105; ++i) {
        char target[5];
        snprintf(target, sizeof(target), "T%03d", i);
        package.Add(package.Fields("TCPU", target, 3232, 0x20000, PsvtPackage::Integer(1)));
    }
    const std::string text = Convert(package);
    EXPECT_NE(text.find("<Type>auto_zone_99</Type>"), std::string::npos);
    EXPECT_EQ(text.find("auto_zone_100"), std::string::npos);
    EXPECT_EQ(text.find("T100"), std::string::npos);
}

TEST_F(PackagePathTest, NothingUsable)
{
    AcpiObject integer = PsvtPackage::Integer(1);
    // A missing result and a result that is not a package end the same way: one message and no
    // text in the default file.
    for (const AcpiObject* result : {static_cast<const AcpiObject*>(nullptr), static_cast<const AcpiObject*>(&integer)}) {
        zgtest::CapturedStdout out;
        convert_psvt_result(result);
        EXPECT_EQ(out.Text(), "No valid tables found \n");
        EXPECT_EQ(ReadFile("thermal-conf.xml.default"), "");
    }
}

// Evaluator for table_converter_run: GDDV fails, PSVT is a revision-only package.
PsvtPackage* revision_only = nullptr;
// The evaluator is passed as a plain function without a context argument, so it reports through
// this list and takes its answer from revision_only. A test points revision_only at its own live
// package before the run and clears the list if it checks the order.
std::vector<std::string> evaluated;
AcpiObject* RevisionOnly(const char* path)
{
    evaluated.push_back(path);
    return std::string(path) == QORVAL_PSVT_PATH ? revision_only->Top() : nullptr;
}

TEST_F(PackagePathTest, RevisionOnlyPackageGivesAnEmptyZoneListInstalled)
{
    PsvtPackage package;
    revision_only = &package;
    evaluated.clear();
    zgtest::CapturedStdout out;
    table_converter_run(output_dir_.c_str(), RevisionOnly);
    // The order is part of the check: GDDV is asked first, and PSVT follows once that has given
    // nothing.
    EXPECT_EQ(evaluated, (std::vector<std::string>{QORVAL_GDDV_PATH, QORVAL_PSVT_PATH}));
    EXPECT_EQ(ReadFile(output_dir_ + "/thermal-conf.xml.auto"), Document(""));
    EXPECT_EQ(out.Text(), "Output file file is " + output_dir_ + "/thermal-conf.xml.auto\n");
}

TEST_F(PackagePathTest, OverlongOutputDirectoryEndsUpEmpty)
{
    PsvtPackage package;
    revision_only = &package;
    // The last component alone has 256 characters, so the path is too long wherever the working
    // directory lies.
    const std::string overlong = work_.File(std::string(256, 'd'));
    zgtest::CapturedStdout out;
    table_converter_run(overlong.c_str(), RevisionOnly);
    // The name is dropped whole. A shortened one could name some other directory, and the copy
    // would go there.
    EXPECT_STREQ(results_copy_folder, "");
    EXPECT_EQ(out.Text(), "Invalid output folder: failed creation\n");
}

}  // namespace
