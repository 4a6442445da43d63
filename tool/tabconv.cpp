// The PSVT conversion: the converter entry, zone grouping and the trip writer
// shared by the package and the vault paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "acpi/include/external.h"
#include "acpi/include/module.h"
#include "acpi/include/node.h"
#include "acpi/include/osl.h"
#include "tool/tool.h"

ACPI_MODULE("tabconv", ACPI_TOOLS);

psvt_entry* max_psvt = nullptr;
const char* max_source = nullptr;
const char* max_target = nullptr;

namespace {

constexpr const char* kDefaultOutputDir = "/etc/calorid";
constexpr const char* kDefaultFileName = "thermal-conf.xml.default";
constexpr const char* kInstalledFileName = "thermal-conf.xml.auto";
constexpr int kPsvtElementCount = 11;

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

// A participant's name for output, cut at its first character that is not a
// letter or digit.  Node names are copied into scratch so the namespace is
// never altered; vault texts are cut in place.
char* ParticipantName(void* participant, char (&scratch)[ACPI_NAMESEG_SIZE + 1])
{
    if (!participant) {
        return nullptr;
    }
    char* name;
    if (gddv_found) {
        name = static_cast<char*>(participant);
    } else {
        std::memcpy(scratch, static_cast<AcpiNsNode*>(participant)->name.ascii, ACPI_NAMESEG_SIZE);
        scratch[ACPI_NAMESEG_SIZE] = '\0';
        name = scratch;
    }
    cleanup_string(name);
    return name;
}

// A participant's name as stored, for comparison.
const char* StoredName(void* participant, char (&scratch)[ACPI_NAMESEG_SIZE + 1])
{
    if (!participant) {
        return nullptr;
    }
    if (gddv_found) {
        return static_cast<const char*>(participant);
    }
    std::memcpy(scratch, static_cast<AcpiNsNode*>(participant)->name.ascii, ACPI_NAMESEG_SIZE);
    scratch[ACPI_NAMESEG_SIZE] = '\0';
    return scratch;
}

const char* DumpName(void* participant, char (&scratch)[ACPI_NAMESEG_SIZE + 1])
{
    const char* name = StoredName(participant, scratch);
    return name ? name : "";
}

void ClearPendingTrip()
{
    max_psvt = nullptr;
    max_source = nullptr;
    max_target = nullptr;
}

bool IsInteger(const AcpiObject& object)
{
    return object.type == ACPI_TYPE_INTEGER;
}

// Fills a record from one PSVT package element; false when the element is
// not a well-formed entry.
bool ReadPackageEntry(const AcpiObject& element, psvt_record* record, uint32_t* limit_kind)
{
    if (element.type != ACPI_TYPE_PACKAGE || element.package.count < kPsvtElementCount ||
        !element.package.elements) {
        return false;
    }
    const AcpiObject* fields = element.package.elements;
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
    if (fields[7].type == ACPI_TYPE_INTEGER) {
        *limit_kind = PSVT_LIMIT_INTEGER;
        record->limit.value = static_cast<int64_t>(fields[7].integer.value);
    } else if (fields[7].type == ACPI_TYPE_STRING && fields[7].string.pointer) {
        *limit_kind = PSVT_LIMIT_TEXT;
        record->limit.text = fields[7].string.pointer;
    } else {
        return false;
    }
    record->source = fields[0].reference.handle;
    record->target = fields[1].reference.handle;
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

void ReleasePackageTable(psvt_entry* table)
{
    for (int i = 0; i < PSVT_TABLE_SIZE; ++i) {
        delete table[i].record;
    }
    delete[] table;
}

}  // namespace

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

int strcmp_s(const char* left, size_t bound, const char* right)
{
    return std::strncmp(left, right, bound + 1);
}

int64_t psvt_celsius(uint64_t tenths_kelvin)
{
    // Wide arithmetic: the value comes from firmware and may be anything.
    const __int128 tenths = static_cast<int64_t>(tenths_kelvin);
    const __int128 celsius = tenths >= 2732 ? (tenths - 2727) / 10 : (tenths - 2737) / 10;
    return static_cast<int64_t>(celsius);
}

AcpiObject* exec_qorval_method(const char* path)
{
    AcpiOsPrintf("Evaluating method %s \n", path);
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

void dump_psvt(int index, const psvt_entry* entry)
{
    const psvt_record* record = entry->record;
    if (!record) {
        return;
    }
    char source_scratch[ACPI_NAMESEG_SIZE + 1];
    char target_scratch[ACPI_NAMESEG_SIZE + 1];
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

void add_trip(psvt_entry* entry, const char* source, const char* target, int extra)
{
    const psvt_record* record = entry->record;
    const uint64_t knob = record->control_knob;
    const char* device = CoolingDeviceType(knob, source);
    const int64_t celsius = psvt_celsius(record->temp);
    // %d of a product that may not fit: the low 32 bits, as printf of an int would show.
    auto milli = [](int64_t degrees) { return static_cast<int32_t>(static_cast<uint64_t>(degrees) * 1000u); };

    write_config("\t\t\t\t<TripPoint>\n");
    write_config("\t\t\t\t\t<SensorType>%4.4s</SensorType>\n", target);

    int32_t target_value = -1;
    if (entry->limit_kind == PSVT_LIMIT_TEXT) {
        const char* limit = record->limit.text;
        if (StartsWithWord(limit, "MAX")) {
            if (extra) {
                write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius + 1));
            } else {
                write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
                target_value = (knob == 0x20001 || knob == KNOB_TARGET_RAW) ? 0 : 0x7FFFFFFF;
                max_psvt = entry;
                max_source = device;
                max_target = target;
            }
        } else if (StartsWithWord(limit, "MIN")) {
            write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
            target_value = ((knob >= 0x10000 && knob <= 0x10003) || knob == 0x20000) ? 0 : 0x7FFFFFFF;
        }
    } else {
        write_config("\t\t\t\t\t<Temperature>%d</Temperature>\n", milli(celsius));
        // An entry without a recognised limit gets no made-up throttling value.
        if (entry->limit_kind == PSVT_LIMIT_INTEGER) {
            target_value = static_cast<int32_t>(static_cast<uint64_t>(record->limit.value));
        }
    }

    write_config("\t\t\t\t\t<Type>Passive</Type>\n");
    write_config("\t\t\t\t\t<CoolingDevice>\n");
    write_config("\t\t\t\t\t\t<Type>%s</Type>\n", device);
    write_config("\t\t\t\t\t\t<SamplingPeriod>%d</SamplingPeriod>\n",
                 static_cast<int32_t>(static_cast<uint32_t>(record->sample_period)) / 10);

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
}

void add_thermal_zones(int count, psvt_entry* table)
{
    if (!table) {
        return;
    }
    int zone_number = 0;
    for (int i = 0; i < count; ++i) {
        psvt_record* head = table[i].record;
        if (!head || head->processed) {
            continue;
        }
        char source_scratch[ACPI_NAMESEG_SIZE + 1];
        char target_scratch[ACPI_NAMESEG_SIZE + 1];
        char* source = ParticipantName(head->source, source_scratch);
        char* target = ParticipantName(head->target, target_scratch);
        if (!source || !target) {
            continue;
        }
        char zone_type[32];
        snprintf(zone_type, sizeof(zone_type), "auto_zone_%d", zone_number++);
        start_new_thermal_zone(zone_type);

        ClearPendingTrip();
        head->processed = 1;
        add_trip(&table[i], source, target, 0);

        for (int j = i + 1; j < count; ++j) {
            psvt_record* other = table[j].record;
            if (!other) {
                continue;
            }
            char other_source_scratch[ACPI_NAMESEG_SIZE + 1];
            char other_target_scratch[ACPI_NAMESEG_SIZE + 1];
            const char* other_source = StoredName(other->source, other_source_scratch);
            const char* other_target = StoredName(other->target, other_target_scratch);
            if (!other_source || !other_target || strcmp_s(target, 4, other_target) != 0 ||
                strcmp_s(source, 4, other_source) != 0) {
                continue;
            }
            ClearPendingTrip();
            add_trip(&table[j], source, target, 0);
            other->processed = 1;
        }

        if (max_psvt && max_source && max_target) {
            add_trip(max_psvt, max_source, max_target, 1);
        }
        end_new_thermal_zone();
    }
}

void convert_psvt_result(const AcpiObject* psvt)
{
    // A result that is not a package is treated like a failed evaluation.
    if (!psvt || psvt->type != ACPI_TYPE_PACKAGE) {
        printf("No valid tables found \n");
        return;
    }
    auto* table = new (std::nothrow) psvt_entry[PSVT_TABLE_SIZE]();
    if (!table) {
        return;
    }
    const uint32_t element_count = psvt->package.count;
    AcpiOsPrintf("[Package] Contains %u Elements:\n", element_count);

    int entry_count = 0;
    if (element_count > 1 && psvt->package.elements) {
        entry_count = element_count - 1 < PSVT_TABLE_SIZE ? static_cast<int>(element_count - 1) : PSVT_TABLE_SIZE;
    }
    for (int k = 1; k <= entry_count; ++k) {
        psvt_record candidate{};
        uint32_t limit_kind = PSVT_LIMIT_UNSET;
        if (!ReadPackageEntry(psvt->package.elements[k], &candidate, &limit_kind)) {
            continue;
        }
        auto* record = new (std::nothrow) psvt_record(candidate);
        if (!record) {
            printf("Memory Allocation Failure \n");
            exit(ZONEGEN_EXIT_NO_MEMORY);
        }
        table[k - 1].limit_kind = limit_kind;
        table[k - 1].record = record;
        dump_psvt(k - 1, &table[k - 1]);
    }

    AcpiOsPrintf("Creating calorid config files \n");
    if (open_thermal_config_file(0, "default") != 1) {
        ReleasePackageTable(table);
        return;
    }
    start_thermal_zone();
    add_thermal_zones(entry_count, table);
    end_thermal_zone();
    close_thermal_config_file();
    copy_output(kDefaultFileName, kInstalledFileName);
    ReleasePackageTable(table);
}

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
    release_gddv_tables();
    convert_psvt_result(evaluate(QORVAL_PSVT_PATH));
}

void table_converter_main(const char* output_dir)
{
    table_converter_run(output_dir, exec_qorval_method);
    for (AcpiObject* block : evaluated_blocks) {
        AcpiOsFree(block);
    }
    evaluated_blocks.clear();
}
