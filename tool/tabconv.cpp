// The PSVT conversion: the converter entry, zone grouping and the trip writer
// shared by the package and the vault paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/node.h"
#include "acpi/include/osl.h"
#include "tool/tool.h"

// Turns the results of two ACPI evaluations into a thermal configuration document and has it
// copied to the output directory. table_converter_run evaluates the GDDV path first and evaluates
// PSVT only when gddv_found stays unset. A PSVT package passes through convert_psvt_result, which
// validates its elements into records, and add_thermal_zones, which groups records sharing a
// source and target and has add_trip write each one. Output goes through the one file the writer
// holds open, so opening, zones, closing and copying must follow in that order. Records borrow
// limit texts from the evaluation blocks, which are therefore freed only after the whole run.
ACPI_MODULE("tabconv", ACPI_TOOLS);

namespace {

constexpr const char* kDefaultOutputDir = "/etc/calorid";
// Must stay equal to the name open_thermal_config_file picks for a non-null selector: copy_output
// refuses a source that is not the file just finished.
constexpr const char* kDefaultFileName = "thermal-conf.xml.default";
constexpr const char* kInstalledFileName = "thermal-conf.xml.auto";
// Minimum field count of an entry; longer entries are accepted and their surplus fields ignored.
constexpr size_t kPsvtElementCount = 11;

constexpr uint64_t KNOB_POWER_LIMIT = 0x10000;
constexpr uint64_t KNOB_TARGET_RAW = 0xA0000;

// Cooling device type by control knob; knobs not listed use the source name.
struct CoolingDeviceKind {
    uint64_t control_knob;
    const char* type;
};
constexpr CoolingDeviceKind kCoolingDevices[] = {
    {0x10000, "B0D4"}, {0x10001, "B0D4"}, {0x10002, "B0D4"}, {0x10003, "B0D4"}, {0x20000, "B0D4"},
    {0x20001, "B0D4"}, {0xB0000, "B0D4"}, {0xB0001, "B0D4"}, {0xB0002, "B0D4"}, {0x50000, "LCD"},
    {0x60000, "Fan"},
};

// Blocks handed back by the evaluation interface; released when the run ends.
std::vector<AcpiObject*> evaluated_blocks;

// Knob 0x10002 gives "B0D4", while an unlisted knob such as 0x30000 gives back the source pointer
// itself, so the result may live no longer than the caller's name buffer.
const char* CoolingDeviceType(uint64_t control_knob, const char* source)
{
    for (const CoolingDeviceKind& kind : kCoolingDevices) {
        if (kind.control_knob == control_knob) {
            return kind.type;
        }
    }
    return source;
}

// True when text starts with the three letters of word, ignoring ASCII case.
bool StartsWithWord(const char* text, const char* word)
{
    for (int i = 0; i < 3; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

using NameScratch = char[ACPI_NAMESEG_SIZE + 1];

// A participant's name as stored, for comparison: a node's name is copied
// into scratch, a text is the record's own.
char* StoredName(const PsvtParticipant& participant, NameScratch& scratch)
{
    if (char* text = participant.text()) {
        return text;
    }
    const AcpiNsNode* node = participant.node();
    if (!node) {
        return nullptr;
    }
    // The node's name is a fixed-width field, so the terminator has to be added by hand.
    std::memcpy(scratch, node->name.ascii, ACPI_NAMESEG_SIZE);
    scratch[ACPI_NAMESEG_SIZE] = '\0';
    return scratch;
}

// A participant's name for output, cut at its first character that is not a
// letter or digit.  Node names are cut in their copy, so the namespace is
// never altered; vault texts are cut in place.
char* ParticipantName(const PsvtParticipant& participant, NameScratch& scratch)
{
    char* name = StoredName(participant, scratch);
    cleanup_string(name);
    return name;
}

const char* DumpName(const PsvtParticipant& participant, NameScratch& scratch)
{
    const char* name = StoredName(participant, scratch);
    return name ? name : "";
}

bool IsInteger(const AcpiObject& object)
{
    return object.type == ACPI_TYPE_INTEGER;
}

// The elements of a package result; none when it has no element array.
std::span<const AcpiObject> PackageElements(const AcpiObject& package)
{
    if (!package.package.elements) {
        return {};
    }
    return {package.package.elements, package.package.count};
}

// Fills a record from one PSVT package element; false when the element is
// not a well-formed entry.
bool ReadPackageEntry(const AcpiObject& element, psvt_record* record, uint32_t* limit_kind)
{
    if (element.type != ACPI_TYPE_PACKAGE) {
        return false;
    }
    const std::span<const AcpiObject> fields = PackageElements(element);
    if (fields.size() < kPsvtElementCount) {
        return false;
    }
    if (fields[0].type != ACPI_TYPE_LOCAL_REFERENCE || fields[1].type != ACPI_TYPE_LOCAL_REFERENCE) {
        return false;
    }
    for (int i = 2; i <= 6; ++i) {
        if (!IsInteger(fields[i])) {
            return false;
        }
    }
    for (int i = 8; i <= 10; ++i) {
        if (!IsInteger(fields[i])) {
            return false;
        }
    }
    // limit_kind records which member of limit was set, and readers must test it before touching
    // either one.
    if (fields[7].type == ACPI_TYPE_INTEGER) {
        *limit_kind = PSVT_LIMIT_INTEGER;
        record->limit.value = static_cast<int64_t>(fields[7].integer.value);
    } else if (fields[7].type == ACPI_TYPE_STRING && fields[7].string.pointer) {
        *limit_kind = PSVT_LIMIT_TEXT;
        // Borrowed, not copied: the evaluated package must outlive the record.
        record->limit.text = fields[7].string.pointer;
    } else {
        return false;
    }
    // A reference with a null handle still makes a valid entry, but with an empty participant;
    // add_thermal_zones later passes over it for want of a name.
    record->source = PsvtParticipant::FromNode(static_cast<const AcpiNsNode*>(fields[0].reference.handle));
    record->target = PsvtParticipant::FromNode(static_cast<const AcpiNsNode*>(fields[1].reference.handle));
    record->priority = fields[2].integer.value;
    record->sample_period = fields[3].integer.value;
    record->temp = fields[4].integer.value;
    record->source_domain = fields[5].integer.value;
    record->control_knob = fields[6].integer.value;
    record->step_size = fields[8].integer.value;
    record->limit_coeff = fields[9].integer.value;
    record->unlimit_coeff = fields[10].integer.value;
    record->processed = 0;
    return true;
}

}  // namespace

// A null node leaves the participant empty, so node() never has to tell a stored null from nothing
// stored.
PsvtParticipant PsvtParticipant::FromNode(const AcpiNsNode* node)
{
    PsvtParticipant participant;
    if (node) {
        participant.value_ = node;
    }
    return participant;
}

// Takes ownership of text, which is released through FreeText; the caller must not free it
// afterwards.
PsvtParticipant PsvtParticipant::FromText(char* text)
{
    PsvtParticipant participant;
    if (text) {
        participant.value_ = std::unique_ptr<char, FreeText>(text);
    }
    return participant;
}

const AcpiNsNode* PsvtParticipant::node() const
{
    const auto* node = std::get_if<const AcpiNsNode*>(&value_);
    return node ? *node : nullptr;
}

char* PsvtParticipant::text() const
{
    const auto* text = std::get_if<std::unique_ptr<char, FreeText>>(&value_);
    return text ? text->get() : nullptr;
}

// Yields an empty owner instead of throwing when memory runs out, so callers must test the result.
PsvtRecordOwner make_psvt_record()
{
    return PsvtRecordOwner(new (std::nothrow) psvt_record());
}

// Works in place and leaves the first run of ASCII letters and digits: "FAN_" becomes "FAN", and
// "_TZ" becomes empty. Null is accepted and ignored.
void cleanup_string(char* text)
{
    if (!text) {
        return;
    }
    for (char* c = text; *c; ++c) {
        const bool alphanumeric = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alphanumeric) {
            *c = '\0';
            return;
        }
    }
}

// Compares up to bound + 1 characters, so with a bound of 4 the terminator of a four-letter name
// counts too: "TCPU" and "TCPU1" differ.
int strcmp_s(const char* left, size_t bound, const char* right)
{
    return std::strncmp(left, right, bound + 1);
}

// Rounds to the nearest degree, halves away from zero, by shifting five tenths before a division
// that truncates. 3732 gives 1005 / 10 = 100, 3737 gives 1010 / 10 = 101, and 2727 gives -10 / 10
// = -1.
int64_t psvt_celsius(uint64_t tenths_kelvin)
{
    // Wide arithmetic: the value comes from firmware and may be anything.
    const __int128 tenths = static_cast<int64_t>(tenths_kelvin);
    const __int128 celsius = tenths >= 2732 ? (tenths - 2727) / 10 : (tenths - 2737) / 10;
    return static_cast<int64_t>(celsius);
}

// The default evaluator handed to table_converter_run. Returns null when the evaluation fails or
// yields no object; otherwise the block stays owned by evaluated_blocks, and callers must not free
// it.
AcpiObject* exec_qorval_method(const char* path)
{
    AcpiOsPrintf("Evaluating method %s \n", path);
    // ACPI_ALLOCATE_BUFFER makes the interface allocate a block of the size the result needs,
    // which must later go back through AcpiOsFree.
    AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
    const AcpiStatus status = AcpiEvaluateObject(nullptr, path, nullptr, &result);
    AcpiOsPrintf("! method PSVT \n");
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Failed method %s \n", path);
        return nullptr;
    }
    auto* block = static_cast<AcpiObject*>(result.pointer);
    if (block) {
        evaluated_blocks.push_back(block);
    }
    return block;
}

// Log output only. Names are padded or cut to four characters and numbers are narrowed to 32 bits,
// so large firmware values may look different here from what the record holds.
void dump_psvt(int index, const psvt_entry* entry)
{
    const psvt_record* record = entry->record;
    if (!record) {
        return;
    }
    NameScratch source_scratch;
    NameScratch target_scratch;
    const char* source = DumpName(record->source, source_scratch);
    const char* target = DumpName(record->target, target_scratch);
    const int temp = static_cast<int>(psvt_celsius(record->temp));
    if (entry->limit_kind == PSVT_LIMIT_TEXT) {
        AcpiOsPrintf("%d: Source:%4.4s, Target:%4.4s, Priority:%d, Sample_period:%d, Temp:%d, source_domain:0x%x, "
                     "control_knob:0x%x, limit_str:%s, step_size:%d limit_coeff:%d unlimit_coeff:%d\n",
                     index, source, target, static_cast<int>(record->priority), static_cast<int>(record->sample_period),
                     temp, static_cast<unsigned>(record->source_domain), static_cast<unsigned>(record->control_knob),
                     record->limit.text ? record->limit.text : "", static_cast<int>(record->step_size),
                     static_cast<int>(record->limit_coeff), static_cast<int>(record->unlimit_coeff));
        return;
    }
    AcpiOsPrintf("%d: Source:%4.4s, Target:%4.4s, Priority:%d, Sample_period:%d, Temp:%d, source_domain:0x%x, "
                 "control_knob:0x%x, limit_int:%d, step_size:%d limit_coeff:%d unlimit_coeff:%d\n",
                 index, source, target, static_cast<int>(record->priority), static_cast<int>(record->sample_period),
                 temp, static_cast<unsigned>(record->source_domain), static_cast<unsigned>(record->control_knob),
                 static_cast<int>(record->limit.value), static_cast<int>(record->step_size),
                 static_cast<int>(record->limit_coeff), static_cast<int>(record->unlimit_coeff));
}

// Writes one TripPoint element. With extra 0, a MAX limit also returns a pending trip, which the
// caller may write later with extra 1, one degree higher: 100 degrees gives 100000 first and
// 101000 for the extra. The pending trip keeps the name pointers it was given, so it must be used
// while their buffers live.
PendingTrip add_trip(const psvt_entry* entry, const char* source, const char* target, int extra)
{
    const psvt_record* record = entry->record;
    const uint64_t knob = record->control_knob;
    const char* device = CoolingDeviceType(knob, source);
    const int64_t celsius = psvt_celsius(record->temp);
    // %d of a product that may not fit: the low 32 bits, as printf of an int would show.
    auto milli = [](int64_t degrees) { return static_cast<int32_t>(static_cast<uint64_t>(degrees) * 1000u); };

    write_config("\t\t\t\t<TripPoint>\n");
    write_config("\t\t\t\t\t<SensorType>%4.4s</SensorType>\n", target);

    PendingTrip pending;
    // -1 means no target state was chosen; below, it suppresses TargetState except for
    // KNOB_TARGET_RAW.
    int32_t target_value = -1;
    if (entry->limit_kind == PSVT_LIMIT_TEXT) {
        const char* limit = record->limit.text;
        if (StartsWithWord(limit, "MAX")) {
            if (extra) {
                write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius + 1));
            } else {
                write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
                target_value = (knob == 0x20001 || knob == KNOB_TARGET_RAW) ? 0 : 0x7FFFFFFF;
                pending = {entry, device, target};
            }
        } else if (StartsWithWord(limit, "MIN")) {
            write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
            target_value = ((knob >= 0x10000 && knob <= 0x10003) || knob == 0x20000) ? 0 : 0x7FFFFFFF;
        }
    } else {
        write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
        // An entry without a recognised limit gets no made-up throttling value.
        if (entry->limit_kind == PSVT_LIMIT_INTEGER) {
            // Keeps the low 32 bits, so a limit of 0xFFFFFFFF turns into -1 and is then treated
            // like an unset value.
            target_value = static_cast<int32_t>(static_cast<uint64_t>(record->limit.value));
        }
    }

    write_config("\t\t\t\t\t<Type>Passive</Type>\n");
    write_config("\t\t\t\t\t<CoolingDevice>\n");
    write_config("\t\t\t\t\t\t<Type>%s</Type>\n", device);
    // Integer division drops the remainder: a stored period of 15 is written as 1.
    write_config("\t\t\t\t\t\t<SamplingPeriod>%d</SamplingPeriod>\n",
                 static_cast<int32_t>(static_cast<uint32_t>(record->sample_period)) / 10);

    // This knob's limits are scaled by 1000, so 15 is written as 15000. The maximum 0x7FFFFFFF
    // goes out unscaled, because the product's low 32 bits would read -1000. Zero and negative
    // values write no TargetState, so a MIN limit leaves it out here.
    if (knob == KNOB_POWER_LIMIT) {
        if (target_value == 0x7FFFFFFF) {
            write_config("\t\t\t\t\t\t<TargetState>%d</TargetState>\n", target_value);
        } else if (target_value > 0) {
            write_config("\t\t\t\t\t\t<TargetState>%d</TargetState>\n", milli(target_value));
        }
    } else if (knob == KNOB_TARGET_RAW || target_value >= 0) {
        write_config("\t\t\t\t\t\t<TargetState>%d</TargetState>\n", target_value);
    }

    write_config("\t\t\t\t\t</CoolingDevice>\n");
    write_config("\t\t\t\t</TripPoint>\n");
    return pending;
}

// The first unprocessed record opens a zone and gathers the later records with its source and
// target. With pairs A-X, B-Y, A-X, entries 0 and 2 share auto_zone_0 and entry 1 gets
// auto_zone_1. Needs the configuration file open with its zone list started.
void add_thermal_zones(int count, psvt_entry* table)
{
    if (!table) {
        return;
    }
    int zone_number = 0;
    for (int i = 0; i < count; ++i) {
        psvt_record* head = table[i].record;
        // Null records are the gaps left by rejected package elements; processed ones were already
        // written in an earlier zone.
        if (!head || head->processed) {
            continue;
        }
        NameScratch source_scratch;
        NameScratch target_scratch;
        char* source = ParticipantName(head->source, source_scratch);
        char* target = ParticipantName(head->target, target_scratch);
        if (!source || !target) {
            continue;
        }
        char zone_type[32];
        // The number advances only when a zone is really opened, so skipped entries leave no gap
        // in the names.
        snprintf(zone_type, sizeof(zone_type), "auto_zone_%d", zone_number++);
        start_new_thermal_zone(zone_type);

        // Each trip replaces the pending extra trip: only the zone's last trip can leave one.
        head->processed = 1;
        PendingTrip pending = add_trip(&table[i], source, target, 0);

        for (int j = i + 1; j < count; ++j) {
            psvt_record* other = table[j].record;
            if (!other) {
                continue;
            }
            NameScratch other_source_scratch;
            NameScratch other_target_scratch;
            // The names are only read here, so the uncut form is used and a vault text is not
            // altered by a mere comparison.
            const char* other_source = StoredName(other->source, other_source_scratch);
            const char* other_target = StoredName(other->target, other_target_scratch);
            if (!other_source || !other_target || strcmp_s(target, 4, other_target) != 0 ||
                strcmp_s(source, 4, other_source) != 0) {
                continue;
            }
            pending = add_trip(&table[j], source, target, 0);
            other->processed = 1;
        }

        if (pending) {
            // Runs before the zone closes and while the name buffers of this pass still exist,
            // since the pending trip points into them. Passing its device as the source is
            // harmless: a listed knob finds the same type again, and an unlisted one returns it
            // unchanged.
            add_trip(pending.entry, pending.device, pending.sensor, 1);
        }
        end_new_thermal_zone();
    }
}

// Malformed elements are skipped one by one, so the rest of the table still converts. A package
// with no usable entry still produces a file, with an empty zone list.
void convert_psvt_result(const AcpiObject* psvt)
{
    // A result that is not a package is treated like a failed evaluation.
    if (!psvt || psvt->type != ACPI_TYPE_PACKAGE) {
        printf("No valid tables found \n");
        return;
    }
    // The trailing parentheses zero the array, which gives skipped slots the null record that
    // add_thermal_zones checks for.
    std::unique_ptr<psvt_entry[]> table(new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]());
    if (!table) {
        return;
    }
    AcpiOsPrintf("[Package] Contains %u Elements:\n", psvt->package.count);

    // Element 0 is the table's revision; entry k - 1 comes from element k.
    std::span<const AcpiObject> entries = PackageElements(*psvt);
    // subspan(1) on an empty span is undefined, hence the test.
    entries = entries.empty() ? entries : entries.subspan(1);
    if (entries.size() > PSVT_TABLE_SIZE) {
        entries = entries.first(PSVT_TABLE_SIZE);
    }
    // Owns the records while table holds plain pointers to them, so it must live until the zones
    // are written.
    std::vector<PsvtRecordOwner> records;
    for (size_t index = 0; index < entries.size(); ++index) {
        psvt_record candidate{};
        uint32_t limit_kind = PSVT_LIMIT_UNSET;
        if (!ReadPackageEntry(entries[index], &candidate, &limit_kind)) {
            continue;
        }
        PsvtRecordOwner record = make_psvt_record();
        if (!record) {
            printf("Memory Allocation Failure \n");
            exit(ZONEGEN_EXIT_NO_MEMORY);
        }
        *record = std::move(candidate);
        // The index is the element's position, not a count of accepted records: element 3 always
        // lands in entry 2, even if element 2 was rejected. The pointer is taken before ownership
        // moves away on the next step.
        table[index] = {limit_kind, record.get()};
        records.push_back(std::move(record));
        dump_psvt(static_cast<int>(index), &table[index]);
    }

    AcpiOsPrintf("Creating calorid config files \n");
    // A non-null selector picks the default file name and the table number is then ignored.
    // Failure may return 0 or a negative number, so only 1 counts as open; the writer has already
    // reported and recorded the failure.
    if (open_thermal_config_file(0, "default") != 1) {
        return;
    }
    start_thermal_zone();
    add_thermal_zones(static_cast<int>(entries.size()), table.get());
    end_thermal_zone();
    // Closing gives the file its final name and keeps the descriptor that copy_output reads, so
    // the copy cannot come earlier.
    close_thermal_config_file();
    copy_output(kDefaultFileName, kInstalledFileName);
}

// The evaluator is a parameter, so the source of the results can be changed without touching the
// conversion. The blocks it returns must stay valid until this function ends.
void table_converter_run(const char* output_dir, QorvalEvaluator evaluate)
{
    const char* folder = output_dir ? output_dir : kDefaultOutputDir;
    // A directory name that does not fit leaves the folder empty.
    if (std::strlen(folder) < sizeof(results_copy_folder)) {
        std::strcpy(results_copy_folder, folder);
    } else {
        results_copy_folder[0] = '\0';
    }

    process_gddv_result(evaluate(QORVAL_GDDV_PATH));
    if (gddv_found) {
        AcpiOsPrintf("Converted using GDDV tables\n");
        copy_output(kDefaultFileName, kInstalledFileName);
        release_gddv_tables();
        return;
    }
    // The GDDV tables are released on both paths, here before PSVT is evaluated.
    release_gddv_tables();
    convert_psvt_result(evaluate(QORVAL_PSVT_PATH));
}

void table_converter_main(const char* output_dir)
{
    // The blocks may be freed only after this returns, when the records that borrow from them are
    // gone.
    table_converter_run(output_dir, exec_qorval_method);
    for (AcpiObject* block : evaluated_blocks) {
        AcpiOsFree(block);
    }
    // Without this, a second run in the same process would free the same blocks again.
    evaluated_blocks.clear();
}
